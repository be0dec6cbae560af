#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/format_profile.h"
#include "app/ini_document.h"
#include "app/ini_file.h"

// The rules of the output settings dialog, apart from its widgets: which lists it offers and
// what they show, which keys its typed boxes take, how it checks a typed value, and what its OK
// stores.
namespace qiro {

// The chosen format when the settings name none.
inline constexpr int kDefaultFormatCode = 1;
inline constexpr char kDialogDefaultFormatName[] = "iPod Video MPEG-4";

// Whether a list takes typed values (an editable box) and, when it does, its "para" key's
// default as the dialog reads it.
bool TakesTypedValue(TProfileList list);
std::string_view TypedValueDefault(TProfileList list);

// One list as the dialog shows it.
struct TChoiceList {
  TValueList values;     // the profile's items; `enabled` false for "null"
  bool enabled = false;  // after the video and audio group rules
  TListChoice choice;    // the selected item, or -1 and the typed text
};

struct TOutputChoices {
  std::array<TChoiceList, plCount> lists;
  int zoom = -1;              // position in the zoom list
  bool videoEnabled = false;  // the profile has a video encoder; zoom goes with it
  bool audioEnabled = false;  // the profile has an audio encoder
  std::array<int, plCount> profileDefaults{};
};

// The lists of the format profile's section `code` with the user's choices for it: each list at
// the stored position; a position that selects no item shows the stored "para" text in a list
// that takes typed values (and selects the item of that text in one that does not). The video
// group is off when the profile has no video encoder, the audio group when it has no audio
// encoder, and the audio bit rate also when its list is empty.
TOutputChoices LoadOutputChoices(const TIniDocument& formats, const TIniDocument& settings,
                                 int code);

// The Default button: every list at the profile's default position, zoom "Full screen".
void ApplyProfileDefaults(TOutputChoices& choices);

// Typed keys. `key` is the typed character; `rest` is the box's text without the part the key
// replaces.
enum TKeyVerdict {
  kvAccept,
  kvRefuse,             // with the beep
  kvRefuseWithMessage,  // with the beep and kNumbersOnlyMessage
};
inline constexpr char kNumbersOnlyMessage[] = "Please enter numerical.";
// Video bit rate, sample rate, audio bit rate: digits and backspace only.
TKeyVerdict NumberKeyVerdict(char32_t key);
// Frame size: while the box holds text, digits, backspace and one "x".
TKeyVerdict FrameSizeKeyVerdict(std::string_view rest, char32_t key);

// The check of a typed box when it loses the focus.
struct TTypedCheck {
  enum TVerdict {
    tcAccepted,
    tcInvalid,    // show `message`; fall back to the list's second item when it has one
    tcCorrected,  // show `message` titled `title`; the box gets `corrected`
  } verdict = tcAccepted;
  std::string title;  // empty: the application's title
  std::string message;
  std::string corrected;
};
// Frame size: "as source" in any case, or width "x" height, both whole numbers; odd or zero
// parts are made even toward zero (0 becomes 2). Video bit rate and sample rate: a whole number
// or "as source"; audio bit rate: also a decimal number. Signs and negative values are not
// valid.
TTypedCheck CheckTypedValue(TProfileList list, std::string_view text);

// OK: writes the choices for `code` into its user section, in the dialog's order, and the
// format as the chosen one. False when the settings file could not be written.
bool SaveOutputChoices(const TIniFile& settings, const TIniDocument& formats, int code,
                       std::string_view name, const TListChoices& lists, int zoom);

}  // namespace qiro
