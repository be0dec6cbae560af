#include "media/loader.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <filesystem>
#include <system_error>

#include "media/library_binding.h"
#include "media/library_headers.h"
#include "media/logger.h"
#include "media/unicode_protocol.h"

namespace qiro {
namespace {

struct TLibraryItem {
  TLibraryId id;
  const char* baseName;
  int version;  // major of the shared object name; negative: none
};

// Indexed by TLibraryId. The majors are those of the headers we compile against.
constexpr TLibraryItem kLibraryTable[kLibraryCount] = {
    {LibAVCodec, "avcodec", LIBAVCODEC_VERSION_MAJOR},
    {LibAVDevice, "avdevice", LIBAVDEVICE_VERSION_MAJOR},
    {LibAVFilter, "avfilter", LIBAVFILTER_VERSION_MAJOR},
    {LibAVFormat, "avformat", LIBAVFORMAT_VERSION_MAJOR},
    {LibAVUtil, "avutil", LIBAVUTIL_VERSION_MAJOR},
    {LibSwScale, "swscale", LIBSWSCALE_VERSION_MAJOR},
    {LibSwResample, "swresample", LIBSWRESAMPLE_VERSION_MAJOR},
    {LibSDL, "SDL-1.2", 0},
};

// Libraries are loaded leaves first. A library's own dependencies are found by their shared
// object names, and the dynamic loader reuses a library already loaded under that name, so a
// folder's copies are the ones its other libraries use.
constexpr std::array<TLibraryId, kLibraryCount> kLoadOrder = {
    LibAVUtil, LibSwResample, LibSwScale, LibAVCodec, LibAVFormat, LibAVFilter, LibAVDevice, LibSDL,
};

bool IsRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string WithTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

}  // namespace

std::string TFFmpegLoader::LibraryFileName(TLibraryId id) {
  const TLibraryItem& item = kLibraryTable[id];
  std::string name = std::string("lib") + item.baseName + ".so";
  if (item.version >= 0)
    name += "." + std::to_string(item.version);
  return name;
}

TLoadResult LoadFromFolder(const std::string& folder, const std::string& file) {
  TLoadResult result;
  result.path = file;
  if (!folder.empty() && IsRegularFile(WithTrailingSlash(folder) + file)) {
    result.path = WithTrailingSlash(folder) + file;
  }
  // Lazy: the libraries' own dependencies bind on first use; our entry points are looked up
  // one by one, so a missing one is still found at once.
  result.handle = dlopen(result.path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (result.handle == nullptr) {
    const char* reason = dlerror();
    result.error = reason != nullptr ? reason : "unknown error";
  }
  return result;
}

bool TFFmpegLoader::LoadItem(TLibraryId id) {
  TLibraryStatus& status = status_[id];
  if (status.Handle == nullptr) {
    TLoadResult loaded = LoadFromFolder(libraryPath_, LibraryFileName(id));
    if (loaded.handle == nullptr) {
      lastError_ = "Load library " + loaded.path + " error: " + loaded.error;
      return false;
    }
    status.Handle = loaded.handle;
  }
  if (!status.Bound) {
    try {
      BindLibrary(id, LibraryFileName(id), status.Handle);
      status.Bound = true;
    } catch (const TBindError& error) {
      lastError_ = error.what();
    }
  }
  if (!status.Bound) {
    UnloadItem(id);
    return false;
  }
  if (id == LibAVUtil)
    TFFLogger::Instance().InstallLogSink();
  if (id == LibAVFormat)
    RegisterUnicodeProtocol();
  return true;
}

bool TFFmpegLoader::LoadSet(TLibrarySet set) {
  assert(!set.Empty());
  for (TLibraryId id : kLoadOrder) {
    if (set.Contains(id) && !LoadItem(id)) {
      UnloadSet(set);
      return false;
    }
  }
  return true;
}

bool TFFmpegLoader::IsLoaded(TLibraryId id) const {
  return status_[id].Handle != nullptr && status_[id].Bound;
}

bool TFFmpegLoader::AllLoaded(TLibrarySet set) const {
  for (int id = 0; id < kLibraryCount; ++id) {
    if (set.Contains(TLibraryId(id)) && !IsLoaded(TLibraryId(id)))
      return false;
  }
  return true;
}

void TFFmpegLoader::UnloadItem(TLibraryId id) {
  TLibraryStatus& status = status_[id];
  // Also after a binding that failed half-way: no pointer may outlive the library.
  if (status.Bound || status.Handle != nullptr)
    UnbindLibrary(id);
  status.Bound = false;
  if (status.Handle != nullptr) {
    dlclose(status.Handle);
    status.Handle = nullptr;
  }
}

void TFFmpegLoader::UnloadSet(TLibrarySet set) {
  for (int id = 0; id < kLibraryCount; ++id) {
    if (set.Contains(TLibraryId(id)))
      UnloadItem(TLibraryId(id));
  }
}

std::string TFFmpegLoader::LoadedPath(TLibraryId id) const {
  link_map* map = nullptr;
  if (status_[id].Handle == nullptr || dlinfo(status_[id].Handle, RTLD_DI_LINKMAP, &map) != 0 ||
      map == nullptr) {
    return {};
  }
  return map->l_name;
}

TFFmpegLoader& FFLoader() {
  static TFFmpegLoader loader;
  return loader;
}

std::mutex& CodecLock() {
  static std::mutex lock;
  return lock;
}

std::string DefaultLibraryFolder() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return "LibAV";
  return (exe.parent_path() / "LibAV").string();
}

}  // namespace qiro
