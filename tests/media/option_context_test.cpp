/*
 * Tests for the option store that takes generic option names and values, applies each to every
 * codec, container or scaling context that knows it, records the names it accepted, and later
 * copies recorded options into real codec contexts filtered by flags. The fixture loads the
 * libraries, routes logger lines synchronously into a vector so that errors can be checked right
 * after a call, and initialises the store with bicubic scaling before any option is set. The
 * logger is a process-wide instance, so TearDown clears the callback that captures the fixture,
 * and the debug test puts the log level back.
 */
#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/option_context.h"

namespace qiro {
namespace {

class OptionContext : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    // Lines must reach log_ during the call itself, not later on the main thread, or the checks
    // right after OptDefault would see nothing.
    TFFLogger::Instance().SetTriggerEventInMainThread(false);
    TFFLogger::Instance().SetOnLog([this](const void*, std::uint32_t, TLogLevel,
                                          const std::string& line) { log_.push_back(line); });
    options_.InitOptionContext(SWS_BICUBIC);
  }
  // The callback captures this, so it must be removed before the fixture is destroyed.
  void TearDown() override { TFFLogger::Instance().SetOnLog(nullptr); }

  TOptionContext options_;
  std::vector<std::string> log_;
};

TEST_F(OptionContext, GenericOptionsReachEveryContextThatKnowsThem) {
  EXPECT_TRUE(options_.OptDefault("b", "1000k"));
  EXPECT_EQ(options_.CodecContext(AVMEDIA_TYPE_VIDEO)->bit_rate, 1000000);
  EXPECT_EQ(options_.CodecContext(AVMEDIA_TYPE_AUDIO)->bit_rate, 1000000);
  // An audio-only name changes only the audio context and leaves the video bit rate from "b" in
  // place.
  EXPECT_TRUE(options_.OptDefault("ab", "64k"));  // an audio-only option
  EXPECT_EQ(options_.CodecContext(AVMEDIA_TYPE_AUDIO)->bit_rate, 64000);
  EXPECT_EQ(options_.CodecContext(AVMEDIA_TYPE_VIDEO)->bit_rate, 1000000);
  // "vqmin" is no option of its own: the video context takes it as "qmin".
  EXPECT_TRUE(options_.OptDefault("vqmin", "7"));
  EXPECT_EQ(options_.CodecContext(AVMEDIA_TYPE_VIDEO)->qmin, 7);
  EXPECT_NE(options_.CodecContext(AVMEDIA_TYPE_AUDIO)->qmin, 7);
  EXPECT_TRUE(options_.OptDefault("probesize", "5000000"));   // container
  EXPECT_TRUE(options_.OptDefault("sws_flags", "bilinear"));  // scaling
  // Names keeps acceptance order and records the name a context actually took, qmin rather than
  // vqmin.
  EXPECT_EQ(options_.Names(),
            (std::vector<std::string>{"b", "ab", "qmin", "probesize", "sws_flags"}));
}

TEST_F(OptionContext, UnknownNamesAndBadValuesAreRefused) {
  // Unknown or blank names and empty values fail silently; only a known option given a value it
  // cannot parse writes a log line.
  EXPECT_FALSE(options_.OptDefault("nosuchoption", "1"));
  EXPECT_FALSE(options_.OptDefault(" ", "1"));
  EXPECT_FALSE(options_.OptDefault("b", ""));
  EXPECT_TRUE(log_.empty());
  EXPECT_FALSE(options_.OptDefault("g", "many"));
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(), "Invalid value \"many\" for option \"g\"");
  // Refused options are never recorded.
  EXPECT_TRUE(options_.Names().empty());
}

TEST_F(OptionContext, DebugOptionRaisesTheLogLevel) {
  TFFLogger::Instance().SetLogLevel(llInfo);
  EXPECT_TRUE(options_.OptDefault("debug", "pict"));
  EXPECT_EQ(TFFLogger::Instance().LogLevel(), llDebug);
  TFFLogger::Instance().SetLogLevel(llInfo);
}

TEST_F(OptionContext, RecordedOptionsAreCopiedByFlags) {
  ASSERT_TRUE(options_.OptDefault("g", "12"));
  ASSERT_TRUE(options_.OptDefault("ar", "22050"));
  // Contexts allocated without a codec start from defaults, so only copied options change them.
  AVCodecContext* video = lib::avcodec_alloc_context3(nullptr);
  AVCodecContext* audio = lib::avcodec_alloc_context3(nullptr);
  const int videoEncoding = AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_VIDEO_PARAM;
  options_.SetContextOpts(video, options_.CodecContext(AVMEDIA_TYPE_VIDEO), videoEncoding);
  options_.SetContextOpts(audio, options_.CodecContext(AVMEDIA_TYPE_AUDIO),
                          AV_OPT_FLAG_ENCODING_PARAM | AV_OPT_FLAG_AUDIO_PARAM);
  EXPECT_EQ(video->gop_size, 12);
  EXPECT_EQ(video->sample_rate, 0);  // an audio option does not reach the video encoder
  EXPECT_EQ(audio->sample_rate, 22050);
  lib::avcodec_free_context(&video);
  lib::avcodec_free_context(&audio);
}

}  // namespace
}  // namespace qiro
