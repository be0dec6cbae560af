#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>

#include "engine/ffmpeg_converter.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qiro {

class TFittedPicture;

// The modal window of a running batch: showing it starts the converter's tasks one at a time;
// it shows the current task's progress and a live picture, pauses, resumes and cancels, and
// holds the two end-of-batch choices. Closing it stops the batch.
class TProgressDialog : public QDialog {
 public:
  TProgressDialog(TFFmpegConverter& converter, QWidget* parent = nullptr);

  // The latest converted frame, owned by the caller; repainted every 100 ms while shown.
  void SetFrame(const QImage* frame);

  void ShowProgress(const TProgressInfo& info, int taskCount, const QString& source);
  void ShowTimeLeft(std::optional<double> seconds);
  // The batch has ended: closes without stopping anything.
  void EndBatch();

  // Told when the user pauses (true) or resumes (false) the batch.
  std::function<void(bool paused)> onPausedChanged;

  bool OpenFolderChecked() const;
  bool ShutDownChecked() const;

  QLabel& CurrentTimeValue() { return *currentTime_; }
  QLabel& LengthValue() { return *length_; }
  QLabel& FileSizeValue() { return *fileSize_; }
  QLabel& ProgressValue() { return *progress_; }
  QLabel& FileValue() { return *file_; }
  QLabel& TimeLeftValue() { return *timeLeft_; }
  QProgressBar& Bar() { return *bar_; }
  QPushButton& PauseButton() { return *pause_; }
  QPushButton& ResumeButton() { return *resume_; }
  QToolButton& SnapshotButton() { return *snapshot_; }
  // What the preview image shows now, at its own size.
  QImage ShownPicture() const;

  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Reset();

  TFFmpegConverter& converter_;
  TFittedPicture* picture_;
  QLabel* currentTime_;
  QLabel* length_;
  QLabel* fileSize_;
  QLabel* progress_;
  QLabel* file_;
  QLabel* timeLeft_;
  QProgressBar* bar_;
  QCheckBox* shutDown_;
  QCheckBox* openFolder_;
  QToolButton* snapshot_;
  QPushButton* pause_;
  QPushButton* resume_;
  QPushButton* cancel_;
  QTimer refresh_;
};

}  // namespace qiro
