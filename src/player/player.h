#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "media/base_component.h"
#include "media/loader.h"
#include "media/probe.h"
#include "player/player_types.h"

namespace qiro {

namespace player {
struct TPlayerShared;
}

// Plays one media file into a window (or SDL's own window) and reports its position and
// state. Application calls come from the main thread; only one player plays at a time in a
// process.
class TCustomPlayer : public TFFBaseComponent {
 public:
  TCustomPlayer();
  ~TCustomPlayer() override;

  bool LoadAVLib(const std::string& folder);
  bool AVLibLoaded() const;

  // Plays `fileName` inside `window` (an X11 window id; 0: SDL's own window titled "Player").
  // SDL draws into the window and repaints it when it is exposed, also while paused; the host
  // gives the window the keyboard focus on a click and never lets SDL close it.
  bool Open(const std::string& fileName, unsigned long window, bool paused = false);
  // With wait: returns when playback has ended and SDL is shut down.
  void Close(bool wait);
  void Pause();
  void Resume();
  // Position in µs from the start of the file; flags are the libraries' seek flags.
  void Seek(int flags, bool wait, std::int64_t position);
  bool IsPaused() const;
  // The picture on the screen; owned by the player, overwritten by the next call.
  TBitmap24& CurrentFrame();
  TBitmap24& CurrentFrame(std::int64_t& pts);
  // Asks for a repaint, as the host window does when it is exposed.
  void Redraw();

  std::int64_t CurrentPosition() const;
  TPlayState State() const;
  TAVProbe& Probe();
  std::string LastError() const;
  const std::string& FileName() const { return fileName_; }
  std::string Version() const { return "2.3"; }
  std::string About;

  void SetOnFileOpen(TFileOpenEvent handler);
  void SetOnHook(THookEvent handler);
  void SetOnPosition(TPositionEvent handler);
  void SetOnState(TPlayStateEvent handler);

 protected:
  player::TPlayerShared& Shared() { return *shared_; }
  const player::TPlayerShared& Shared() const { return *shared_; }

 private:
  void FileOpened();
  bool Fail(const std::string& text);
  void JoinThreads();

  std::unique_ptr<player::TPlayerShared> shared_;
  std::string fileName_;
  unsigned long window_ = 0;
  std::thread playThread_;
  std::thread eventThread_;
};

class DARAzorez : public TCustomPlayer {
 public:
  float AspectRatio() const;
  void SetAspectRatio(float value);
  TAudioDriver AudioDriver = adDefault;  // SDL's default back end is used for every value
  TVideoDriver VideoDriver = vdDefault;
  int AudioVolume() const;
  void SetAudioVolume(int value);  // 0..128
  bool Mute() const;
  void SetMute(bool value);
  bool DisableAudio() const;
  void SetDisableAudio(bool value);
  bool DisableVideo() const;
  void SetDisableVideo(bool value);
  bool DisableDisplay() const;
  void SetDisableDisplay(bool value);
  int FrameWidth() const;
  void SetFrameWidth(int value);
  int FrameHeight() const;
  void SetFrameHeight(int value);
  bool Hook() const;
  void SetHook(bool value);
  int ScreenWidth() const;
  void SetScreenWidth(int value);
  int ScreenHeight() const;
  void SetScreenHeight(int value);
  bool TriggerEventInMainThread() const;
  void SetTriggerEventInMainThread(bool value);
};

}  // namespace qiro
