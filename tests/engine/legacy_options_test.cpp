/*
 * Checks how OptDefault translates older codec option names and values. A value may become a
 * private encoder option queued per target in state().legacy.pending, a flag on the engine's
 * generic video context, or a refusal that changes nothing. The file also checks the mapping from
 * older to current codec names, and that queued private options reach opened mpeg4 and libmp3lame
 * encoders. Table-driven cases reset the engine's options before each case, so no case sees
 * another's settings.
 */
#include <map>

#include "engine/legacy_options.h"
#include "engine_test_support.h"
#include "media/av_ptr.h"
#include "media/entry_points.h"

namespace qiro::test {
namespace {

using TPrivate = std::map<std::string, std::string>;

struct TAdapterCase {
  // Applied in order; later entries may add to or replace earlier ones.
  std::vector<std::pair<std::string, std::string>> settings;
  TPrivateTarget target;
  // Only these names are checked; pending may hold more, such as the implied x264 defaults.
  TPrivate expected;               // private options of the target, among others
  std::int64_t genericFlags = 0;   // the generic "flags" of the video context
  std::int64_t genericFlags2 = 0;  // the same for "flags2"
};

class LegacyOptions : public EngineTest {
 protected:
  // Reads an integer option from the engine's generic video codec context.
  std::int64_t GenericValue(const char* name) {
    std::int64_t value = -1;
    lib::av_opt_get_int(engine().Options().CodecContext(AVMEDIA_TYPE_VIDEO), name, 0, &value);
    return value;
  }
  TPrivate Pending(TPrivateTarget target) {
    // Collapses the target's queue into a map; a name queued twice keeps its last value.
    TPrivate options;
    for (const TPrivateOption& option : state().legacy.pending[target])
      options[option.name] = option.value;
    return options;
  }
};

TEST_F(LegacyOptions, OlderNamesAndValuesBecomeTodaysOptions) {
  // Some settings fan out to several names. For example, me_method=umh queues both motion-est=umh
  // and motion_est=epzs. Partitions accumulate across settings: "+parti4x4+partp4x4" followed by
  // "-parti4x4+partb8x8" leaves p4x4,b8x8. A "+loop" both sets the generic loop-filter bit and
  // queues no-deblock=0 in x264-params.
  const TAdapterCase cases[] = {
      {{{"coder", "0"}}, ptVideo, {{"coder", "0"}}},
      {{{"coder", "ac"}}, ptVideo, {{"coder", "1"}}},
      {{{"me_method", "umh"}}, ptVideo, {{"motion-est", "umh"}, {"motion_est", "epzs"}}},
      {{{"me_method", "epzs"}}, ptVideo, {{"motion-est", "dia"}, {"motion_est", "epzs"}}},
      {{{"me_method", "full"}}, ptVideo, {{"motion-est", "esa"}}},
      {{{"me_method", "x1"}}, ptVideo, {{"motion-est", "hex"}, {"motion_est", "xone"}}},
      {{{"me_method", "10"}}, ptVideo, {{"motion-est", "tesa"}}},
      {{{"directpred", "3"}}, ptVideo, {{"direct-pred", "3"}}},
      {{{"wpredp", "2"}}, ptVideo, {{"weightp", "2"}}},
      {{{"cqp", "0"}}, ptVideo, {{"qp", "0"}}},
      {{{"sc_threshold", "40"}, {"b_strategy", "2"}},
       ptVideo,
       {{"sc_threshold", "40"}, {"b_strategy", "2"}}},
      {{{"rc_lookahead", "20"}, {"nr", "100"}, {"crf", "22.5"}},
       ptVideo,
       {{"rc-lookahead", "20"}, {"noise_reduction", "100"}, {"crf", "22.5"}}},
      {{{"partitions", "+parti4x4+parti8x8+partp8x8"}},
       ptVideo,
       {{"partitions", "i4x4,i8x8,p8x8"}}},
      {{{"partitions", "+parti4x4+partp4x4"}, {"partitions", "-parti4x4+partb8x8"}},
       ptVideo,
       {{"partitions", "p4x4,b8x8"}}},
      {{{"partitions", "-parti8x8-parti4x4-partp8x8-partb8x8"}}, ptVideo, {{"partitions", "none"}}},
      {{{"flags", "+loop"}}, ptVideo, {{"x264-params", "no-deblock=0"}}, AV_CODEC_FLAG_LOOP_FILTER},
      {{{"flags", "-loop+gray"}, {"coder", "1"}},
       ptVideo,
       {{"x264-params", "open-gop=0:no-deblock=1"}},
       AV_CODEC_FLAG_GRAY},
      {{{"flags", "+scan_offset"}}, ptVideo, {{"scan_offset", "1"}}},
      {{{"flags", "+naq+mv0"}, {"flags", "-naq+alt"}},
       ptVideo,
       {{"mpv_flags", "+mv0-naq"}, {"alternate_scan", "1"}}},
      {{{"flags", "scan_offset+psnr"}}, ptVideo, {{"scan_offset", "1"}}, AV_CODEC_FLAG_PSNR},
      {{{"flags2", "+wpred-dct8x8"}},
       ptVideo,
       {{"weightb", "1"},
        {"8x8dct", "0"},
        {"mixed-refs", "0"},
        {"b-pyramid", "none"},
        {"fast-pskip", "1"},
        {"mbtree", "1"},
        {"psy", "1"}}},
      {{{"flags2", "+bpyramid+mixed_refs"}, {"flags2", "-mbtree"}},
       ptVideo,
       {{"b-pyramid", "normal"}, {"mixed-refs", "1"}, {"mbtree", "0"}}},
      {{{"flags2", "dct8x8"}}, ptVideo, {{"8x8dct", "1"}, {"fast-pskip", "0"}}},
      {{{"flags2", "+skiprd+sgop+ivlc"}},
       ptVideo,
       {{"mpv_flags", "+strict_gop+skip_rd"}, {"intra_vlc", "1"}}},
      {{{"flags2", "-reservoir"}}, ptAudio, {{"reservoir", "0"}}},
      {{{"flags2", "+local_header"}}, ptVideo, {}, 0, AV_CODEC_FLAG2_LOCAL_HEADER},
      {{{"muxrate", "1411200"}}, ptFormat, {{"muxrate", "1411200"}}},
  };
  for (const TAdapterCase& c : cases) {
    engine().ResetOptions();
    // The trace names the last setting of the case.
    SCOPED_TRACE(c.settings.back().first + "=" + c.settings.back().second);
    for (const auto& [name, value] : c.settings)
      EXPECT_TRUE(engine().OptDefault(name, value));
    const TPrivate pending = Pending(c.target);
    for (const auto& [name, value] : c.expected) {
      // ASSERT is used because pending.at would throw if the name were missing.
      ASSERT_TRUE(pending.contains(name)) << name;
      EXPECT_EQ(pending.at(name), value) << name;
    }
    // Flags are compared exactly. For example, "-loop+gray" leaves only the gray bit set.
    EXPECT_EQ(GenericValue("flags"), c.genericFlags);
    EXPECT_EQ(GenericValue("flags2"), c.genericFlags2);
  }
}

TEST_F(LegacyOptions, BadValuesAreRefusedWithoutChanges) {
  const std::pair<const char*, const char*> refused[] = {
      {"coder", "2"},           {"me_method", "warp"},           {"directpred", "spatial"},
      {"cqp", "low"},           {"partitions", "+partx9"},       {"partitions", "++"},
      {"flags", "+nosuchflag"}, {"flags2", "+wpred+nosuchflag"}, {"wpredp", ""},
  };
  for (auto [name, value] : refused) {
    engine().ResetOptions();
    // Refusal is all-or-nothing. For example, "+wpred+nosuchflag" does not keep wpred, and neither
    // pending list nor the generic option names gain anything.
    EXPECT_FALSE(engine().OptDefault(name, value)) << name << "=" << value;
    for (const auto& list : state().legacy.pending)
      EXPECT_TRUE(list.empty()) << name << "=" << value;
    EXPECT_TRUE(engine().Options().Names().empty()) << name << "=" << value;
  }
}

TEST_F(LegacyOptions, X264SettingsImplyTheOlderDefaultsOnce) {
  ASSERT_TRUE(engine().OptDefault("bf", "2"));
  // coder is an x264 setting, so it brings in the implied defaults: refs and trellis among the
  // generic options, plus weightp, 8x8dct and an x264-params entry in the private queue.
  ASSERT_TRUE(engine().OptDefault("coder", "1"));
  const AVCodecContext* video = engine().Options().CodecContext(AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(video->max_b_frames, 2);  // a setting made before stays
  const auto& names = engine().Options().Names();
  EXPECT_NE(std::find(names.begin(), names.end(), "refs"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "trellis"), names.end());
  const TPrivate pending = Pending(ptVideo);
  EXPECT_EQ(pending.at("weightp"), "0");
  EXPECT_EQ(pending.at("8x8dct"), "0");
  EXPECT_EQ(pending.at("x264-params"), "open-gop=0");
  ASSERT_TRUE(engine().OptDefault("wpredp", "2"));
  ASSERT_TRUE(engine().OptDefault("refs", "4"));
  ASSERT_TRUE(engine().OptDefault("me_method", "hex"));
  // An explicit setting replaces the implied value, and the implied defaults are not applied again
  // over it.
  EXPECT_EQ(Pending(ptVideo).at("weightp"), "2");  // settings win over implied defaults
  EXPECT_EQ(video->refs, 4);
}

TEST(CodecNames, OlderNamesMapToTodaysCodecs) {
  struct TCase {
    const char* name;
    bool encoder;
    const char* current;
  };
  // The direction matters: libfaac maps to aac as an encoder but stays unchanged as a decoder.
  // Names the mapping does not cover pass through unchanged.
  const TCase cases[] = {
      {"libfaac", true, "aac"},
      {"libfaac", false, "libfaac"},
      {"libvo_aacenc", true, "aac"},
      {"libfaad", false, "aac"},
      {"libamr_nb", true, "libopencore_amrnb"},
      {"libamr_wb", false, "libopencore_amrwb"},
      {"libschroedinger", true, "vc2"},
      {"libdirac", false, "dirac"},
      {"vorbis", true, "libvorbis"},
      {"vorbis", false, "vorbis"},
      {"libx264", true, "libx264"},
      {"mpeg4", false, "mpeg4"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(CurrentCodecName(c.name, c.encoder), c.current) << c.name;
}

// Private settings reach encoders that take them; what an encoder takes none of is reported.
TEST_F(LegacyOptions, EncodersTakeTheirPrivateOptions) {
  fixture::EnsureLibrariesLoaded();
  ASSERT_TRUE(engine().OptDefault("flags", "+naq+loop"));
  ASSERT_TRUE(engine().OptDefault("me_method", "x1"));
  ASSERT_TRUE(engine().OptDefault("mpeg_quant", "1"));
  ASSERT_TRUE(engine().OptDefault("flags2", "-reservoir"));
  ASSERT_TRUE(engine().OptDefault("cqp", "20"));
  TEncoderContextPtr video = NewEncoderContext(engine(), "mpeg4");
  ASSERT_TRUE(video);
  // Opening the encoder applies the queued private options; a negative return would mean the open
  // failed.
  ASSERT_GE(engine().OpenEncoder(video.get(), video->codec), 0);
  std::int64_t value = 0;
  lib::av_opt_get_int(video->priv_data, "mpv_flags", 0, &value);
  // av_opt_find with the mpv_flags unit returns the naq flag constant, whose default_val is its
  // bit, so mpv_flags holding exactly that bit means naq was set.
  const AVOption* naq = lib::av_opt_find(video->priv_data, "naq", "mpv_flags", 0, 0);
  ASSERT_NE(naq, nullptr);
  EXPECT_EQ(value, naq->default_val.i64);
  lib::av_opt_get_int(video->priv_data, "motion_est", 0, &value);
  EXPECT_EQ(value, 2);  // xone
  lib::av_opt_get_int(video->priv_data, "mpeg_quant", 0, &value);
  EXPECT_EQ(value, 1);
  EXPECT_NE(video->flags & AV_CODEC_FLAG_LOOP_FILTER, 0);
  // x264's quantiser and the implied x264 defaults mean nothing to MPEG-4: only the first is
  // a setting of the user's and is reported.
  EXPECT_TRUE(Logged(llWarning, "Option \"cqp=20\" is not supported by encoder mpeg4"));
  EXPECT_FALSE(Logged(llWarning, "Option \"flags=+naq+loop\" is not supported by encoder mpeg4"));

  TEncoderContextPtr audio = NewEncoderContext(engine(), "libmp3lame");
  ASSERT_TRUE(audio);
  ASSERT_GE(engine().OpenEncoder(audio.get(), audio->codec), 0);
  lib::av_opt_get_int(audio->priv_data, "reservoir", 0, &value);
  // The audio-target setting "-reservoir" reaches libmp3lame as reservoir 0.
  EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace qiro::test
