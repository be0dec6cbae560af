/*
 * Tests TFFmpegLoader, reached through FFLoader(), which opens the media libraries in named sets,
 * binds the lib:: entry points and reports failures through LastError. File names are built from
 * the headers' major versions, and a library folder set with SetLibraryPath is searched before the
 * system's search order. A set either loads whole or leaves every one of its libraries unloaded
 * with its entry points null. There is one shared loader object, so settings such as the library
 * path can carry over from one test to the next.
 */
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "media/entry_points.h"
#include "media/library_binding.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/unicode_protocol.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using fixture::TTempDir;

// compare on a prefix also gives a nonzero result when text is shorter than start, so a short text
// never counts as a match.
bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

TEST(Loader, FileNamesCarryTheHeadersMajorVersions) {
  EXPECT_EQ(TFFmpegLoader::LibraryFileName(LibAVCodec),
            "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR));
  EXPECT_EQ(TFFmpegLoader::LibraryFileName(LibSwResample),
            "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR));
  // SDL is the only name here without a version from the headers, and only the player set contains
  // it.
  EXPECT_EQ(TFFmpegLoader::LibraryFileName(LibSDL), "libSDL-1.2.so.0");
  EXPECT_TRUE(ConverterLibraries.Contains(LibSwResample));
  EXPECT_FALSE(ConverterLibraries.Contains(LibAVDevice));
  EXPECT_FALSE(ConverterLibraries.Contains(LibSDL));
  EXPECT_TRUE(PlayerLibraries.Contains(LibSDL));
}

// Loading a set that is already loaded keeps the same handles and entry points, yet still runs the
// after-binding steps: the log callback is installed again, while the protocol is registered only
// once.
TEST(Loader, SecondLoadKeepsHandlesAndRepeatsTheAfterBindingActions) {
  TFFmpegLoader& loader = FFLoader();
  ASSERT_TRUE(loader.LoadSet(PlayerLibraries)) << loader.LastError();
  ASSERT_TRUE(loader.AllLoaded(PlayerLibraries));
  void* codecHandle = loader.Status(LibAVCodec).Handle;
  auto* scale = lib::sws_scale;
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(RegisteredProtocolCount(), 1);

  // Someone else took over the library log; the next load hands it back to the sink.
  lib::av_log_set_callback(lib::av_log_default_callback);
  std::vector<std::string> lines;
  // Delivering on the calling thread lets the lambda see the line at once, without anything
  // serving the main thread.
  TFFLogger::Instance().SetTriggerEventInMainThread(false);
  TFFLogger::Instance().SetOnLog([&](const void*, std::uint32_t, TLogLevel,
                                     const std::string& line) { lines.push_back(line); });

  ASSERT_TRUE(loader.LoadSet(ConverterLibraries));
  EXPECT_EQ(loader.Status(LibAVCodec).Handle, codecHandle);
  EXPECT_EQ(lib::sws_scale, scale);
  EXPECT_EQ(RegisteredProtocolCount(), 1);
  lib::av_log(nullptr, AV_LOG_ERROR, "back in the sink\n");
  EXPECT_EQ(lines, std::vector<std::string>{"back in the sink"});
  // The handler captures the local `lines`, so it is removed before that vector goes away.
  TFFLogger::Instance().SetOnLog(nullptr);
}

TEST(Loader, MissingEntryPointFailsTheWholeSet) {
  // The fake library in the test folder must have exactly this file name to be loaded in place of
  // the system's.
  ASSERT_EQ(TFFmpegLoader::LibraryFileName(LibSwScale), "libswscale.so.6");
  TFFmpegLoader& loader = FFLoader();
  loader.SetLibraryPath(QIRO_FAKE_LIBRARY_DIR);
  EXPECT_FALSE(loader.LoadSet(ConverterLibraries));
  EXPECT_TRUE(
      StartsWith(loader.LastError(), "Load function sws_getContext@libswscale.so.6 error: "))
      << loader.LastError();
  // Libraries that loaded fine before the failure are released as well, and entry points go back
  // to null, even swscale_version, which the fake does export.
  for (TLibraryId id :
       {LibAVCodec, LibAVFilter, LibAVFormat, LibAVUtil, LibSwScale, LibSwResample}) {
    EXPECT_FALSE(loader.IsLoaded(id)) << id;
    EXPECT_EQ(loader.Status(id).Handle, nullptr) << id;
  }
  EXPECT_EQ(lib::avcodec_open2, nullptr);
  EXPECT_EQ(lib::av_log, nullptr);
  EXPECT_EQ(lib::swscale_version, nullptr);

  // Without the folder, the system's libraries load.
  loader.SetLibraryPath("");
  EXPECT_TRUE(loader.LoadSet(ConverterLibraries)) << loader.LastError();
}

// The folder holds only a broken SDL file, so the converter set, which has no SDL, loads from the
// system; the player set then fails on that file.
TEST(Loader, UnloadableFileFailsWithLoadLibraryTextAndReleasesSharedLibraries) {
  TTempDir folder;
  std::ofstream(folder.File("libSDL-1.2.so.0")) << "not a library\n";
  TFFmpegLoader& loader = FFLoader();
  loader.SetLibraryPath(folder.Path());
  ASSERT_TRUE(loader.LoadSet(ConverterLibraries)) << loader.LastError();

  EXPECT_FALSE(loader.LoadSet(PlayerLibraries));
  EXPECT_TRUE(
      StartsWith(loader.LastError(), "Load library " + folder.Path() + "/libSDL-1.2.so.0 error: "))
      << loader.LastError();
  // The player's failure released the libraries the converter shares with it.
  EXPECT_FALSE(loader.AllLoaded(ConverterLibraries));
  EXPECT_TRUE(loader.LoadSet(ConverterLibraries));
  // LastError is not cleared by a later success.
  EXPECT_TRUE(StartsWith(loader.LastError(), "Load library "));
}

// An empty folder falls through to the search order; once a copy is in the folder, that copy wins.
TEST(Loader, LoadsFromTheFolderFirstThenThroughTheSearchOrder) {
  TTempDir folder;
  TFFmpegLoader& loader = FFLoader();
  loader.SetLibraryPath(folder.Path());
  ASSERT_TRUE(loader.LoadItem(LibSwScale)) << loader.LastError();
  const std::string systemPath = loader.LoadedPath(LibSwScale);
  EXPECT_FALSE(StartsWith(systemPath, folder.Path()));
  loader.UnloadItem(LibSwScale);
  EXPECT_EQ(lib::sws_scale, nullptr);

  std::filesystem::copy_file(systemPath, folder.File("libswscale.so.6"));
  ASSERT_TRUE(loader.LoadItem(LibSwScale)) << loader.LastError();
  EXPECT_EQ(loader.LoadedPath(LibSwScale), folder.File("libswscale.so.6"));
  Dl_info info{};
  // dladdr checks the bound function itself, not only the path the loader reports.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(lib::sws_scale), &info), 0);
  EXPECT_EQ(std::string(info.dli_fname), folder.File("libswscale.so.6"));
  loader.UnloadItem(LibSwScale);
}

// When the folder lacks the file, the reported path is the bare name, i.e. the name given to the
// search order.
TEST(Loader, BareNameFailureShowsOnlyTheFileName) {
  TTempDir folder;
  const TLoadResult result = LoadFromFolder(folder.Path(), "libqiro-missing.so.1");
  EXPECT_EQ(result.handle, nullptr);
  EXPECT_EQ(result.path, "libqiro-missing.so.1");
  EXPECT_FALSE(result.error.empty());
}

// dlopen(nullptr) gives the running program's handle, where neither name exists; passing true as
// the fourth argument turns the miss into a null result instead of a TBindError.
TEST(Loader, ResolveTextsNameSymbolAndFile) {
  void* self = dlopen(nullptr, RTLD_NOW);
  void (*function)() = nullptr;
  int* variable = nullptr;
  try {
    ResolveEntry("libself.so", self, "qiro_no_such_function", false, function);
    FAIL() << "no exception";
  } catch (const TBindError& error) {
    EXPECT_TRUE(StartsWith(error.what(), "Load function qiro_no_such_function@libself.so error: "))
        << error.what();
  }
  try {
    ResolveVariable("libself.so", self, "qiro_no_such_variable", false, variable);
    FAIL() << "no exception";
  } catch (const TBindError& error) {
    EXPECT_TRUE(StartsWith(error.what(), "Load variable qiro_no_such_variable@libself.so error: "))
        << error.what();
  }
  ResolveEntry("libself.so", self, "qiro_no_such_function", true, function);
  EXPECT_EQ(function, nullptr);
  dlclose(self);
}

}  // namespace
}  // namespace qiro
