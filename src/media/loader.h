#pragma once

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>

namespace qiro {

// The libraries the loader knows. The numbers are bit positions in a TLibrarySet.
enum TLibraryId : std::uint8_t {
  LibAVCodec,
  LibAVDevice,
  LibAVFilter,
  LibAVFormat,
  LibAVUtil,
  LibSwScale,
  LibSwResample,
  LibSDL,
};
inline constexpr int kLibraryCount = LibSDL + 1;

class TLibrarySet {
 public:
  constexpr TLibrarySet() = default;
  constexpr TLibrarySet(std::initializer_list<TLibraryId> ids) {
    for (TLibraryId id : ids)
      bits_ |= Bit(id);
  }
  constexpr bool Contains(TLibraryId id) const { return (bits_ & Bit(id)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TLibrarySet operator+(TLibraryId id) const {
    TLibrarySet result = *this;
    result.bits_ |= Bit(id);
    return result;
  }
  constexpr bool operator==(const TLibrarySet&) const = default;

 private:
  static constexpr std::uint8_t Bit(TLibraryId id) { return std::uint8_t(1u << id); }
  std::uint8_t bits_ = 0;
};

// What the conversion component and the probe need; the player adds SDL.
inline constexpr TLibrarySet ConverterLibraries{LibAVCodec, LibAVFilter, LibAVFormat,
                                                LibAVUtil,  LibSwScale,  LibSwResample};
inline constexpr TLibrarySet PlayerLibraries = ConverterLibraries + LibSDL;

struct TLibraryStatus {
  void* Handle = nullptr;  // null: not loaded
  bool Bound = false;      // every entry point resolved
};

// Loads the media libraries and SDL at run time and binds their entry-point tables.
// Used from the main thread only; no set may be unloaded while a conversion or playback runs,
// since worker threads read the entry points without synchronisation.
class TFFmpegLoader {
 public:
  TFFmpegLoader() = default;
  TFFmpegLoader(const TFFmpegLoader&) = delete;
  TFFmpegLoader& operator=(const TFFmpegLoader&) = delete;

  void SetLibraryPath(std::string folder) { libraryPath_ = std::move(folder); }
  const std::string& LibraryPath() const { return libraryPath_; }
  // The message of the most recent failure; a later success does not clear it.
  const std::string& LastError() const { return lastError_; }

  static std::string LibraryFileName(TLibraryId id);

  bool LoadItem(TLibraryId id);
  // All or nothing: at the first failure every library of the set is released again.
  bool LoadSet(TLibrarySet set);
  bool IsLoaded(TLibraryId id) const;
  bool AllLoaded(TLibrarySet set) const;
  void UnloadItem(TLibraryId id);
  void UnloadSet(TLibrarySet set);

  const TLibraryStatus& Status(TLibraryId id) const { return status_[id]; }
  // The file the library was loaded from (empty when not loaded).
  std::string LoadedPath(TLibraryId id) const;

 private:
  TLibraryStatus status_[kLibraryCount];
  std::string lastError_;
  std::string libraryPath_;
};

// The one loader of the process. (The processor's floating-point control word needs no
// setting for the libraries on x86-64 Linux: SSE arithmetic is their default.)
TFFmpegLoader& FFLoader();

// Held around every codec open and close, and around the engine's stream analysis.
std::mutex& CodecLock();

struct TLoadResult {
  void* handle = nullptr;  // null on failure
  std::string path;        // the name that was loaded: in the folder, or the bare file name
  std::string error;       // the system's text when loading failed
};

// Loads `file` from `folder` when the folder holds it, else by its bare name through the
// normal search order.
TLoadResult LoadFromFolder(const std::string& folder, const std::string& file);

// The folder "LibAV" beside the running executable.
std::string DefaultLibraryFolder();

}  // namespace qiro
