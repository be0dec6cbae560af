/*
 * Tests the built-in option presets and how the engine applies them. TableHoldsTheFortyTexts
 * checks the table directly through BuiltInPresets and FindBuiltInPreset, and builds the ps3 and
 * ipod texts from psp line by line. The Presets fixture runs ApplyPreset on the shared test engine
 * and reads back the legacy private options, the video codec context and the engine state, turning
 * FFmpegException messages into strings to compare. PresetEncoders opens a real libx264 encoder
 * after each preset and compares the settings x264 reports with those ExpectedX264Settings derives
 * from the preset's own lines.
 */
#include <fstream>
#include <set>
#include <sstream>

#include "engine/ffmpeg_exception.h"
#include "engine/presets.h"
#include "engine_test_support.h"
#include "media/entry_points.h"
#include "temp_dir.h"

namespace qiro::test {
namespace {

// Splits on '\n' with getline, so an empty text gives no lines, a last line without a newline is
// kept, and a trailing newline adds no empty line.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// Gives an empty text for an unknown name, so a missing preset fails the comparison instead of
// dereferencing null.
std::string TextOf(const std::string& name) {
  const TOptionsPreset* preset = FindBuiltInPreset(name);
  return preset != nullptr ? preset->text : "";
}

TEST(BuiltInPresets, TableHoldsTheFortyTexts) {
  const auto presets = BuiltInPresets();
  ASSERT_EQ(presets.size(), 40u);
  EXPECT_EQ(presets.front().name, "libx264-baseline");
  // Index 30 pins the table's order as well as its contents.
  EXPECT_EQ(presets[30].name, "libx264-ultrafast");
  EXPECT_EQ(presets.back().name, "libx264-mp4");
  std::set<std::string> names;
  for (const TOptionsPreset& preset : presets)
    names.insert(preset.name);
  // The set has 40 members only if no name repeats.
  EXPECT_EQ(names.size(), 40u);

  EXPECT_EQ(TextOf("libx264-baseline"), "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0");
  EXPECT_EQ(TextOf("libx264-lossless_ultrafast"),
            "coder=0\nflags=+loop\ncmp=+chroma\n"
            "partitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\nme_method=dia\nsubq=0\n"
            "me_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\n"
            "qcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\ndirectpred=1\nflags2=+fastpskip\ncqp=0");
  EXPECT_EQ(TextOf("libx264-medium"),
            "coder=1\nflags=+loop\ncmp=+chroma\n"
            "partitions=+parti8x8+parti4x4+partp8x8+partb8x8\nme_method=hex\nsubq=7\n"
            "me_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\nb_strategy=1\n"
            "qcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\nbf=3\nrefs=3\ndirectpred=1\ntrellis=1\n"
            "flags2=+bpyramid+mixed_refs+wpred+dct8x8+fastpskip\nwpredp=2");
  // These preset pairs share one text.
  EXPECT_EQ(TextOf("libx264-placebo"), TextOf("libx264-placebo_firstpass"));
  EXPECT_EQ(TextOf("libx264-mp4"), TextOf("libx264-psp"));

  const std::vector<std::string> psp = LinesOf(TextOf("libx264-psp"));
  ASSERT_EQ(psp.size(), 26u);
  EXPECT_EQ(psp.front(), "coder=1");
  EXPECT_EQ(psp[4], "partitions=+parti4x4+parti8x8+partp8x8+partb8x8");
  EXPECT_EQ(psp.back(), "sc_threshold=40");
  // ps3 is psp without its bitrate line and with a higher maxrate; std::erase drops every equal
  // line, not only the first.
  std::vector<std::string> ps3 = psp;
  std::erase(ps3, "b=1250000");
  std::replace(ps3.begin(), ps3.end(), std::string("maxrate=1500000"),
               std::string("maxrate=3500000"));
  EXPECT_EQ(LinesOf(TextOf("libx264-ps3")), ps3);
  std::vector<std::string> ipod = psp;
  std::erase(ipod, "bf=3");
  // These index writes expect bf=3 to come after the partitions line, so removing it leaves
  // indexes 0 and 4 in place.
  ipod[0] = "coder=0";
  ipod[4] = "partitions=+parti4x4+parti8x8+partp8x8";
  std::replace(ipod.begin(), ipod.end(), std::string("b=1250000"), std::string("b=1000000"));
  std::replace(ipod.begin(), ipod.end(), std::string("maxrate=1500000"),
               std::string("maxrate=1250000"));
  EXPECT_EQ(LinesOf(TextOf("libx264-ipod")), ipod);
}

class Presets : public EngineTest {
 protected:
  // Writes in binary mode so \r\n line ends reach the preset reader unchanged; returns the full
  // path for ApplyPreset.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = folder_.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Returns the FFmpegException text, or "no error" when ApplyPreset returns normally, so a
  // missing throw shows up as a mismatch.
  std::string Error(const std::string& kind, const std::string& name) {
    try {
      engine().ApplyPreset(kind, name);
    } catch (const FFmpegException& error) {
      return error.what();
    }
    return "no error";
  }
  // Reads a video private option from the engine's legacy table, where preset keys such as
  // motion-est are expected to land.
  const TPrivateOption* Private(const char* name) { return state().legacy.Find(ptVideo, name); }

  fixture::TTempDir folder_;
};

TEST_F(Presets, LookupByNameCodecPrefixAndCase) {
  // An empty name returns without throwing.
  engine().ApplyPreset("vpre", "");  // nothing to do
  // With no codec set there is no prefix to add, and the bare name is not in the table.
  EXPECT_EQ(Error("vpre", "fast"), "Preset \"fast\" not found");
  engine().SetOption("vcodec", "libx264");
  // "fast" is found as "libx264-fast" through the video codec name.
  engine().ApplyPreset("vpre", "fast");
  ASSERT_NE(Private("motion-est"), nullptr);
  EXPECT_EQ(Private("motion-est")->value, "hex");

  // Resetting between steps keeps an earlier preset's motion-est from passing the next check.
  engine().ResetOptions();
  // A full table name matches whatever its letter case.
  engine().ApplyPreset("vpre", "LIBX264-PSP");
  EXPECT_EQ(Private("motion-est")->value, "umh");

  // "apre" prefixes the audio codec, and any kind falls back to the subtitle codec.
  engine().ResetOptions();
  engine().SetOption("acodec", "libx264");
  engine().ApplyPreset("apre", "ultrafast");
  EXPECT_EQ(Private("motion-est")->value, "dia");
  engine().ResetOptions();
  engine().SetOption("scodec", "libx264");
  engine().ApplyPreset("vpre", "hq");
  EXPECT_EQ(Private("motion-est")->value, "umh");

  // A preset file takes the name as it is, never the table.
  EXPECT_EQ(Error("fpre", "libx264-hq"), "Preset \"libx264-hq\" not found");
}

TEST_F(Presets, FilesApplyTheirLinesUpToAnError) {
  // Covers the reader's trimming: CR line ends, blank lines, padded text and an upper-case key all
  // parse, and VCODEC still selects the codec.
  const std::string good = WriteFile("good.ffpreset", "\r\n  qmin=7 \r\n\r\nVCODEC=mpeg4\nbf=2\n");
  engine().ApplyPreset("fpre", good);
  // Taken once; later checks read this same context to see what a failing file left applied.
  const AVCodecContext* video = engine().Options().CodecContext(AVMEDIA_TYPE_VIDEO);
  EXPECT_EQ(video->qmin, 7);
  EXPECT_EQ(video->max_b_frames, 2);
  EXPECT_EQ(state().video.codecName, "mpeg4");

  const std::string empty = WriteFile("empty.ffpreset", "");
  // An empty file applies nothing and is not an error, even through the vpre kind.
  EXPECT_NO_THROW(engine().ApplyPreset("vpre", empty));

  const std::string noEquals = WriteFile("a.ffpreset", "qmax=40\nqmin\nbf=5");
  EXPECT_EQ(Error("fpre", noEquals), noEquals + ": Invalid syntax: \"qmin\"");
  EXPECT_EQ(video->qmax, 40);         // lines before the failing line stay applied
  EXPECT_EQ(video->max_b_frames, 2);  // lines after it are not applied
  const std::string noKey = WriteFile("b.ffpreset", "=5");
  // A line needs text on both sides of '='; a missing key or value is a syntax error, while an
  // option the engine rejects gets a message that also shows the parsed pair.
  EXPECT_EQ(Error("vpre", noKey), noKey + ": Invalid syntax: \"=5\"");
  const std::string noValue = WriteFile("c.ffpreset", "bf=");
  EXPECT_EQ(Error("vpre", noValue), noValue + ": Invalid syntax: \"bf=\"");
  const std::string unknown = WriteFile("d.ffpreset", "nosuch=1");
  EXPECT_EQ(Error("vpre", unknown),
            unknown + ": Invalid option or argument: \"nosuch=1\", parsed as \"nosuch\" = \"1\"");
  const std::string badValue = WriteFile("e.ffpreset", "me_method=warp");
  EXPECT_EQ(Error("vpre", badValue),
            badValue +
                ": Invalid option or argument: \"me_method=warp\", parsed as \"me_method\" = "
                "\"warp\"");
  // A folder path is reported as not found rather than as a read error.
  EXPECT_EQ(Error("fpre", folder_.Path()), "Preset \"" + folder_.Path() + "\" not found");
  // A file of (1 << 20) + 1 = 1048577 bytes is refused with its own message.
  const std::string large = WriteFile("large.ffpreset", std::string((1 << 20) + 1, '#'));
  EXPECT_EQ(Error("fpre", large), "Preset \"" + large + "\" is too large");
}

// Reads x264's own settings for each built-in preset, and compares those the preset states
// (or leaves to the older defaults) with the preset's lines.
class PresetEncoders : public Presets {};

using TSettings = std::map<std::string, std::string>;

// The settings x264 reports for the lines of a preset.
TSettings ExpectedX264Settings(const std::string& text) {
  // Maps a preset option to the key x264 reports for it; options not listed here are not compared.
  static const std::map<std::string, std::string> kKeys = {
      {"coder", "cabac"},
      {"refs", "ref"},
      {"me_method", "me"},
      {"subq", "subme"},
      {"me_range", "me_range"},
      {"trellis", "trellis"},
      {"bf", "bframes"},
      {"directpred", "direct"},
      {"wpredp", "weightp"},
      {"sc_threshold", "scenecut"},
      {"g", "keyint"},
      {"keyint_min", "keyint_min"},
      {"qmin", "qpmin"},
      {"qmax", "qpmax"},
      {"qdiff", "qpstep"},
      {"b_strategy", "b_adapt"},
      {"cqp", "qp"},
  };
  // Starting values for keys a preset may omit; a preset line for the same key overwrites them.
  TSettings expected = {{"bframes", "0"}, {"ref", "1"}, {"trellis", "0"}, {"weightp", "0"}};
  // Each +name or -name token in a preset's flags2 line adds or removes one of these bits.
  std::set<std::string> flags2 = {"fastpskip", "psy", "mbtree"};
  for (const std::string& line : LinesOf(text)) {
    // Splits at the first '='; each preset line holds one key=value pair.
    const std::string key = line.substr(0, line.find('='));
    const std::string value = line.substr(line.find('=') + 1);
    if (kKeys.contains(key)) {
      expected[kKeys.at(key)] = value;
    } else if (key == "flags2") {
      // For "-wpred-dct8x8": at 0 finds next at 6 and erases "wpred"; at 6 finds no further sign,
      // substr runs to the end and erases "dct8x8"; at then jumps to the size.
      for (std::size_t at = 0; at < value.size();) {
        const std::size_t next = value.find_first_of("+-", at + 1);
        const std::string token = value.substr(at + 1, next - at - 1);
        if (value[at] == '+')
          flags2.insert(token);
        else
          flags2.erase(token);
        at = next == std::string::npos ? value.size() : next;
      }
    } else if (key == "flags") {
      // Only the exact text "+loop" counts as deblocking on.
      expected["deblock"] = value == "+loop" ? "1" : "0";
    }
  }
  const std::pair<const char*, const char*> bits[] = {{"mixed_refs", "mixed_ref"},
                                                      {"wpred", "weightb"},
                                                      {"dct8x8", "8x8dct"},
                                                      {"fastpskip", "fast_pskip"},
                                                      {"mbtree", "mbtree"}};
  for (auto [token, key] : bits)
    expected[key] = flags2.contains(token) ? "1" : "0";
  // bpyramid is handled apart from the 0/1 bits because x264 reports it as 2.
  expected["b_pyramid"] = flags2.contains("bpyramid") ? "2" : "0";
  // What x264 decides itself: lossless coding has no B-frames, trellis, P-skip or rate
  // control of its own; one reference has no mixed references; no B-frames no B settings;
  // diamond and hexagon searches keep their own range.
  if (expected.contains("qp")) {
    // For lossless presets these keys are not compared, and bframes goes back to "0" so the block
    // below also drops the B-frame keys.
    for (const char* key : {"trellis", "fast_pskip", "mbtree", "qpmin", "qpmax", "qpstep",
                            "bframes", "deblock", "mixed_ref"})
      expected.erase(key);
    expected["bframes"] = "0";
  }
  // ref is always present here because it starts as "1".
  if (expected["ref"] == "1")
    expected.erase("mixed_ref");
  if (expected.contains("me") && (expected["me"] == "dia" || expected["me"] == "hex"))
    expected.erase("me_range");  // the small searches have a fixed range
  if (expected["bframes"] == "0") {
    for (const char* key : {"b_pyramid", "b_adapt", "direct", "weightb"})
      expected.erase(key);
  }
  return expected;
}

// Numbers compare by value ("0.60" is "0.6"), names as text.
bool SameSetting(const std::string& reported, const std::string& expected) {
  char* reportedEnd = nullptr;
  char* expectedEnd = nullptr;
  const double a = std::strtod(reported.c_str(), &reportedEnd);
  const double b = std::strtod(expected.c_str(), &expectedEnd);
  // strtod leaves the end pointer at the start when nothing parses, so "umh" falls through to the
  // text comparison; the emptiness checks keep "" from passing as the number 0.
  if (*reportedEnd == '\0' && *expectedEnd == '\0' && !reported.empty() && !expected.empty())
    return a == b;
  return reported == expected;
}

TEST_F(PresetEncoders, EveryBuiltInPresetReachesX264) {
  // Skips rather than fails when the linked libraries lack libx264.
  if (lib::avcodec_find_encoder_by_name("libx264") == nullptr)
    GTEST_SKIP() << "the libraries have no libx264 encoder";
  for (const TOptionsPreset& preset : BuiltInPresets()) {
    SCOPED_TRACE(preset.name);
    engine().ResetOptions();
    engine().SetOption("vcodec", "libx264");
    // Strips the eight-character "libx264-" so the name is found through the prefix taken from
    // vcodec.
    ASSERT_NO_THROW(engine().ApplyPreset("vpre", preset.name.substr(8)));
    TEncoderContextPtr context = NewEncoderContext(engine(), "libx264");
    ASSERT_TRUE(context);
    ASSERT_GE(engine().OpenEncoder(context.get(), context->codec), 0);
    TSettings settings = EncodeAndReadX264Settings(context.get());
    ASSERT_FALSE(settings.empty());
    // Keeps only the first character of deblock so it compares with the "0" or "1" the expectation
    // holds.
    settings["deblock"] = settings["deblock"].substr(0, 1);
    for (const auto& [key, value] : ExpectedX264Settings(preset.text)) {
      // Every expected key must be reported; an absent one stops this preset's checks.
      ASSERT_TRUE(settings.contains(key)) << key;
      EXPECT_TRUE(SameSetting(settings[key], value))
          << key << ": " << settings[key] << " for " << value;
    }
  }
}

TEST_F(PresetEncoders, DevicePresetsKeepTheirProfiles) {
  if (lib::avcodec_find_encoder_by_name("libx264") == nullptr)
    GTEST_SKIP() << "the libraries have no libx264 encoder";
  struct TCase {
    const char* preset;
    const char* profile;
    TSettings settings;
  };
  const TCase cases[] = {
      {"libx264-ipod",
       "profile Constrained Baseline, level 3.0",
       {{"cabac", "0"},
        {"ref", "1"},
        {"me", "umh"},
        {"subme", "7"},
        {"trellis", "2"},
        {"bframes", "0"},
        {"8x8dct", "0"},
        {"analyse", "0x1:0x11"},
        {"bitrate", "1000"},
        {"vbv_maxrate", "1250"},
        {"vbv_bufsize", "4000"}}},
      {"libx264-psp",
       "profile Main, level 3.0",
       {{"cabac", "1"},
        {"bframes", "3"},
        {"b_pyramid", "0"},
        {"weightp", "0"},
        {"8x8dct", "0"},
        {"open_gop", "0"},
        {"bitrate", "1250"}}},
      {"libx264-ps3", "profile Main, level 3.0", {{"vbv_maxrate", "3500"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.preset);
    engine().ResetOptions();
    // Clears the log so the profile search sees only this case's messages.
    ClearLog();
    engine().SetOption("vcodec", "libx264");
    engine().ApplyPreset("vpre", c.preset);
    TEncoderContextPtr context = NewEncoderContext(engine(), "libx264");
    ASSERT_TRUE(context);
    ASSERT_GE(engine().OpenEncoder(context.get(), context->codec), 0);
    TSettings settings = EncodeAndReadX264Settings(context.get());
    for (const auto& [key, value] : c.settings)
      EXPECT_EQ(settings[key], value) << key;
    bool profileLogged = false;
    for (const TLogLine& line : Log())
      profileLogged = profileLogged || line.text.find(c.profile) != std::string::npos;
    EXPECT_TRUE(profileLogged) << c.profile;
  }
}

}  // namespace
}  // namespace qiro::test
