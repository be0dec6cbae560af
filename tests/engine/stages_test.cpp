// The loop's stages overlap on threads of their own: what they write, where events come from,
// and stop, pause and failures while the queues between them are full or empty.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <thread>

#include "clip_reader.h"
#include "engine_test_support.h"
#include "media/entry_points.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using namespace std::chrono_literals;
using fixture::TClipInfo;
using fixture::TFixtureSpec;
using test::Counting;
using test::TFileSizeLimit;
using TOptions = std::vector<std::pair<std::string, std::string>>;

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Holds the handlers that pass it until it is opened.
class TGate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Waits until a handler is held here.
  void AwaitHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  bool open_ = false;
};

class Stages : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    input_ = folder_.File("in.mp4");
    fixture::WriteFixture(input_, TFixtureSpec{});  // 2 s, 25 fps, 320x240, mpeg4 + aac
  }

  // Opens the input and an output of `engine` with the given output options.
  void Prepare(TCustomFFmpeg& engine, const std::string& output, const TOptions& options) {
    ASSERT_TRUE(engine.OpenInput(input_)) << engine.LastError();
    for (const auto& [name, value] : options)
      engine.SetOption(name, value);
    ASSERT_EQ(engine.OpenOutput(folder_.File(output), false), 1) << engine.LastError();
  }

  // Waits for the end of a threaded run; false when it does not come.
  static bool AwaitEnd(TCustomFFmpeg& engine) {
    for (int i = 0; i < 600 && !engine.WorkerIdle().IsSet(); ++i)
      std::this_thread::sleep_for(50ms);
    return engine.WorkerIdle().IsSet();
  }

  // A stopped output: readable, with the pictures from the first up to where it stopped.
  void ExpectStoppedOutput(TCustomFFmpeg& engine, const std::string& output) {
    EXPECT_FALSE(engine.Finished());
    EXPECT_FALSE(engine.Exception()) << engine.ExceptionMsg();
    const TClipInfo clip = fixture::ReadClip(folder_.File(output));
    ASSERT_FALSE(clip.streams.empty());
    const std::vector<int>& frames = clip.streams[0].frameNumbers;
    EXPECT_FALSE(frames.empty());
    EXPECT_LT(frames.size(), 50u);
    EXPECT_EQ(frames, Counting(0, int(frames.size())));
  }

  fixture::TTempDir folder_;
  std::string input_;
};

// The same settings give the same file, whether the stages overlap or run in step: the
// pictures, the hook's changes and the packets' order all come out alike.
TEST_F(Stages, OverlappingStagesWriteWhatOneThreadWrites) {
  for (const bool hooked : {false, true}) {
    SCOPED_TRACE(hooked ? "with a hook" : "without a hook");
    std::string bytes[2];
    for (const bool overlap : {false, true}) {
      TCustomFFmpeg engine;
      const std::string output = std::string(overlap ? "overlap" : "step") + ".mp4";
      Prepare(engine, output,
              {{"vcodec", "mpeg4"}, {"s", "256x192"}, {"acodec", "aac"}, {"ab", "96k"}});
      engine.SetOverlappingStages(overlap);
      if (hooked) {
        engine.SetHookCallback([](TBitmap24& bitmap, bool&, bool&, std::int64_t, int frame) {
          for (int row = 8 + frame % 20; row < 40; ++row)
            std::fill_n(bitmap.ScanLine(row), bitmap.Width() * 3, 255);
        });
      }
      engine.Start(true);
      ASSERT_TRUE(AwaitEnd(engine));
      ASSERT_TRUE(engine.Finished()) << engine.ExceptionMsg();
      bytes[overlap ? 1 : 0] = Contents(folder_.File(output));
      const TClipInfo clip = fixture::ReadClip(folder_.File(output));
      ASSERT_EQ(clip.streams.size(), 2u);
      EXPECT_EQ(clip.streams[0].frameNumbers, Counting(0, 50));
    }
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the files differ";
  }
}

// Where the loop's end depends on what was written, a file-size limit or a frame count, the
// output ends where one thread would have ended it, whatever the switch says. (MP4: Matroska
// gives every file an identity of its own.)
TEST_F(Stages, LimitsOfWhatIsWrittenEndTheOutputExactly) {
  const TOptions limits[] = {{{"fs", "60000"}}, {{"vframes", "20"}}, {{"aframes", "30"}}};
  for (const TOptions& limit : limits) {
    SCOPED_TRACE(limit.front().first);
    std::string bytes[2];
    for (const bool overlap : {false, true}) {
      TCustomFFmpeg engine;
      TOptions options = {{"vcodec", "mpeg4"}, {"b", "1000k"}, {"acodec", "aac"}};
      options.insert(options.end(), limit.begin(), limit.end());
      Prepare(engine, "limited.mp4", options);
      engine.SetOverlappingStages(overlap);
      engine.SetHookCallback([](TBitmap24&, bool&, bool&, std::int64_t, int) {});
      engine.Start(false);
      ASSERT_TRUE(engine.Finished()) << engine.ExceptionMsg();
      bytes[overlap ? 1 : 0] = Contents(folder_.File("limited.mp4"));
    }
    EXPECT_TRUE(bytes[0] == bytes[1]) << "the files differ";
    const TClipInfo clip = fixture::ReadClip(folder_.File("limited.mp4"));
    ASSERT_FALSE(clip.streams.empty());
    EXPECT_LT(clip.streams[0].frameNumbers.size(), 50u);
  }
}

// Progress and preview events come from the task's thread, the one that ends it; the hook
// from a thread of the task, never the caller's.
TEST_F(Stages, EventsComeFromTheTasksThreads) {
  Prepare(engine(), "events.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"re", ""}});
  std::mutex mutex;
  std::set<std::thread::id> progress, preview, hook;
  std::thread::id end;
  engine().SetProgressInterval(100000);
  engine().SetProgressCallback([&](const TProgressReport&) {
    std::lock_guard lock(mutex);
    progress.insert(std::this_thread::get_id());
  });
  engine().SetPreviewSwitches(2);
  engine().SetPreviewCallback([&](const TBitmap24&, std::int64_t, int) {
    std::lock_guard lock(mutex);
    preview.insert(std::this_thread::get_id());
  });
  engine().SetHookCallback([&](TBitmap24&, bool&, bool&, std::int64_t, int) {
    std::lock_guard lock(mutex);
    hook.insert(std::this_thread::get_id());
  });
  engine().SetTerminateCallback([&](TCustomFFmpeg&) {
    std::lock_guard lock(mutex);
    end = std::this_thread::get_id();
  });
  engine().Start(true);
  ASSERT_TRUE(AwaitEnd(engine()));
  std::lock_guard lock(mutex);
  EXPECT_EQ(progress, std::set<std::thread::id>{end});
  EXPECT_EQ(preview, std::set<std::thread::id>{end});
  ASSERT_EQ(hook.size(), 1u);
  EXPECT_NE(*hook.begin(), std::this_thread::get_id());
}

// Where the stages are held: the hook (the reader's queue fills up behind it) or the video
// stage's preview (both queues fill up).
enum THeld { hdHook, hdPreview };

struct THeldCase {
  const char* name;
  THeld held;
};
constexpr THeldCase kHeldCases[] = {{"reader's queue full", hdHook},
                                    {"both queues full", hdPreview}};

// Holds the run at its fifth hook call or its first preview; counts the hook calls.
void HoldRun(TCustomFFmpeg& engine, THeld held, TGate& gate, std::atomic<int>& hooked) {
  engine.SetHookCallback([&, held](TBitmap24&, bool&, bool&, std::int64_t, int) {
    if (++hooked == 5 && held == hdHook)
      gate.Pass();
  });
  if (held == hdPreview) {
    engine.SetPreviewSwitches(2);
    engine.SetPreviewCallback([&](const TBitmap24&, std::int64_t, int) { gate.Pass(); });
  }
}

TEST_F(Stages, StopWhileTheQueuesAreFull) {
  for (const THeldCase& c : kHeldCases) {
    SCOPED_TRACE(c.name);
    TCustomFFmpeg engine;
    Prepare(engine, "stopped.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}});
    TGate gate;
    std::atomic<int> hooked{0};
    HoldRun(engine, c.held, gate, hooked);
    engine.Start(true);
    gate.AwaitHeld();
    std::this_thread::sleep_for(200ms);  // the reader runs ahead until its queue is full
    engine.Stop(false);
    gate.Open();
    ASSERT_TRUE(AwaitEnd(engine));
    EXPECT_LT(hooked.load(), 20);  // no picture beyond the queues is hooked
    ExpectStoppedOutput(engine, "stopped.mkv");
  }
}

TEST_F(Stages, PauseWhileTheQueuesAreFullHoldsEveryStage) {
  for (const THeldCase& c : kHeldCases) {
    SCOPED_TRACE(c.name);
    TCustomFFmpeg engine;
    Prepare(engine, "paused.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}});
    TGate gate;
    std::atomic<int> hooked{0};
    HoldRun(engine, c.held, gate, hooked);
    engine.Start(true);
    gate.AwaitHeld();
    std::this_thread::sleep_for(200ms);
    engine.Pause();
    gate.Open();
    std::this_thread::sleep_for(300ms);  // the item in hand is finished
    const int held = hooked.load();
    const double processor = ProcessorSeconds();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(hooked.load(), held);
    EXPECT_LT(ProcessorSeconds() - processor, 0.1);  // waiting, not spinning
    engine.Resume();
    ASSERT_TRUE(AwaitEnd(engine));
    EXPECT_TRUE(engine.Finished()) << engine.ExceptionMsg();
    EXPECT_EQ(hooked.load(), 50);
    const TClipInfo clip = fixture::ReadClip(folder_.File("paused.mkv"));
    ASSERT_EQ(clip.streams.size(), 2u);
    EXPECT_EQ(clip.streams[0].frameNumbers, Counting(0, 50));
  }
}

// Read at the pace of playing, the stages after the reader wait on empty queues.
TEST_F(Stages, PauseAndStopWhileTheQueuesAreEmpty) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stop" : "pause");
    TCustomFFmpeg engine;
    Prepare(engine, "paced.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"re", ""}});
    std::atomic<int> hooked{0};
    engine.SetHookCallback([&](TBitmap24&, bool&, bool&, std::int64_t, int) { ++hooked; });
    engine.Start(true);
    while (hooked.load() < 10)
      std::this_thread::sleep_for(5ms);
    if (stop) {
      engine.Stop(true);
      ExpectStoppedOutput(engine, "paced.mkv");
      continue;
    }
    engine.Pause();
    std::this_thread::sleep_for(200ms);
    const int held = hooked.load();
    const double processor = ProcessorSeconds();
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(hooked.load(), held);
    EXPECT_LT(ProcessorSeconds() - processor, 0.1);
    engine.Resume();
    ASSERT_TRUE(AwaitEnd(engine));
    EXPECT_TRUE(engine.Finished()) << engine.ExceptionMsg();
    EXPECT_EQ(fixture::ReadClip(folder_.File("paced.mkv")).streams.at(0).frameNumbers,
              Counting(0, 50));
  }
}

// A failure of the video stage ends the task with its message while the reader is ahead; the
// reader stops instead of reading on, and the unfinished output goes.
TEST_F(Stages, VideoStageFailureWhileTheReaderRunsAhead) {
  TFixtureSpec spec;
  spec.durationSeconds = 8;  // 200 pictures
  input_ = folder_.File("long.mp4");
  fixture::WriteFixture(input_, spec);
  struct TCase {
    const char* name;
    TOptions options;
    bool previewRaises;
    const char* message;
  };
  const TCase cases[] = {
      {"preview handler raises", {{"vcodec", "mpeg4"}, {"acodec", "aac"}}, true, "no preview"},
      // MPEG-TS writes as it goes: the encoder's first packets meet the full disk.
      {"encoded pictures cannot be written",
       {{"vcodec", "mpeg4"}, {"b", "4000k"}, {"an", ""}},
       false,
       "av_interleaved_write_frame(): File too large"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomFFmpeg engine;
    Prepare(engine, "failed.ts", c.options);
    std::atomic<int> hooked{0};
    engine.SetHookCallback([&](TBitmap24&, bool&, bool&, std::int64_t, int) { ++hooked; });
    if (c.previewRaises) {
      engine.SetPreviewSwitches(2);
      engine.SetPreviewCallback(
          [](const TBitmap24&, std::int64_t, int) { throw std::runtime_error("no preview"); });
    }
    {
      TFileSizeLimit limit(c.previewRaises ? RLIM_INFINITY : 16 * 1024);
      engine.Start(false);
    }
    EXPECT_TRUE(engine.Exception());
    EXPECT_EQ(engine.ExceptionMsg(), c.message);
    EXPECT_LT(hooked.load(), 100) << "the reader went on after the failure";
    EXPECT_FALSE(std::filesystem::exists(folder_.File("failed.ts")));
  }
}

// A failure in the reader (here: writing the copy it makes of the input) reaches the video
// stage after the pictures read before it, and ends the task with its message.
TEST_F(Stages, ReaderFailureEndsTheTaskWithItsMessage) {
  TFixtureSpec spec;
  spec.durationSeconds = 8;
  input_ = folder_.File("long.mp4");
  fixture::WriteFixture(input_, spec);
  ASSERT_TRUE(engine().OpenInput(input_)) << engine().LastError();
  for (const auto& [name, value] :
       TOptions{{"s", "64x48"}, {"vcodec", "mpeg4"}, {"qscale", "31"}, {"an", ""}})
    engine().SetOption(name, value);
  ASSERT_EQ(engine().OpenOutput(folder_.File("small.mkv"), false), 1) << engine().LastError();
  engine().SetOption("vcodec", "copy");
  engine().SetOption("acodec", "copy");
  ASSERT_EQ(engine().OpenOutput(folder_.File("copy.avi"), false), 2) << engine().LastError();
  {
    TFileSizeLimit limit(48 * 1024);  // beyond the copy, not the small one
    engine().Start(false);
  }
  EXPECT_TRUE(engine().Exception());
  EXPECT_EQ(engine().ExceptionMsg(), "av_interleaved_write_frame(): File too large");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("small.mkv")));
  EXPECT_FALSE(std::filesystem::exists(folder_.File("copy.avi")));
}

// A hook that raises on every other picture: those pictures go out as decoded, the others as
// drawn, each where it belongs, and the next picture is hooked again.
TEST_F(Stages, HookThatRaisesLeavesItsPictureAlone) {
  for (const bool overlap : {true, false}) {
    SCOPED_TRACE(overlap ? "overlapping" : "in step");
    TCustomFFmpeg engine;
    Prepare(engine, "alternate.mkv", {{"vcodec", "mpeg4"}, {"an", ""}});
    engine.SetOverlappingStages(overlap);
    std::vector<int> numbers;
    engine.SetHookCallback([&](TBitmap24& bitmap, bool&, bool&, std::int64_t, int frame) {
      numbers.push_back(frame);
      if (frame % 2 == 0)
        throw std::runtime_error("odd picture");  // frame numbers count from 1
      std::fill_n(bitmap.Bits(), bitmap.Stride() * bitmap.Height(), 0);
    });
    ClearLog();
    engine.Start(false);
    EXPECT_FALSE(engine.Exception()) << engine.ExceptionMsg();
    EXPECT_EQ(numbers, Counting(1, 50));
    const TClipInfo clip = fixture::ReadClip(folder_.File("alternate.mkv"));
    ASSERT_EQ(clip.streams.size(), 1u);
    const std::vector<double>& brightness = clip.streams[0].brightness;
    ASSERT_EQ(brightness.size(), 50u);
    for (std::size_t i = 0; i < brightness.size(); ++i) {
      if (i % 2 == 0)
        EXPECT_LT(brightness[i], 20) << i;
      else
        EXPECT_GT(brightness[i], 60) << i;
    }
    int logged = 0;
    for (const test::TLogLine& line : Log()) {
      logged += line.level == llError && line.text == "Error occurs OnCustomHook: odd picture";
    }
    EXPECT_EQ(logged, 25);
  }
}

// Once the pictures have all been encoded and only audio is left to read, the reports still
// come at their interval while the reader goes on.
TEST_F(Stages, ProgressGoesOnWhileOnlyAudioIsLeft) {
  TFixtureSpec spec;
  spec.durationSeconds = 3;
  input_ = folder_.File("long.mp4");
  fixture::WriteFixture(input_, spec);
  {
    // Pictures for the first half second, sound for all three.
    TCustomFFmpeg engine;
    Prepare(engine, "short-video.mkv",
            {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"vf", "select='lt(t,0.5)'"}});
    engine.Start(false);
    ASSERT_TRUE(engine.Finished()) << engine.ExceptionMsg();
  }
  input_ = folder_.File("short-video.mkv");
  for (const bool overlap : {false, true}) {
    SCOPED_TRACE(overlap ? "overlapping" : "in step");
    TCustomFFmpeg engine;
    Prepare(engine, "paced.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"re", ""}});
    engine.SetOverlappingStages(overlap);
    engine.SetProgressInterval(100000);
    std::atomic<int> reports{0};
    engine.SetProgressCallback([&](const TProgressReport& report) {
      if (report.fileIndex == 0)
        ++reports;
    });
    engine.Start(false);
    ASSERT_TRUE(engine.Finished()) << engine.ExceptionMsg();
    EXPECT_GE(reports.load(), 20);  // read at the pace of playing: about 3 s at 100 ms
  }
}

// A copied video stream listed before an encoded one: the reports read its count of pictures
// while the reader copies it (a data race the thread sanitizer reports).
TEST_F(Stages, ReportsOfACopiedVideoStreamWhileItIsCopied) {
  TFixtureSpec spec;
  spec.durationSeconds = 8;
  input_ = folder_.File("long.mp4");
  fixture::WriteFixture(input_, spec);
  ASSERT_TRUE(engine().OpenInput(input_)) << engine().LastError();
  engine().SetOption("vcodec", "copy");
  engine().SetOption("acodec", "copy");
  ASSERT_EQ(engine().OpenOutput(folder_.File("copy.mkv"), false), 1) << engine().LastError();
  for (const auto& [name, value] : TOptions{{"s", "64x48"}, {"vcodec", "mpeg4"}, {"an", ""}})
    engine().SetOption(name, value);
  ASSERT_EQ(engine().OpenOutput(folder_.File("small.mkv"), false), 2) << engine().LastError();
  engine().SetProgressInterval(1000);
  std::atomic<int> reports{0};
  // As a handler run on the main thread takes a while: the reader goes on meanwhile.
  engine().SetProgressCallback([&](const TProgressReport&) {
    ++reports;
    std::this_thread::sleep_for(2ms);
  });
  engine().Start(false);
  ASSERT_TRUE(engine().Finished()) << engine().ExceptionMsg();
  EXPECT_GT(reports.load(), 1);
  EXPECT_EQ(fixture::ReadClip(folder_.File("copy.mkv")).streams.at(0).frameNumbers.size(), 200u);
}

// A hook handler that stops the task at the fifth picture: the four pictures it was handed
// before are written, as when the stages run in step, also when the encoder lags behind the
// hook (here held by the first preview).
TEST_F(Stages, StopFromTheHookKeepsThePicturesHookedBefore) {
  for (const bool overlap : {false, true}) {
    SCOPED_TRACE(overlap ? "overlapping" : "in step");
    TCustomFFmpeg engine;
    Prepare(engine, "stopped.mkv", {{"vcodec", "mpeg4"}, {"an", ""}});
    engine.SetOverlappingStages(overlap);
    engine.SetHookCallback([&](TBitmap24&, bool&, bool&, std::int64_t, int frame) {
      if (frame == 5)
        engine.Stop(false);
    });
    engine.SetPreviewSwitches(2);
    engine.SetPreviewCallback([](const TBitmap24&, std::int64_t, int frame) {
      if (frame == 1)
        std::this_thread::sleep_for(300ms);
    });
    engine.Start(false);
    EXPECT_FALSE(engine.Finished());
    EXPECT_FALSE(engine.Exception()) << engine.ExceptionMsg();
    EXPECT_EQ(fixture::ReadClip(folder_.File("stopped.mkv")).streams.at(0).frameNumbers,
              Counting(0, 4));
  }
}

}  // namespace
}  // namespace qiro
