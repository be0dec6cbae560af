/*
 * Tests SetOption and ApplyOptionLines against the engine's option table. It covers the pending
 * TOptionState each value produces, matrix parsing, the exact error texts and the exception types
 * that carry them, and the bounds of the map tables. It also covers low bit-rate warnings, options
 * that only log, unknown names falling back to library options, line splitting with the input and
 * output skip rules, and the uniqueness of names in the table. Table-driven tests reset options
 * before every case and trace it, so a failure names the option.
 */
#include <functional>
#include <set>
#include <stdexcept>

#include "engine/ffmpeg_exception.h"
#include "engine/option_table.h"
#include "engine_test_support.h"
#include "media/entry_points.h"

namespace qiro::test {
namespace {

using TOptions = std::vector<std::pair<std::string, std::string>>;

class Options : public EngineTest {
 protected:
  void Apply(const TOptions& options) {
    for (const auto& [name, value] : options)
      engine().SetOption(name, value);
  }
};

struct TStateCase {
  TOptions options;
  // Checked once, after all options of the case have been applied in order.
  std::function<bool(const TOptionState&)> holds;
};

TEST_F(Options, ValuesReachThePendingState) {
  // Some cases repeat an option with an empty value, such as f=avi then f="" or vcodec=mpeg4 then
  // vcodec="": the earlier value stays. A leading dash, as in "-s", is accepted.
  const TStateCase cases[] = {
      {{{"f", "pgmyuv"}},
       [](const TOptionState& s) { return s.formatName == "image2" && s.pgmyuv; }},
      {{{"f", "avi"}, {"f", ""}}, [](const TOptionState& s) { return s.formatName == "avi"; }},
      {{{"-s", "vga"}},
       [](const TOptionState& s) { return s.frameWidth == 640 && s.frameHeight == 480; }},
      {{{"r", "ntsc"}},
       [](const TOptionState& s) { return s.frameRate.num == 30000 && s.frameRate.den == 1001; }},
      {{{"aspect", "16:9"}},
       [](const TOptionState& s) { return std::abs(s.frameAspectRatio - 16.0f / 9) < 1e-6; }},
      {{{"aspect", "1.7777"}},
       [](const TOptionState& s) { return std::abs(s.frameAspectRatio - 1.7777f) < 1e-6; }},
      {{{"s", "320x240"}, {"croptop", "8"}, {"cropleft", "0"}},
       [](const TOptionState& s) {
         // Cropping shrinks the pending size. With croptop=8, a height of 240 becomes 232, while
         // cropleft=0 leaves the width at 320.
         return s.frameHeight == 232 && s.cropTop == 8 && s.frameWidth == 320 && s.cropLeft == 0;
       }},
      {{{"vcodec", "copy"}},
       [](const TOptionState& s) { return s.video.streamCopy && s.video.codecName.empty(); }},
      {{{"acodec", "copy"}, {"acodec", "mp2"}},
       [](const TOptionState& s) { return !s.audio.streamCopy && s.audio.codecName == "mp2"; }},
      {{{"vcodec", "mpeg4"}, {"vcodec", ""}},
       [](const TOptionState& s) { return s.video.codecName == "mpeg4"; }},
      {{{"shortest", ""}}, [](const TOptionState& s) { return s.shortest; }},
      {{{"shortest", "1"}, {"shortest", "0"}}, [](const TOptionState& s) { return !s.shortest; }},
      {{{"copyts", "0"}}, [](const TOptionState& s) { return s.copyTimestamps; }},
      {{{"metadata", "title=a=b"}, {"metadata", "x="}},
       [](const TOptionState& s) {
         // Metadata is split at the first '=', so "title=a=b" gives title and "a=b", and "x="
         // gives an empty value.
         return s.metadata ==
                std::vector<std::pair<std::string, std::string>>{{"title", "a=b"}, {"x", ""}};
       }},
      {{{"map", "0.1"}, {"map", "1:2:0:3"}, {"map", "0x10"}},
       [](const TOptionState& s) {
         const auto& m = s.streamMaps;
         // "0.1" gives file 0, stream 1, with the sync stream defaulting to the same. "1:2:0:3"
         // names its sync pair 0 and 3. "0x10" reads as file 16 with stream 0.
         return m.size() == 3 && m[0].file == 0 && m[0].stream == 1 && m[0].syncFile == 0 &&
                m[0].syncStream == 1 && m[1].file == 1 && m[1].stream == 2 && m[1].syncFile == 0 &&
                m[1].syncStream == 3 && m[2].file == 16 && m[2].stream == 0;
       }},
      {{{"map_meta_data", "1:0"}},
       [](const TOptionState& s) {
         // The output file comes first: "1:0" maps into output 1 from input 0.
         return s.metaDataMaps.size() == 1 && s.metaDataMaps[0].outFile == 1 &&
                s.metaDataMaps[0].inFile == 0;
       }},
      {{{"itsscale", "2:0.5"}}, [](const TOptionState& s) { return s.tsScale[0][2] == 0.5; }},
      {{{"streamid", "3:7"}}, [](const TOptionState& s) { return s.streamIds[3] == 7; }},
      {{{"t", "00:01:30.500"}},
       [](const TOptionState& s) {
         // 1 min 30.5 s is 90.5 s, or 90500000 microseconds. The option sets both the recording
         // time and the total duration.
         return s.recordingTime == 90500000 && s.totalDuration == 90500000;
       }},
      {{{"ss", "90"}, {"itsoffset", "-2"}},
       [](const TOptionState& s) {
         // Seconds become microseconds: 90 gives 90000000. A negative input offset is allowed, and
         // -2 gives -2000000.
         return s.startTime == 90000000 && s.inputTsOffset == -2000000;
       }},
      {{{"timestamp", "2010-06-15 12:00:00.6Z"}},
       [](const TOptionState& s) { return s.recordingTimestamp == 1276603201; }},
      {{{"fs", "5000000000"}}, [](const TOptionState& s) { return s.limitFileSize == 5000000000; }},
      {{{"vtag", "XVID"}, {"atag", ""}},
       [](const TOptionState& s) { return s.video.tag == 0x44495658 && s.audio.tag == 0; }},
      {{{"pix_fmt", "yuv422p"}},
       [](const TOptionState& s) { return s.framePixelFormat == AV_PIX_FMT_YUV422P; }},
      {{{"sample_fmt", "s16"}},
       [](const TOptionState& s) { return s.audioSampleFormat == AV_SAMPLE_FMT_S16; }},
      {{{"ar", "48000"}, {"ac", "6"}, {"ar", "0"}, {"ac", "-1"}},
       [](const TOptionState& s) { return s.audioSampleRate == 48000 && s.audioChannels == 6; }},
      {{{"qscale", "255"}}, [](const TOptionState& s) { return s.videoQScale == 255; }},
      {{{"vframes", "10"}, {"aframes", "20"}, {"dframes", "30"}},
       [](const TOptionState& s) {
         // Each option fills its media type's slot. The subtitle slot, never set here, keeps its
         // default, the largest int.
         return s.maxFrames[AVMEDIA_TYPE_VIDEO] == 10 && s.maxFrames[AVMEDIA_TYPE_AUDIO] == 20 &&
                s.maxFrames[AVMEDIA_TYPE_DATA] == 30 &&
                s.maxFrames[AVMEDIA_TYPE_SUBTITLE] == 2147483647;
       }},
      {{{"vbsf", "h264_mp4toannexb"}, {"absf", "noise=amount=5"}, {"sbsf", "=x"}},
       [](const TOptionState& s) {
         // A filter spec is cut at its first '=' into a name and arguments, so "noise=amount=5"
         // gives noise with "amount=5". "=x" has an empty name and adds nothing, without an error.
         return s.video.bitstreamFilters.size() == 1 &&
                s.video.bitstreamFilters[0].name == "h264_mp4toannexb" &&
                s.audio.bitstreamFilters.size() == 1 &&
                s.audio.bitstreamFilters[0].name == "noise" &&
                s.audio.bitstreamFilters[0].arguments == "amount=5" &&
                s.subtitle.bitstreamFilters.empty();
       }},
      {{{"vn", ""}, {"an", "0"}, {"sn", "yes"}},
       [](const TOptionState& s) {
         // An empty value and "yes" both turn a disable option on, while "0" leaves it off.
         return s.video.disable && !s.audio.disable && s.subtitle.disable;
       }},
      {{{"vlang", "eng"}, {"alang", "ger"}, {"slang", "fre"}},
       [](const TOptionState& s) {
         return s.video.language == "eng" && s.audio.language == "ger" &&
                s.subtitle.language == "fre";
       }},
      {{{"vstats", ""}},
       [](const TOptionState& s) {
         // With an empty value, vstats makes up a file name containing "vstats_" and ending in
         // ".log".
         return s.vstatsFileName && s.vstatsFileName->find("vstats_") != std::string::npos &&
                s.vstatsFileName->ends_with(".log");
       }},
      {{{"me_threshold", "5"}, {"sameq", ""}, {"vf", "scale=1:1"}, {"top", "1"}, {"dc", "9"}},
       [](const TOptionState& s) {
         return s.meThreshold == 5 && s.sameQuality && s.videoFilters == "scale=1:1" &&
                s.topFieldFirst == 1 && s.intraDcPrecision == 9;
       }},
      {{{"muxpreload", "0.25"}, {"muxdelay", "1.5"}, {"adrift_threshold", "0.2"}},
       [](const TOptionState& s) {
         // Exact float comparison holds here: 0.25 and 1.5 are exact in binary, and 0.2f goes
         // through the same float conversion on both sides.
         return s.muxPreload == 0.25f && s.muxMaxDelay == 1.5f && s.audioDriftThreshold == 0.2f;
       }},
  };
  for (const TStateCase& c : cases) {
    engine().ResetOptions();
    SCOPED_TRACE(c.options.front().first + "=" + c.options.front().second);
    // None of these cases may throw; the whole test stops if one does.
    ASSERT_NO_THROW(Apply(c.options));
    EXPECT_TRUE(c.holds(state()));
  }
}

TEST_F(Options, MatrixTakes64CoefficientsAndReplacesTheLastOne) {
  std::string values;
  for (int i = 1; i <= 64; ++i)
    values += (i > 1 ? "," : "") + std::to_string(i);
  engine().SetOption("intra_matrix", values);
  ASSERT_TRUE(state().intraMatrix);
  EXPECT_EQ((*state().intraMatrix)[0], 1);
  EXPECT_EQ((*state().intraMatrix)[63], 64);
  // "7,8" plus 62 commas makes 64 fields, the empty ones reading as 0. The whole matrix is
  // replaced, so entry 63 drops from 64 to 0.
  engine().SetOption("intra_matrix", "7,8" + std::string(62, ','));
  EXPECT_EQ((*state().intraMatrix)[1], 8);
  EXPECT_EQ((*state().intraMatrix)[63], 0);
  // Setting the intra matrix leaves the inter matrix unset.
  EXPECT_FALSE(state().interMatrix);
}

// Each kind names the exception type expected: FFmpegException, std::invalid_argument or
// TAssertionError.
enum TErrorKind { ekEngine, ekConversion, ekAssertion };

struct TErrorCase {
  // Options applied before the snapshot, so that a case can rely on a known frame size.
  TOptions before;
  std::string name;
  std::string value;
  TErrorKind kind;
  std::string text;
};

TEST_F(Options, ErrorsCarryTheirFixedTexts) {
  // Range checks include these: aspect refuses a zero denominator, zero and negative values.
  // croptop=8 on a 16x8 frame leaves no height. cropright=1 fails with no width set. Stream index
  // 20 is already over MAX_STREAMS(20). A ten-value matrix fails at coefficient 9. Conversion
  // errors come from integer and float parsing of the value, and the tag checks from assertions.
  const TErrorCase cases[] = {
      {{}, "threads", "2", ekEngine, "TODO: option - threads"},
      {{}, "padtop", "8", ekEngine, "Please use vfilters=pad"},
      {{}, "padcolor", "", ekEngine, "Please use vfilters=pad"},
      {{}, "aspect", "16:0", ekEngine, "Incorrect aspect ratio specification."},
      {{}, "aspect", "0", ekEngine, "Incorrect aspect ratio specification."},
      {{}, "aspect", "wide", ekEngine, "Incorrect aspect ratio specification."},
      {{}, "aspect", "-4:3", ekEngine, "Incorrect aspect ratio specification."},
      {{}, "aspect", "-1.5", ekEngine, "Incorrect aspect ratio specification."},
      {{{"s", "16x8"}},
       "croptop",
       "8",
       ekEngine,
       "Vertical crop dimensions are outside the range of the original image.\n"
       "Remember to crop first and scale second."},
      {{},
       "cropright",
       "1",
       ekEngine,
       "Horizontal crop dimensions are outside the range of the original image.\n"
       "Remember to crop first and scale second."},
      {{},
       "streamid",
       "1:",
       ekEngine,
       "Invalid value \"1:\" for option \"streamid\", required syntax is \"index:value\""},
      {{},
       "streamid",
       "5",
       ekEngine,
       "Invalid value \"5\" for option \"streamid\", required syntax is \"index:value\""},
      {{}, "streamid", "20:1", ekEngine, "stream index over MAX_STREAMS(20)"},
      {{}, "itsscale", "20:1.5", ekEngine, "stream index over MAX_STREAMS(20)"},
      {{}, "metadata", "title", ekEngine, "Missing ="},
      {{},
       "inter_matrix",
       "1,2,3,4,5,6,7,8,9,10",
       ekEngine,
       "Syntax error in matrix \"1,2,3,4,5,6,7,8,9,10\" at coeff 9"},
      {{}, "qscale", "0", ekEngine, "qscale must be > 0.0 and <= 255"},
      {{}, "qscale", "255.5", ekEngine, "qscale must be > 0.0 and <= 255"},
      {{}, "pass", "3", ekEngine, "pass number can be only 1 or 2"},
      {{}, "r", "fast", ekEngine, "Incorrect frame rate"},
      {{}, "s", "big", ekEngine, "Incorrect frame size"},
      {{}, "pix_fmt", "yuv999", ekEngine, "Unknown pixel format requested: yuv999"},
      {{}, "ss", "soon", ekEngine, "Invalid duration specification for ss: soon"},
      {{}, "timestamp", "someday", ekEngine, "Invalid date specification for timestamp: someday"},
      {{}, "newvideo", "", ekEngine, "At least one output file must be specified"},
      {{}, "newsubtitle", "", ekEngine, "At least one output file must be specified"},
      {{},
       "vhook",
       "vhook/drawtext.so -f font.ttf",
       ekEngine,
       "Failed to add video hook function: vhook/drawtext.so -f font.ttf"},
      {{}, "vbsf", " nosuch ", ekEngine, "Unknown bitstream filter nosuch"},
      {{}, "target", "pal-cd", ekEngine, "Unknown target type"},
      {{}, "v", "loud", ekConversion, "'loud' is not a valid integer value"},
      {{}, "fs", "1e9", ekConversion, "'1e9' is not a valid integer value"},
      {{}, "aq", "high", ekConversion, "'high' is not a valid floating point value"},
      {{}, "vtag", "XVI", ekAssertion, "video tag parameter must be 4 chars"},
      {{}, "stag", "abcde", ekAssertion, "subtitle tag parameter must be 4 chars"},
  };
  for (const TErrorCase& c : cases) {
    engine().ResetOptions();
    SCOPED_TRACE(c.name + "=" + c.value);
    for (const auto& [name, value] : c.before)
      engine().SetOption(name, value);
    // A copy of the state, so the checks below can compare against it after the failure.
    const TOptionState before = state();
    try {
      engine().SetOption(c.name, c.value);
      // Reached only when SetOption returned normally.
      ADD_FAILURE() << "no error";
    } catch (const FFmpegException& error) {
      // Each catch confirms that the kind matches the exception type thrown; an exception of any
      // other type leaves the test through gtest's own handler.
      EXPECT_EQ(c.kind, ekEngine);
      EXPECT_EQ(error.what(), c.text);
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(c.kind, ekConversion);
      EXPECT_EQ(error.what(), c.text);
    } catch (const TAssertionError& error) {
      EXPECT_EQ(c.kind, ekAssertion);
      EXPECT_EQ(error.what(), c.text);
    }
    // A failing option changes nothing.
    EXPECT_EQ(state().frameHeight, before.frameHeight);
    EXPECT_EQ(state().cropTop, before.cropTop);
    EXPECT_EQ(state().metadata.size(), before.metadata.size());
    // No case sets either matrix successfully, so the inter matrix must still be unset.
    EXPECT_FALSE(state().interMatrix);
    // No tag case succeeds, so the video tag stays at 0.
    EXPECT_EQ(state().video.tag, 0u);
  }
}

TEST_F(Options, TablesKeepTheirBounds) {
  // Filling the table to kMaxStreamMaps succeeds. One more entry throws and leaves the size at the
  // maximum.
  for (int i = 0; i < kMaxStreamMaps; ++i)
    engine().SetOption("map", "0:0");
  EXPECT_THROW(engine().SetOption("map", "0:0"), FFmpegException);
  EXPECT_EQ(state().streamMaps.size(), std::size_t(kMaxStreamMaps));
  for (int i = 0; i < kMaxMetaDataMaps; ++i)
    engine().SetOption("map_meta_data", "0:0");
  EXPECT_THROW(engine().SetOption("map_meta_data", "0:0"), FFmpegException);
  // A negative stream index is refused just like one that is too large.
  EXPECT_THROW(engine().SetOption("streamid", "-1:5"), FFmpegException);
}

TEST_F(Options, LowBitRatesAreWarnedAbout) {
  const std::string warning =
      "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s";
  // A value of 128 warns but is still stored as 128.
  engine().SetOption("ab", "128");
  EXPECT_TRUE(Logged(llWarning, warning));
  std::int64_t rate = 0;
  lib::av_opt_get_int(engine().Options().CodecContext(AVMEDIA_TYPE_AUDIO), "b", 0, &rate);
  EXPECT_EQ(rate, 128);  // the value is kept
  ClearLog();
  engine().SetOption("ab", "128000");
  engine().SetOption("vb", "2000k");
  // 128000, "2000k" (which reads as 2000000) and an empty b all pass without the warning; "500"
  // warns again.
  engine().SetOption("b", "");
  EXPECT_FALSE(Logged(llWarning, warning));
  lib::av_opt_get_int(engine().Options().CodecContext(AVMEDIA_TYPE_VIDEO), "b", 0, &rate);
  EXPECT_EQ(rate, 2000000);
  engine().SetOption("b", "500");
  EXPECT_TRUE(Logged(llWarning, warning));
}

TEST_F(Options, InformationalOptionsOnlyLog) {
  engine().SetOption("version", "");
  engine().SetOption("-y", "");
  engine().SetOption("timelimit", "10");
  engine().SetOption("f", "pgmyuv");
  engine().SetOption("s", "320x240");
  engine().SetOption("cropbottom", "10");
  // These options only log and change no state apart from the format and size set alongside them.
  EXPECT_TRUE(Logged(llInfo, "Do nothing: option - version"));
  EXPECT_TRUE(Logged(llInfo, "Do nothing: option - y"));
  EXPECT_TRUE(Logged(llWarning, "Warning: -timelimit not implemented on Windows"));
  EXPECT_TRUE(Logged(llInfo, "pgmyuv format is deprecated, use image2"));
  EXPECT_TRUE(Logged(llWarning, "CropBottom is deprecated in favor of the crop avfilter"));
  ClearLog();
  // "list" logs every known name at info level and leaves the pending format unset.
  engine().SetOption("pix_fmt", "list");
  engine().SetOption("sample_fmt", "list");
  EXPECT_TRUE(Logged(llInfo, "yuv420p"));
  EXPECT_TRUE(Logged(llInfo, "fltp"));
  EXPECT_EQ(state().framePixelFormat, AV_PIX_FMT_NONE);
  EXPECT_EQ(state().audioSampleFormat, AV_SAMPLE_FMT_NONE);
}

TEST_F(Options, UnknownNamesAreLibraryOptions) {
  // g is not in the engine's table, so it falls through to the library's codec options and sets
  // gop_size. An unknown name throws nothing.
  engine().SetOption("g", "12");
  engine().SetOption("nosuchoption", "1");  // refused quietly
  EXPECT_EQ(engine().Options().CodecContext(AVMEDIA_TYPE_VIDEO)->gop_size, 12);
  engine().SetOption("loglevel", "error");
  // The level belongs to the singleton logger; SetUp sets it back to llInfo for the next test.
  EXPECT_EQ(TFFLogger::Instance().LogLevel(), llError);
}

TEST_F(Options, LinesCarryOptionsWithTheirSkipRules) {
  // The literal "<CRLF>" separates lines, and surrounding spaces are trimmed.
  engine().ApplyOptionLines("  ar=48000<CRLF>ac=1  ", false);
  EXPECT_EQ(state().audioSampleRate, 48000);
  EXPECT_EQ(state().audioChannels, 1);

  const std::string text =
      "AR=22050\r\nvcodec=mpeg4\r\ns=640x480\rvpre=fast\nnewvideo=\nvf=scale=2:2\nmetadata=a=b=c";
  // Under the output rules, the vcodec, s and vf lines are skipped, while AR and metadata still
  // apply, metadata split at its first '='.
  engine().ApplyOptionLines(text, false);  // output lines: codec and size come later
  EXPECT_EQ(state().audioSampleRate, 22050);
  EXPECT_TRUE(state().video.codecName.empty());
  EXPECT_EQ(state().frameWidth, 0);
  EXPECT_TRUE(state().videoFilters.empty());
  EXPECT_EQ(state().metadata.back(), (std::pair<std::string, std::string>{"a", "b=c"}));

  // Under the input rules, the same codec and size lines take effect.
  engine().ApplyOptionLines(text, true);  // input lines
  EXPECT_EQ(state().video.codecName, "mpeg4");
  EXPECT_EQ(state().frameWidth, 640);
}

TEST(OptionTable, EachNameAppearsOnceAndResolves) {
  std::set<std::string_view> names;
  std::size_t count = 0;
  // The table is split into three parts; names must be unique across all of them.
  for (auto part : {GeneralOptions(), VideoOptions(), StreamOptions()}) {
    for (const TOptionEntry& entry : part) {
      names.insert(entry.name);
      ++count;
      // Each entry must resolve to its own handler. The set size must also match the entry count,
      // so a duplicate name would fail the check below.
      EXPECT_EQ(FindOptionHandler(entry.name), entry.handler) << entry.name;
    }
  }
  EXPECT_EQ(names.size(), count);
  // Lookup is case-sensitive, so the upper-case form of a known name finds nothing.
  EXPECT_EQ(FindOptionHandler("VCODEC"), nullptr);  // names are case-sensitive
}

}  // namespace
}  // namespace qiro::test
