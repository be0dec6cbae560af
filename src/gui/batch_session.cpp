/*
 * Runs one conversion batch on the converter and keeps the batch model, a progress dialog created
 * on first use and a time estimate in step with it. Progress and preview reports call the handlers
 * directly. Task ends come from another thread and are posted back as TEndEvent for customEvent.
 * Each callback checks the shared attached_ flag, so reports after Detach or Shutdown do nothing.
 * Start prepares the batch, seeds the estimate with each task's length and then blocks in the
 * dialog.
 */
#include "gui/batch_session.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <cstring>

#include "app/platform.h"
#include "app/settings_names.h"
#include "app/snapshots.h"
#include "gui/application.h"
#include "gui/batch_list_model.h"
#include "gui/dialogs/progress_dialog.h"
#include "media/main_thread.h"

namespace qiro {
namespace {

// One task's end, on its way to the user-interface thread.
struct TEndEvent : QEvent {
  static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);
  explicit TEndEvent(const TTerminateInfo& end) : QEvent(kType), info(end) {}
  TTerminateInfo info;
};

// Qt's event queue is not built with the thread checker, so the hand-over of an event's contents
// between threads is announced to it; elsewhere these do nothing.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_release(void* address);
extern "C" void __tsan_acquire(void* address);
void AnnounceHandOver(void* address) {
  __tsan_release(address);
}
void AcceptHandOver(void* address) {
  __tsan_acquire(address);
}
#else
void AnnounceHandOver(void*) {}
void AcceptHandOver(void*) {}
#endif

}  // namespace

TBatchSession::TBatchSession(const TGlobalObject& global, TFFmpegConverter& converter,
                             TBatchListModel& model, QWidget* window)
    : global_(global), converter_(converter), model_(model), window_(window) {
  // Calls queued for this thread are served from the event loop, nested ones included.
  SetMainThreadWakeup([] {
    // Queuing on qApp makes ServeMainThreadCalls run on qApp's thread, whichever thread asked for
    // the wakeup.
    QMetaObject::invokeMethod(
        qApp, [] { ServeMainThreadCalls(); }, Qt::QueuedConnection);
  });
  // Each callback holds its own share of the flag, so the flag lives as long as the converter
  // keeps the callbacks.
  const std::shared_ptr<std::atomic<bool>> attached = attached_;
  // Progress and preview reports arrive on this thread already; the converter waits for them.
  converter_.SetTriggerEventInMainThread(true);
  converter_.OnProgress = [this, attached](TCustomFFmpegConverter&, PProgressInfo info) {
    if (*attached)
      HandleProgress(*info);
  };
  converter_.OnPreviewBitmap = [this, attached](TCustomFFmpegConverter&, const TPreviewInfo& info) {
    if (*attached)
      HandlePreview(info);
  };
  // Ends arrive on a delivery thread: they are queued for this thread in their order.
  converter_.OnTerminate = [this, attached](TCustomFFmpegConverter&, const TTerminateInfo& info) {
    if (!*attached)
      return;
    // The event carries a copy of the end report; Qt owns the event once posted and deletes it
    // after delivery.
    auto event = std::make_unique<TEndEvent>(info);
    AnnounceHandOver(event.get());
    QCoreApplication::postEvent(this, event.release());
  };
}

void TBatchSession::customEvent(QEvent* event) {
  AcceptHandOver(event);  // before anything of the event is read
  if (event->type() != TEndEvent::kType)
    return QObject::customEvent(event);
  // Checked again on delivery, since Detach may have run while the event was queued.
  if (*attached_)
    HandleTerminate(static_cast<TEndEvent*>(event)->info);
}

TBatchSession::~TBatchSession() {
  Detach();
  SetMainThreadWakeup(nullptr);
}

void TBatchSession::Detach() {
  *attached_ = false;
}

void TBatchSession::Shutdown() {
  Detach();
  // Detaching first means ends and progress reported while the tasks stop are ignored.
  converter_.StopTasks(true);
  if (progress_)
    progress_->EndBatch();
  running_ = false;
}

TProgressDialog& TBatchSession::ProgressWindow() {
  if (!progress_) {
    progress_ = std::make_unique<TProgressDialog>(converter_, window_);
    progress_->SetFrame(&previewFrame_);
    progress_->onPausedChanged = [this](bool paused) {
      const auto now = TBatchEstimate::TClock::now();
      if (paused)
        estimate_.Pause(now);
      else
        estimate_.Resume(now);
    };
    // Guarded shows a failed snapshot in a message box instead of letting the exception unwind
    // through Qt's click handling.
    connect(&progress_->SnapshotButton(), &QToolButton::clicked, this,
            Guarded([this] { SaveSnapshot(); }));
  }
  return *progress_;
}

int TBatchSession::Start() {
  if (running_)
    return 0;
  const auto ask = [this](const std::string& question) {
    return QMessageBox::question(window_, QStringLiteral("Warning"),
                                 QString::fromStdString(question),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  const auto warn = [this](const std::string& text) {
    QMessageBox::warning(window_, QStringLiteral("Warning"), QString::fromStdString(text));
  };
  const int tasks = model_.PrepareStart(ask, warn);
  if (tasks == 0)
    return 0;
  std::vector<std::int64_t> lengths;
  for (const int row : model_.Batch().TaskToRow()) {
    const TlvFilesRecord& record = model_.Batch().Rows()[std::size_t(row)].record;
    // Each task's expected length in microseconds, in task order: an untrimmed 90-second file
    // counts 90000000; a trimmed one counts its TrimLength.
    lengths.push_back(record.TrimLength > 0 ? record.TrimLength
                                            : std::int64_t(record.DurationSec) * 1000000);
  }
  estimate_.Start(std::move(lengths), TBatchEstimate::TClock::now());
  // The previous batch's frame is dropped, so no snapshot can save it before this batch sends a
  // picture.
  previewFrame_ = QImage();
  converter_.SetPreviewBitmap(true);
  running_ = true;
  ProgressWindow().exec();  // its showing starts the tasks
  return tasks;
}

void TBatchSession::SaveSnapshot() {
  if (previewFrame_.isNull())
    return;
  TSnapshotActions actions;
  actions.warn = [this](const std::string& text) {
    QMessageBox::warning(progress_.get(), QStringLiteral("Warning"), QString::fromStdString(text));
  };
  // copy() is a deep copy, so later previews written into previewFrame_ cannot change the picture
  // being saved.
  SaveSnapshots(global_.Settings(), previewFrame_.copy(), ProgressWindow().ShownPicture(), false,
                actions);
}

void TBatchSession::HandleProgress(const TProgressInfo& info) {
  model_.HandleProgress(info);
  const std::vector<int>& rows = model_.Batch().TaskToRow();
  if (info.TaskIndex < 0 || info.TaskIndex >= int(rows.size()))
    return;
  const TlvFilesRecord& record =
      model_.Batch().Rows()[std::size_t(rows[std::size_t(info.TaskIndex)])].record;
  ProgressWindow().ShowProgress(info, converter_.TaskCount(),
                                QString::fromStdString(record.SourceFile));
  estimate_.Progress(info.TaskIndex, info.CurrentDuration, info.TotalDuration);
  ProgressWindow().ShowTimeLeft(estimate_.SecondsLeft(TBatchEstimate::TClock::now()));
}

void TBatchSession::HandlePreview(const TPreviewInfo& info) {
  const TBitmap24* bitmap = info.Bitmap;
  if (bitmap == nullptr || bitmap->Width() <= 0 || bitmap->Height() <= 0)
    return;
  // The frame's memory is kept from one picture to the next of the same size.
  if (previewFrame_.width() != bitmap->Width() || previewFrame_.height() != bitmap->Height())
    previewFrame_ = QImage(bitmap->Width(), bitmap->Height(), QImage::Format_BGR888);
  // Format_BGR888 holds three bytes per pixel; lines are copied one at a time because QImage pads
  // each line to four bytes.
  const int bytes = bitmap->Width() * 3;
  for (int row = 0; row < bitmap->Height(); ++row)
    std::memcpy(previewFrame_.scanLine(row), bitmap->ScanLine(row), std::size_t(bytes));
}

void TBatchSession::HandleTerminate(const TTerminateInfo& info) {
  // A negative task index marks the end of the whole batch rather than of one task.
  if (info.TaskIndex < 0) {
    running_ = false;
    converter_.ClearTasks();
    if (progress_)
      progress_->EndBatch();
    if (onBatchEnded)
      onBatchEnded();
    return;
  }
  const bool last = model_.HandleTerminate(info);
  estimate_.TaskEnded(info.TaskIndex);
  // A task that ended without finishing leaves the bar and the end actions alone.
  if (!info.Finished)
    return;
  ProgressWindow().Bar().setValue(100);
  if (!last)
    return;
  // The folder opens and the machine shuts down only after the last task, and only when the
  // dialog's box is ticked and the action was provided.
  if (ProgressWindow().OpenFolderChecked() && endActions_.openFolder) {
    endActions_.openFolder(QString::fromStdString(
        global_.Settings().ReadString(kSettingsSection, kOutputFolderKey, DefaultOutputFolder())));
  }
  if (ProgressWindow().ShutDownChecked() && endActions_.shutDown)
    endActions_.shutDown();
}

}  // namespace qiro
