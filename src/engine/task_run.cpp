// Running a task: its worker, stop and pause, and the end of the task.
#include <algorithm>

#include <sys/resource.h>
#include <unistd.h>

#include "engine/custom_ffmpeg.h"
#include "media/logger.h"
#include "media/main_thread.h"

namespace qiro {

void TManualEvent::Set() {
  {
    std::lock_guard lock(mutex_);
    set_ = true;
  }
  changed_.notify_all();
}

void TManualEvent::Reset() {
  std::lock_guard lock(mutex_);
  set_ = false;
}

bool TManualEvent::IsSet() const {
  std::lock_guard lock(mutex_);
  return set_;
}

void TManualEvent::Wait() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return set_; });
}

TCustomFFmpeg::~TCustomFFmpeg() {
  std::thread worker;
  {
    std::lock_guard lock(workerMutex_);
    worker = std::move(worker_);
  }
  if (worker.joinable()) {
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();  // freed by its own end-of-task handler: the run is over
    } else {
      Stop(true);
      worker.join();
    }
  }
  ReleaseResources();
}

std::string TCustomFFmpeg::ExceptionMsg() const {
  std::lock_guard lock(stateMutex_);
  return exceptionMsg_;
}

void TCustomFFmpeg::RecordException(const std::string& message) {
  TFFLogger::Instance().Log(this, llQuiet, message);
  std::lock_guard lock(stateMutex_);
  exceptionMsg_ = message;
  exception_ = true;
}

void TCustomFFmpeg::Start(bool threaded, int niceValue) {
  if (terminated_ || running_)
    return;
  if (OutputCount() == 0 || InputCount() == 0) {
    // Nothing to run: the task ends at once with the reason.
    RecordException(OutputCount() == 0 ? "At least one output file must be specified"
                                       : "At least one input file must be specified");
    DeliverEnd();
    return;
  }
  running_ = true;
  if (!threaded) {
    Run();
    return;
  }
  workerIdle_.Reset();
  // The worker waits until its thread object is stored, so whoever it reports to sees it.
  std::lock_guard lock(workerMutex_);
  worker_ = std::thread([this, niceValue] {
    { std::lock_guard started(workerMutex_); }
    // Always set: a thread inherits the nice value of the worker that started it. Never above
    // the priority the program was started with (the main thread's), even where that is allowed.
    setpriority(PRIO_PROCESS, id_t(gettid()),
                std::max(niceValue, getpriority(PRIO_PROCESS, id_t(getpid()))));
    Run();
    workerIdle_.Set();
    WakeMainThread();
  });
}

void TCustomFFmpeg::Stop(bool wait) {
  stopRequest_ = true;
  Resume();
  bool onWorker = false;
  {
    std::lock_guard lock(workerMutex_);
    onWorker = IsTaskThread();
  }
  // A handler on one of the task's own threads cannot wait for its end.
  if (!wait || onWorker)
    return;
  if (IsMainThread()) {
    // A worker may be waiting for a main-thread delivery: keep serving them.
    ServeMainThreadUntil([this] { return workerIdle_.IsSet(); });
  } else {
    workerIdle_.Wait();
  }
}

void TCustomFFmpeg::Pause() {
  pauseRequested_ = true;
}

void TCustomFFmpeg::Resume() {
  {
    std::lock_guard lock(stateMutex_);
    pauseRequested_ = false;
  }
  pauseChanged_.notify_all();
}

void TCustomFFmpeg::Run() {
  finished_ = false;
  const auto guarded = [this](auto&& step) {
    try {
      step();
    } catch (const std::exception& error) {
      RecordException(error.what());
    } catch (...) {
      RecordException("Unknown error");
    }
  };
  guarded([this] { Transcode(); });
  guarded([this] { CloseCodecs(); });
  guarded([this] { ReleaseResources(); });
  running_ = false;
  DeliverEnd();
}

void TCustomFFmpeg::DeliverEnd() {
  terminated_ = true;
  if (!terminate_)
    return;
  try {
    terminate_(*this);
  } catch (const std::exception& error) {
    RecordException(error.what());
  } catch (...) {
    RecordException("Unknown error");
  }
}

}  // namespace qiro
