#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "clip_reader.h"
#include "engine_test_support.h"
#include "media/entry_points.h"
#include "media/file_util.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using fixture::TClipInfo;
using fixture::TFixtureSpec;

class Transcode : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    input_ = folder_.File("in.mp4");
    fixture::WriteFixture(input_, TFixtureSpec{});  // 2 s, 25 fps, 320x240, mpeg4 + aac
  }

  // Opens the input and an output with the given options; the options before "|" apply to
  // the input, the rest to the output.
  void Prepare(const std::string& output,
               const std::vector<std::pair<std::string, std::string>>& options = {}) {
    ASSERT_TRUE(engine().OpenInput(input_)) << engine().LastError();
    for (const auto& [name, value] : options)
      engine().SetOption(name, value);
    ASSERT_EQ(engine().OpenOutput(folder_.File(output), false), 1) << engine().LastError();
    engine().SetProgressCallback([this](const TProgressReport& report) {
      std::lock_guard lock(reportsMutex_);
      reports_.push_back({report, lib::av_gettime()});
    });
  }

  void RunToEnd() {
    start_ = lib::av_gettime();
    engine().Start(false);
    EXPECT_FALSE(engine().Exception()) << engine().ExceptionMsg();
    EXPECT_TRUE(engine().Terminated());
    EXPECT_FALSE(engine().Running());
  }

  struct TTimedReport {
    TProgressReport report;
    std::int64_t at;
  };
  std::vector<TTimedReport> Reports() {
    std::lock_guard lock(reportsMutex_);
    return reports_;
  }

  fixture::TTempDir folder_;
  std::string input_;
  std::int64_t start_ = 0;
  std::mutex reportsMutex_;
  std::vector<TTimedReport> reports_;
};

TEST_F(Transcode, ConvertsWholeFile) {
  Prepare("out.mp4", {{"s", "176x144"}, {"vcodec", "mpeg4"}, {"b", "400k"}, {"acodec", "aac"}});
  RunToEnd();
  EXPECT_TRUE(engine().Finished());
  const TClipInfo clip = fixture::ReadClip(folder_.File("out.mp4"));
  ASSERT_EQ(clip.streams.size(), 2u);
  EXPECT_EQ(clip.streams[0].codec, "mpeg4");
  EXPECT_EQ(clip.streams[0].width, 176);
  EXPECT_EQ(clip.streams[0].height, 144);
  EXPECT_NEAR(clip.durationSeconds, 2.0, 0.1);
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i)
    expected[std::size_t(i)] = i;
  EXPECT_EQ(clip.streams[0].frameNumbers, expected) << [&] {
    std::string all;
    for (int n : clip.streams[0].frameNumbers)
      all += std::to_string(n) + " ";
    return all;
  }();
  EXPECT_EQ(clip.streams[1].codec, "aac");
  EXPECT_NEAR(double(clip.streams[1].samples) / clip.streams[1].sampleRate, 2.0, 0.1);
  EXPECT_NEAR(clip.streams[1].toneHz, 440, 10);

  const std::vector<TTimedReport> reports = Reports();
  ASSERT_FALSE(reports.empty());
  const TProgressReport& last = reports.back().report;
  EXPECT_EQ(last.fileIndex, -1);
  EXPECT_EQ(last.frameNumber, 50);
  EXPECT_GT(last.currentSize, 0);
  EXPECT_NEAR(double(last.currentDuration), 2e6, 1e5);
  EXPECT_NEAR(double(last.totalDuration), 2e6, 1e5);
}

TEST_F(Transcode, DeinterlacingKeepsEveryPicture) {
  Prepare("deinterlaced.mkv", {{"deinterlace", ""}, {"vcodec", "mpeg4"}, {"an", ""}});
  RunToEnd();
  const TClipInfo clip = fixture::ReadClip(folder_.File("deinterlaced.mkv"));
  ASSERT_EQ(clip.streams.size(), 1u);
  EXPECT_EQ(clip.streams[0].frameNumbers.size(), 50u);
}

TEST_F(Transcode, RecordingTimeEndsTheOutput) {
  Prepare("short.mkv", {{"t", "1"}, {"vcodec", "mpeg4"}, {"acodec", "aac"}});
  RunToEnd();
  const TClipInfo clip = fixture::ReadClip(folder_.File("short.mkv"));
  EXPECT_NEAR(clip.durationSeconds, 1.0, 0.1);
  ASSERT_FALSE(clip.streams.empty());
  EXPECT_EQ(clip.streams[0].frameNumbers.size(), 25u);
  const std::vector<TTimedReport> reports = Reports();
  ASSERT_FALSE(reports.empty());
  for (const TTimedReport& timed : reports) {
    EXPECT_EQ(timed.report.totalDuration, 1000000);
    EXPECT_GE(timed.report.currentDuration, 10000);
  }
}

TEST_F(Transcode, StopDuringEncodingKeepsATrailer) {
  Prepare("stopped.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"re", ""}});
  std::atomic<int> hooked{0};
  engine().SetHookCallback([&](TBitmap24&, bool&, bool&, std::int64_t, int) { ++hooked; });
  engine().Start(true);
  while (hooked.load() < 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  engine().Stop(true);
  EXPECT_FALSE(engine().Finished());
  EXPECT_FALSE(engine().Exception()) << engine().ExceptionMsg();
  EXPECT_TRUE(engine().Terminated());
  const TClipInfo clip = fixture::ReadClip(folder_.File("stopped.mkv"));
  ASSERT_FALSE(clip.streams.empty());
  EXPECT_GT(clip.streams[0].frameNumbers.size(), 5u);
  EXPECT_LT(clip.streams[0].frameNumbers.size(), 50u);
  EXPECT_GT(clip.durationSeconds, 0.1);  // the trailer knows the length
}

TEST_F(Transcode, PauseHoldsTheTaskAndResumeContinues) {
  Prepare("paused.mkv", {{"vcodec", "mpeg4"}, {"acodec", "aac"}, {"re", ""}});
  std::atomic<int> hooked{0};
  engine().SetHookCallback([&](TBitmap24&, bool&, bool&, std::int64_t, int) { ++hooked; });
  engine().Start(true);
  while (hooked.load() < 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  engine().Pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a packet may be in flight
  const int held = hooked.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(hooked.load(), held);
  engine().Resume();
  engine().WorkerIdle().Wait();
  EXPECT_TRUE(engine().Finished());
  EXPECT_EQ(hooked.load(), 50);
}

TEST_F(Transcode, OutputThatFailsLeavesNoEmptyFile) {
  Prepare("never.mkv", {{"vf", "nosuchfilter"}});
  engine().Start(false);
  EXPECT_TRUE(engine().Exception());
  EXPECT_EQ(engine().ExceptionMsg(), "Error opening filters!");
  EXPECT_FALSE(std::filesystem::exists(folder_.File("never.mkv")));
}

TEST_F(Transcode, HookHandlers) {
  struct TCase {
    const char* name;
    std::function<void(TBitmap24&, bool&, bool&, int)> handler;
    int expectedCalls;
    bool black;
  };
  const TCase cases[] = {
      {"raises", [](TBitmap24&, bool&, bool&, int) { throw std::runtime_error("bad frame"); }, 50,
       false},
      {"stops", [](TBitmap24&, bool& stop, bool&, int) { stop = true; }, 1, false},
      {"keeps",
       [](TBitmap24& bitmap, bool&, bool& update, int) {
         std::fill_n(bitmap.Bits(), bitmap.Stride() * bitmap.Height(), 0);
         update = false;
       },
       50, false},
      {"paints black",
       [](TBitmap24& bitmap, bool&, bool&, int) {
         std::fill_n(bitmap.Bits(), bitmap.Stride() * bitmap.Height(), 0);
       },
       50, true},
  };
  for (const TCase& c : cases) {
    TCustomFFmpeg engine;
    ASSERT_TRUE(engine.OpenInput(input_));
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("an", "");
    const std::string output = folder_.File(std::string(c.name) + ".mkv");
    ASSERT_EQ(engine.OpenOutput(output, false), 1);
    int calls = 0;
    int lastFrame = 0;
    engine.SetHookCallback(
        [&](TBitmap24& bitmap, bool& stop, bool& update, std::int64_t, int frameNumber) {
          ++calls;
          EXPECT_EQ(frameNumber, lastFrame + 1);
          lastFrame = frameNumber;
          c.handler(bitmap, stop, update, frameNumber);
        });
    engine.Start(false);
    EXPECT_FALSE(engine.Exception()) << c.name << ": " << engine.ExceptionMsg();
    EXPECT_EQ(calls, c.expectedCalls) << c.name;
    const TClipInfo clip = fixture::ReadClip(output);
    ASSERT_EQ(clip.streams.size(), 1u) << c.name;
    const std::vector<double>& brightness = clip.streams[0].brightness;
    ASSERT_EQ(brightness.size(), 50u) << c.name;
    for (double value : brightness) {
      if (c.black)
        EXPECT_LT(value, 20) << c.name;
      else
        EXPECT_GT(value, 60) << c.name;
    }
  }
  bool logged = false;
  for (const test::TLogLine& line : Log())
    logged =
        logged || (line.level == llError && line.text == "Error occurs OnCustomHook: bad frame");
  EXPECT_TRUE(logged);
}

TEST_F(Transcode, HookChangesOnlyWhatItDraws) {
  Prepare("stripe.mkv", {{"vcodec", "mpeg4"}, {"b", "2000k"}, {"an", ""}});
  engine().SetHookCallback([](TBitmap24& bitmap, bool&, bool&, std::int64_t, int) {
    for (int row = 10; row < 40; ++row)  // a white stripe near the top, like a caption
      std::fill_n(bitmap.ScanLine(row), bitmap.Width() * 3, 255);
  });
  RunToEnd();
  const TClipInfo clip = fixture::ReadClip(folder_.File("stripe.mkv"));
  ASSERT_EQ(clip.streams.size(), 1u);
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i)
    expected[std::size_t(i)] = i;
  EXPECT_EQ(clip.streams[0].frameNumbers, expected);  // the band in the middle is untouched
  const TClipInfo source = fixture::ReadClip(input_);
  for (std::size_t i = 0; i < 50; ++i) {
    // 30 of 240 rows turned white: brighter by roughly an eighth of the distance to white.
    EXPECT_GT(clip.streams[0].brightness[i], source.streams[0].brightness[i] + 10) << i;
  }
}

TEST_F(Transcode, PreviewsComeAtMostTenTimesASecond) {
  Prepare("preview.mkv", {{"vcodec", "mpeg4"}, {"an", ""}, {"re", ""}});
  std::vector<int> frames;
  std::vector<std::int64_t> times;
  engine().SetPreviewSwitches(2);
  engine().SetPreviewCallback([&](const TBitmap24& bitmap, std::int64_t, int frameNumber) {
    EXPECT_EQ(bitmap.Width(), 320);
    frames.push_back(frameNumber);
    times.push_back(lib::av_gettime());
  });
  RunToEnd();
  // 50 frames at 40 ms: about every third one, the first one always. The engine decides
  // before it converts the picture, so the handler's own clock may see gaps a little shorter.
  ASSERT_GE(frames.size(), 6u);
  EXPECT_LE(frames.size(), 20u);
  EXPECT_EQ(frames.front(), 1);
  for (std::size_t i = 1; i < times.size(); ++i)
    EXPECT_GT(times[i] - times[i - 1], 80000) << i;
}

TEST_F(Transcode, ProgressComesAfterTheIntervalAndAudioReportsFromTheStart) {
  Prepare("audio.m4a", {{"vn", ""}, {"acodec", "aac"}, {"re", ""}});
  engine().SetProgressInterval(300000);
  RunToEnd();
  const std::vector<TTimedReport> reports = Reports();
  ASSERT_GE(reports.size(), 4u);  // about 2 s at 300 ms, and the last
  EXPECT_GE(reports.front().at - start_, 300000);
  for (const TTimedReport& timed : reports) {
    EXPECT_EQ(timed.report.frameNumber, -1);  // no video output
    EXPECT_EQ(timed.report.fps, -1);
    EXPECT_GE(timed.report.currentDuration, 10000);
  }
  EXPECT_EQ(reports.back().report.fileIndex, -1);
  EXPECT_EQ(reports.front().report.fileIndex, 0);
}

}  // namespace
}  // namespace qiro
