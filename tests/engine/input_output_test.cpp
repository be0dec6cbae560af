/*
 * Tests how the engine opens inputs and outputs, using short clips written into a temporary
 * folder. It covers what an input puts into the pending option state, and the error texts for
 * missing files, codecs, formats and programs. It also covers which stream kinds an output
 * receives, join mode, and encoder parameters taken from the pending state. Finally, it checks
 * that outputs nothing was written to are removed on release. Each test gets a fresh engine and
 * log from EngineTest, plus its own TTempDir.
 */
#include <filesystem>

#include "engine/ffmpeg_exception.h"
#include "engine_test_support.h"
#include "media/entry_points.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using fixture::TFixtureSpec;

class InputOutput : public test::EngineTest {
 protected:
  std::string Clip(const std::string& name, TFixtureSpec spec = {}) {
    // Every clip is half a second long, whatever the caller's spec says, so durations below are
    // expected near 500000 microseconds.
    spec.durationSeconds = 0.5;
    const std::string path = folder_.File(name);
    fixture::WriteFixture(path, spec);
    return path;
  }

  // The media types of the output's streams, in order.
  std::vector<AVMediaType> StreamTypes(int output) {
    std::vector<AVMediaType> types;
    // The output index must exist; the returned context is dereferenced without a check.
    const AVFormatContext* context = engine().Output(output);
    for (unsigned i = 0; i < context->nb_streams; ++i)
      types.push_back(context->streams[i]->codecpar->codec_type);
    return types;
  }

  fixture::TTempDir folder_;
};

TEST_F(InputOutput, InputFactsBecomeThePendingState) {
  TFixtureSpec spec;
  spec.width = 352;
  spec.height = 288;
  spec.frameRate = {30000, 1001};
  spec.sampleRate = 22050;
  spec.channels = 1;
  ASSERT_TRUE(engine().OpenInput(Clip("in.mp4", spec))) << engine().LastError();
  EXPECT_EQ(engine().InputCount(), 1);
  EXPECT_EQ(state().frameWidth, 352);
  EXPECT_EQ(state().frameHeight, 288);
  EXPECT_FLOAT_EQ(state().frameAspectRatio, 352.0f / 288.0f);
  EXPECT_EQ(state().framePixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(state().frameRate.num, 30000);
  EXPECT_EQ(state().frameRate.den, 1001);
  EXPECT_EQ(state().audioSampleRate, 22050);
  EXPECT_EQ(state().audioChannels, 1);
  EXPECT_EQ(state().audioSampleFormat, AV_SAMPLE_FMT_FLTP);
  // Half a second in microseconds, with a 10% tolerance.
  EXPECT_NEAR(double(state().totalDuration), 500000, 50000);
}

TEST_F(InputOutput, InputFailures) {
  const std::string missing = folder_.File("missing.avi");
  EXPECT_FALSE(engine().OpenInput(missing));
  EXPECT_EQ(engine().LastError(), missing + ": No such file or directory");

  // The decoder choice applies to the next input, and the failed open still clears it.
  engine().SetOption("acodec", "nosuchdecoder");
  EXPECT_FALSE(engine().OpenInput(Clip("a.mp4")));
  EXPECT_EQ(engine().LastError(), "Unknown decoder 'nosuchdecoder'");
  EXPECT_EQ(state().audio.codecName, "");  // cleared for the next input

  engine().SetOption("f", "nosuchformat");
  // An unknown input format throws rather than returning false.
  EXPECT_THROW(engine().OpenInput(Clip("b.mp4")), FFmpegException);

  TFixtureSpec programs;
  programs.container = "mpegts";
  programs.videoCodec = "mpeg2video";
  programs.audioCodec = "mp2";
  programs.programs = 2;
  const std::string ts = Clip("two.ts", programs);
  engine().SetOption("programid", "7");
  // The clip has two programs, so id 7 fails and no input is added.
  EXPECT_FALSE(engine().OpenInput(ts));
  EXPECT_EQ(engine().LastError(), "Specified program id not found");
  EXPECT_EQ(engine().InputCount(), 0);

  // A present program keeps only its own streams.
  engine().SetOption("programid", "2");
  ASSERT_TRUE(engine().OpenInput(ts)) << engine().LastError();
  const AVFormatContext* input = engine().Input(0);
  for (unsigned i = 0; i < input->nb_streams; ++i)
    EXPECT_EQ(input->streams[i]->discard == AVDISCARD_ALL, i < 2) << i;
}

TEST_F(InputOutput, StreamKindsFollowTheInputsAndTheDisableOptions) {
  TFixtureSpec audioOnly;
  audioOnly.videoCodec.clear();
  ASSERT_TRUE(engine().OpenInput(Clip("tone.mp4", audioOnly)));
  // mp4 has a default video codec, but the input has no video.
  ASSERT_EQ(engine().OpenOutput(folder_.File("out.mp4"), false), 1) << engine().LastError();
  EXPECT_EQ(StreamTypes(0), std::vector<AVMediaType>{AVMEDIA_TYPE_AUDIO});

  auto second = std::make_unique<TCustomFFmpeg>();
  // Set before the input, this discards the input's video stream, which is stream 0.
  second->SetOption("vn", "");
  ASSERT_TRUE(second->OpenInput(Clip("both.mp4")));
  EXPECT_EQ(second->Input(0)->streams[0]->discard, AVDISCARD_ALL);
  // Given again for the output, so the output also gets no video stream.
  second->SetOption("vn", "");
  ASSERT_EQ(second->OpenOutput(folder_.File("out2.mp4"), false), 1) << second->LastError();
  EXPECT_EQ(second->Output(0)->nb_streams, 1u);
  // "newvideo" adds a video stream all the same.
  second->SetOption("newvideo", "");
  EXPECT_EQ(second->Output(0)->nb_streams, 2u);
  EXPECT_EQ(second->Output(0)->streams[1]->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
}

TEST_F(InputOutput, OutputFailures) {
  ASSERT_TRUE(engine().OpenInput(Clip("in.mp4")));
  const std::string odd = folder_.File("out.qirounknown");
  EXPECT_EQ(engine().OpenOutput(odd, false), -1);
  EXPECT_EQ(engine().LastError(), "Unable to find a suitable output format for '" + odd + "'");

  engine().SetOption("f", "nosuchmuxer");
  EXPECT_EQ(engine().OpenOutput(folder_.File("out.mp4"), false), -1);
  EXPECT_EQ(engine().LastError(),
            "Requested output format 'nosuchmuxer' is not a suitable output format");

  engine().SetOption("vcodec", "nosuchencoder");
  EXPECT_EQ(engine().OpenOutput(folder_.File("out.mp4"), false), -1);
  EXPECT_EQ(engine().LastError(), "new_video_stream fail: Unknown encoder 'nosuchencoder'");
  // Because the failed choice stays pending, a valid encoder is set so that the next OpenOutput
  // fails on audio, not on video again.
  engine().SetOption("vcodec", "mpeg4");  // a failed choice stays pending

  engine().SetOption("acodec", "mpeg4");
  EXPECT_EQ(engine().OpenOutput(folder_.File("out.mp4"), false), -1);
  EXPECT_EQ(engine().LastError(), "new_audio_stream fail: Invalid encoder type 'mpeg4'");
  // Reset to a valid audio encoder for the same reason, so the last case fails only on the path.
  engine().SetOption("acodec", "aac");

  const std::string unwritable = folder_.File("no-such-folder/out.mp4");
  EXPECT_EQ(engine().OpenOutput(unwritable, false), -1);
  EXPECT_EQ(engine().LastError(), unwritable + ": No such file or directory");
  // None of the failed attempts left an output behind.
  EXPECT_EQ(engine().OutputCount(), 0);
}

TEST_F(InputOutput, JoinOnlyOnce) {
  ASSERT_TRUE(engine().OpenInput(Clip("a.mp4")));
  ASSERT_TRUE(engine().OpenInput(Clip("b.mp4")));
  // In join mode both inputs go to one output: the call returns 2, and both indices share the same
  // context.
  ASSERT_EQ(engine().OpenOutput(folder_.File("joined.mp4"), true), 2) << engine().LastError();
  EXPECT_TRUE(engine().JoinMode());
  EXPECT_EQ(engine().Output(0), engine().Output(1));
  // The two half-second clips add up to about one second.
  EXPECT_NEAR(double(state().totalDuration), 1000000, 100000);
  EXPECT_EQ(engine().OpenOutput(folder_.File("more.mp4"), true), -1);
  EXPECT_EQ(engine().LastError(), "Cannot join more than one output file.");
}

TEST_F(InputOutput, EncoderSettingsFromThePendingState) {
  ASSERT_TRUE(engine().OpenInput(Clip("in.mp4")));
  engine().SetOption("s", "176x144");
  engine().SetOption("r", "15");
  engine().SetOption("vcodec", "mpeg1video");  // lists its frame rates
  engine().SetOption("acodec", "libopus");     // no 44100 Hz
  engine().SetOption("alang", "fra");
  // Output 0 gets video as stream 0 and audio as stream 1.
  ASSERT_EQ(engine().OpenOutput(folder_.File("out.mkv"), false), 1) << engine().LastError();
  const AVFormatContext* output = engine().Output(0);
  ASSERT_EQ(output->nb_streams, 2u);
  EXPECT_TRUE(
      Logged(llWarning, "Requested sampling rate unsupported using closest supported (48000)"));
  EXPECT_STREQ(lib::av_dict_get(output->streams[1]->metadata, "language", nullptr, 0)->value,
               "fra");
  // Opening the output consumes the pending pixel format and language, leaving them reset.
  EXPECT_EQ(state().framePixelFormat, AV_PIX_FMT_NONE);
  EXPECT_EQ(state().audio.language, "");
}

TEST_F(InputOutput, EmptyOutputsAreDeletedWhenReleased) {
  ASSERT_TRUE(engine().OpenInput(Clip("in.mp4")));
  const std::string path = folder_.File("never-written.mp4");
  ASSERT_EQ(engine().OpenOutput(path, false), 1);
  // Opening an output creates its file at once.
  EXPECT_TRUE(std::filesystem::exists(path));
  engine().ReleaseResources();
  // Releasing deletes outputs nothing was written to and drops all inputs.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(engine().InputCount(), 0);
}

}  // namespace
}  // namespace qiro
