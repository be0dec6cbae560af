#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "clip_reader.h"
#include "engine_test_support.h"
#include "media/entry_points.h"
#include "media/file_util.h"
#include "media/media_text.h"
#include "media/probe.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using fixture::TClipInfo;
using fixture::TFixtureSpec;
using test::Counting;
using test::TFileSizeLimit;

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

// The output's start position: what lies before it is decoded but not written, and the output
// begins at time 0 with the picture shown at that position.
TEST_F(Transcode, OutputStartTimeSkipsTheBeginning) {
  TFixtureSpec spec;
  spec.durationSeconds = 3.0;
  input_ = folder_.File("clip3.mp4");
  fixture::WriteFixture(input_, spec);
  struct TCase {
    const char* output;
    const char* audioCodec;
  };
  for (const TCase& c : {TCase{"encoded.mkv", "aac"}, TCase{"audio-copied.mkv", "copy"}}) {
    SCOPED_TRACE(c.output);
    TCustomFFmpeg engine;
    ASSERT_TRUE(engine.OpenInput(input_)) << engine.LastError();
    engine.SetOption("ss", "1");
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", c.audioCodec);
    ASSERT_EQ(engine.OpenOutput(folder_.File(c.output), false), 1) << engine.LastError();
    engine.Start(false);
    ASSERT_FALSE(engine.Exception()) << engine.ExceptionMsg();
    const TClipInfo clip = fixture::ReadClip(folder_.File(c.output));
    EXPECT_NEAR(clip.durationSeconds, 2.0, 0.1);
    ASSERT_EQ(clip.streams.size(), 2u);
    EXPECT_EQ(clip.streams[0].frameNumbers, Counting(25, 50));
    EXPECT_NEAR(double(clip.streams[1].samples) / clip.streams[1].sampleRate, 2.0, 0.06);
  }
}

// A trailer that cannot be written fails the task like any other write, and the file without
// it (an MP4 without its index) is not left behind.
TEST_F(Transcode, FailedTrailerFailsTheTaskAndLeavesNoFile) {
  // Small pictures at the coarsest quantiser: everything before the trailer stays in the
  // output's buffer, so the first write to the disk is the trailer's.
  Prepare("unfinished.mp4",
          {{"s", "64x48"}, {"vcodec", "mpeg4"}, {"qscale", "31"}, {"an", ""}, {"t", "1"}});
  {
    TFileSizeLimit limit(256);  // the index alone is larger
    engine().Start(false);
  }
  EXPECT_TRUE(engine().Terminated());
  EXPECT_FALSE(engine().Finished());
  EXPECT_TRUE(engine().Exception());
  EXPECT_EQ(engine().ExceptionMsg().rfind("av_write_trailer(): ", 0), 0u)
      << engine().ExceptionMsg();
  EXPECT_FALSE(std::filesystem::exists(folder_.File("unfinished.mp4")));
}

// The total is what the output will hold: the input from its start position, from the output's
// start on, at most the recording time; the last report tells the whole of it.
TEST_F(Transcode, ProgressTotalIsWhatTheOutputWillHold) {
  TFixtureSpec spec;
  spec.durationSeconds = 3.0;
  input_ = folder_.File("clip3.mp4");
  fixture::WriteFixture(input_, spec);
  using TOptions = std::vector<std::pair<std::string, std::string>>;
  struct TCase {
    const char* name;
    TOptions input;
    TOptions output;
    std::int64_t total;
  };
  const TCase cases[] = {
      {"input start", {{"ss", "1"}}, {}, 2000000},
      {"recording time beyond the end", {{"ss", "1"}}, {{"t", "10"}}, 2000000},
      {"recording time", {{"t", "10"}}, {{"t", "1.5"}}, 1500000},
      {"output start", {}, {{"ss", "2"}}, 1000000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCustomFFmpeg engine;
    for (const auto& [name, value] : c.input)
      engine.SetOption(name, value);
    ASSERT_TRUE(engine.OpenInput(input_)) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", "aac");
    for (const auto& [name, value] : c.output)
      engine.SetOption(name, value);
    ASSERT_EQ(engine.OpenOutput(folder_.File("total.mkv"), false), 1) << engine.LastError();
    std::vector<TProgressReport> reports;
    engine.SetProgressInterval(100000);
    engine.SetProgressCallback([&](const TProgressReport& report) { reports.push_back(report); });
    engine.Start(false);
    ASSERT_FALSE(engine.Exception()) << engine.ExceptionMsg();
    ASSERT_FALSE(reports.empty());
    for (const TProgressReport& report : reports)
      EXPECT_NEAR(double(report.totalDuration), double(c.total), 60000);
    const TProgressReport& last = reports.back();
    EXPECT_EQ(last.fileIndex, -1);
    EXPECT_EQ(last.currentDuration * 100 / last.totalDuration, 100);
    const TClipInfo clip = fixture::ReadClip(folder_.File("total.mkv"));
    EXPECT_NEAR(clip.durationSeconds * 1e6, double(c.total), 100000);
  }
}

// With "qphist" and "psnr" the report line carries the quantiser histogram and the PSNR of
// each plane, and every line of the statistics file the PSNR of its picture.
TEST_F(Transcode, ReportLineAndStatisticsShowQuantisersAndPsnr) {
  TFFLogger::Instance().SetLogLevel(llVerbose);
  const std::string statistics = folder_.File("vstats.log");
  Prepare("q5.mkv", {{"vcodec", "mpeg4"},
                     {"qscale", "5"},
                     {"an", ""},
                     {"qphist", ""},
                     {"psnr", ""},
                     {"vstats_file", statistics}});
  engine().SetProgressCallback(nullptr);  // the line goes to the log
  RunToEnd();

  // The last line: "frame=   50 fps=... q=5.0 L", 32 digits, "PSNR=Y:.. U:.. V:.. *:.. size=".
  std::string found;
  for (const test::TLogLine& line : Log()) {
    if (line.sender == &engine() && line.level == llVerbose &&
        line.text.rfind("frame=   50 ", 0) == 0 &&
        line.text.find(" q=5.0 L") != std::string::npos) {
      found = line.text;
    }
  }
  ASSERT_FALSE(found.empty()) << "no last report line";
  const std::size_t digits = found.find(" q=5.0 L") + 8;
  const std::string histogram = found.substr(digits, 32);
  ASSERT_EQ(histogram.find_first_not_of("0123456789ABCDEF"), std::string::npos) << found;
  for (std::size_t q = 0; q < 32; ++q) {
    if (q == 5)
      EXPECT_GE(histogram[q], '1') << histogram;  // every report saw quantiser 5
    else
      EXPECT_EQ(histogram[q], '0') << q << " in " << histogram;
  }
  double psnr[4] = {};
  int size = 0;
  ASSERT_EQ(std::sscanf(found.c_str() + digits + 32, "PSNR=Y:%lf U:%lf V:%lf *:%lf size=%dkB",
                        &psnr[0], &psnr[1], &psnr[2], &psnr[3], &size),
            5)
      << found;
  for (double value : psnr) {
    EXPECT_GT(value, 25) << found;
    EXPECT_LT(value, 70) << found;
  }

  // "frame= %5d q= %2.1f PSNR= %6.2f f_size= ...": a picture the encoder reports without
  // error (some of its scene-change pictures) has an infinite ratio.
  std::ifstream file(statistics);
  int lines = 0;
  int finite = 0;
  for (std::string line; std::getline(file, line); ++lines) {
    int frame = 0;
    double quality = 0;
    double ratio = 0;
    int frameSize = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "frame= %d q= %lf PSNR= %lf f_size= %d", &frame, &quality,
                          &ratio, &frameSize),
              4)
        << line;
    EXPECT_EQ(quality, 5.0) << line;
    if (std::isinf(ratio))
      continue;
    ++finite;
    EXPECT_GT(ratio, 25) << line;
    EXPECT_LT(ratio, 70) << line;
  }
  EXPECT_EQ(lines, 50);
  EXPECT_GT(finite, 40);
}

// The loop ends once the output exceeds the size limit, not when it has just reached it.
TEST_F(Transcode, FileSizeLimitEndsOnceExceeded) {
  TFixtureSpec spec;
  spec.videoCodec.clear();
  input_ = folder_.File("tone.mka");
  fixture::WriteFixture(input_, spec);
  const auto convert = [&](const std::string& output, const std::string& limit) {
    TCustomFFmpeg engine;
    EXPECT_TRUE(engine.OpenInput(input_)) << engine.LastError();
    engine.SetOption("acodec", "pcm_s16le");
    engine.SetOption("fs", limit);
    EXPECT_EQ(engine.OpenOutput(folder_.File(output), false), 1) << engine.LastError();
    engine.Start(false);
    EXPECT_FALSE(engine.Exception()) << engine.ExceptionMsg();
    EXPECT_TRUE(engine.Finished());
  };
  // Beyond a limit of one byte at once: the file is the header alone, and tells its size.
  convert("header.wav", "1");
  const std::int64_t header = FileSizeOf(folder_.File("header.wav"));
  ASSERT_GT(header, 0);
  EXPECT_EQ(fixture::ReadClip(folder_.File("header.wav")).streams.at(0).samples, 0);
  // A limit of exactly that size is reached before the first packet, not exceeded.
  convert("limited.wav", std::to_string(header));
  const std::int64_t samples = fixture::ReadClip(folder_.File("limited.wav")).streams.at(0).samples;
  EXPECT_GT(samples, 0);
  EXPECT_LT(samples, 44100);
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// A start past the end of the input writes nothing: the task fails with the reason and no
// header-only file is left behind. A start at the very end fails alike, though the audio
// encoder's flush may give a packet or two: the video got nothing.
TEST_F(Transcode, StartPastTheEndFailsAndLeavesNoFile) {
  for (const char* start : {"100", "2"}) {
    SCOPED_TRACE(start);
    TCustomFFmpeg engine;
    engine.SetOption("ss", start);
    ASSERT_TRUE(engine.OpenInput(input_)) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("acodec", "aac");
    ASSERT_EQ(engine.OpenOutput(folder_.File("nothing.mp4"), false), 1) << engine.LastError();
    engine.Start(false);
    EXPECT_TRUE(engine.Exception());
    EXPECT_FALSE(engine.Finished());
    EXPECT_EQ(engine.ExceptionMsg(), Format("the trim start %s.0 s is past the end of the file "
                                            "(2.0 s)",
                                            start));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("nothing.mp4")));
  }
}

// A write that fails halfway fails the task with the system's reason, and the partial output
// is removed, whether the libraries' own file I/O or ours (names outside the 8-bit code page)
// wrote it.
TEST_F(Transcode, WriteFailureFailsWithTheReasonAndLeavesNoFile) {
  TFixtureSpec spec;
  spec.durationSeconds = 4;
  input_ = folder_.File("four.mp4");
  fixture::WriteFixture(input_, spec);
  // MPEG-TS writes as it goes (a Matroska cluster would reach the disk only at the trailer).
  for (const char* name : {"plain.ts", "\xd0\xb2\xd1\x8b\xd1\x85\xd0\xbe\xd0\xb4.ts"}) {
    SCOPED_TRACE(name);
    TCustomFFmpeg engine;
    ASSERT_TRUE(engine.OpenInput(input_)) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("b", "4000k");  // beyond the write buffers within the first second
    engine.SetOption("acodec", "aac");
    ASSERT_EQ(engine.OpenOutput(folder_.File(name), false), 1) << engine.LastError();
    int hooked = 0;
    engine.SetHookCallback([&](TBitmap24&, bool&, bool&, std::int64_t, int) { ++hooked; });
    {
      TFileSizeLimit limit(16 * 1024);
      engine.Start(false);
    }
    EXPECT_TRUE(engine.Exception());
    EXPECT_EQ(engine.ExceptionMsg(), "av_interleaved_write_frame(): File too large");
    EXPECT_LT(hooked, 100) << "the conversion went on after the failed write";
    EXPECT_FALSE(std::filesystem::exists(folder_.File(name)));
  }
}

// A full disk is named as such, also through our own file I/O.
TEST_F(Transcode, FullDiskIsNamedInTheMessage) {
  ASSERT_TRUE(engine().OpenInput(input_)) << engine().LastError();
  engine().SetOption("f", "matroska");
  engine().SetOption("vcodec", "mpeg4");
  engine().SetOption("acodec", "aac");
  ASSERT_EQ(engine().OpenOutput("unicode:utf8:/dev/full", false), 1) << engine().LastError();
  engine().Start(false);
  EXPECT_TRUE(engine().Exception());
  EXPECT_NE(engine().ExceptionMsg().find("No space left on device"), std::string::npos)
      << engine().ExceptionMsg();
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// Video recorded sideways comes out upright: its sides swapped for a quarter turn, its frame
// band readable, the hook given the upright picture, and no rotation left in the output.
TEST_F(Transcode, RotatedVideoComesOutUpright) {
  struct TCase {
    int rotation;
    int width, height;
  };
  for (const TCase& c : {TCase{90, 240, 320}, TCase{-90, 240, 320}, TCase{180, 320, 240}}) {
    SCOPED_TRACE(c.rotation);
    TFixtureSpec spec;
    spec.durationSeconds = 0.4;
    spec.rotation = c.rotation;
    spec.sideways = true;
    const std::string source = folder_.File("phone" + std::to_string(c.rotation) + ".mp4");
    fixture::WriteFixture(source, spec);
    const std::string output = folder_.File("upright" + std::to_string(c.rotation) + ".mp4");
    TCustomFFmpeg engine;
    ASSERT_TRUE(engine.OpenInput(source)) << engine.LastError();
    engine.SetOption("vcodec", "mpeg4");
    engine.SetOption("qscale", "2");
    engine.SetOption("an", "");
    ASSERT_EQ(engine.OpenOutput(output, false), 1) << engine.LastError();
    std::vector<int> hooked;
    engine.SetHookCallback([&](TBitmap24& bitmap, bool&, bool&, std::int64_t, int) {
      EXPECT_EQ(bitmap.Width(), c.width);
      hooked.push_back(fixture::ReadFrameNumber(bitmap));
    });
    engine.Start(false);
    ASSERT_FALSE(engine.Exception()) << engine.ExceptionMsg();
    EXPECT_EQ(hooked, Counting(0, 10));
    const TClipInfo clip = fixture::ReadClip(output);
    ASSERT_EQ(clip.streams.size(), 1u);
    EXPECT_EQ(clip.streams[0].width, c.width);
    EXPECT_EQ(clip.streams[0].height, c.height);
    EXPECT_EQ(clip.streams[0].frameNumbers, Counting(0, 10));
    TAVProbe probe;
    ASSERT_TRUE(probe.Open(output));
    EXPECT_EQ(probe.GetInfoText().find("displaymatrix"), std::string::npos);
  }
}

}  // namespace
}  // namespace qiro
