#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/converter_options.h"
#include "engine/custom_ffmpeg.h"
#include "media/base_component.h"
#include "media/probe.h"

namespace qiro {

// A task of the conversion component: an engine with a probe and the stored option records
// of each input and output.
class TFFmpeg : public TCustomFFmpeg {
 public:
  TAVProbe& Probe(int inputIndex);
  std::array<std::optional<TInputOptions>, kMaxFiles> inputOptions;
  std::array<std::optional<TOutputOptions>, kMaxFiles> outputOptions;

 protected:
  void InputsClosing() override;

 private:
  std::array<std::unique_ptr<TAVProbe>, kMaxFiles> probes_;
};

struct THookInfo {
  int TaskIndex = 0;
  TBitmap24* Bitmap = nullptr;  // the frame, owned by the engine
  int FrameNumber = 0;
  std::int64_t PTS = 0;
  bool Update = true;  // the handler may change these two
  bool StopHook = false;
};
using PHookInfo = THookInfo*;

struct TPreviewInfo {
  int TaskIndex = 0;
  const TBitmap24* Bitmap = nullptr;
  int FrameNumber = 0;
  std::int64_t PTS = 0;
};

struct TProgressInfo {
  int TaskIndex = 0;
  int FileIndex = 0;
  int FrameNumber = -1;
  int FPS = -1;
  float Quality = -1;
  float BitRate = 0;
  std::int64_t CurrentSize = 0;
  std::int64_t CurrentDuration = 0;
  std::int64_t TotalDuration = -1;
};
using PProgressInfo = TProgressInfo*;

struct TTerminateInfo {
  int TaskIndex = 0;  // -1: the end of the whole list
  bool Finished = false;
  bool Exception = false;
  std::string ExceptionMsg;
};

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TCustomFFmpegConverter;
using TCustomHookEvent = std::function<void(TCustomFFmpegConverter& sender, PHookInfo info)>;
using TPreviewBitmapEvent =
    std::function<void(TCustomFFmpegConverter& sender, const TPreviewInfo& info)>;
using TProgressEvent = std::function<void(TCustomFFmpegConverter& sender, PProgressInfo info)>;
using TTerminateEvent =
    std::function<void(TCustomFFmpegConverter& sender, const TTerminateInfo& info)>;

// The component through which the application converts files: a list of tasks run on worker
// threads (or on the caller), with progress, preview, hook and end events.
class TCustomFFmpegConverter : public TFFBaseComponent {
 public:
  TCustomFFmpegConverter();
  ~TCustomFFmpegConverter() override;

  // Properties.
  // The preview switches may change at any time, also from a preview handler.
  bool Preview() const { return preview_; }
  void SetPreview(bool value);
  bool PreviewBitmap() const { return previewBitmap_; }
  void SetPreviewBitmap(bool value);
  int ProgressInterval() const { return progressInterval_; }
  void SetProgressInterval(int milliseconds) { progressInterval_ = std::max(milliseconds, 100); }
  TThreadPriority ThreadPriority() const { return threadPriority_; }
  void SetThreadPriority(TThreadPriority priority) { threadPriority_ = priority; }
  bool TriggerEventInMainThread() const { return triggerInMainThread_; }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }
  static const char* Version() { return "3.3"; }

  // Events; set them before tasks start.
  TCustomHookEvent OnCustomHook;
  TPreviewBitmapEvent OnPreviewBitmap;
  TProgressEvent OnProgress;
  TTerminateEvent OnTerminate;

  bool LoadAVLib(const std::string& folder);
  bool AVLibLoaded() const;
  const std::string& LastError() const { return lastError_; }

  // -1 (or false) with LastError() on failure; raise only "Cannot %s while working.".
  int AddTask(const std::string& fileName, const TInputOptions* options = nullptr);
  bool AddOutput(int taskIndex, const std::string& fileName,
                 const TOutputOptions* options = nullptr);
  void RemoveTask(int taskIndex);
  void ClearTasks();
  // Concurrency >= 1: worker threads, that many at a time; <= 0: every task now, on the caller.
  // An empty list has finished at once and reports its end.
  void StartTask(int concurrency);
  // Hold and release the workers of a threaded run; a task that starts while the run is paused
  // starts held. A run on the caller has no worker to hold, and pausing it does nothing.
  void PauseTasks();
  void ResumeTasks();
  bool TasksPaused() const;
  void StopTasks(bool wait);
  int TaskCount() const;
  // An index out of range gives an empty probe, with the reason in LastError().
  TAVProbe& GetProbe(int taskIndex, int inputIndex);
  TAVProbe& Probe() { return probe_; }

 protected:
  // Lets go of the handlers, stops every task and waits for the workers and the deliveries;
  // runs once. A class that overrides the engine's slots calls it from its own destructor, so
  // that no slot runs on a half-destroyed object.
  void Shutdown();

  // The engine's slots.
  virtual void HookCallback(TFFmpeg& task, TBitmap24& bitmap, bool& stopHook, bool& update,
                            std::int64_t pts, int frameNumber);
  virtual void PreviewCallback(TFFmpeg& task, const TBitmap24& bitmap, std::int64_t pts,
                               int frameNumber);
  virtual void ProgressCallback(TFFmpeg& task, const TProgressReport& report);
  virtual void TerminateCallback(TFFmpeg& task);

 private:
  void CheckNotWorking(const char* operation) const;
  void SetPreviewSwitch(std::uint8_t bit, bool on);
  int IndexOf(const TFFmpeg& task) const;
  // Raises "Task index %d out of range".
  TFFmpeg& TaskAt(int taskIndex) const;
  // Takes the next task to start (under the terminate lock); null when none is left.
  TFFmpeg* TakeNext();
  // Under the terminate lock: the run is over; its end is reported.
  void EndList();
  // A run on the caller: the ends that happened so far, reported on the caller.
  void DeliverPendingEnds();
  void DeliveryLoop();
  void Deliver(const TTerminateInfo& info);
  void ApplyOutputRecord(TFFmpeg& task, const TOutputOptions& options,
                         const std::map<std::string, std::string>& defaults);
  void DeliverNow(const TTerminateInfo& info);
  // Runs a progress or preview handler where the property asks for it.
  void RunHandler(const std::function<void()>& handler);
  int NiceValue() const;

  std::vector<std::unique_ptr<TFFmpeg>> tasks_;
  mutable std::mutex tasksMutex_;  // the list, read by the workers' callbacks
  TAVProbe probe_;
  TAVProbe noProbe_;  // handed out for an index out of range; never opened
  std::string lastError_;
  std::atomic<bool> preview_{false};
  std::atomic<bool> previewBitmap_{false};
  int progressInterval_ = 500;
  TThreadPriority threadPriority_ = tpNormal;
  bool triggerInMainThread_ = true;

  // The run's state, under the terminate lock.
  int finishedCount_ = 0;
  int nextTask_ = 0;
  int toStart_ = 0;
  std::atomic<bool> working_{false};
  std::atomic<bool> allFinished_{false};
  bool threaded_ = false;
  std::atomic<bool> paused_{false};
  std::atomic<bool> detached_{false};  // the handlers are let go of: the component is going
  bool shutDown_ = false;
  std::vector<TTerminateInfo> pendingEnds_;  // ends of tasks run on the caller, delivered later

  std::mutex hookLock_, previewLock_, progressLock_, terminateLock_;
  // OnTerminate runs on a thread of its own, in the order the ends happened.
  std::mutex deliveriesMutex_;
  std::condition_variable deliveriesChanged_;
  std::vector<TTerminateInfo> deliveries_;
  bool deliveryStop_ = false;
  std::thread deliveryThread_;
};

// The component the application creates.
class TFFmpegConverter final : public TCustomFFmpegConverter {
 public:
  ~TFFmpegConverter() override { Shutdown(); }
};

}  // namespace qiro
