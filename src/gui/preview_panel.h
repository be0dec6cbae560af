#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/global_object.h"
#include "app/snapshots.h"
#include "player/player.h"

class QCheckBox;
class QLabel;
class QSlider;
class QToolButton;

namespace qiro {

class TPlayerHost;
class TPositionBar;

enum class TPreviewState { Stopped, Playing, Paused };

// Which preview controls are enabled in a state.
struct TPreviewControls {
  bool play = false;
  bool pause = false;
  bool stop = false;
  bool capture = false;
  bool positionBar = false;
};
TPreviewControls PreviewControlsOf(TPreviewState state);

// The preview of the main window: the player drawing into a 256 x 183 video panel, play, pause,
// stop and capture buttons, the position bar, the elapsed and duration times, mute and volume.
class TPreviewPanel : public QWidget {
 public:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 183;
  static constexpr int kMaxVolume = 128;

  TPreviewPanel(const TGlobalObject& global, QWidget* parent = nullptr);
  ~TPreviewPanel() override;

  // What the panel asks of the window around it.
  // The file of the focused row (a row is focused first when none is); empty with no rows.
  std::function<std::string()> currentFile;
  // Lets the user add files (the list is empty); the window plays the first one afterwards.
  std::function<void()> addFiles;
  std::function<void(const QString& line)> log;
  std::function<void(const QString& text)> warn;
  std::function<void(const QString& folder)> openFolder;

  // Loads the player's libraries when they are not loaded; a failure goes to the log.
  bool LoadLibraries();
  // The controls as the window shows them: stopped, volume and mute from the settings.
  void Reload();

  void Play();
  // Plays the file from its start, whatever played before (a double click on a row).
  void PlayFile(const std::string& file);
  void Pause();
  void Stop();
  // Whatever the state: the player lets go of its file and the panel shows Stopped (before a
  // batch or a dialog touches files, and when the list empties).
  void StopPreview();
  // Saves the picture on the screen as snapshots and opens their folder.
  void Capture();
  // True once when Play asked for files while the list was empty.
  bool TakePendingPlay();

  TPreviewState State() const { return state_; }
  std::int64_t Duration() const { return duration_; }
  DARAzorez& Player() { return *player_; }
  TPlayerHost& VideoPanel() { return *host_; }
  QWidget& VideoArea() { return *videoArea_; }
  QToolButton& PlayButton() { return *play_; }
  QToolButton& PauseButton() { return *pause_; }
  QToolButton& StopButton() { return *stop_; }
  QToolButton& CaptureButton() { return *capture_; }
  TPositionBar& PositionBar() { return *bar_; }
  QLabel& ElapsedLabel() { return *elapsed_; }
  QLabel& DurationLabel() { return *durationLabel_; }
  QCheckBox& MuteBox() { return *mute_; }
  QSlider& VolumeSlider() { return *volume_; }

 private:
  void BuildLayout();
  void SetState(TPreviewState state);
  void ShowStopped();
  void Seek(int position);
  void FileOpened(std::int64_t duration, int frameWidth, int frameHeight, int& screenWidth,
                  int& screenHeight);
  void StateReported(TPlayState state);
  void Log(const QString& line);

  const TGlobalObject& global_;
  std::unique_ptr<DARAzorez> player_;
  TPreviewState state_ = TPreviewState::Stopped;
  std::int64_t duration_ = 0;
  bool pendingPlay_ = false;
  bool opening_ = false;

  QWidget* videoArea_;
  TPlayerHost* host_;
  TPositionBar* bar_;
  QLabel* elapsed_;
  QLabel* durationLabel_;
  QToolButton* play_;
  QToolButton* pause_;
  QToolButton* stop_;
  QToolButton* capture_;
  QCheckBox* mute_;
  QSlider* volume_;
};

// The picture as a QImage of its own.
QImage ImageOf(const TBitmap24& bitmap);

}  // namespace qiro
