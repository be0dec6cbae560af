// The built-in x264 presets, as data: a few texts of their own and a table of the columns in
// which the others differ.
#include <algorithm>
#include <map>
#include <vector>

#include "engine/option_values.h"
#include "engine/presets.h"

namespace qiro {
namespace {

// Prefixed to every table name, so "fast" is listed as "libx264-fast".
constexpr std::string_view kPrefix = "libx264-";

// Table order; lookups take the first match.
constexpr std::string_view kPresetOrder[] = {
    "baseline",
    "default",
    "fast",
    "fast_firstpass",
    "faster",
    "faster_firstpass",
    "fastfirstpass",
    "hq",
    "ipod320",
    "ipod640",
    "lossless_fast",
    "lossless_max",
    "lossless_medium",
    "lossless_slow",
    "lossless_slower",
    "lossless_ultrafast",
    "main",
    "max",
    "medium",
    "medium_firstpass",
    "normal",
    "placebo",
    "placebo_firstpass",
    "slow",
    "slow_firstpass",
    "slower",
    "slower_firstpass",
    "slowfirstpass",
    "superfast",
    "superfast_firstpass",
    "ultrafast",
    "ultrafast_firstpass",
    "veryfast",
    "veryfast_firstpass",
    "veryslow",
    "veryslow_firstpass",
    "psp",
    "ps3",
    "ipod",
    "mp4",
};

using TLines = std::vector<std::string>;

// Texts kept whole, for presets not built from columns. kPsp is also the base of psp, mp4, ps3 and
// ipod.
const TLines kBaseline = {"coder=0", "bf=0", "flags2=-wpred-dct8x8", "wpredp=0"};
const TLines kMain = {"flags2=-dct8x8"};
const TLines kIpod320 = {"coder=0",  "bf=0",           "flags2=-wpred-dct8x8",
                         "level=13", "maxrate=768000", "bufsize=3000000",
                         "wpredp=0"};
const TLines kIpod640 = {
    "coder=0",          "bf=0",    "refs=1", "flags2=-wpred-dct8x8", "level=30", "maxrate=10000000",
    "bufsize=10000000", "wpredp=0"};
const TLines kPsp = {
    "coder=1",
    "flags=+loop",
    "level=30",
    "cmp=+chroma",
    "partitions=+parti4x4+parti8x8+partp8x8+partb8x8",
    "me_method=umh",
    "subq=7",
    "me_range=16",
    "g=250",
    "keyint_min=25",
    "sc_threshold=40",
    "i_qfactor=0.71",
    "b_strategy=1",
    "qcomp=0.6",
    "qmin=10",
    "qmax=51",
    "qdiff=4",
    "bf=3",
    "refs=1",
    "directpred=1",
    "trellis=2",
    "b=1250000",
    "maxrate=1500000",
    "bufsize=4000000",
    "bt=256000",
    "sc_threshold=40",
};

// A line's key: the text before its "=".
std::string_view KeyOf(std::string_view line) {
  // A line without "=" has the whole line as its key.
  return line.substr(0, line.find('='));
}

// Keys match exactly, so removing "b" leaves "bf" and "bt". Every matching line is removed from
// the copy.
TLines Without(TLines lines, std::string_view key) {
  std::erase_if(lines, [&](const std::string& line) { return KeyOf(line) == key; });
  return lines;
}

// Every line with the key is replaced. If the key is absent the copy comes back unchanged; no line
// is added.
TLines Replaced(TLines lines, std::string_view key, const std::string& line) {
  for (std::string& old : lines) {
    if (KeyOf(old) == key)
      old = line;
  }
  return lines;
}

// The columns in which the remaining presets differ; "" is a line the preset does not have.
// Several names share a row when their texts are the same.
struct TPresetColumns {
  // Every name listed in a row gets the same text.
  std::vector<std::string_view> names;
  const char* coder;
  const char* flags;
  const char* partitions;  // i8, i4, p8, p4, b8 with their signs
  const char* meMethod;
  const char* subq;
  const char* meRange;
  const char* scThreshold;
  const char* bStrategy;
  const char* bf;
  const char* refs;
  const char* directpred;
  const char* trellis;
  const char* flags2;
  // Only the lossless rows have a cqp line.
  const char* cqp;
  const char* wpredp;
};

// clang-format off
const TPresetColumns kColumns[] = {
  {{"default"}, "1", "+loop", "+i8+i4+p8+b8", "hex", "7", "16", "40", "1", "3", "3", "1", "1", "+mixed_refs+wpred+dct8x8+fastpskip", "", "2"},
  {{"fast"}, "1", "+loop", "+i8+i4+p8+b8", "hex", "6", "16", "40", "1", "3", "2", "1", "1", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "2"},
  {{"fast_firstpass", "medium_firstpass"}, "1", "+loop", "-i8-i4-p8-b8", "dia", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "2"},
  {{"faster"}, "1", "+loop", "+i8+i4+p8+b8", "hex", "4", "16", "40", "1", "3", "2", "1", "1", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip", "", "1"},
  {{"faster_firstpass"}, "1", "+loop", "-i8-i4-p8-b8", "dia", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "1"},
  {{"fastfirstpass"}, "1", "+loop", "-i8-i4-p8-p4-b8", "dia", "2", "16", "40", "1", "3", "1", "3", "0", "-bpyramid-wpred-mixed_refs-dct8x8+fastpskip", "", "2"},
  {{"hq"}, "1", "+loop", "+i8+i4+p8+b8", "umh", "8", "16", "40", "2", "3", "4", "3", "1", "+wpred+mixed_refs+dct8x8+fastpskip", "", "2"},
  {{"lossless_fast"}, "0", "+loop", "-i8+i4+p8-p4-b8", "hex", "3", "16", "40", "1", "", "", "1", "", "+fastpskip", "0", "0"},
  {{"lossless_max"}, "1", "+loop", "+i8+i4+p8+p4-b8", "esa", "8", "16", "40", "1", "", "16", "1", "", "+mixed_refs+dct8x8+fastpskip", "0", "2"},
  {{"lossless_medium"}, "1", "+loop", "-i8+i4+p8+p4-b8", "hex", "5", "16", "40", "1", "", "", "1", "", "+fastpskip", "0", "2"},
  {{"lossless_slow"}, "1", "+loop", "+i8+i4+p8+p4-b8", "umh", "6", "16", "40", "1", "", "2", "1", "", "+dct8x8+fastpskip", "0", "2"},
  {{"lossless_slower"}, "1", "+loop", "+i8+i4+p8+p4-b8", "umh", "8", "16", "40", "1", "", "4", "1", "", "+mixed_refs+dct8x8+fastpskip", "0", "2"},
  {{"lossless_ultrafast"}, "0", "+loop", "-i8-i4-p8-p4-b8", "dia", "0", "16", "40", "1", "", "", "1", "", "+fastpskip", "0", ""},
  {{"max"}, "1", "+loop", "+i8+i4+p8+p4+b8", "tesa", "10", "24", "40", "2", "3", "16", "3", "2", "+wpred+mixed_refs+dct8x8-fastpskip", "", "2"},
  {{"medium"}, "1", "+loop", "+i8+i4+p8+b8", "hex", "7", "16", "40", "1", "3", "3", "1", "1", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "2"},
  {{"normal"}, "1", "+loop", "+i8+i4+p8+b8", "hex", "6", "16", "40", "1", "3", "2", "3", "0", "+wpred+dct8x8+fastpskip", "", "2"},
  {{"placebo", "placebo_firstpass"}, "1", "+loop", "+i8+i4+p8+p4+b8", "tesa", "10", "24", "40", "2", "16", "16", "3", "2", "+bpyramid+mixed_refs+wpred+dct8x8-fastpskip", "", "2"},
  {{"slow"}, "1", "+loop", "+i8+i4+p8+b8", "umh", "8", "16", "40", "2", "3", "5", "3", "1", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "2"},
  {{"slow_firstpass", "slower_firstpass"}, "1", "+loop", "-i8-i4-p8-b8", "dia", "2", "16", "40", "2", "3", "1", "3", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "2"},
  {{"slower"}, "1", "+loop", "+i8+i4+p8+p4+b8", "umh", "9", "16", "40", "2", "3", "8", "3", "2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "2"},
  {{"slowfirstpass"}, "1", "+loop", "+i8+i4+p8+b8", "hex", "6", "16", "40", "2", "3", "1", "3", "0", "+wpred+dct8x8+fastpskip", "", "2"},
  {{"superfast"}, "1", "+loop", "+i8+i4-p8-b8", "dia", "1", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree", "", "0"},
  {{"superfast_firstpass"}, "1", "+loop", "-i8-i4-p8-b8", "dia", "1", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree", "", "0"},
  {{"ultrafast", "ultrafast_firstpass"}, "0", "-loop", "-i8-i4-p8-b8", "dia", "0", "16", "0", "0", "0", "1", "1", "0", "-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree", "", "0"},
  {{"veryfast"}, "1", "+loop", "+i8+i4+p8+b8", "hex", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree", "", "0"},
  {{"veryfast_firstpass"}, "1", "+loop", "-i8-i4-p8-b8", "dia", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree", "", "0"},
  {{"veryslow"}, "1", "+loop", "+i8+i4+p8+p4+b8", "umh", "10", "24", "40", "2", "8", "16", "3", "2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "2"},
  {{"veryslow_firstpass"}, "1", "+loop", "-i8-i4-p8-b8", "dia", "2", "24", "40", "2", "8", "1", "3", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "2"},
};
// clang-format on

std::string ExpandPartitions(std::string_view cell) {
  // The cell is read in steps of three, so its length must be a multiple of three. For example,
  // "-i8+i4" becomes "-parti8x8+parti4x4", and an empty cell gives no line.
  std::string text;
  for (std::size_t at = 0; at < cell.size(); at += 3) {
    // Each cell item is a sign, a letter and a size digit: "+i8" becomes "+parti8x8".
    const char size = cell[at + 2];
    text += cell[at];
    text += "part";
    text += cell[at + 1];
    text += size;
    text += 'x';
    text += size;
  }
  return text;
}

// A nullptr value marks the partitions line, which is expanded from its cell. Empty values drop
// their line, so lossless_fast has no bf, refs or trellis lines but has cqp=0.
TLines LinesOf(const TPresetColumns& row) {
  // Line order of every text; common lines carry their value here, columns name theirs.
  const std::pair<const char*, const char*> order[] = {
      {"coder", row.coder},
      {"flags", row.flags},
      {"cmp", "+chroma"},
      {"partitions", nullptr},
      {"me_method", row.meMethod},
      {"subq", row.subq},
      {"me_range", row.meRange},
      {"g", "250"},
      {"keyint_min", "25"},
      {"sc_threshold", row.scThreshold},
      {"i_qfactor", "0.71"},
      {"b_strategy", row.bStrategy},
      {"qcomp", "0.6"},
      {"qmin", "10"},
      {"qmax", "51"},
      {"qdiff", "4"},
      {"bf", row.bf},
      {"refs", row.refs},
      {"directpred", row.directpred},
      {"trellis", row.trellis},
      {"flags2", row.flags2},
      {"cqp", row.cqp},
      {"wpredp", row.wpredp},
  };
  TLines lines;
  for (auto [key, value] : order) {
    const std::string text = value != nullptr ? value : ExpandPartitions(row.partitions);
    if (!text.empty())
      lines.push_back(std::string(key) + "=" + text);
  }
  return lines;
}

// Lines are separated by newlines, with no trailing newline. No lines give an empty text.
std::string Joined(const TLines& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += (text.empty() ? "" : "\n") + line;
  return text;
}

// emplace never overwrites, so a name's first text wins. texts.at would throw std::out_of_range
// for a name in kPresetOrder without a text; every listed name has one.
std::vector<TOptionsPreset> BuildPresets() {
  std::map<std::string_view, TLines> texts = {
      {"baseline", kBaseline},
      {"main", kMain},
      {"ipod320", kIpod320},
      {"ipod640", kIpod640},
      {"psp", kPsp},
      {"mp4", kPsp},
      {"ps3", Replaced(Without(kPsp, "b"), "maxrate", "maxrate=3500000")},
  };
  // ipod is psp without bf, with coder 0, without partb8x8, and with a lower bitrate and maxrate.
  TLines ipod = Without(kPsp, "bf");
  ipod = Replaced(ipod, "coder", "coder=0");
  ipod = Replaced(ipod, "partitions", "partitions=+parti4x4+parti8x8+partp8x8");
  ipod = Replaced(ipod, "b", "b=1000000");
  texts.emplace("ipod", Replaced(ipod, "maxrate", "maxrate=1250000"));
  for (const TPresetColumns& row : kColumns) {
    for (std::string_view name : row.names)
      texts.emplace(name, LinesOf(row));
  }
  std::vector<TOptionsPreset> presets;
  for (std::string_view name : kPresetOrder)
    presets.push_back({std::string(kPrefix) + std::string(name), Joined(texts.at(name))});
  return presets;
}

}  // namespace

// Built once on first call as a function-local static, so the returned span stays valid for the
// rest of the program.
std::span<const TOptionsPreset> BuiltInPresets() {
  static const std::vector<TOptionsPreset> kPresets = BuildPresets();
  return kPresets;
}

// Linear search in table order. The name must include the "libx264-" prefix to match, and nullptr
// means no preset matched under SameText.
const TOptionsPreset* FindBuiltInPreset(std::string_view name) {
  for (const TOptionsPreset& preset : BuiltInPresets()) {
    if (SameText(preset.name, name))
      return &preset;
  }
  return nullptr;
}

}  // namespace qiro
