/*
 * Keeps a list of conversion tasks, each a TFFmpeg with one input and up to kMaxFiles outputs, and
 * runs them either one after another on the caller or on worker threads, a given number at once.
 * AddTask opens the input, and AddOutput turns an option record into option strings before the
 * output is opened. StartTask then begins a run, and TerminateCallback moves it on as each task
 * ends. The terminate lock guards the run's counters, pause flag and pending ends, while the tasks
 * mutex guards the list; where both are held, the terminate lock is taken first. End reports reach
 * OnTerminate after each task on the caller or from one delivery thread, so OnTerminate never runs
 * inside a task's terminate callback.
 */
#include "engine/ffmpeg_converter.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <stdexcept>
#include <thread>

#include "engine/option_lines.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/main_thread.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// Option-line names that add a stream to the output; AddOutput replays them in the order given,
// after the output is opened.
constexpr const char* kStreamRequests[] = {"newaudio", "newvideo", "newsubtitle"};

// The options each stream request takes from the defaults, in order.
std::vector<std::string> RequestOptions(const std::string& request) {
  if (request == "newaudio")
    return {"acodec", "apre"};
  if (request == "newvideo")
    return {"vcodec", "vpre", "s", "vf"};
  // Any other name, that is "newsubtitle", gets the subtitle pair.
  return {"scodec", "spre"};
}

// Set while this thread runs an event handler for a task: a stop asked from there must not
// wait, since other tasks may be waiting for the same event's lock.
thread_local bool tInTaskHandler = false;

// Scoped setter of tInTaskHandler around one handler call; the destructor clears the flag rather
// than restoring an earlier value.
struct TInTaskHandler {
  TInTaskHandler() { tInTaskHandler = true; }
  ~TInTaskHandler() { tInTaskHandler = false; }
  TInTaskHandler(const TInTaskHandler&) = delete;
  TInTaskHandler& operator=(const TInTaskHandler&) = delete;
};

// Microseconds as seconds with six decimals, the form the "ss" and "t" options are given here:
// 1500000 becomes "1.500000".
std::string SecondsText(std::int64_t microseconds) {
  return Format("%.6f", double(microseconds) / 1000000.0);
}

}  // namespace

// Creates an input's probe on first use; at() throws std::out_of_range for an index past probes_.
TAVProbe& TFFmpeg::Probe(int inputIndex) {
  std::unique_ptr<TAVProbe>& probe = probes_.at(std::size_t(inputIndex));
  if (!probe)
    probe = std::make_unique<TAVProbe>();
  return *probe;
}

// Closes each probe created so far; an input that was never probed has none.
void TFFmpeg::InputsClosing() {
  for (const std::unique_ptr<TAVProbe>& probe : probes_) {
    if (probe)
      probe->Close();
  }
}

TCustomFFmpegConverter::TCustomFFmpegConverter() = default;

TCustomFFmpegConverter::~TCustomFFmpegConverter() {
  Shutdown();
}

// Runs its body once, from the destructor or earlier. It stops all tasks and waits for them, ends
// the delivery thread once its queue is empty, waits out any handler still running, then frees the
// tasks.
void TCustomFFmpegConverter::Shutdown() {
  if (shutDown_)
    return;
  shutDown_ = true;
  // The handlers are let go of by a flag: a worker may be reading them right now.
  detached_ = true;
  // Waits for the started tasks, unless this thread is inside a handler.
  StopTasks(true);
  {
    std::lock_guard lock(deliveriesMutex_);
    // Set under the mutex, so DeliveryLoop's wait predicate cannot miss it.
    deliveryStop_ = true;
  }
  deliveriesChanged_.notify_all();
  if (deliveryThread_.joinable())
    deliveryThread_.join();
  // Wait for a callback in progress on each lock.
  for (std::mutex* lock : {&hookLock_, &previewLock_, &progressLock_, &terminateLock_}) {
    // Locking and unlocking returns only after a callback holding this lock has left; later
    // callbacks see detached_ and skip their handlers.
    lock->lock();
    lock->unlock();
  }
  // Swapped out under the lock and destroyed at the end of this scope, so the tasks' teardown runs
  // without tasksMutex_ held.
  std::vector<std::unique_ptr<TFFmpeg>> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    tasks.swap(tasks_);
  }
}

void TCustomFFmpegConverter::SetPreview(bool value) {
  preview_ = value;
  // Bit 1 is the preview switch; tasks added later get it from preview_ in AddTask.
  SetPreviewSwitch(1, value);
}

void TCustomFFmpegConverter::SetPreviewBitmap(bool value) {
  previewBitmap_ = value;
  // Bit 2 also gates the handler inside PreviewCallback.
  SetPreviewSwitch(2, value);
}

// Changes only tasks already in the list.
void TCustomFFmpegConverter::SetPreviewSwitch(std::uint8_t bit, bool on) {
  std::lock_guard lock(tasksMutex_);
  for (const auto& task : tasks_)
    task->SetPreviewSwitch(bit, on);
}

// Points the loader at folder and loads the converter's libraries; on failure the loader's error
// becomes lastError_.
bool TCustomFFmpegConverter::LoadAVLib(const std::string& folder) {
  TFFmpegLoader& loader = FFLoader();
  loader.SetLibraryPath(folder);
  const bool loaded = loader.LoadSet(ConverterLibraries);
  if (!loaded)
    lastError_ = loader.LastError();
  return loaded;
}

bool TCustomFFmpegConverter::AVLibLoaded() const {
  return FFLoader().AllLoaded(ConverterLibraries);
}

// Throws std::runtime_error naming the operation during a run, e.g. "Cannot AddTask while
// working.".
void TCustomFFmpegConverter::CheckNotWorking(const char* operation) const {
  if (working_)
    throw std::runtime_error(Format("Cannot %s while working.", operation));
}

int TCustomFFmpegConverter::TaskCount() const {
  std::lock_guard lock(tasksMutex_);
  return int(tasks_.size());
}

// Linear search by address; gives -1 once the task has been removed or cleared from the list.
int TCustomFFmpegConverter::IndexOf(const TFFmpeg& task) const {
  std::lock_guard lock(tasksMutex_);
  for (std::size_t i = 0; i < tasks_.size(); ++i) {
    if (tasks_[i].get() == &task)
      return int(i);
  }
  return -1;
}

// The reference is returned after the lock is released; it stays valid only until RemoveTask or
// ClearTasks destroys that task.
TFFmpeg& TCustomFFmpegConverter::TaskAt(int taskIndex) const {
  std::lock_guard lock(tasksMutex_);
  if (taskIndex < 0 || taskIndex >= int(tasks_.size()))
    throw std::out_of_range(Format("Task index %d out of range", taskIndex));
  return *tasks_[std::size_t(taskIndex)];
}

// Does not throw std::exception: a bad task or input index records the error and returns noProbe_,
// after closing it.
TAVProbe& TCustomFFmpegConverter::GetProbe(int taskIndex, int inputIndex) {
  try {
    TFFmpeg& task = TaskAt(taskIndex);
    if (inputIndex < 0 || inputIndex >= kMaxFiles)
      throw std::out_of_range(Format("Input index %d out of range", inputIndex));
    return task.Probe(inputIndex);
  } catch (const std::exception& error) {
    lastError_ = error.what();
    noProbe_.Close();
    return noProbe_;
  }
}

// Creates a task, sets the input record as option strings before opening, then appends it; returns
// the new index, or -1 with lastError_ set.
int TCustomFFmpegConverter::AddTask(const std::string& fileName, const TInputOptions* options) {
  CheckNotWorking("AddTask");
  if (!AVLibLoaded()) {
    lastError_ = "The media libraries are not loaded.";
    return -1;
  }
  try {
    auto task = std::make_unique<TFFmpeg>();
    task->State().verbose = 1;
    // Bit 1 from preview_, bit 2 from previewBitmap_: both on gives 3.
    task->SetPreviewSwitches(std::uint8_t((preview_ ? 1 : 0) | (previewBitmap_ ? 2 : 0)));
    // The callbacks capture this raw pointer; moving the unique_ptr into tasks_ leaves the object
    // where it is.
    TFFmpeg* raw = task.get();
    task->SetPreviewCallback([this, raw](const TBitmap24& bitmap, std::int64_t pts, int frame) {
      PreviewCallback(*raw, bitmap, pts, frame);
    });
    std::string name = fileName;
    if (options != nullptr) {
      // The stored copy keeps the record, its empty file name replaced by the one passed here.
      TInputOptions stored = *options;
      if (stored.FileName.empty())
        stored.FileName = fileName;
      task->inputOptions[0] = stored;
      // The option lines are applied before the record's format, start time and program id.
      task->ApplyOptionLines(options->ExtOptions, true);
      task->SetOption("f", options->FileFormat);
      if (options->StartTime != kNoTime)
        task->SetOption("ss", SecondsText(options->StartTime));
      if (options->ProgramID >= 0)
        task->SetOption("programid", std::to_string(options->ProgramID));
    }
    // A failed open leaves the task out of the list; it is freed on return.
    if (!task->OpenInput(name)) {
      lastError_ = task->LastError();
      return -1;
    }
    // Probe 0 is given the opened input; the progress and end callbacks are set only once the
    // input is open.
    task->Probe(0).AttachContext(task->Input(0));
    task->SetProgressCallback(
        [this, raw](const TProgressReport& report) { ProgressCallback(*raw, report); });
    task->SetTerminateCallback([this, raw](TCustomFFmpeg&) { TerminateCallback(*raw); });
    // Appended last, under the lock, so the returned index is valid at once.
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(task));
    return int(tasks_.size()) - 1;
  } catch (const std::exception& error) {
    lastError_ = error.what();
    return -1;
  }
}

// Turns an output record into option strings in a fixed order: target, default codecs and presets,
// the option lines, then each field, and last the frame size and video filters.
void TCustomFFmpegConverter::ApplyOutputRecord(TFFmpeg& task, const TOutputOptions& o,
                                               const std::map<std::string, std::string>& defaults) {
  const auto defaultOf = [&](const std::string& key) {
    const auto found = defaults.find(key);
    return found != defaults.end() ? found->second : std::string();
  };
  static constexpr const char* kTargets[] = {"", "vcd", "svcd", "dvd"};
  static constexpr const char* kNorms[] = {"auto", "pal", "ntsc"};
  // A Target outside 1..3 applies no target; a TargetNorm outside 0..2 falls back to "auto", and
  // the default norm is "pal" only for 1.
  if (o.Target >= 1 && o.Target <= 3) {
    task.ApplyTarget(kTargets[o.Target],
                     kNorms[o.TargetNorm >= 0 && o.TargetNorm <= 2 ? o.TargetNorm : 0],
                     o.TargetDefaultNorm == 1 ? "pal" : "ntsc");
  }
  for (const char* codec : {"acodec", "vcodec", "scodec"}) {
    const std::string value = defaultOf(codec);
    if (!value.empty())
      task.SetOption(codec, value);
  }
  for (const char* preset : {"apre", "vpre", "spre"}) {
    const std::string value = defaultOf(preset);
    if (!value.empty())
      task.ApplyPreset(preset, value);
  }
  task.ApplyOptionLines(o.ExtOptions, false);

  const auto option = [&](const char* name, const std::string& value) {
    task.SetOption(name, value);
  };
  // Sets the option only for values above zero, so 0 or a negative value means unset; e.g. MuxRate
  // 10080000 is sent as "10080000".
  const auto positive = [&](const char* name, auto value) {
    if (value > 0)
      option(name, Format("%.10g", double(value)));  // every digit of a 32-bit count
  };
  if (!o.FileFormat.empty())
    option("f", o.FileFormat);
  positive("packetsize", o.PacketSize);
  positive("muxrate", o.MuxRate);
  positive("muxdelay", o.MuxDelay);
  positive("muxpreload", o.MuxPreload);
  if (o.DisableAudio)
    option("an", "");
  // Volume 0 is passed on; only a negative volume is left out.
  if (o.AudioVolume >= 0)
    option("vol", std::to_string(o.AudioVolume));
  positive("ac", o.AudioChannels);
  positive("ar", o.AudioSampleRate);
  positive("ab", o.AudioBitrate);
  positive("abt", o.AudioBitrateTolerance);
  task.State().audio.language = o.AudioLanguage;
  // async, and vsync below, are set even at zero.
  option("async", std::to_string(o.AudioSync));
  if (!o.AudioTag.empty())
    option("atag", o.AudioTag);
  if (o.DisableVideo)
    option("vn", "");
  if (!o.FrameRate.empty())
    option("r", o.FrameRate);
  if (!o.AspectRatio.empty())
    option("aspect", o.AspectRatio);
  positive("croptop", o.CropTop);
  positive("cropbottom", o.CropBottom);
  positive("cropleft", o.CropLeft);
  positive("cropright", o.CropRight);
  positive("g", o.GOPSize);
  positive("vb", o.VideoBitrate);
  positive("maxrate", o.VideoMaxRate);
  positive("minrate", o.VideoMinRate);
  positive("bt", o.VideoBitrateTolerance);
  positive("bufsize", o.VideoBufSize);
  option("vsync", std::to_string(o.VideoSync));
  if (!o.VideoTag.empty())
    option("vtag", o.VideoTag);
  task.State().video.language = o.VideoLanguage;
  if (o.DisableSubtitle)
    option("sn", "");
  task.State().subtitle.language = o.SubtitleLanguage;
  task.State().inputSync = o.InputSync;
  if (o.CopyTS)
    option("copyts", "");
  if (o.StartTime != kNoTime)
    option("ss", SecondsText(o.StartTime));
  if (o.RecordingTime != kNoTime)
    option("t", SecondsText(o.RecordingTime));
  // Date 0 stamps the current time; a negative date leaves the timestamp as it was.
  if (o.Info.Date >= 0) {
    task.State().recordingTimestamp =
        o.Info.Date == 0 ? std::int64_t(std::time(nullptr)) : DateToUnixTime(o.Info.Date);
  }
  // Each metadata item is its own "metadata" option of the form key=value, e.g. "track=3".
  if (o.Info.Year > 0)
    option("metadata", "year=" + std::to_string(o.Info.Year));
  if (o.Info.Track > 0)
    option("metadata", "track=" + std::to_string(o.Info.Track));
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &o.Info.Title},     {"author", &o.Info.Author}, {"copyright", &o.Info.Copyright},
      {"comment", &o.Info.Comment}, {"album", &o.Info.Album},   {"genre", &o.Info.Genre}};
  for (const auto& [key, text] : texts) {
    if (!text->empty())
      option("metadata", std::string(key) + "=" + *text);
  }
  // Size and filters come from defaults, which the option lines may have filled where the record's
  // fields were empty.
  const std::string size = defaultOf("s");
  if (!size.empty())
    option("s", size);
  const std::string filters = defaultOf("vf");
  if (!filters.empty())
    option("vf", filters);
}

// Adds a task's next output. The record's options are set and the output opened, then each stream
// request of the option lines is replayed with its own codec, preset and, for video, size and
// filters.
bool TCustomFFmpegConverter::AddOutput(int taskIndex, const std::string& fileName,
                                       const TOutputOptions* options) {
  CheckNotWorking("SetOutputFile");
  try {
    TFFmpeg* task = &TaskAt(taskIndex);
    const int outputIndex = task->OutputCount();
    if (outputIndex >= kMaxFiles) {
      lastError_ = Format("max output files %d reached", kMaxFiles);
      return false;
    }
    // The default of each name ("acodec", "vcodec", ... "vf"), and the option lines that name
    // one of them, kept for the stream requests.
    std::map<std::string, std::string> defaults;
    std::vector<std::pair<std::string, std::string>> requestLines;
    std::vector<std::pair<std::string, std::string>> extLines;
    bool join = false;
    std::string name = fileName;
    if (options != nullptr) {
      TOutputOptions stored = *options;
      if (stored.FileName.empty())
        stored.FileName = fileName;
      task->outputOptions[std::size_t(outputIndex)] = stored;
      defaults = {{"acodec", options->AudioCodec},    {"vcodec", options->VideoCodec},
                  {"scodec", options->SubtitleCodec}, {"apre", options->AudioPreset},
                  {"vpre", options->VideoPreset},     {"spre", options->SubtitlePreset},
                  {"s", options->FrameSize},          {"vf", options->VideoFilters}};
      extLines = SplitOptionLines(options->ExtOptions);
      // Pairs are copied, so renaming "vfilters" to "vf" leaves extLines unchanged.
      for (auto [key, value] : extLines) {
        if (key == "vfilters")
          key = "vf";
        const auto defaulted = defaults.find(key);
        // Only lines with a value naming one of the eight defaults are kept; the first fills an
        // empty default, and each is also queued for the stream requests.
        if (value.empty() || defaulted == defaults.end())
          continue;
        if (defaulted->second.empty())
          defaulted->second = value;
        requestLines.emplace_back(key, value);
      }
      ApplyOutputRecord(*task, *options, defaults);
      if (options->CustomHook) {
        task->SetHookCallback(
            [this, task](TBitmap24& bitmap, bool& stop, bool& update, std::int64_t pts, int frame) {
              HookCallback(*task, bitmap, stop, update, pts, frame);
            });
      }
      join = options->Join;
    } else {
      // Without a record the slot is cleared, so an earlier record for this index does not linger.
      task->outputOptions[std::size_t(outputIndex)].reset();
    }
    // A negative result is a failure; the stored record is cleared again so the slot matches no
    // open output.
    if (task->OpenOutput(name, join) < 0) {
      lastError_ = task->LastError();
      task->outputOptions[std::size_t(outputIndex)].reset();
      return false;
    }
    if (options != nullptr) {
      // The stream requests of the option lines, in their order, each with its own options.
      for (const auto& [key, value] : extLines) {
        // Only "newaudio", "newvideo" and "newsubtitle" lines are replayed.
        if (std::find(std::begin(kStreamRequests), std::end(kStreamRequests), key) ==
            std::end(kStreamRequests)) {
          continue;
        }
        for (const std::string& option : RequestOptions(key)) {
          // The first line of that name, used up; else the name's default.
          auto line = std::find_if(requestLines.begin(), requestLines.end(),
                                   [&](const auto& entry) { return entry.first == option; });
          std::string optionValue;
          // Worked case: lines vcodec=a, newvideo, vcodec=b, newvideo. The first request takes "a"
          // and the second "b"; a third would fall back to defaults["vcodec"], which the first
          // line filled with "a" if the record's codec was empty.
          if (line != requestLines.end()) {
            optionValue = line->second;
            requestLines.erase(line);
          } else {
            // Every name RequestOptions returns is already a key here, so operator[] adds nothing.
            optionValue = defaults[option];
          }
          // An empty preset is skipped, while an empty codec, size or filter is still set.
          if (option == "apre" || option == "vpre" || option == "spre") {
            if (!optionValue.empty())
              task->ApplyPreset(option, optionValue);
          } else {
            task->SetOption(option, optionValue);
          }
        }
        // The request itself is set after its options.
        task->SetOption(key, value);
      }
    }
    return true;
  } catch (const std::exception& error) {
    lastError_ = error.what();
    return false;
  }
}

// Out-of-range indices are ignored; later tasks' indices drop by one, and the removed task is
// destroyed after the lock is released.
void TCustomFFmpegConverter::RemoveTask(int taskIndex) {
  CheckNotWorking("RemoveTask");
  std::unique_ptr<TFFmpeg> removed;
  {
    std::lock_guard lock(tasksMutex_);
    if (taskIndex < 0 || taskIndex >= int(tasks_.size()))
      return;
    removed = std::move(tasks_[std::size_t(taskIndex)]);
    tasks_.erase(tasks_.begin() + taskIndex);
  }
}

// Allowed during a run only once it has finished; resets every run counter so that StartTask
// begins afresh.
void TCustomFFmpegConverter::ClearTasks() {
  std::vector<std::unique_ptr<TFFmpeg>> tasks;
  {
    std::lock_guard lock(terminateLock_);
    if (working_ && !allFinished_)
      throw std::runtime_error("Cannot ClearTasks while working.");
    {
      std::lock_guard listLock(tasksMutex_);
      tasks.swap(tasks_);
    }
    finishedCount_ = 0;
    nextTask_ = -1;
    toStart_ = 0;
    allFinished_ = false;
    threaded_ = false;
    paused_ = false;
    pendingEnds_.clear();
    working_ = false;
  }
  // Freed outside the lock: a worker may still be leaving its end-of-task callback.
  tasks.clear();
  lastError_.clear();
}

int TCustomFFmpegConverter::NiceValue() const {
  // Maps threadPriority_, which must lie in 0..6, onto nice values from lowest to highest
  // priority: 3 gives 0, 6 gives -15.
  static constexpr int kNice[] = {19, 10, 5, 0, -5, -10, -15};
  return kNice[threadPriority_];
}

// With concurrency above zero, starts that many tasks on workers and returns at once; otherwise
// runs each task in turn on the caller and returns when the run ends.
void TCustomFFmpegConverter::StartTask(int concurrency) {
  CheckNotWorking("StartTask");
  // Kept apart from the run's state, which a handler on another thread may clear.
  const bool threaded = concurrency > 0;
  std::vector<TFFmpeg*> first;
  {
    std::lock_guard lock(terminateLock_);
    finishedCount_ = 0;
    nextTask_ = 0;
    toStart_ = TaskCount();
    allFinished_ = false;
    threaded_ = threaded;
    paused_ = false;
    pendingEnds_.clear();
    working_ = true;
    if (toStart_ == 0)
      EndList();  // nothing to run: the run is over at once
    // Takes fewer when the list is shorter; TakeNext returns null once none are left.
    for (int started = 0; threaded && started < concurrency; ++started) {
      if (TFFmpeg* task = TakeNext())
        first.push_back(task);
    }
  }
  if (threaded) {
    // Started outside the lock: a task that cannot run ends at once, in its own callback.
    for (TFFmpeg* task : first)
      task->Start(true, NiceValue());
    return;
  }
  // On the caller: each task runs to its end before the next; the ends are delivered between
  // tasks, outside every lock, so a handler may stop the run or clear the list.
  for (;;) {
    // Also delivers the ends queued while the previous task ran.
    DeliverPendingEnds();
    TFFmpeg* task = nullptr;
    {
      std::lock_guard lock(terminateLock_);
      task = TakeNext();
    }
    if (task == nullptr)
      break;
    task->Start(false, NiceValue());
  }
}

void TCustomFFmpegConverter::DeliverPendingEnds() {
  // A handler may stop the run, which ends the tasks not started yet: those ends follow.
  for (;;) {
    std::vector<TTerminateInfo> ends;
    {
      std::lock_guard lock(terminateLock_);
      // Swapped out so the handlers run with no lock held.
      ends.swap(pendingEnds_);
    }
    if (ends.empty())
      return;
    for (const TTerminateInfo& info : ends)
      DeliverNow(info);
  }
}

// Caller holds terminateLock_. Advances the next index and the count left together;
// progressInterval_ is scaled by 1000, so 500 becomes 500000.
TFFmpeg* TCustomFFmpegConverter::TakeNext() {
  if (toStart_ <= 0)
    return nullptr;
  TFFmpeg* task = nullptr;
  {
    std::lock_guard lock(tasksMutex_);
    task = tasks_.at(std::size_t(nextTask_)).get();
  }
  --toStart_;
  ++nextTask_;
  task->SetProgressInterval(std::int64_t(progressInterval_) * 1000);
  if (paused_)
    task->Pause();  // it starts held, like the tasks before it
  return task;
}

void TCustomFFmpegConverter::PauseTasks() {
  std::lock_guard lock(terminateLock_);
  // A run on the caller has no worker: holding its task would hold the caller for good.
  if (!working_ || allFinished_ || !threaded_)
    return;
  paused_ = true;
  // Every task taken so far, also one whose worker is about to start.
  std::lock_guard listLock(tasksMutex_);
  // Bounded by the list size as well as nextTask_.
  for (int i = 0; i < nextTask_ && i < int(tasks_.size()); ++i)
    tasks_[std::size_t(i)]->Pause();
}

// Resumes every listed task, whether it was held or not, in any state.
void TCustomFFmpegConverter::ResumeTasks() {
  std::lock_guard lock(terminateLock_);
  paused_ = false;
  std::lock_guard listLock(tasksMutex_);
  for (const auto& task : tasks_)
    task->Resume();
}

bool TCustomFFmpegConverter::TasksPaused() const {
  return paused_;
}

// No further task is taken, and started tasks are stopped, waiting for each only when wait holds
// outside a handler. Each task never started still has its end reported.
void TCustomFFmpegConverter::StopTasks(bool wait) {
  wait = wait && !tInTaskHandler;
  // Under the terminate lock no further task starts, so the list splits cleanly into tasks
  // that were started and tasks that never will be.
  std::vector<TFFmpeg*> started;
  std::vector<TFFmpeg*> unstarted;
  {
    std::lock_guard lock(terminateLock_);
    toStart_ = 0;
    paused_ = false;  // a stop releases held tasks, so that they can end
    if (!working_)
      return;  // nothing was started
    std::lock_guard listLock(tasksMutex_);
    for (std::size_t i = 0; i < tasks_.size(); ++i)
      (int(i) < nextTask_ ? started : unstarted).push_back(tasks_[i].get());
  }
  for (TFFmpeg* task : started)
    task->Stop(wait);  // also one taken but not started yet: it then stops at once
  for (TFFmpeg* task : unstarted) {
    // Its end is delivered all the same; the handler runs on a delivery thread, so this is
    // only bookkeeping on the caller.
    if (!task->Terminated())
      task->DeliverEnd();
  }
}

// Called as a task ends: reports the end and counts it. When no tasks are left to start, the run
// ends once every task has ended; otherwise a threaded run takes the next task.
void TCustomFFmpegConverter::TerminateCallback(TFFmpeg& task) {
  TFFmpeg* next = nullptr;
  {
    std::lock_guard lock(terminateLock_);
    if (!detached_ && OnTerminate) {
      TTerminateInfo info;
      info.TaskIndex = IndexOf(task);
      info.Finished = task.Finished();
      info.Exception = task.Exception();
      info.ExceptionMsg = task.ExceptionMsg();
      Deliver(info);
    }
    ++finishedCount_;
    if (toStart_ <= 0) {
      // E.g. with three tasks the third end makes finishedCount_ 3 and closes the run with the
      // list-end report.
      if (finishedCount_ >= TaskCount())
        EndList();
    } else if (threaded_) {
      next = TakeNext();
    }
  }
  // Outside the lock: the start may end the task at once and re-enter this callback, which takes
  // terminateLock_ again.
  if (next != nullptr)
    next->Start(true, NiceValue());
}

// The end of the whole run is reported with task index -1 and Finished set.
void TCustomFFmpegConverter::EndList() {
  allFinished_ = true;
  if (!detached_ && OnTerminate)
    Deliver(TTerminateInfo{-1, true, false, {}});
}

// Caller holds terminateLock_. A run on the caller queues the report for DeliverPendingEnds; a
// threaded run hands it to the delivery thread, started on first use.
void TCustomFFmpegConverter::Deliver(const TTerminateInfo& info) {
  if (!threaded_) {
    pendingEnds_.push_back(info);
    return;
  }
  {
    std::lock_guard lock(deliveriesMutex_);
    deliveries_.push_back(info);
    if (!deliveryThread_.joinable())
      deliveryThread_ = std::thread([this] { DeliveryLoop(); });
  }
  deliveriesChanged_.notify_all();
}

// Delivers reports one at a time in queue order, with the mutex released during each handler;
// returns only when stopped with an empty queue.
void TCustomFFmpegConverter::DeliveryLoop() {
  std::unique_lock lock(deliveriesMutex_);
  for (;;) {
    deliveriesChanged_.wait(lock, [this] { return deliveryStop_ || !deliveries_.empty(); });
    if (deliveries_.empty())
      return;  // stopping, and nothing left to deliver
    const TTerminateInfo info = deliveries_.front();
    deliveries_.erase(deliveries_.begin());
    lock.unlock();
    DeliverNow(info);
    lock.lock();
  }
}

// Checks detached_ again, since Shutdown may have begun after the report was queued.
void TCustomFFmpegConverter::DeliverNow(const TTerminateInfo& info) {
  if (!detached_ && OnTerminate)
    OnTerminate(*this, info);
}

// Runs the handler with the in-handler flag set, through RunInMainThread when triggerInMainThread_
// is set, else on this thread.
void TCustomFFmpegConverter::RunHandler(const std::function<void()>& handler) {
  const auto guarded = [&] {
    TInTaskHandler inHandler;
    handler();
  };
  if (triggerInMainThread_)
    RunInMainThread(guarded);
  else
    guarded();
}

// The handler may draw on the bitmap under its canvas lock and change Update and StopHook in info,
// which are copied back afterwards. It always runs on the calling thread, never through
// RunHandler.
void TCustomFFmpegConverter::HookCallback(TFFmpeg& task, TBitmap24& bitmap, bool& stopHook,
                                          bool& update, std::int64_t pts, int frameNumber) {
  if (detached_ || !OnCustomHook)
    return;
  std::lock_guard lock(hookLock_);
  THookInfo info{IndexOf(task), &bitmap, frameNumber, pts, update, stopHook};
  {
    std::lock_guard canvas(bitmap.CanvasLock());
    TInTaskHandler inHandler;
    OnCustomHook(*this, &info);
  }
  update = info.Update;
  stopHook = info.StopHook;
}

void TCustomFFmpegConverter::PreviewCallback(TFFmpeg& task, const TBitmap24& bitmap,
                                             std::int64_t pts, int frameNumber) {
  if (detached_ || !OnPreviewBitmap)
    return;
  std::lock_guard lock(previewLock_);
  const TPreviewInfo info{IndexOf(task), &bitmap, frameNumber, pts};
  RunHandler([&] {
    // The switch may have gone off while this preview waited for its delivery.
    if ((task.PreviewSwitches() & 2) != 0)
      OnPreviewBitmap(*this, info);
  });
}

// Copies the report into TProgressInfo with the task's current index; progressLock_ lets one
// progress handler run at a time across all tasks.
void TCustomFFmpegConverter::ProgressCallback(TFFmpeg& task, const TProgressReport& report) {
  if (detached_ || !OnProgress)
    return;
  std::lock_guard lock(progressLock_);
  TProgressInfo info{IndexOf(task),      report.fileIndex,       report.frameNumber,
                     report.fps,         report.quality,         report.bitRate,
                     report.currentSize, report.currentDuration, report.totalDuration};
  RunHandler([&] { OnProgress(*this, &info); });
}

}  // namespace qiro
