#pragma once

#include <QDialog>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/trim_marks.h"
#include "player/player.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qiro {

class TMarkedPositionBar;
class TPlayerHost;

// "Trim": plays one source file and lets the user mark the start and the end of the part to
// convert at the playing position. Created once and kept; every show opens the file it was
// given and starts from that file's trim. OK leaves the result in Confirmation().
class TfrmTrim : public QDialog {
 public:
  static constexpr int kWidth = 598;
  static constexpr int kHeight = 460;
  static constexpr int kPreviewWidth = 564;
  static constexpr int kPreviewHeight = 275;
  // After a seek from the bar, playback reports leave the bar alone this long so that the
  // thumb does not jump back while the player settles.
  static constexpr int kSeekSettleMs = 300;

  explicit TfrmTrim(QWidget* parent = nullptr);
  ~TfrmTrim() override;

  // The file and the row's trim (µs) that the next show starts from.
  void SetSource(const std::string& file, std::int64_t trimStart, std::int64_t trimLength);
  // What OK confirmed; meaningful once the dialog was accepted.
  const TTrimConfirmation& Confirmation() const { return confirmation_; }

  // Tells the user why the file cannot be played.
  std::function<void(const QString& text)> warn;

  const TTrimMarks& Marks() const { return marks_; }
  bool Dragging() const { return dragging_; }
  bool Opened() const { return opened_; }
  DARAzorez& Player() { return *player_; }
  TPlayerHost& imgPreview() { return *imgPreview_; }
  TMarkedPositionBar& trcPreview() { return *trcPreview_; }
  QToolButton& imgbtnPlay() { return *imgbtnPlay_; }
  QToolButton& imgbtnpause() { return *imgbtnpause_; }
  QLabel& lblPTS() { return *lblPTS_; }
  QLabel& lblLength() { return *lblLength_; }
  QPushButton& btnSetStart() { return *btnSetStart_; }
  QLineEdit& edtStart() { return *edtStart_; }
  QPushButton& btnSetEnd() { return *btnSetEnd_; }
  QLineEdit& edtTrimLength() { return *edtTrimLength_; }
  QPushButton& btnDefault() { return *btnDefault_; }
  QPushButton& btnOk() { return *btnOk_; }
  QPushButton& btnCancel() { return *btnCancel_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  bool LoadLibraries();
  void FormShow();
  void PlayerFileOpen(std::int64_t duration, int& screenWidth, int& screenHeight);
  void PlayerPosition(std::int64_t position);
  void PlayerState(TPlayState state);
  void trcPreviewSeek(int position);
  void SeekSettled();
  void btnSetStartClick();
  void btnSetEndClick();
  void btnDefaultClick();
  void btnOkClick();
  void imgbtnPlayClick();
  void imgbtnpauseClick();
  // The playing position to mark, or -1 when there is none to mark.
  std::int64_t MarkablePosition() const;
  void ShowMarksOnBar();
  void Warn(const QString& text);

  std::unique_ptr<DARAzorez> player_;
  std::string file_;
  std::int64_t trimStart_ = 0;
  std::int64_t trimLength_ = 0;
  TTrimMarks marks_;
  TTrimConfirmation confirmation_;
  bool opened_ = false;
  bool ended_ = false;  // played out, rewound and paused
  bool dragging_ = false;
  QTimer settle_;
  // The last position reported while the player settled after a seek from the bar.
  std::optional<std::int64_t> settledPosition_;

  QWidget* previewArea_;
  TPlayerHost* imgPreview_;
  TMarkedPositionBar* trcPreview_;
  QToolButton* imgbtnPlay_;
  QToolButton* imgbtnpause_;
  QLabel* lblPTS_;
  QLabel* lblLength_;
  QPushButton* btnSetStart_;
  QLineEdit* edtStart_;
  QPushButton* btnSetEnd_;
  QLineEdit* edtTrimLength_;
  QPushButton* btnDefault_;
  QPushButton* btnOk_;
  QPushButton* btnCancel_;
};

}  // namespace qiro
