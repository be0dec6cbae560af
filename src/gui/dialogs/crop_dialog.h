#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "app/black_borders.h"
#include "app/files_record.h"
#include "gui/crop_geometry.h"
#include "media/bitmap24.h"
#include "player/player.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;

namespace qiro {

class TPictureCanvas;
class TPlayerHost;
class TPositionBar;
class TRectTracker;

// The length label's text: seconds with milliseconds, then " Second".
QString CropLengthText(std::int64_t microseconds);
// The source label's text: the path, or when it is 51 characters or longer its first 44, "..",
// its extension and two spaces.
QString CropSourceCaption(const QString& path);

// "Crop": plays one source file, shows it fitted in a preview with a rectangle over it that the
// user moves and resizes, or sets through four margins; Auto finds black bars around the
// picture. OK stores the margins in the file's record, in video pixels for the conversion and in
// preview pixels for the next opening; nothing else writes the record. Made anew for every use.
class TfrmCrop : public QDialog {
 public:
  static constexpr int kWidth = 615;
  static constexpr int kHeight = 435;
  static constexpr int kPreviewWidth = 370;
  static constexpr int kPreviewHeight = 253;
  static constexpr int kTimerInterval = 100;  // ms between repaints of the preview

  TfrmCrop(TlvFilesRecord& record, QWidget* parent = nullptr);
  ~TfrmCrop() override;

  // How the dialog tells of a failure; a warning box unless replaced (tests listen instead).
  std::function<void(const QString& text)> warn;

  // The controls, as the form names them.
  TPictureCanvas& imgPreview() { return *imgPreview_; }
  TRectTracker& RectTracker() { return *rectTracker_; }
  QSpinBox& spedUp() { return *spedUp_; }
  QSpinBox& spedDown() { return *spedDown_; }
  QSpinBox& spedLeft() { return *spedLeft_; }
  QSpinBox& spedRight() { return *spedRight_; }
  QPushButton& btnReset() { return *btnReset_; }
  QPushButton& btnDefault() { return *btnDefault_; }
  QPushButton& btnAuto() { return *btnAuto_; }
  QPushButton& btnOk() { return *btnOk_; }
  QPushButton& btnCancel() { return *btnCancel_; }
  TPositionBar& trcPreview() { return *trcPreview_; }
  QToolButton& imgbtnPlay() { return *imgbtnPlay_; }
  QToolButton& imgbtnpause() { return *imgbtnpause_; }
  QLabel& lblSourceName() { return *lblSourceName_; }
  QLabel& lblPTS() { return *lblPTS_; }
  QLabel& lblLength() { return *lblLength_; }
  QLabel& lblAutoResult() { return *lblAutoResult_; }
  QComboBox& cmbZoom() { return *cmbZoom_; }
  DARAzorez& Player() { return *player_; }

  // The picture box (preview coordinates), the video's size and the margins being edited.
  const TCropEditor& Editor() const { return editor_; }
  QSize VideoSize() const { return videoSize_; }
  bool Opened() const { return opened_; }
  bool Paused() const { return paused_; }
  bool Stopped() const { return stopped_; }
  // True while Auto looks for the bars.
  bool Detecting() const { return detecting_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  void BuildLayout();
  QSpinBox* MarginEdit(const char* name, TCropSide side);
  void FormShow();
  bool OpenSelectedFile();
  void FormClose();

  void spedChange(TCropSide side, int value);
  void RectTrackerMouseDown();
  void RectTrackerMouseMove();
  void btnResetClick();
  void btnAutoClick();
  void AutoDetected(const TBorderDetection& detection);
  void btnOkClick();
  void TimerTimer();
  void trcPreviewChange(int position);
  void imgbtnPlayClick();
  void imgbtnpauseClick();

  void PlayerHook(const TBitmap24& bitmap);
  void PlayerFileOpen(std::int64_t duration);
  void PlayerPosition(std::int64_t position);
  void PlayerState(TPlayState state);

  // The spin edits and the rectangle as the editor holds them.
  void ShowMargins();
  void ShowRectangle();
  void SetMarginsEnabled(bool enabled);
  void Warn(const QString& text);
  void StopDetection();

  TlvFilesRecord& record_;
  std::unique_ptr<DARAzorez> player_;
  TCropEditor editor_;
  QSize videoSize_;
  std::int64_t duration_ = 0;
  bool shown_ = false;
  bool opened_ = false;
  bool closed_ = false;
  bool updating_ = false;         // the rectangle's handler writes the spin edits
  bool settingPosition_ = false;  // the seek bar is moved by the program
  std::atomic<bool> paused_{true};
  std::atomic<bool> stopped_{true};
  std::optional<TDetectedCrop> detected_;

  // The last frame from the player's hook, drawn by the timer; the lock keeps the copy and the
  // drawing apart.
  std::mutex frameLock_;
  std::unique_ptr<TBitmap24> previewFrame_;  // none before the file opens and after closing
  bool frameFresh_ = false;

  std::thread detection_;
  std::atomic<bool> cancelDetection_{false};
  bool detecting_ = false;
  // False once the dialog is gone; read and written on the main thread only.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  TPictureCanvas* imgPreview_;
  TRectTracker* rectTracker_;
  TPlayerHost* pan1_;
  QSpinBox* spedUp_;
  QSpinBox* spedDown_;
  QSpinBox* spedLeft_;
  QSpinBox* spedRight_;
  QPushButton* btnReset_;
  QPushButton* btnDefault_;
  QPushButton* btnAuto_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
  TPositionBar* trcPreview_;
  QToolButton* imgbtnPlay_;
  QToolButton* imgbtnpause_;
  QLabel* lblSourceName_;
  QLabel* lblPTS_;
  QLabel* lblLength_;
  QLabel* lblAutoResult_;
  QComboBox* cmbZoom_;
  QTimer* timer_;
};

}  // namespace qiro
