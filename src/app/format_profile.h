#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ini_document.h"
#include "app/value_list.h"

namespace qiro {

// The nine value lists of a format profile, in the order the output settings dialog shows them.
enum TProfileList {
  plVideoSize,
  plVideoBitRate,
  plFrameRate,
  plVideoEncoder,
  plAudioBitRate,
  plSampleRate,
  plAudioEncoder,
  plChannel,
  plVolume,
  plCount
};

struct TProfileListKeys {
  std::string_view list;      // "VideoSize": the list in the profile file
  std::string_view position;  // "iVideoSize": its default position (profile) or choice (user)
  std::string_view value;     // "paraVideoSize": the user's value
  bool emptyIsChoice;         // an empty list still takes a typed value
};

const std::array<TProfileListKeys, plCount>& ProfileListKeys();

// The H.264 tuning keys a profile may carry; the user's section gets a copy of them.
std::span<const std::string_view> H264TuningKeys();

struct TFormatProfile {
  std::string format = "null";  // container or disc target
  std::string fileExt = "mp4";  // output extension without the dot
  std::array<TValueList, plCount> lists;
  std::array<int, plCount> defaults{};  // default positions in the lists
};

// The section "formatInfo<code>" of the format profile file, with the readers' defaults.
TFormatProfile ReadFormatProfile(const TIniDocument& formats, int code);

using TKeyValues = std::vector<std::pair<std::string, std::string>>;

// The tuning values of the profile that are copied when the H.264 encoder is chosen:
// "paraBitExact" when it is "true" in any case, "paraCoder" when it is an integer of 0 or more,
// the others when they are integers above 0.
TKeyValues H264TuningValues(const TIniDocument& formats, int code);

// One list as the output settings dialog leaves it: the chosen position (-1 when the text was
// typed or nothing is chosen) and the text the list shows.
struct TListChoice {
  int position = -1;
  std::string text;
  bool operator==(const TListChoice&) const = default;
};
using TListChoices = std::array<TListChoice, plCount>;

// What the output settings dialog's OK writes into the user's "formatInfo<code>" section, in
// its order: the description, the positions, the texts of the lists that take typed values, the
// zoom ("paraZoom" for positions 0 to 2 of the zoom list), and the values the chosen encoder,
// channel and volume items stand for, with the H.264 tuning copy and the rates GSM forces.
TKeyValues ChoiceWrites(const TIniDocument& formats, int code, std::string_view description,
                        const TListChoices& lists, int zoomPosition);

// What the dialog writes when its Default button and then OK are pressed: every list at the
// profile's default position (none when that position is not in the list), zoom "full".
TKeyValues DefaultChoices(const TIniDocument& formats, int code, std::string_view description);

}  // namespace qiro
