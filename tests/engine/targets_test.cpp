/*
 * Checks how a target preset such as vcd, svcd, dvd, dv or dv50, optionally prefixed with a norm,
 * sets frame size, rate, GOP, codecs, audio format, aspect ratio and muxer fields. It also checks
 * how the norm is chosen when none is named: from a pending frame rate, then from an opened input,
 * then from a default norm. The fixture's helpers read the engine's state and codec options after
 * `SetOption("target", …)` or `ApplyTarget`. Later tests open real encoders and muxers with those
 * settings, and scan a written VCD for the video buffer bound in its MPEG system headers.
 */
#include <fstream>
#include <iterator>

#include "engine/ffmpeg_exception.h"
#include "engine_test_support.h"
#include "media/entry_points.h"
#include "temp_dir.h"

namespace qiro::test {
namespace {

class Targets : public EngineTest {
 protected:
  // The target's GOP is read back from the video codec context options, not from the engine state.
  int VideoGop() { return engine().Options().CodecContext(AVMEDIA_TYPE_VIDEO)->gop_size; }
  bool SizeIs(int width, int height) {
    return state().frameWidth == width && state().frameHeight == height;
  }
  bool RateIs(int num, int den) {
    return state().frameRate.num == num && state().frameRate.den == den;
  }
  // Returns the thrown FFmpegException's text so failures can be compared by message; a target
  // that applies cleanly yields "no error".
  std::string Error(const std::string& value) {
    try {
      engine().SetOption("target", value);
    } catch (const FFmpegException& error) {
      return error.what();
    }
    return "no error";
  }
};

TEST_F(Targets, VcdAfterAnNtscInput) {
  engine().SetOption("r", "30000/1001");  // what opening a 29.97 fps input leaves pending
  engine().SetOption("ac", "6");
  // Surrounding spaces are accepted, and with no norm prefix the pending 30000/1001 rate decides
  // NTSC.
  engine().SetOption("target", " vcd ");
  EXPECT_TRUE(SizeIs(352, 240));
  EXPECT_TRUE(RateIs(30000, 1001));
  EXPECT_EQ(VideoGop(), 18);
  EXPECT_EQ(state().formatName, "vcd");
  EXPECT_EQ(state().video.codecName, "mpeg1video");
  EXPECT_EQ(state().audio.codecName, "mp2");
  EXPECT_EQ(state().audioSampleRate, 44100);
  EXPECT_EQ(state().audioChannels, 2);  // always two
  EXPECT_FLOAT_EQ(state().muxPreload, 0.44f);
  EXPECT_FLOAT_EQ(state().frameAspectRatio, 4.0f / 3);
  // The VCD target also sets the format context's packet size, not only stream settings.
  EXPECT_EQ(engine().Options().FormatContext()->packet_size, 2324u);
  EXPECT_TRUE(Logged(llVerbose, "Assuming NTSC for target."));
  EXPECT_TRUE(Logged(llInfo, "Assuming 4:3 for aspect ratio"));
}

TEST_F(Targets, PalDvdWithAGivenNorm) {
  engine().SetOption("ac", "1");
  // The "pal-" prefix names the norm, so nothing is assumed and no PAL line is logged; with no
  // aspect set, DVD assumes 16:9.
  engine().SetOption("target", "pal-dvd");
  EXPECT_TRUE(SizeIs(720, 576));
  EXPECT_TRUE(RateIs(25, 1));
  EXPECT_EQ(VideoGop(), 15);
  EXPECT_EQ(state().audio.codecName, "ac3");
  EXPECT_EQ(state().audioSampleRate, 48000);
  EXPECT_EQ(state().audioChannels, 2);  // mono becomes stereo
  EXPECT_FLOAT_EQ(state().frameAspectRatio, 16.0f / 9);
  EXPECT_TRUE(Logged(llInfo, "Assuming 16:9 for aspect ratio"));
  EXPECT_FALSE(Logged(llVerbose, "Assuming PAL for target."));

  // Clears the PAL target's settings so the NTSC DVD below starts fresh; the explicit 4:3 aspect
  // set after it is kept rather than assumed.
  engine().ResetOptions();
  engine().SetOption("aspect", "4:3");
  engine().SetOption("ac", "6");
  engine().ApplyTarget("dvd", "ntsc", "pal");
  EXPECT_TRUE(SizeIs(720, 480));
  EXPECT_EQ(state().audioChannels, 6);  // only mono is changed
  EXPECT_FLOAT_EQ(state().frameAspectRatio, 4.0f / 3);
}

TEST_F(Targets, NormDetectionAndItsFailures) {
  // With no pending rate and no input, no norm is found and the target fails on the frame rate; a
  // prefixed but unknown type fails on the type instead.
  EXPECT_EQ(Error("vcd"), "frame_rate is invalid.");
  EXPECT_EQ(Error("pal-nosuch"), "Unknown target type");
  EXPECT_EQ(Error("nosuch"), "frame_rate is invalid.");
  // None of the three failures set a format name.
  EXPECT_EQ(state().formatName, "");

  // Nothing decides: the default norm does; FILM is logged as NTSC.
  engine().SetOption("r", "10");
  ClearLog();
  engine().ApplyTarget("svcd", "auto", "film");
  EXPECT_TRUE(SizeIs(480, 480));
  EXPECT_TRUE(RateIs(24000, 1001));
  EXPECT_TRUE(Logged(llVerbose, "Assuming NTSC for target."));
  // An empty norm falls back to the default norm argument, here NTSC.
  engine().ApplyTarget("vcd", "", "ntsc");
  EXPECT_TRUE(SizeIs(352, 240));
  engine().SetOption("r", "10");
  // Verbosity 0 suppresses the verbose "Assuming PAL" line below.
  engine().SetOption("v", "0");
  ClearLog();
  // An unrecognised default norm still leads to PAL, as the 352x288 size and 25 fps show.
  engine().ApplyTarget("vcd", "", "anything");
  EXPECT_TRUE(SizeIs(352, 288));
  EXPECT_TRUE(RateIs(25, 1));
  EXPECT_FALSE(Logged(llVerbose, "Assuming PAL for target."));  // verbosity 0

  // An unknown target changes nothing once the norm is settled.
  ClearLog();
  engine().SetOption("v", "1");
  // Even though the type is unknown, the PAL assumption is logged first, and the vcd format from
  // the previous call stays in place.
  EXPECT_EQ(Error("nosuch"), "Unknown target type");
  EXPECT_TRUE(Logged(llVerbose, "Assuming PAL for target."));
  EXPECT_EQ(state().formatName, "vcd");
}

TEST_F(Targets, NormFromAnOpenedInput) {
  fixture::TTempDir folder;
  const std::string clip = folder.File("ntsc.avi");
  fixture::TFixtureSpec spec;
  spec.frameRate = {30000, 1001};
  spec.audioCodec = "";
  spec.durationSeconds = 0.5;
  fixture::WriteFixture(clip, spec);
  ASSERT_TRUE(engine().OpenInput(clip)) << engine().LastError();
  // Rate 10 matches neither norm, so the opened input's 29.97 fps decides NTSC over the "pal"
  // default.
  engine().SetOption("r", "10");  // decides nothing
  engine().ApplyTarget("dvd", "auto", "pal");
  EXPECT_TRUE(SizeIs(720, 480));
  EXPECT_TRUE(RateIs(30000, 1001));
}

TEST_F(Targets, DvPixelFormats) {
  struct TCase {
    const char* target;
    const char* norm;
    AVPixelFormat format;
    int height;
  };
  // PAL DV uses 4:2:0, NTSC and FILM DV use 4:1:1 at 480 lines, and DV50 uses 4:2:2.
  const TCase cases[] = {{"dv", "pal", AV_PIX_FMT_YUV420P, 576},
                         {"dv", "ntsc", AV_PIX_FMT_YUV411P, 480},
                         {"dv", "film", AV_PIX_FMT_YUV411P, 480},
                         {"dv50", "pal", AV_PIX_FMT_YUV422P, 576}};
  for (const TCase& c : cases) {
    engine().ResetOptions();
    engine().ApplyTarget(c.target, c.norm, "pal");
    EXPECT_EQ(state().framePixelFormat, c.format) << c.target << " " << c.norm;
    EXPECT_TRUE(SizeIs(720, c.height)) << c.target << " " << c.norm;
    EXPECT_EQ(state().formatName, "dv");
    EXPECT_EQ(state().audioSampleRate, 48000);
    // DV targets leave the video codec name empty.
    EXPECT_TRUE(state().video.codecName.empty());
  }
}

// Each target's encoders and muxer opened with what the target set.
TEST_F(Targets, EncodersAndMuxersTakeTheTargetSettings) {
  struct TExpected {
    const char* encoder;
    std::int64_t bitRate;  // 0: not checked
    std::int64_t maxRate;
    int bufferSize;
    int gop;
  };
  struct TCase {
    const char* target;
    std::vector<TExpected> encoders;
    const char* privateOption;  // of the video encoder, expected 1
    std::int64_t muxRate;       // 0: none
  };
  // Buffer sizes are in bits: 327680 is 40 KiB, and 1835008 is 224 KiB.
  const TCase cases[] = {
      {"ntsc-vcd",
       {{"mpeg1video", 1150000, 1150000, 327680, 18}, {"mp2", 224000, 0, 0, 0}},
       nullptr,
       1411200},
      {"pal-svcd",
       {{"mpeg2video", 2040000, 2516000, 1835008, 15}, {"mp2", 224000, 0, 0, 0}},
       "scan_offset",
       0},
      {"pal-dvd",
       {{"mpeg2video", 6000000, 9000000, 1835008, 15}, {"ac3", 448000, 0, 0, 0}},
       nullptr,
       10080000},
      {"ntsc-dv", {{"dvvideo", 0, 0, 0, 0}}, nullptr, 0},
      {"pal-dv50", {{"dvvideo", 0, 0, 0, 0}}, nullptr, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.target);
    engine().ResetOptions();
    engine().SetOption("target", c.target);
    for (const TExpected& expected : c.encoders) {
      SCOPED_TRACE(expected.encoder);
      TEncoderContextPtr context = NewEncoderContext(engine(), expected.encoder);
      ASSERT_TRUE(context);
      // The target's bit rates, buffer size and GOP only show up in the context once the engine
      // opens the encoder.
      ASSERT_GE(engine().OpenEncoder(context.get(), context->codec), 0);
      if (expected.bitRate != 0) {
        EXPECT_EQ(context->bit_rate, expected.bitRate);
      }
      if (expected.maxRate != 0) {
        EXPECT_EQ(context->rc_max_rate, expected.maxRate);
      }
      if (expected.bufferSize != 0) {
        EXPECT_EQ(context->rc_buffer_size, expected.bufferSize);
      }
      if (expected.gop != 0) {
        EXPECT_EQ(context->gop_size, expected.gop);
      }
      if (context->codec_type == AVMEDIA_TYPE_AUDIO) {
        EXPECT_EQ(context->sample_rate, state().audioSampleRate);
      }
      if (c.privateOption != nullptr && context->codec_type == AVMEDIA_TYPE_VIDEO) {
        std::int64_t value = 0;
        // The return code is ignored; if the option is missing, value stays 0 and the expectation
        // fails.
        lib::av_opt_get_int(context->priv_data, c.privateOption, 0, &value);
        EXPECT_EQ(value, 1) << c.privateOption;
      }
    }
    const AVOutputFormat* format =
        lib::av_guess_format(state().formatName.c_str(), nullptr, nullptr);
    ASSERT_NE(format, nullptr);
    AVFormatContext* allocated = nullptr;
    ASSERT_GE(lib::avformat_alloc_output_context2(&allocated, format, nullptr, nullptr), 0);
    TFormatContextPtr muxer(allocated);
    TDictionaryPtr options = engine().MuxerOptions(format);
    // av_opt_set_dict takes the dictionary by pointer and replaces it with the entries the muxer
    // did not accept. Ownership is released for the call and taken back afterwards, so a count of
    // 0 means every muxer option was consumed.
    AVDictionary* remaining = options.release();
    ASSERT_GE(lib::av_opt_set_dict(muxer->priv_data, &remaining), 0);
    options.reset(remaining);
    EXPECT_EQ(lib::av_dict_count(remaining), 0);
    if (c.muxRate != 0) {
      std::int64_t value = 0;
      lib::av_opt_get_int(muxer->priv_data, "muxrate", 0, &value);
      EXPECT_EQ(value, c.muxRate);
    }
  }
}

// The video buffer bound of each MPEG system header of the file, in KiB, as its muxer wrote it
// for the video stream (id 0xE0).
std::vector<int> VideoBufferBounds(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
  std::vector<int> bounds;
  // Scans each byte offset for the system header start code; 12 bytes cover the start code, the
  // length and the six fixed fields.
  for (std::size_t at = 0; at + 12 <= bytes.size(); ++at) {
    if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1 || bytes[at + 3] != 0xBB)
      continue;
    const std::size_t length = std::size_t(bytes[at + 4]) << 8 | bytes[at + 5];
    const std::size_t end = at + 6 + length;
    // Skips matches in payload bytes whose length cannot hold the six fixed bytes plus whole
    // 3-byte stream entries, or that run past the file.
    if (length < 6 || (length - 6) % 3 != 0 || end > bytes.size())
      continue;
    for (std::size_t entry = at + 12; entry < end; entry += 3) {
      // The 13-bit bound is the low 5 bits of the entry's second byte followed by its third byte;
      // bit 0x20 is the scale.
      const int bound = (bytes[entry + 1] & 0x1F) << 8 | bytes[entry + 2];
      const bool kibibytes = (bytes[entry + 1] & 0x20) != 0;
      if (bytes[entry] == 0xE0)
        bounds.push_back(kibibytes ? bound : bound * 128 / 1024);
    }
  }
  return bounds;
}

// The encoder's buffer size that a target sets reaches the muxer: a VCD names the video
// buffer of the standard (40 KiB of the encoder's and the muxer's own 6) and assumes nothing.
TEST_F(Targets, VcdSystemHeaderNamesTheTargetsVideoBuffer) {
  fixture::TTempDir folder;
  fixture::TFixtureSpec spec;
  spec.durationSeconds = 1.0;
  const std::string input = folder.File("in.mp4");
  fixture::WriteFixture(input, spec);
  ASSERT_TRUE(engine().OpenInput(input)) << engine().LastError();
  // The norm is named explicitly, so nothing is assumed from the input.
  engine().ApplyTarget("vcd", "pal", "pal");
  const std::string output = folder.File("vcd.mpg");
  ASSERT_EQ(engine().OpenOutput(output, false), 1) << engine().LastError();
  engine().Start(false);
  ASSERT_FALSE(engine().Exception()) << engine().ExceptionMsg();
  // The muxer logs this warning when no buffer size reaches it, so its absence shows the target's
  // encoder buffer size was passed on.
  for (const TLogLine& line : Log())
    EXPECT_EQ(line.text.find("VBV buffer size not set"), std::string::npos) << line.text;
  const std::vector<int> bounds = VideoBufferBounds(output);
  ASSERT_FALSE(bounds.empty());
  for (int bound : bounds)
    EXPECT_EQ(bound, 46);
}

}  // namespace
}  // namespace qiro::test
