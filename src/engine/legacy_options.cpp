/*
 * Translates option names and values of older library versions into today's settings.
 * SetLibraryOption sends a name down one of four paths: a video rate option, its audio twin with a
 * leading 'a', a rule of kRules, or the generic context unchanged. Rules record private options
 * per target in TLegacyOptions::pending through Put, which keeps one entry per name and merges
 * flag words and x264 parameter lists. The first setting only x264 knew also brings in that
 * wrapper's older defaults, once. PrivateOptionsFor later hands a codec the entries its private
 * class knows and reports the settings that no entry served.
 */
#include "engine/legacy_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <span>

#include "engine/option_values.h"
#include "media/entry_points.h"

namespace qiro {

// Anything but audio or subtitle, including data or unknown types, maps to the video target;
// ptFormat never comes from here.
TPrivateTarget PrivateTargetOf(AVMediaType type) {
  switch (type) {
    case AVMEDIA_TYPE_AUDIO:
      return ptAudio;
    case AVMEDIA_TYPE_SUBTITLE:
      return ptSubtitle;
    default:
      return ptVideo;
  }
}

namespace {

// Encoder families whose private options a "flags2" word sets.
enum TFamily : std::uint32_t { fmNone = 0, fmX264 = 1, fmMpegVideo = 2, fmLame = 4 };

// One bit of the older "flags2" word and today's private option for it.
struct TFlags2Bit {
  // Rows are matched by position: inserting or moving a row shifts every later bit and changes
  // kFlags2Default and any word stored in TLegacyOptions::flags2. The table's 21 rows fit in 32
  // bits.
  std::string_view token;
  TFamily family;  // fmNone: still a generic flag of today's libraries
  std::string_view option;
  std::string_view on;
  std::string_view off;
};

// The bit of a row is 1 << its index.
constexpr TFlags2Bit kFlags2Bits[] = {
    {"fast", fmNone, "", "", ""},
    {"noout", fmNone, "", "", ""},
    {"local_header", fmNone, "", "", ""},
    {"chunks", fmNone, "", "", ""},
    {"showall", fmNone, "", "", ""},
    {"bpyramid", fmX264, "b-pyramid", "normal", "none"},
    {"wpred", fmX264, "weightb", "1", "0"},
    {"mixed_refs", fmX264, "mixed-refs", "1", "0"},
    {"dct8x8", fmX264, "8x8dct", "1", "0"},
    {"fastpskip", fmX264, "fast-pskip", "1", "0"},
    {"aud", fmX264, "aud", "1", "0"},
    {"mbtree", fmX264, "mbtree", "1", "0"},
    {"psy", fmX264, "psy", "1", "0"},
    {"ssim", fmX264, "ssim", "1", "0"},
    {"intra_refresh", fmX264, "intra-refresh", "1", "0"},
    {"sgop", fmMpegVideo, "mpv_flags", "+strict_gop", "-strict_gop"},
    {"skiprd", fmMpegVideo, "mpv_flags", "+skip_rd", "-skip_rd"},
    {"ivlc", fmMpegVideo, "intra_vlc", "1", "0"},
    {"drop_frame_timecode", fmMpegVideo, "drop_frame_timecode", "1", "0"},
    {"non_linear_q", fmMpegVideo, "non_linear_quant", "1", "0"},
    {"reservoir", fmLame, "reservoir", "1", "0"},
};

// An unknown token gives 0. Example: "psy" is row 12, so its bit is 1 << 12 = 4096.
constexpr std::uint32_t Flags2Bit(std::string_view token) {
  for (std::size_t i = 0; i < std::size(kFlags2Bits); ++i) {
    if (kFlags2Bits[i].token == token)
      return 1u << i;
  }
  return 0;
}

// The word's value before any setting: fast P-skip, psychovisual optimisation, macroblock-tree
// rate control and the bit reservoir were on.
constexpr std::uint32_t kFlags2Default =
    Flags2Bit("fastpskip") | Flags2Bit("psy") | Flags2Bit("mbtree") | Flags2Bit("reservoir");

// Tokens of the older "flags" word that became private options; "loop" is both: a generic flag
// that x264 no longer reads, so it also switches x264's deblocking filter.
struct TFlagsToken {
  std::string_view token;
  std::string_view option;
  std::string_view on;
  std::string_view off;
  // True keeps the token in the generic flag word as well as sending it to its private option.
  bool generic;
};

constexpr TFlagsToken kFlagsTokens[] = {
    {"loop", "x264-params", "no-deblock=0", "no-deblock=1", true},
    {"scan_offset", "scan_offset", "1", "0", false},
    {"alt", "alternate_scan", "1", "0", false},
    {"naq", "mpv_flags", "+naq", "-naq", false},
    {"mv0", "mpv_flags", "+mv0", "-mv0", false},
    {"cbp", "mpv_flags", "+cbp_rd", "-cbp_rd", false},
    {"qprd", "mpv_flags", "+qp_rd", "-qp_rd", false},
    {"umv", "umv", "1", "0", false},
    {"aiv", "aiv", "1", "0", false},
    {"slice", "structured_slices", "1", "0", false},
    {"obmc", "obmc", "1", "0", false},
    {"part", "data_partitioning", "1", "0", false},
};

// The older x264 partition bits and today's names, in the order x264 lists them.
struct TPartition {
  std::string_view token;
  // Rows are in x264's listing order, not bit order, so p4x4 (0x020) comes before p8x8 (0x010).
  std::uint32_t bit;
  std::string_view name;
};

constexpr TPartition kPartitions[] = {
    {"parti4x4", 0x001, "i4x4"}, {"parti8x8", 0x002, "i8x8"}, {"partp4x4", 0x020, "p4x4"},
    {"partp8x8", 0x010, "p8x8"}, {"partb8x8", 0x100, "b8x8"},
};

struct TValuePair {
  std::string_view from;
  std::string_view to;
};

// Motion estimation methods by older name or number, for x264 and for the MPEG-video family.
struct TMotionMethod {
  std::string_view name;
  std::string_view number;
  std::string_view x264;
  std::string_view mpegVideo;
};

// An empty number means the method is matched by name only. Both columns are always emitted; the
// encoder that opens takes whichever its private class knows.
constexpr TMotionMethod kMotionMethods[] = {
    {"zero", "1", "hex", "zero"},   {"full", "2", "esa", "epzs"}, {"log", "3", "hex", "epzs"},
    {"phods", "4", "hex", "epzs"},  {"epzs", "5", "dia", "epzs"}, {"x1", "6", "hex", "xone"},
    {"hex", "7", "hex", "epzs"},    {"umh", "8", "umh", "epzs"},  {"iter", "9", "hex", "epzs"},
    {"tesa", "10", "tesa", "epzs"}, {"dia", "", "dia", "epzs"},   {"esa", "", "esa", "epzs"},
};

// Coder values given by name or number both become today's number.
constexpr TValuePair kCoderValues[] = {
    {"0", "0"},
    {"vlc", "0"},
    {"1", "1"},
    {"ac", "1"},
};

enum TValueKind { vkAny, vkInt, vkFloat };

struct TContext {
  TOptionContext& generic;
  TLegacyOptions& legacy;
};

struct TRule;
using TApply = bool (*)(TContext&, const TRule&, const std::string& value);

struct TRule {
  std::string_view name;  // the older option name
  TPrivateTarget target;
  TApply apply;
  std::string_view option;  // renames: today's private option
  TValueKind kind = vkAny;
  std::span<const TValuePair> values = {};  // renames: accepted values and their translation
  // Makes ApplyRename call ImplyX264Defaults before the setting is recorded.
  bool impliesX264 = false;  // a setting only x264 knew: its other older defaults apply too
};

bool IsBlank(const std::string& text) {
  // An empty string counts as blank.
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The whole string must parse: "12abc" and "" fail, and so does an overflowing value such as
// "1e999". errno is cleared first because the parse functions set it only on an error.
bool ValueFits(TValueKind kind, const std::string& value) {
  if (kind == vkAny)
    return true;
  const char* begin = value.c_str();
  char* end = nullptr;
  errno = 0;
  if (kind == vkInt)
    std::strtoll(begin, &end, 10);
  else
    std::strtod(begin, &end);
  return end != begin && *end == '\0' && errno != ERANGE;
}

// Only a leading sign makes a flag word; "a+b" is not one.
bool IsFlagsValue(std::string_view value) {
  return !value.empty() && (value[0] == '+' || value[0] == '-');
}

// "+a-b" as (sign, token) pairs; an unsigned first token is '='.
struct TFlagToken {
  char op;
  std::string name;
};

// Examples: "+a-b" gives (+,a)(-,b); "a+b" gives (=,a)(+,b). "", "+", "a+" and "++a" fail, as does
// a sign-less token after the first. On failure, tokens may already hold some pairs.
bool SplitFlagWord(const std::string& value, std::vector<TFlagToken>& tokens) {
  std::size_t at = 0;
  while (at < value.size()) {
    char op = '=';
    if (value[at] == '+' || value[at] == '-')
      op = value[at++];
    else if (at != 0)
      return false;
    const std::size_t end = value.find_first_of("+-", at);
    const std::size_t stop = end == std::string::npos ? value.size() : end;
    if (stop == at)
      return false;
    tokens.push_back({op, value.substr(at, stop - at)});
    at = stop;
  }
  return !tokens.empty();
}

// The inverse of SplitFlagWord: a '=' token is written with no sign.
std::string JoinFlagWord(const std::vector<TFlagToken>& tokens) {
  std::string word;
  for (const TFlagToken& token : tokens) {
    if (token.op != '=')
      word += token.op;
    word += token.name;
  }
  return word;
}

// Merges a value into an earlier one of the same option: flag words keep one sign per flag,
// x264's parameter list one value per key; anything else is replaced.
std::string MergedValue(const TPrivateOption& earlier, const TPrivateOption& later) {
  // Keys keep the position of their first appearance and take the later value. Example:
  // "open-gop=0:bframes=3" then "open-gop=1" gives "open-gop=1:bframes=3". An item without '='
  // comes back as "key=", and empty keys are dropped.
  if (later.name == "x264-params") {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string* list : {&earlier.value, &later.value}) {
      std::size_t at = 0;
      while (at < list->size()) {
        // find gives npos for the last item, clamped here to the end of the list.
        const std::size_t colon = std::min(list->find(':', at), list->size());
        const std::string item = list->substr(at, colon - at);
        at = colon + 1;
        const std::size_t equals = std::min(item.find('='), item.size());
        std::string key = item.substr(0, equals);
        std::string value = equals < item.size() ? item.substr(equals + 1) : std::string();
        auto found = std::find_if(pairs.begin(), pairs.end(),
                                  [&](const auto& pair) { return pair.first == key; });
        if (found != pairs.end())
          found->second = std::move(value);
        else if (!key.empty())
          pairs.emplace_back(std::move(key), std::move(value));
      }
    }
    std::string merged;
    for (const auto& [key, value] : pairs)
      merged += (merged.empty() ? "" : ":") + key + "=" + value;
    return merged;
  }
  // Each flag keeps only its latest sign, moved to the end. Example: "+naq-mv0" then "+mv0" gives
  // "+naq+mv0". If either word is not sign-led, or one fails to split, the later value replaces
  // the earlier.
  if (IsFlagsValue(earlier.value) && IsFlagsValue(later.value)) {
    std::vector<TFlagToken> tokens;
    std::vector<TFlagToken> added;
    if (!SplitFlagWord(earlier.value, tokens) || !SplitFlagWord(later.value, added))
      return later.value;
    for (TFlagToken& token : added) {
      std::erase_if(tokens, [&](const TFlagToken& old) { return old.name == token.name; });
      tokens.push_back(std::move(token));
    }
    return JoinFlagWord(tokens);
  }
  return later.value;
}

// Each target holds at most one entry per option name.
void Put(TLegacyOptions& legacy, TPrivateTarget target, TPrivateOption option) {
  std::vector<TPrivateOption>& list = legacy.pending[target];
  auto found = std::find_if(list.begin(), list.end(),
                            [&](const TPrivateOption& old) { return old.name == option.name; });
  if (found == list.end()) {
    list.push_back(std::move(option));
    return;
  }
  if (option.implied && !found->implied) {
    // An implied default never overrides a setting; in x264's parameter list it only adds the
    // keys the setting lacks.
    found->value = MergedValue(option, *found);
    return;
  }
  // A setting, or an implied default over another implied one, merges into the entry and takes
  // over its source and flags.
  found->value = MergedValue(*found, option);
  found->source = std::move(option.source);
  found->implied = option.implied;
  found->withGeneric = option.withGeneric;
}

// Puts the private options of the named families from the current "flags2" word.
void EmitFlags2(TLegacyOptions& legacy, std::uint32_t families, const std::string& source,
                bool implied, bool withGeneric) {
  // Every bit of a named family is emitted, on or off, not only the bits that changed. Bits that
  // share one option are joined: "sgop" on with "skiprd" off gives mpv_flags
  // "+strict_gop-skip_rd". The lame family goes to the audio target.
  for (std::uint32_t family : {fmX264, fmMpegVideo, fmLame}) {
    if ((families & family) == 0)
      continue;
    const TPrivateTarget target = family == fmLame ? ptAudio : ptVideo;
    std::vector<TPrivateOption> options;
    for (std::size_t i = 0; i < std::size(kFlags2Bits); ++i) {
      const TFlags2Bit& bit = kFlags2Bits[i];
      if (bit.family != family)
        continue;
      const std::string value((legacy.flags2 & (1u << i)) != 0 ? bit.on : bit.off);
      auto same = std::find_if(options.begin(), options.end(),
                               [&](const TPrivateOption& o) { return o.name == bit.option; });
      if (same != options.end())
        same->value += value;  // several bits of one flag word
      else
        options.push_back({std::string(bit.option), value, source, implied, withGeneric});
    }
    for (TPrivateOption& option : options)
      Put(legacy, target, std::move(option));
  }
}

// The older x264 wrapper took every setting from the codec context, so presets rely on its
// defaults where today's x264 has others: no B-frames, one reference, no trellis, no weighted
// P-frames, closed GOPs and the default "flags2" word. They apply once the first x264-only
// setting arrives, and never over a setting made before.
void ImplyX264Defaults(TContext& context) {
  // Runs at most once per TLegacyOptions, until Reset.
  TLegacyOptions& legacy = context.legacy;
  if (legacy.impliedDefaults)
    return;
  legacy.impliedDefaults = true;
  static constexpr std::pair<const char*, const char*> kGeneric[] = {
      {"bf", "0"}, {"refs", "1"}, {"trellis", "0"}};
  const std::vector<std::string>& recorded = context.generic.Names();
  // A generic default is set only when the generic context has not recorded that name, so an
  // earlier explicit "bf" stays.
  for (auto [name, value] : kGeneric) {
    if (std::find(recorded.begin(), recorded.end(), name) == recorded.end())
      context.generic.OptDefault(name, value);
  }
  Put(legacy, ptVideo, {"weightp", "0", "", true});
  Put(legacy, ptVideo, {"x264-params", "open-gop=0", "", true});
  // Skipped once x264 bits have been emitted, so the implied word never stands in for one already
  // set.
  if ((legacy.flags2Families & fmX264) == 0) {
    legacy.flags2Families |= fmX264;
    EmitFlags2(legacy, fmX264, "", true, false);
  }
}

std::string SourceText(const TRule& rule, const std::string& value) {
  // For example, "crf" with "23" gives "crf=23".
  return std::string(rule.name) + "=" + value;
}

// With a value list, only listed values pass and are translated: coder "vlc" becomes "0", and "2"
// is rejected. Without one, the value is only checked against the rule's kind.
bool ApplyRename(TContext& context, const TRule& rule, const std::string& value) {
  std::string translated = value;
  if (!rule.values.empty()) {
    auto found = std::find_if(rule.values.begin(), rule.values.end(),
                              [&](const TValuePair& pair) { return pair.from == value; });
    if (found == rule.values.end())
      return false;
    translated = std::string(found->to);
  } else if (!ValueFits(rule.kind, value)) {
    return false;
  }
  if (rule.impliesX264)
    ImplyX264Defaults(context);
  Put(context.legacy, rule.target, {std::string(rule.option), translated, SourceText(rule, value)});
  return true;
}

bool ApplyMotionMethod(TContext& context, const TRule& rule, const std::string& value) {
  auto found = std::find_if(
      std::begin(kMotionMethods), std::end(kMotionMethods), [&](const TMotionMethod& method) {
        return method.name == value || (!method.number.empty() && method.number == value);
      });
  if (found == std::end(kMotionMethods))
    return false;
  ImplyX264Defaults(context);
  // Both entries share one source text, so PrivateOptionsFor does not report the one the encoder
  // lacks as unused.
  const std::string source = SourceText(rule, value);
  Put(context.legacy, ptVideo, {"motion-est", std::string(found->x264), source});
  Put(context.legacy, ptVideo, {"motion_est", std::string(found->mpegVideo), source});
  return true;
}

// Starts from the stored mask. Example: 0 with "+parti4x4+partp8x8" gives 0x011, written
// "i4x4,p8x8"; an unsigned numeric first token such as "3" replaces the mask and gives
// "i4x4,i8x8". Bits outside the table are kept in the mask but not listed, and an empty list is
// written "none". Any bad token rejects the value before the defaults are implied.
bool ApplyPartitions(TContext& context, const TRule& rule, const std::string& value) {
  std::vector<TFlagToken> tokens;
  if (!SplitFlagWord(value, tokens))
    return false;
  std::uint32_t mask = context.legacy.partitions;
  for (const TFlagToken& token : tokens) {
    std::uint32_t bits = 0;
    auto named = std::find_if(std::begin(kPartitions), std::end(kPartitions),
                              [&](const TPartition& p) { return p.token == token.name; });
    if (named != std::end(kPartitions)) {
      bits = named->bit;
    } else if (ValueFits(vkInt, token.name)) {
      bits = std::uint32_t(std::strtoul(token.name.c_str(), nullptr, 10));
    } else {
      return false;
    }
    mask = token.op == '+' ? mask | bits : token.op == '-' ? mask & ~bits : bits;
  }
  ImplyX264Defaults(context);
  context.legacy.partitions = mask;
  std::string list;
  for (const TPartition& partition : kPartitions) {
    if ((mask & partition.bit) != 0)
      list += (list.empty() ? "" : ",") + std::string(partition.name);
  }
  Put(context.legacy, ptVideo,
      {"partitions", list.empty() ? "none" : list, SourceText(rule, value)});
  return true;
}

// A flag word whose tokens are partly generic and partly private: the generic part goes to the
// option contexts as a flag word of its own, in the original order.
bool ApplyFlags(TContext& context, const TRule& rule, const std::string& value) {
  std::vector<TFlagToken> tokens;
  if (!SplitFlagWord(value, tokens))
    return false;
  std::vector<TFlagToken> generic;
  std::vector<TPrivateOption> options;
  const std::string source = SourceText(rule, value);
  for (const TFlagToken& token : tokens) {
    auto found = std::find_if(std::begin(kFlagsTokens), std::end(kFlagsTokens),
                              [&](const TFlagsToken& t) { return t.token == token.name; });
    // Unknown tokens and the generic "loop" stay in the generic word. An unsigned private token
    // still clears the generic word through "=0". Example: "+naq+loop" sets generic "+loop",
    // mpv_flags "+naq" and x264-params "no-deblock=0".
    if (found == std::end(kFlagsTokens) || found->generic) {
      generic.push_back(token);
    } else if (token.op == '=') {
      generic.push_back({'=', "0"});  // the unsigned first token replaced the whole word
    }
    if (found != std::end(kFlagsTokens)) {
      const std::string_view setting = token.op == '-' ? found->off : found->on;
      options.push_back({std::string(found->option), std::string(setting), source});
    }
  }
  const bool withGeneric = !generic.empty();
  // A rejected generic part rejects the whole value before any private option is recorded.
  if (withGeneric && !context.generic.OptDefault(std::string(rule.name), JoinFlagWord(generic)))
    return false;
  for (TPrivateOption& option : options) {
    option.withGeneric = withGeneric;
    Put(context.legacy, rule.target, std::move(option));
  }
  return true;
}

// Starts from the stored word, kFlags2Default before any setting. Example: "-psy" clears bit 12
// and re-emits every x264 bit with that bit off. An unsigned generic first token resets the word
// to 0; an unsigned private one leaves only its own bit.
bool ApplyFlags2(TContext& context, const TRule& rule, const std::string& value) {
  std::vector<TFlagToken> tokens;
  if (!SplitFlagWord(value, tokens))
    return false;
  std::vector<TFlagToken> generic;
  std::uint32_t mask = context.legacy.flags2;
  std::uint32_t families = 0;
  for (const TFlagToken& token : tokens) {
    const std::uint32_t bit = Flags2Bit(token.name);
    const TFlags2Bit* row = nullptr;
    // A token of no row has bit 0, which no row's bit equals, so it stays generic.
    for (std::size_t i = 0; i < std::size(kFlags2Bits); ++i) {
      if ((1u << i) == bit)
        row = &kFlags2Bits[i];
    }
    if (row == nullptr || row->family == fmNone) {
      generic.push_back(token);
      if (token.op == '=')
        mask = 0;
      continue;
    }
    families |= row->family;
    if (token.op == '=') {
      generic.push_back({'=', "0"});
      mask = bit;
    } else {
      mask = token.op == '+' ? mask | bit : mask & ~bit;
    }
  }
  const bool withGeneric = !generic.empty();
  if (withGeneric && !context.generic.OptDefault(std::string(rule.name), JoinFlagWord(generic)))
    return false;
  if ((families & fmX264) != 0)
    ImplyX264Defaults(context);
  context.legacy.flags2 = mask;
  context.legacy.flags2Families |= families;
  // Re-emits every family recorded so far, not only the ones in this value, all under this value's
  // source text.
  EmitFlags2(context.legacy, context.legacy.flags2Families, SourceText(rule, value), false,
             withGeneric);
  return true;
}

// The older names, each once. Renames keep the value (checked by kind) unless a value list is
// given; the encoder itself checks the range when it opens.
const TRule kRules[] = {
    {"coder", ptVideo, ApplyRename, "coder", vkAny, kCoderValues, true},
    {"me_method", ptVideo, ApplyMotionMethod, "", vkAny, {}, true},
    {"directpred", ptVideo, ApplyRename, "direct-pred", vkInt, {}, true},
    {"wpredp", ptVideo, ApplyRename, "weightp", vkInt, {}, true},
    {"cqp", ptVideo, ApplyRename, "qp", vkInt, {}, true},
    {"partitions", ptVideo, ApplyPartitions, "", vkAny, {}, true},
    {"flags", ptVideo, ApplyFlags, "", vkAny, {}, false},
    {"flags2", ptVideo, ApplyFlags2, "", vkAny, {}, false},
    {"crf", ptVideo, ApplyRename, "crf", vkFloat},
    {"rc_lookahead", ptVideo, ApplyRename, "rc-lookahead", vkInt},
    {"aq_mode", ptVideo, ApplyRename, "aq-mode", vkInt},
    {"aq_strength", ptVideo, ApplyRename, "aq-strength", vkFloat},
    {"complexityblur", ptVideo, ApplyRename, "cplxblur", vkFloat},
    {"chromaoffset", ptVideo, ApplyRename, "chromaoffset", vkInt},
    {"bframebias", ptVideo, ApplyRename, "b-bias", vkInt},
    {"sc_threshold", ptVideo, ApplyRename, "sc_threshold", vkInt},
    {"b_strategy", ptVideo, ApplyRename, "b_strategy", vkInt},
    {"nr", ptVideo, ApplyRename, "noise_reduction", vkInt},
    {"brd_scale", ptVideo, ApplyRename, "brd_scale", vkInt},
    {"b_sensitivity", ptVideo, ApplyRename, "b_sensitivity", vkInt},
    {"lelim", ptVideo, ApplyRename, "luma_elim_threshold", vkInt},
    {"celim", ptVideo, ApplyRename, "chroma_elim_threshold", vkInt},
    {"qns", ptVideo, ApplyRename, "quantizer_noise_shaping", vkInt},
    {"lmin", ptVideo, ApplyRename, "lmin", vkInt},
    {"lmax", ptVideo, ApplyRename, "lmax", vkInt},
    {"mepc", ptVideo, ApplyRename, "mepc", vkInt},
    {"preme", ptVideo, ApplyRename, "mepre", vkInt},
    {"border_mask", ptVideo, ApplyRename, "border_mask", vkFloat},
    {"qsquish", ptVideo, ApplyRename, "qsquish", vkFloat},
    {"rc_qmod_amp", ptVideo, ApplyRename, "rc_qmod_amp", vkFloat},
    {"rc_qmod_freq", ptVideo, ApplyRename, "rc_qmod_freq", vkInt},
    {"rc_eq", ptVideo, ApplyRename, "rc_eq", vkAny},
    {"rc_init_cplx", ptVideo, ApplyRename, "rc_init_cplx", vkFloat},
    {"rc_buf_aggressivity", ptVideo, ApplyRename, "rc_buf_aggressivity", vkFloat},
    {"skip_threshold", ptVideo, ApplyRename, "skip_threshold", vkInt},
    {"skip_factor", ptVideo, ApplyRename, "skip_factor", vkInt},
    {"skip_exp", ptVideo, ApplyRename, "skip_exp", vkInt},
    {"skipcmp", ptVideo, ApplyRename, "skip_cmp", vkAny},
    {"ps", ptVideo, ApplyRename, "ps", vkInt},
    {"mpeg_quant", ptVideo, ApplyRename, "mpeg_quant", vkInt},
    {"timecode_frame_start", ptVideo, ApplyRename, "timecode_frame_start", vkInt},
    {"pred", ptVideo, ApplyRename, "pred", vkAny},
    {"context", ptVideo, ApplyRename, "context", vkInt},
    {"muxrate", ptFormat, ApplyRename, "muxrate", vkInt},
};

// A linear search; kRules lists each name once, so the first match is the only one.
const TRule* FindRule(std::string_view name) {
  for (const TRule& rule : kRules) {
    if (rule.name == name)
      return &rule;
  }
  return nullptr;
}

struct TCodecName {
  std::string_view old;
  std::string_view encoder;  // empty: no encoder of that name
  std::string_view decoder;  // empty: no decoder of that name
};

// Wrapper libraries that today's libraries replaced by their own codecs or renamed.
constexpr TCodecName kCodecNames[] = {
    {"libfaac", "aac", ""},
    {"libvo_aacenc", "aac", ""},
    {"libaacplus", "aac", ""},
    {"libfaad", "", "aac"},
    {"libamr_nb", "libopencore_amrnb", "libopencore_amrnb"},
    {"libamr_wb", "", "libopencore_amrwb"},
    {"libdirac", "vc2", "dirac"},
    {"libschroedinger", "vc2", "dirac"},
    // Today's own Vorbis encoder is experimental; profiles mean the one that is not.
    {"vorbis", "libvorbis", ""},
};

// The index of `name` in kVideoRateOptions, or -1.
int VideoRateIndex(std::string_view name) {
  // The index also serves as the bit number in TLegacyOptions::audioRates.
  const auto* found = std::find(std::begin(kVideoRateOptions), std::end(kVideoRateOptions), name);
  return found == std::end(kVideoRateOptions) ? -1 : int(found - std::begin(kVideoRateOptions));
}

// A video rate option: the generic setter also reaches the audio context, which keeps its value.
bool SetVideoRate(TOptionContext& context, const std::string& name, const std::string& value) {
  // The audio context's value is read before the generic setter and written back after it, even
  // when the setter fails. With no audio context, or no such option in it, nothing is written
  // back.
  AVCodecContext* audio = context.CodecContext(AVMEDIA_TYPE_AUDIO);
  std::int64_t kept = 0;
  const bool keep = audio != nullptr && lib::av_opt_get_int(audio, name.c_str(), 0, &kept) >= 0;
  const bool set = context.OptDefault(name, value);
  if (keep)
    lib::av_opt_set_int(audio, name.c_str(), kept, 0);
  return set;
}

}  // namespace

// A fresh record starts from the default word and with no implied defaults applied.
TLegacyOptions::TLegacyOptions() : flags2(kFlags2Default) {}

// Assigning a new record also brings back the default flags2 word and allows the x264 defaults to
// be implied again.
void TLegacyOptions::Reset() {
  *this = TLegacyOptions();
}

const TPrivateOption* TLegacyOptions::Find(TPrivateTarget target, std::string_view name) const {
  for (const TPrivateOption& option : pending[target]) {
    if (option.name == name)
      return &option;
  }
  return nullptr;
}

bool SetLibraryOption(TOptionContext& context, TLegacyOptions& legacy, const std::string& name,
                      const std::string& value) {
  // The order of checks decides the path: a video rate name first, then 'a' plus a video rate
  // name, then the rules, and anything else goes unchanged to the generic context.
  if (VideoRateIndex(name) >= 0)
    return SetVideoRate(context, name, value);
  if (const int audioRate = name.starts_with('a') ? VideoRateIndex(name.substr(1)) : -1;
      audioRate >= 0) {
    const bool set = context.OptDefault(name, value);
    if (set)
      legacy.audioRates |= 1u << audioRate;
    return set;
  }
  const TRule* rule = FindRule(name);
  if (rule == nullptr)
    return context.OptDefault(name, value);
  // A blank value for an older name is rejected and records nothing; generic names pass blank
  // values through.
  if (IsBlank(value))
    return false;
  TContext adapter{context, legacy};
  return rule->apply(adapter, *rule, value);
}

bool IsLegacyOptionName(std::string_view name) {
  return FindRule(name) != nullptr;
}

// Example: "libfaac" gives "aac" as an encoder but stays "libfaac" as a decoder, because that
// column is empty. Names not in the table come back unchanged.
std::string CurrentCodecName(const std::string& name, bool encoder) {
  for (const TCodecName& entry : kCodecNames) {
    if (entry.old != name)
      continue;
    const std::string_view current = encoder ? entry.encoder : entry.decoder;
    return current.empty() ? name : std::string(current);
  }
  return name;
}

// An entry counts as known when the private class lists its name, searched with the fake-object
// flag so no instance is needed. With a null class nothing is known and the returned pointer is
// empty.
TDictionaryPtr PrivateOptionsFor(const TLegacyOptions& legacy, TPrivateTarget target,
                                 const AVClass* privateClass, std::vector<std::string>& unused) {
  AVDictionary* dictionary = nullptr;
  std::vector<std::string> taken;
  std::vector<std::string> missed;
  for (const TPrivateOption& option : legacy.pending[target]) {
    const AVClass* classes = privateClass;
    const bool known =
        privateClass != nullptr && lib::av_opt_find(&classes, option.name.c_str(), nullptr, 0,
                                                    AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
    if (known) {
      lib::av_dict_set(&dictionary, option.name.c_str(), option.value.c_str(), 0);
      taken.push_back(option.source);
    } else if (!option.implied && !option.withGeneric) {
      missed.push_back(option.source);
    }
  }
  // A source is reported at most once, and not when another entry of the same source was taken.
  for (const std::string& source : missed) {
    const bool reported = std::find(unused.begin(), unused.end(), source) != unused.end();
    if (!reported && std::find(taken.begin(), taken.end(), source) == taken.end())
      unused.push_back(source);
  }
  return TDictionaryPtr(dictionary);
}

}  // namespace qiro
