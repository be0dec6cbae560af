/*
 * Tests SetupRun, the step after opening input and output that maps streams, sets up decoding and
 * encoding and writes the output headers. SetUp writes a half-second fixture file and opens it as
 * input; each test sets options, opens one output in the temporary folder, then either inspects
 * the output streams and run tables or compares the FFmpegException message SetupRun raises.
 * Refusals uses a fresh engine per case so options from one case cannot reach the next.
 */
#include <unistd.h>

#include <filesystem>

#include "engine/ffmpeg_exception.h"
#include "engine_test_support.h"
#include "media/entry_points.h"
#include "media/file_util.h"
#include "temp_dir.h"

namespace qiro {
namespace {

class RunSetup : public test::EngineTest {
 protected:
  // A failure here aborts the test, since every test needs the input already open.
  void SetUp() override {
    EngineTest::SetUp();
    fixture::TFixtureSpec spec;
    spec.durationSeconds = 0.5;
    input_ = folder_.File("in.mp4");
    fixture::WriteFixture(input_, spec);
    ASSERT_TRUE(engine().OpenInput(input_)) << engine().LastError();
  }

  // Opens the output inside the temporary folder; the tests treat a return of 1 as success.
  int Output(const std::string& name) { return engine().OpenOutput(folder_.File(name), false); }

  // The message SetupRun raises, or "" when it succeeds.
  std::string SetupError() {
    // Only FFmpegException turns into text; any other exception still fails the test.
    try {
      engine().SetupRun();
      return {};
    } catch (const FFmpegException& error) {
      return error.what();
    }
  }

  fixture::TTempDir folder_;
  std::string input_;
};

TEST_F(RunSetup, MapsOpensAndWritesTheHeaders) {
  // "300k" must arrive as 300000 bits per second, and -s as the encoded width and height.
  engine().SetOption("s", "176x144");
  engine().SetOption("b", "300k");
  engine().SetOption("vcodec", "mpeg4");
  engine().SetOption("acodec", "aac");
  ASSERT_EQ(Output("out.mkv"), 1) << engine().LastError();
  ASSERT_EQ(SetupError(), "");
  const AVFormatContext* output = engine().Output(0);
  ASSERT_EQ(output->nb_streams, 2u);
  const AVCodecParameters* video = output->streams[0]->codecpar;
  EXPECT_EQ(video->codec_id, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(video->bit_rate, 300000);
  EXPECT_EQ(video->width, 176);
  EXPECT_EQ(video->height, 144);
  EXPECT_EQ(output->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
  ASSERT_EQ(engine().RunTables().outputs.size(), 2u);
  EXPECT_TRUE(engine().RunTables().outputs[0]->encodingNeeded);
  EXPECT_TRUE(engine().RunTables().inputs[0]->decodingNeeded);
  EXPECT_NE(engine().RunTables().inputs[0]->decoderContext, nullptr);
  EXPECT_TRUE(Logged(llVerbose, "Stream mapping:"));
  EXPECT_TRUE(Logged(llVerbose, "  Stream #0.0 -> #0.0 (Video)"));
  EXPECT_TRUE(Logged(llVerbose, "  Stream #0.1 -> #0.1 (Audio)"));
  // The file size is read only after ReleaseResources has run.
  engine().ReleaseResources();
  EXPECT_GT(FileSizeOf(folder_.File("out.mkv")), 0);  // the header is in the file
}

TEST_F(RunSetup, FilterTextReachesTheLibraryUnchanged) {
  engine().SetOption("s", "320x240");
  // Scales to 320x180 then pads back to 240 rows, so the output height matches -s only if the
  // whole chain is applied as written.
  engine().SetOption("vf", "scale=320:180,pad=320:240:0:30:black");
  engine().SetOption("an", "");
  ASSERT_EQ(Output("box.mkv"), 1);
  ASSERT_EQ(SetupError(), "");
  EXPECT_EQ(engine().Output(0)->streams[0]->codecpar->height, 240);
}

TEST_F(RunSetup, FilterTextDecidesTheSizeWhenNoneIsGiven) {
  // With no -s, the scale filter's 160x96 becomes the encoded size.
  engine().SetOption("vf", "scale=160:96");
  engine().SetOption("an", "");
  ASSERT_EQ(Output("small.mkv"), 1);
  ASSERT_EQ(SetupError(), "");
  EXPECT_EQ(engine().Output(0)->streams[0]->codecpar->width, 160);
  EXPECT_EQ(engine().Output(0)->streams[0]->codecpar->height, 96);
}

TEST_F(RunSetup, Refusals) {
  struct TCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> options;
    bool hook;
    std::uint8_t preview;
    const char* error;
  };
  const TCase cases[] = {
      {"no stream",
       {{"vn", ""}, {"an", ""}},
       false,
       0,
       "Output file #0 does not contain any stream"},
      {"copy with hook",
       {{"vcodec", "copy"}},
       true,
       0,
       "-vcodec copy and CustomHook are incompatible (frames are not decoded)"},
      {"copy with preview",
       {{"vcodec", "copy"}},
       false,
       2,
       "-vcodec copy and PostHooks are incompatible (frames are not decoded)"},
      {"copy with volume",
       {{"acodec", "copy"}, {"vol", "512"}},
       false,
       0,
       "-acodec copy and -vol are incompatible (frames are not decoded)"},
      {"rejected filter", {{"vf", "nosuchfilter=1"}}, false, 0, "Error opening filters!"},
      {"map count",
       {{"map", "0:0"}},
       false,
       0,
       "Number of stream maps must match number of output streams"},
  };
  for (const TCase& c : cases) {
    // A fresh engine opened on the same input, so options and hooks do not carry over between
    // cases.
    TCustomFFmpeg engine;
    ASSERT_TRUE(engine.OpenInput(input_));
    for (const auto& [name, value] : c.options)
      engine.SetOption(name, value);
    if (c.hook)
      engine.SetHookCallback([](TBitmap24&, bool&, bool&, std::int64_t, int) {});
    engine.SetPreviewSwitches(c.preview);
    ASSERT_EQ(engine.OpenOutput(folder_.File(std::string(c.name) + ".mkv"), false), 1)
        << c.name << ": " << engine.LastError();
    try {
      engine.SetupRun();
      // Reached only when SetupRun returns normally, which fails that case.
      ADD_FAILURE() << c.name;
    } catch (const FFmpegException& error) {
      EXPECT_STREQ(error.what(), c.error) << c.name;
    }
  }
}

TEST_F(RunSetup, StreamCopyKeepsTheInputsCodec) {
  engine().SetOption("vcodec", "copy");
  engine().SetOption("acodec", "copy");
  ASSERT_EQ(Output("copy.mkv"), 1);
  ASSERT_EQ(SetupError(), "");
  const AVFormatContext* output = engine().Output(0);
  // The fixture's MPEG-4 video and AAC audio carry over unchanged.
  EXPECT_EQ(output->streams[0]->codecpar->codec_id, AV_CODEC_ID_MPEG4);
  EXPECT_EQ(output->streams[1]->codecpar->codec_id, AV_CODEC_ID_AAC);
  EXPECT_FALSE(engine().RunTables().inputs[0]->decodingNeeded);
}

TEST_F(RunSetup, SecondPassNeedsTheFirstPassLog) {
  // The log file's default name is relative: it belongs to the current folder.
  ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
  // No first pass has run in this folder, so the log that pass 2 reads is absent.
  engine().SetOption("pass", "2");
  engine().SetOption("an", "");
  ASSERT_EQ(Output("pass2.mkv"), 1);
  EXPECT_EQ(SetupError(),
            "Cannot read file: Error reading log file \"ffmpeg2pass-0.log\" for pass-2 encoding");
}

TEST_F(RunSetup, FirstPassWritesItsLog) {
  engine().SetOption("pass", "1");
  // The given name acts as a prefix: "stats" becomes "stats-0.log".
  engine().SetOption("passlogfile", folder_.File("stats"));
  engine().SetOption("an", "");
  ASSERT_EQ(Output("pass1.mkv"), 1);
  ASSERT_EQ(SetupError(), "");
  EXPECT_TRUE(std::filesystem::exists(folder_.File("stats-0.log")));
}

}  // namespace
}  // namespace qiro
