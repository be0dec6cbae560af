#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "app/global_object.h"
#include "engine/ffmpeg_converter.h"
#include "gui/progress_estimate.h"

class QWidget;

namespace qiro {

class TBatchListModel;
class TProgressDialog;

// What the end of a batch may do, replaceable where nothing real may happen (tests).
struct TBatchEndActions {
  std::function<void(const QString& folder)> openFolder;
  std::function<void()> shutDown;
};

// The run of a batch in the windows: starts the checked rows as tasks under the progress window
// and hands the converter's reports to the list and that window on the user-interface thread, in
// the order they were made.
class TBatchSession : public QObject {
 public:
  // Sets the converter's handlers; they stay until the converter goes.
  TBatchSession(const TGlobalObject& global, TFFmpegConverter& converter, TBatchListModel& model,
                QWidget* window);
  ~TBatchSession() override;

  // Makes the tasks and runs them under the modal progress window; returns the number of tasks
  // (0: nothing was checked). Errors of the option builder propagate.
  int Start();
  bool Running() const { return running_; }
  // From now on the reports are ignored (the window is closing).
  void Detach();
  // The window is closing: reports are ignored, the tasks stopped and waited for, and the
  // progress window closed.
  void Shutdown();

  TProgressDialog& ProgressWindow();
  void SetEndActions(TBatchEndActions actions) { endActions_ = std::move(actions); }
  // Called on the user-interface thread when the whole batch has ended.
  std::function<void()> onBatchEnded;

  // The reports, on the user-interface thread.
  void HandleProgress(const TProgressInfo& info);
  void HandlePreview(const TPreviewInfo& info);
  void HandleTerminate(const TTerminateInfo& info);
  const QImage& PreviewFrame() const { return previewFrame_; }
  // The progress window's snapshot: the latest converted frame and what the window shows of it,
  // saved without opening the folder; nothing before the first frame arrived.
  void SaveSnapshot();

 protected:
  void customEvent(QEvent* event) override;

 private:
  const TGlobalObject& global_;
  TFFmpegConverter& converter_;
  TBatchListModel& model_;
  QWidget* window_;
  std::unique_ptr<TProgressDialog> progress_;
  // Shared with the converter's handlers, which may outlive this object's interest in reports.
  std::shared_ptr<std::atomic<bool>> attached_ = std::make_shared<std::atomic<bool>>(true);
  bool running_ = false;
  QImage previewFrame_;
  TBatchEstimate estimate_;
  TBatchEndActions endActions_;
};

}  // namespace qiro
