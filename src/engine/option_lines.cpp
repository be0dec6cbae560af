/*
 * Turns free-form option text into (key, value) pairs and feeds them, in text order, to
 * TCustomFFmpeg::SetOption. Keys applied elsewhere are skipped, and so are the codec-choosing keys
 * unless the caller allows them.
 */
#include "engine/option_lines.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/custom_ffmpeg.h"
#include "engine/option_values.h"

namespace qiro {
namespace {

// Applied by the component at their own moment: stream requests, presets and filters.
constexpr std::array<std::string_view, 8> kDeferredKeys = {
    "newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre", "vfilters", "vf"};
// Input lines only: for outputs they arrive through the component's defaults.
constexpr std::array<std::string_view, 4> kCodecKeys = {"acodec", "vcodec", "scodec", "s"};

bool Contains(const auto& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SplitOptionLines(const std::string& text) {
  const std::string normalised = NormaliseLineBreaks(Trim(text));
  std::string lines;
  lines.reserve(normalised.size());
  constexpr std::string_view kBreak = "<CRLF>";
  // The literal marker "<CRLF>" becomes a line feed here, after NormaliseLineBreaks has already
  // turned real CR and CR LF breaks into line feeds; e.g. "a=1<CRLF>b=2" gives two lines.
  for (std::size_t at = 0; at < normalised.size();) {
    if (std::string_view(normalised).substr(at, kBreak.size()) == kBreak) {
      lines += '\n';
      at += kBreak.size();
    } else {
      lines += normalised[at++];
    }
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  ForEachLine(lines, [&pairs](std::string_view line) {
    const std::size_t equals = line.find('=');
    // With no "=", substr(0, npos) makes the whole line the key and the value stays empty; e.g.
    // "deinterlace" gives ("deinterlace", "").
    std::string value(equals == std::string_view::npos ? "" : line.substr(equals + 1));
    pairs.emplace_back(LowerCase(line.substr(0, equals)), std::move(value));
  });
  return pairs;
}

void TCustomFFmpeg::ApplyOptionLines(const std::string& text, bool allowCodecOptions) {
  for (const auto& [key, value] : SplitOptionLines(text)) {
    if (Contains(kDeferredKeys, key) || (!allowCodecOptions && Contains(kCodecKeys, key)))
      continue;
    SetOption(key, value);
  }
}

}  // namespace qiro
