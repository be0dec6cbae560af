// The headless converter. For now it reports which media libraries load and their versions.
#include <cstdio>
#include <cstring>

#include "media/entry_points.h"
#include "media/loader.h"
#include "qiro_version.h"

namespace {

struct TVersionRow {
  qiro::TLibraryId id;
  unsigned (*version)();
};

std::string VersionText(unsigned version) {
  return std::to_string(AV_VERSION_MAJOR(version)) + "." +
         std::to_string(AV_VERSION_MINOR(version)) + "." +
         std::to_string(AV_VERSION_MICRO(version));
}

int PrintLibraryStatus() {
  using namespace qiro;
  TFFmpegLoader& loader = FFLoader();
  loader.SetLibraryPath(DefaultLibraryFolder());
  std::printf("Qiro Video Converter %s\n", QIRO_VERSION_TEXT);
  std::printf("Library folder: %s\n", loader.LibraryPath().c_str());
  const bool converter = loader.LoadSet(ConverterLibraries);
  if (!converter)
    std::printf("Converter libraries: %s\n", loader.LastError().c_str());
  const bool player = loader.LoadSet(PlayerLibraries);
  if (!player)
    std::printf("Player libraries: %s\n", loader.LastError().c_str());

  const TVersionRow rows[] = {
      {LibAVCodec, [] { return lib::avcodec_version(); }},
      {LibAVFilter, [] { return lib::avfilter_version(); }},
      {LibAVFormat, [] { return lib::avformat_version(); }},
      {LibAVUtil, [] { return lib::avutil_version(); }},
      {LibSwScale, [] { return lib::swscale_version(); }},
      {LibSwResample, [] { return lib::swresample_version(); }},
  };
  for (const TVersionRow& row : rows) {
    const bool loaded = loader.IsLoaded(row.id);
    std::printf("  %-20s %-10s %-9s %s\n", TFFmpegLoader::LibraryFileName(row.id).c_str(),
                loaded ? "loaded" : "missing", loaded ? VersionText(row.version()).c_str() : "",
                loader.LoadedPath(row.id).c_str());
  }
  const bool sdl = loader.IsLoaded(LibSDL);
  std::string sdlVersion;
  if (sdl) {
    const SDL_version* version = lib::SDL_Linked_Version();
    sdlVersion = std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                 std::to_string(version->patch);
  }
  std::printf("  %-20s %-10s %-9s %s\n", TFFmpegLoader::LibraryFileName(LibSDL).c_str(),
              sdl ? "loaded" : "missing", sdlVersion.c_str(), loader.LoadedPath(LibSDL).c_str());
  return converter && player ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "--version") == 0)) {
    std::printf("%s\n", QIRO_VERSION_TEXT);
    return 0;
  }
  return PrintLibraryStatus();
}
