/*
 * Tests for TFFmpegConverter's task list: adding tasks and outputs, running them on a chosen
 * number of workers or on the caller, then stopping, pausing, resuming, clearing and destroying,
 * with checks on what reaches the output files. SetUp writes a 96x64 one-second clip and installs
 * an end handler that records each TTerminateInfo and its thread under a mutex, then wakes the
 * main thread. WaitForListEnd serves main-thread calls until the newest recorded end has TaskIndex
 * -1, the end of the whole list. Tests follow the order AddTask, AddOutput, StartTask, wait, then
 * ClearTasks before reusing the component, because a finished run refuses new tasks until it is
 * cleared. Some tests replace the handlers or switch off main-thread delivery, so that handlers
 * run on the worker.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "clip_reader.h"
#include "engine/ffmpeg_converter.h"
#include "engine_test_support.h"
#include "media/file_util.h"
#include "media/main_thread.h"
#include "media/media_text.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using namespace std::chrono_literals;

class Converter : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fixture::TFixtureSpec spec;
    spec.width = 96;
    spec.height = 64;
    spec.durationSeconds = 1.0;
    clip_ = folder_.File("clip.mp4");
    fixture::WriteFixture(clip_, spec);
    // Ends may arrive on worker threads, hence the lock; the wake lets ServeMainThreadUntil check
    // its condition again rather than wait out its timeout.
    converter_.OnTerminate = [this](TCustomFFmpegConverter&, const TTerminateInfo& info) {
      {
        std::lock_guard lock(mutex_);
        ends_.push_back(info);
        endThreads_.insert(std::this_thread::get_id());
      }
      WakeMainThread();
    };
  }
  void TearDown() override {
    // Drops the handler, which captures this, before the base teardown runs.
    converter_.OnTerminate = nullptr;
    EngineTest::TearDown();
  }

  // Adds a task with one output; returns its index.
  int AddConversion(const std::string& name, bool hook = false, bool realTime = false) {
    TInputOptions input;
    ResetInputOptions(input);
    if (realTime)
      input.ExtOptions = "re=1";
    const int task = converter_.AddTask(clip_, &input);
    EXPECT_GE(task, 0) << converter_.LastError();
    TOutputOptions output;
    ResetOutputOptions(output);
    output.VideoCodec = "mpeg4";
    output.AudioCodec = "aac";
    output.CustomHook = hook;
    EXPECT_TRUE(converter_.AddOutput(task, folder_.File(name), &output)) << converter_.LastError();
    return task;
  }

  // True once the latest end is the list's own end (TaskIndex -1). Ends delivered on the main
  // thread need that thread to be served while waiting.
  bool WaitForListEnd(std::chrono::milliseconds timeout = 20s) {
    return ServeMainThreadUntil(
        [this] {
          std::lock_guard lock(mutex_);
          return !ends_.empty() && ends_.back().TaskIndex == -1;
        },
        timeout);
  }

  // Returns a copy so the caller can inspect it while workers may still append.
  std::vector<TTerminateInfo> Ends() {
    std::lock_guard lock(mutex_);
    return ends_;
  }

  fixture::TTempDir folder_;
  std::string clip_;
  TFFmpegConverter converter_;
  std::mutex mutex_;
  std::vector<TTerminateInfo> ends_;
  // The ids of the threads that delivered ends, so that tests can tell where handlers ran.
  std::set<std::thread::id> endThreads_;
};

TEST_F(Converter, PropertiesAndAddingFailures) {
  converter_.SetProgressInterval(50);
  // Asking for 50 reads back as 100.
  EXPECT_EQ(converter_.ProgressInterval(), 100);
  const std::string missing = folder_.File("missing.avi");
  // A missing input is refused with -1, the path and the system message, and adds no task.
  EXPECT_EQ(converter_.AddTask(missing), -1);
  EXPECT_EQ(converter_.LastError(), missing + ": No such file or directory");
  EXPECT_EQ(converter_.TaskCount(), 0);

  const int task = converter_.AddTask(clip_);
  ASSERT_EQ(task, 0);
  EXPECT_EQ(converter_.GetProbe(task, 0).StreamCount, 2);
  // Outputs 0 to 19 are accepted; the next one is the 21st and goes past the limit of 20.
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(converter_.AddOutput(task, folder_.File(std::to_string(i) + ".mkv")))
        << i << ": " << converter_.LastError();
  }
  EXPECT_FALSE(converter_.AddOutput(task, folder_.File("21.mkv")));
  EXPECT_EQ(converter_.LastError(), "max output files 20 reached");
}

TEST_F(Converter, OutputRecordReachesTheOutput) {
  const int task = converter_.AddTask(clip_);
  TOutputOptions output;
  ResetOutputOptions(output);
  output.VideoCodec = "mpeg4";
  output.AudioCodec = "aac";
  output.FrameSize = "48x32";
  output.AudioLanguage = "fra";
  // The file's duration is checked against this value in the same units, within 60000.
  output.RecordingTime = 500000;
  output.Info.Title = "Record title";
  output.Info.Year = 2010;
  output.Info.Date = 25569.0 + 1.0;  // a day after 1 Jan 1970, local standard time
  // A size line gives way to FrameSize (it only serves stream requests); one more audio.
  output.ExtOptions = "s=64x48\nnewaudio=1";
  ASSERT_TRUE(converter_.AddOutput(task, folder_.File("record.mkv"), &output))
      << converter_.LastError();
  const AVFormatContext* context = converter_.Probe().FormatContext();
  EXPECT_EQ(context, nullptr);  // the component's own probe is separate
  // With no workers the run happens on the caller, so the file is complete once this returns.
  converter_.StartTask(0);
  TAVProbe probe;
  ASSERT_TRUE(probe.Open(folder_.File("record.mkv"))) << probe.LastError();
  // The input's audio plus the one requested by "newaudio=1".
  EXPECT_EQ(probe.AudioStreamCount, 2);
  TVideoStreamInfo video;
  ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
  // FrameSize wins over the "s=64x48" line.
  EXPECT_EQ(video.Width, 48);
  EXPECT_EQ(video.Height, 32);
  TAudioStreamInfo audio;
  ASSERT_TRUE(probe.GetAudioStreamInfo(-1, audio));
  EXPECT_EQ(audio.Language, "fra");
  TFileStreamInfo file;
  ASSERT_TRUE(probe.GetFileStreamInfo(file));
  EXPECT_EQ(file.Title, "Record title");
  EXPECT_NEAR(double(file.Duration), 500000, 60000);
  // One unit of Date is one day, 86400 seconds of Unix time.
  EXPECT_EQ(DateToUnixTime(25569.0 + 1.0) - DateToUnixTime(25569.0), 86400);
}

// The author and the year of the output record are kept under the names each container
// keeps them by: MP4, QuickTime and AVI say "artist" and "date".
TEST_F(Converter, AuthorAndYearReachEveryContainer) {
  struct TCase {
    const char* output;
    const char* authorTag;
    const char* yearTag;
  };
  // Only Matroska uses its own upper-case names; the other three share "artist" and "date".
  const TCase cases[] = {
      {"tags.mp4", "artist", "date"},
      {"tags.mov", "artist", "date"},
      {"tags.avi", "artist", "date"},
      {"tags.mkv", "AUTHOR", "YEAR"},
  };
  // Each container gets its own task; all four tasks are added first and run together in one
  // synchronous run.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.output);
    const int task = converter_.AddTask(clip_);
    ASSERT_GE(task, 0) << converter_.LastError();
    TOutputOptions output;
    ResetOutputOptions(output);
    output.VideoCodec = "mpeg4";
    output.AudioCodec = "aac";
    output.Info.Author = "Record author";
    output.Info.Year = 2009;
    output.Info.Title = "Record title";
    ASSERT_TRUE(converter_.AddOutput(task, folder_.File(c.output), &output))
        << converter_.LastError();
  }
  converter_.StartTask(0);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.output);
    const fixture::TClipInfo clip = fixture::ReadClip(folder_.File(c.output));
    // A missing tag reads "(none)", so a failure shows its absence instead of an empty string.
    const auto tag = [&](const char* name) {
      const auto found = clip.metadata.find(name);
      return found != clip.metadata.end() ? found->second : std::string("(none)");
    };
    EXPECT_EQ(tag(c.authorTag), "Record author");
    EXPECT_EQ(tag(c.yearTag), "2009");
    EXPECT_EQ(tag("title"), "Record title");
  }
}

TEST_F(Converter, RunsTasksOneAfterAnotherThenEndsTheList) {
  for (int i = 0; i < 3; ++i)
    AddConversion("out" + std::to_string(i) + ".mkv");
  // One worker: the tasks run in index order, then the list's end follows.
  converter_.StartTask(1);
  ASSERT_TRUE(WaitForListEnd());
  const std::vector<TTerminateInfo> ends = Ends();
  // Three task ends and one list end.
  ASSERT_EQ(ends.size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ends[std::size_t(i)].TaskIndex, i);
    EXPECT_TRUE(ends[std::size_t(i)].Finished);
    EXPECT_FALSE(ends[std::size_t(i)].Exception) << ends[std::size_t(i)].ExceptionMsg;
  }
  EXPECT_EQ(ends[3].TaskIndex, -1);
  EXPECT_TRUE(ends[3].Finished);
  // A finished run stays "working" until the list is cleared.
  try {
    converter_.AddTask(clip_);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Cannot AddTask while working.");
  }
  // Clearing is what lets AddTask work again.
  converter_.ClearTasks();
  EXPECT_EQ(converter_.TaskCount(), 0);
  EXPECT_GE(converter_.AddTask(clip_), 0);
}

TEST_F(Converter, NeverMoreTasksAtATimeThanAsked) {
  // Each task's span from its first to its last picture, taken on its worker: end events
  // arrive on other threads, possibly after the next task has started.
  using Clock = std::chrono::steady_clock;
  std::mutex spansMutex;
  std::map<int, std::pair<Clock::time_point, Clock::time_point>> spans;
  // Runs on the worker for each picture; try_emplace keeps the first time, and every later picture
  // moves the end of the span.
  converter_.OnCustomHook = [&](TCustomFFmpegConverter&, PHookInfo info) {
    const auto now = Clock::now();
    std::lock_guard lock(spansMutex);
    auto [span, added] = spans.try_emplace(info->TaskIndex, now, now);
    span->second.second = now;
  };
  for (int i = 0; i < 4; ++i)
    AddConversion("out" + std::to_string(i) + ".mkv", true);
  // Two workers for four tasks.
  converter_.StartTask(2);
  ASSERT_TRUE(WaitForListEnd());
  ASSERT_EQ(spans.size(), 4u);
  int most = 0;
  // For each task, counts the spans, its own included, that contain its start. With spans A
  // [0,10], B [5,15] and C [12,20], C's start lies in B and C, giving 2; three overlapping runs
  // would give 3.
  for (const auto& [task, span] : spans) {
    int overlapping = 0;
    for (const auto& [other, otherSpan] : spans)
      overlapping += otherSpan.first <= span.first && span.first <= otherSpan.second;
    most = std::max(most, overlapping);
  }
  EXPECT_LE(most, 2);
  // Four task ends and one list end.
  EXPECT_EQ(Ends().size(), 5u);
}

TEST_F(Converter, StopDuringTheFirstOfThreeTasks) {
  std::atomic<bool> hooked{false};
  converter_.OnCustomHook = [&](TCustomFFmpegConverter&, PHookInfo) { hooked = true; };
  // Real time keeps the first task going when the stop arrives.
  for (int i = 0; i < 3; ++i)
    AddConversion("out" + std::to_string(i) + ".mkv", true, true);
  converter_.StartTask(1);
  while (!hooked)
    std::this_thread::sleep_for(1ms);
  const auto start = std::chrono::steady_clock::now();
  // A stop that waits must still return within 2 s, even though the task is running.
  converter_.StopTasks(true);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  ASSERT_TRUE(WaitForListEnd());
  const std::vector<TTerminateInfo> ends = Ends();
  // Each of the three tasks reports an end, started or not, but in an order the test leaves open,
  // so the indexes are compared as a set.
  ASSERT_EQ(ends.size(), 4u);
  std::set<int> indexes;
  for (std::size_t i = 0; i < 3; ++i) {
    indexes.insert(ends[i].TaskIndex);
    EXPECT_FALSE(ends[i].Finished);
    EXPECT_FALSE(ends[i].Exception) << ends[i].ExceptionMsg;
  }
  EXPECT_EQ(indexes, (std::set<int>{0, 1, 2}));
  EXPECT_EQ(ends[3].TaskIndex, -1);
}

TEST_F(Converter, TaskWithoutOutputEndsAtOnce) {
  ASSERT_EQ(converter_.AddTask(clip_), 0);
  // The unknown extension is refused, leaving the task with no output at all.
  EXPECT_FALSE(converter_.AddOutput(0, folder_.File("out.qirounknown")));
  converter_.StartTask(1);
  ASSERT_TRUE(WaitForListEnd());
  const std::vector<TTerminateInfo> ends = Ends();
  ASSERT_EQ(ends.size(), 2u);
  // The task ends with an exception instead of running.
  EXPECT_TRUE(ends[0].Exception);
  EXPECT_EQ(ends[0].ExceptionMsg, "At least one output file must be specified");
}

// StartTask(0) runs everything on the caller, so these handlers touch the fixture's members
// without the lock.
TEST_F(Converter, WithoutThreadsEverythingHappensOnTheCaller) {
  std::set<std::thread::id> progressThreads;
  converter_.OnProgress = [&](TCustomFFmpegConverter&, PProgressInfo) {
    progressThreads.insert(std::this_thread::get_id());
  };
  converter_.OnTerminate = [&](TCustomFFmpegConverter& sender, const TTerminateInfo& info) {
    endThreads_.insert(std::this_thread::get_id());
    ends_.push_back(info);
    if (info.TaskIndex == -1)
      sender.ClearTasks();  // allowed from the handler of the list's end
  };
  AddConversion("a.mkv");
  AddConversion("b.mkv");
  converter_.StartTask(0);
  // All three ends are present as soon as StartTask returns.
  ASSERT_EQ(ends_.size(), 3u);
  EXPECT_EQ(ends_.back().TaskIndex, -1);
  EXPECT_EQ(endThreads_, std::set<std::thread::id>{std::this_thread::get_id()});
  for (const std::thread::id& id : progressThreads)
    EXPECT_EQ(id, std::this_thread::get_id());
  // Empty because the list-end handler cleared it.
  EXPECT_EQ(converter_.TaskCount(), 0);
}

TEST_F(Converter, ClearingInsideTheListEndOnAWorker) {
  std::atomic<bool> cleared{false};
  converter_.OnTerminate = [&](TCustomFFmpegConverter& sender, const TTerminateInfo& info) {
    if (info.TaskIndex == -1) {
      // ClearTasks is called from inside the handler of the list's end on a threaded run; the flag
      // and the wake end the wait below.
      sender.ClearTasks();
      cleared = true;
      WakeMainThread();
    }
  };
  AddConversion("a.mkv");
  converter_.StartTask(1);
  ASSERT_TRUE(ServeMainThreadUntil([&] { return cleared.load(); }, 20s));
  EXPECT_EQ(converter_.TaskCount(), 0);
}

TEST_F(Converter, StopFromAHandlerOnTheWorker) {
  // Handlers are called on the worker itself instead of going through the main thread.
  converter_.SetTriggerEventInMainThread(false);
  converter_.OnProgress = [](TCustomFFmpegConverter& sender, PProgressInfo) {
    sender.StopTasks(true);  // runs on the worker: must not wait for itself
  };
  converter_.SetProgressInterval(100);
  AddConversion("stopped.mkv", false, true);
  converter_.StartTask(1);
  // The run ends by itself without any main-thread serving, since no event waits for that thread.
  ASSERT_TRUE(WaitForListEnd(10s));
  EXPECT_FALSE(Ends().front().Finished);
}

// Destroying the component stops its run; the handlers it lets go of are not called again,
// and no worker reads them while they are let go of.
TEST_F(Converter, DestroyedDuringARun) {
  // A converter of its own, so that it can be destroyed mid-run while the fixture's converter
  // stays.
  auto converter = std::make_unique<TFFmpegConverter>();
  converter->SetTriggerEventInMainThread(false);
  converter->SetProgressInterval(100);
  std::atomic<int> events{0};
  converter->OnCustomHook = [&](TCustomFFmpegConverter&, PHookInfo) { ++events; };
  converter->OnProgress = [&](TCustomFFmpegConverter&, PProgressInfo) { ++events; };
  converter->OnTerminate = [&](TCustomFFmpegConverter&, const TTerminateInfo&) { ++events; };
  for (const char* name : {"a.mkv", "b.mkv", "c.mkv"}) {
    TInputOptions input;
    ResetInputOptions(input);
    input.ExtOptions = "re=1";
    const int task = converter->AddTask(clip_, &input);
    ASSERT_GE(task, 0) << converter->LastError();
    TOutputOptions output;
    ResetOutputOptions(output);
    output.VideoCodec = "mpeg4";
    output.AudioCodec = "aac";
    output.CustomHook = true;
    ASSERT_TRUE(converter->AddOutput(task, folder_.File(name), &output)) << converter->LastError();
  }
  converter->StartTask(2);
  // More than three events show that hooks or reports are coming, so the run is under way.
  ASSERT_TRUE(ServeMainThreadUntil([&] { return events.load() > 3; }, 10s));
  converter.reset();
  const int seen = events.load();
  // If any handler ran after the destruction, the count would have moved during this sleep.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(events.load(), seen);
}

TEST_F(Converter, PauseHoldsTheTask) {
  std::atomic<int> progress{0};
  converter_.SetTriggerEventInMainThread(false);
  converter_.SetProgressInterval(100);
  converter_.OnProgress = [&](TCustomFFmpegConverter&, PProgressInfo) { ++progress; };
  AddConversion("paused.mkv", false, true);
  converter_.StartTask(1);
  // Two reports mean the real-time task is well under way.
  while (progress.load() < 2)
    std::this_thread::sleep_for(5ms);
  converter_.PauseTasks();
  std::this_thread::sleep_for(200ms);  // a packet in flight finishes
  const int held = progress.load();
  // Neither the reports nor the file's size may change for a second while paused.
  const std::int64_t size = FileSizeOf(folder_.File("paused.mkv"));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(progress.load(), held);
  EXPECT_EQ(FileSizeOf(folder_.File("paused.mkv")), size);
  // Resuming lets the same task finish normally.
  converter_.ResumeTasks();
  ASSERT_TRUE(WaitForListEnd());
  EXPECT_TRUE(Ends().front().Finished);
  EXPECT_GT(progress.load(), held);
}

TEST_F(Converter, OutOfRangeIndexesGiveAPlainMessage) {
  EXPECT_FALSE(converter_.AddOutput(-1, folder_.File("none.mkv")));  // after a failed AddTask
  EXPECT_EQ(converter_.LastError(), "Task index -1 out of range");
  ASSERT_EQ(converter_.AddTask(clip_), 0);
  EXPECT_FALSE(converter_.AddOutput(1, folder_.File("none.mkv")));
  EXPECT_EQ(converter_.LastError(), "Task index 1 out of range");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("none.mkv")));

  // An index out of range gives an empty probe and sets LastError, and does not throw.
  TAVProbe* probe = nullptr;
  EXPECT_NO_THROW(probe = &converter_.GetProbe(-1, 0));
  EXPECT_EQ(converter_.LastError(), "Task index -1 out of range");
  ASSERT_NE(probe, nullptr);
  TFileStreamInfo info;
  EXPECT_FALSE(probe->GetFileStreamInfo(info));  // an empty probe, not another task's
  // kMaxFiles is the first input index out of range.
  EXPECT_NO_THROW(probe = &converter_.GetProbe(0, kMaxFiles));
  EXPECT_EQ(converter_.LastError(), Format("Input index %d out of range", kMaxFiles));
  EXPECT_FALSE(probe->GetFileStreamInfo(info));
  // The task's real probe is still reachable after the failed lookups.
  EXPECT_EQ(converter_.GetProbe(0, 0).StreamCount, 2);
}

// An empty run has finished at once: its end is reported and the list can be cleared.
TEST_F(Converter, EmptyListEndsAtOnce) {
  // A run on one worker, then a run on the caller.
  for (const int concurrency : {1, 0}) {
    SCOPED_TRACE(concurrency);
    {
      std::lock_guard lock(mutex_);
      ends_.clear();
    }
    converter_.StartTask(concurrency);
    if (concurrency == 0) {
      EXPECT_EQ(Ends().size(), 1u);  // delivered before StartTask returned
    }
    ASSERT_TRUE(WaitForListEnd(5s));
    std::vector<TTerminateInfo> ends = Ends();
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].TaskIndex, -1);
    EXPECT_TRUE(ends[0].Finished);
    EXPECT_FALSE(ends[0].Exception);
    // A finished empty run still counts as working, so a second start throws until ClearTasks.
    EXPECT_THROW(converter_.StartTask(concurrency), std::runtime_error);
    ASSERT_NO_THROW(converter_.ClearTasks());

    // The component works as before.
    AddConversion(Format("after-empty-%d.mkv", concurrency));
    {
      std::lock_guard lock(mutex_);
      ends_.clear();
    }
    // A list with one task now yields that task's end and the list's end.
    converter_.StartTask(concurrency);
    ASSERT_TRUE(WaitForListEnd());
    ends = Ends();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[0].Finished) << ends[0].ExceptionMsg;
    converter_.ClearTasks();
  }
}

// The progress window's preview box switches previews off from inside a preview handler,
// which runs on the main thread while the task waits for it.
TEST_F(Converter, SwitchingPreviewsWhileAPreviewIsDelivered) {
  // Bitmap previews on, so OnPreviewBitmap is called during the run.
  converter_.SetPreviewBitmap(true);
  std::atomic<int> previews{0};
  std::thread switcher;
  bool switchedInTime = false;
  converter_.OnPreviewBitmap = [&](TCustomFFmpegConverter& sender, const TPreviewInfo& info) {
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(info.TaskIndex, 0);
    // The post-increment means only the first call reaches the switch below; later calls just
    // count.
    if (previews++ > 0)
      return;
    // The switch goes through a helper the handler waits for, so that a hang shows as a
    // failure here rather than as a test that never ends.
    std::packaged_task<void()> change([&sender] {
      sender.SetPreviewBitmap(false);
      sender.SetPreview(true);
    });
    std::future<void> changed = change.get_future();
    // The setters run on another thread while this handler holds the main thread; if they waited
    // for it, the 5 s wait would time out.
    switcher = std::thread(std::move(change));
    switchedInTime = changed.wait_for(5s) == std::future_status::ready;
  };
  AddConversion("previewed.mkv", false, true);  // in real time: previews keep coming
  converter_.StartTask(1);
  const bool ended = WaitForListEnd();
  // Joined before any ASSERT can return, since destroying a joinable std::thread terminates the
  // program.
  if (switcher.joinable())
    switcher.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(switchedInTime);
  EXPECT_EQ(previews.load(), 1);  // none after the switch
  EXPECT_FALSE(converter_.PreviewBitmap());
  EXPECT_TRUE(converter_.Preview());
  EXPECT_TRUE(Ends().front().Finished) << Ends().front().ExceptionMsg;
}

// Without threads a stop from a handler still reports every task's end and the list's end.
TEST_F(Converter, SynchronousRunStoppedFromAHandler) {
  // The stop comes either from the end of task 0 or from the first progress report.
  for (const bool fromFirstEnd : {true, false}) {
    SCOPED_TRACE(fromFirstEnd ? "stopped from the first end" : "stopped from a report");
    std::vector<TTerminateInfo> ends;
    std::set<std::thread::id> threads;
    bool stopped = false;
    converter_.SetProgressInterval(100);
    // Stops once, from the first report, in the variant without the end handler's stop.
    converter_.OnProgress = [&](TCustomFFmpegConverter& sender, PProgressInfo) {
      if (!fromFirstEnd && !stopped) {
        stopped = true;
        sender.StopTasks(true);
      }
    };
    converter_.OnTerminate = [&](TCustomFFmpegConverter& sender, const TTerminateInfo& info) {
      ends.push_back(info);
      threads.insert(std::this_thread::get_id());
      // After task 0 has finished, the stop applies to tasks 1 and 2.
      if (fromFirstEnd && info.TaskIndex == 0)
        sender.StopTasks(true);
    };
    for (int i = 0; i < 3; ++i)
      AddConversion(Format("sync-%d-%d.mkv", int(fromFirstEnd), i), false, !fromFirstEnd);
    converter_.StartTask(0);
    ASSERT_EQ(ends.size(), 4u);
    // Keyed by index because the order of the stopped tasks' ends is left open.
    std::map<int, TTerminateInfo> byTask;
    for (std::size_t i = 0; i < 3; ++i)
      byTask[ends[i].TaskIndex] = ends[i];
    ASSERT_EQ(byTask.size(), 3u);
    EXPECT_EQ(byTask.begin()->first, 0);
    // Task 0 counts as finished only when the stop came after its end.
    EXPECT_EQ(byTask[0].Finished, fromFirstEnd);
    for (int task : {1, 2}) {
      EXPECT_FALSE(byTask[task].Finished) << task;
      EXPECT_FALSE(byTask[task].Exception) << task;
    }
    EXPECT_EQ(ends[3].TaskIndex, -1);
    EXPECT_TRUE(ends[3].Finished);
    EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
    ASSERT_NO_THROW(converter_.ClearTasks());
    // The stopped tasks never ran: their empty outputs went with them.
    EXPECT_FALSE(std::filesystem::exists(folder_.File(Format("sync-%d-1.mkv", int(fromFirstEnd)))));
  }
}

// A task run on the caller has no worker to hold: a pause from its handler must not hold the
// caller itself.
TEST_F(Converter, PauseHasNothingToHoldInASynchronousRun) {
  std::atomic<int> progress{0};
  converter_.SetTriggerEventInMainThread(false);
  converter_.SetProgressInterval(100);
  converter_.OnProgress = [&](TCustomFFmpegConverter& sender, PProgressInfo) {
    // The first report asks for a pause; later reports only count.
    if (progress++ == 0)
      sender.PauseTasks();
  };
  AddConversion("caller.mkv", false, true);
  // The run goes on a thread of its own so that a hang can be seen, and undone, here.
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  // The run goes on its own thread so that this thread can wait with a timeout.
  std::thread runner([&] {
    converter_.StartTask(0);
    returned.set_value();
  });
  const bool ran = done.wait_for(10s) == std::future_status::ready;
  // On a hang, resuming releases the runner so that the join below can return.
  if (!ran)
    converter_.ResumeTasks();
  runner.join();
  EXPECT_TRUE(ran) << "the pause held the caller";
  // Afterwards, no pause is left pending.
  EXPECT_FALSE(converter_.TasksPaused());
  const std::vector<TTerminateInfo> ends = Ends();
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_TRUE(ends[0].Finished);
  EXPECT_EQ(ends[1].TaskIndex, -1);
  // More reports after the pause show that the task went on.
  EXPECT_GT(progress.load(), 1);
}

// A pause that comes when a task has nothing left to hold applies to the next task.
TEST_F(Converter, PauseAtTheEndOfATaskHoldsTheNextOne) {
  std::atomic<int> secondReports{0};
  converter_.SetTriggerEventInMainThread(false);
  converter_.OnProgress = [&](TCustomFFmpegConverter& sender, PProgressInfo info) {
    if (info->TaskIndex == 0 && info->FileIndex == -1)
      sender.PauseTasks();  // the final report: the first task's loop is over
    if (info->TaskIndex == 1)
      ++secondReports;
  };
  AddConversion("first.mkv");
  AddConversion("second.mkv");
  converter_.StartTask(1);
  // Waits for the first task's end, then gives the second task a second in which to start if the
  // pause failed to hold it.
  ASSERT_TRUE(ServeMainThreadUntil([this] { return !Ends().empty(); }, 20s));
  std::this_thread::sleep_for(1s);
  std::vector<TTerminateInfo> ends = Ends();
  ASSERT_EQ(ends.size(), 1u) << "the second task ran while paused";
  EXPECT_TRUE(ends[0].Finished);
  EXPECT_EQ(secondReports.load(), 0);
  // The pause is still in force until resumed.
  EXPECT_TRUE(converter_.TasksPaused());
  converter_.ResumeTasks();
  EXPECT_FALSE(converter_.TasksPaused());
  ASSERT_TRUE(WaitForListEnd());
  ends = Ends();
  // First task, second task and the list's end.
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_EQ(ends[1].TaskIndex, 1);
  EXPECT_TRUE(ends[1].Finished) << ends[1].ExceptionMsg;
  EXPECT_GT(secondReports.load(), 0);
}

// Random use of the whole surface: nothing may hang, crash or race, and a stop ends quickly.
TEST_F(Converter, RandomSequences) {
  // A fixed seed makes any failing sequence repeat.
  std::mt19937 random(20101231);
  for (int sequence = 0; sequence < 200; ++sequence) {
    // A fresh component each time, so that no state carries over between sequences.
    auto converter = std::make_unique<TFFmpegConverter>();
    converter->SetTriggerEventInMainThread(random() % 2 == 0);
    converter->OnProgress = [](TCustomFFmpegConverter&, PProgressInfo) {};
    converter->OnCustomHook = [](TCustomFFmpegConverter&, PHookInfo info) {
      // The hook marks every second picture with Update.
      info->Update = info->FrameNumber % 2 == 0;
    };
    // One to three tasks, each with one output that may use the hook.
    const int tasks = 1 + int(random() % 3);
    for (int i = 0; i < tasks; ++i) {
      TOutputOptions output;
      output.VideoCodec = "mpeg4";
      output.CustomHook = random() % 2 == 0;
      const int task = converter->AddTask(clip_);
      ASSERT_GE(task, 0);
      converter->AddOutput(task, folder_.File(Format("s%d-%d.mkv", sequence, i)), &output);
    }
    // One or two workers.
    converter->StartTask(1 + int(random() % 2));
    for (int step = 0; step < 3; ++step) {
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
      // Three random actions at random moments: pause, resume, stop, or serving queued main-thread
      // calls.
      switch (random() % 4) {
        case 0:
          converter->PauseTasks();
          break;
        case 1:
          converter->ResumeTasks();
          break;
        case 2: {
          const auto start = std::chrono::steady_clock::now();
          converter->StopTasks(true);
          EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << sequence;
          break;
        }
        default:
          ServeMainThreadCalls();
          break;
      }
    }
    // Whatever the steps left behind, each sequence ends with resume, stop, clear and destruction
    // in that order; this stop must also return within 2 s.
    converter->ResumeTasks();
    const auto start = std::chrono::steady_clock::now();
    converter->StopTasks(true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << sequence;
    converter->ClearTasks();
    converter.reset();
  }
}

}  // namespace
}  // namespace qiro
