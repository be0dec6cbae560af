/*
 * Applies the output settings dialog's rules without its widgets. LoadOutputChoices merges a
 * format profile with the user's stored positions and typed "para" texts, and ApplyProfileDefaults
 * resets that result to the profile defaults. The key verdicts vet single keystrokes,
 * CheckTypedValue vets the whole text of a box, and SaveOutputChoices writes the outcome back. The
 * kTypedLists table decides for all of these which lists accept typed text, the default used when
 * no text is stored, and the message shown for a bad value.
 */
#include "app/output_settings.h"

#include <algorithm>
#include <charconv>

#include "app/output_settings_tables.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

// A list whose stored "para" text may stand in for a position; `editable` separates boxes the user
// types into from lists where the text only picks an item by name.
struct TTypedList {
  TProfileList list;
  bool editable;                  // the user may type into the box
  std::string_view valueDefault;  // the "para" key's default as the dialog reads it
  std::string_view invalidMessage;
};

// The lists whose stored value may be one the user typed. The frame rate is no box to type
// into, but a stored value still selects its item.
constexpr TTypedList kTypedLists[] = {
    {plVideoSize, true, "320x240", "Frame Size is not a valid value!"},
    {plVideoBitRate, true, "800", "Video BitRate is not a valid value!"},
    {plFrameRate, false, "25", ""},
    {plSampleRate, true, "44100", "Audio SampleRate is not a valid value!"},
    {plAudioBitRate, true, "96", "Audio BitRate is not a valid value!"},
};

// Linear search; lists without an entry, such as the encoders, give nullptr, which every caller
// treats as taking no typed value.
const TTypedList* TypedList(TProfileList list) {
  for (const TTypedList& typed : kTypedLists) {
    if (typed.list == list)
      return &typed;
  }
  return nullptr;
}

// Takes char32_t so the same test serves typed key codes and the chars of stored text; only ASCII
// digits count.
bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool AllDigits(std::string_view text) {
  // Empty text is not all digits, so an empty box fails every check built on this.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return IsDigit(c); });
}

// A whole number without a sign that fits an int.
std::optional<int> UnsignedInteger(std::string_view text) {
  int value = 0;
  // Also rejects a leading '-' that from_chars would accept.
  if (!AllDigits(text))
    return std::nullopt;
  // A value past int reports an error, so "3000000000" gives nothing rather than a wrapped number.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Digits with at most one decimal point among them.
bool IsDecimalNumber(std::string_view text) {
  // Splits at the first point: ".5" and "96." pass, "." alone fails, and in "1.2.3" the fraction
  // "2.3" is not all digits.
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos)
    return AllDigits(text);
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = text.substr(point + 1);
  return (whole.empty() || AllDigits(whole)) && (fraction.empty() || AllDigits(fraction)) &&
         !(whole.empty() && fraction.empty());
}

bool ContainsAsSource(std::string_view text) {
  // Tries every offset, so the frame size passes when kAsSource appears anywhere in the text, even
  // with other characters around it.
  for (std::size_t at = 0; at + kAsSource.size() <= text.size(); ++at) {
    if (SameName(text.substr(at, kAsSource.size()), kAsSource))
      return true;
  }
  return false;
}

// Rounds toward zero to an even size, never below 2: 321 gives 320, 1 gives 0 and then 2.
int EvenSize(int value) {
  const int even = value - value % 2;
  return even == 0 ? 2 : even;
}

TTypedCheck CheckFrameSize(std::string_view text) {
  if (ContainsAsSource(text))
    return {};
  const TTypedCheck invalid{TTypedCheck::tcInvalid, "",
                            std::string(TypedList(plVideoSize)->invalidMessage), ""};
  // Splits at the last 'x', so in "1x2x3" the width part "1x2" is not a number and the text is
  // invalid.
  const std::size_t x = text.rfind('x');
  if (x == std::string_view::npos)
    return invalid;
  const std::optional<int> width = UnsignedInteger(text.substr(0, x));
  const std::optional<int> height = UnsignedInteger(text.substr(x + 1));
  if (!width || !height)
    return invalid;
  // Both parts already even and non-zero: accepted as typed. Otherwise "321x0" is corrected to
  // "320x2".
  if (*width == EvenSize(*width) && *height == EvenSize(*height))
    return {};
  const std::string corrected =
      std::to_string(EvenSize(*width)) + "x" + std::to_string(EvenSize(*height));
  return {TTypedCheck::tcCorrected, "Input Error!",
          "Frame Size must be a multiple of 2.\nThe correct value:" + corrected, corrected};
}

// A missing or unparsable position reads as 0, the first item; a negative stored value passes
// through and makes the caller look at the typed text.
int PositionOf(const std::optional<std::string>& stored) {
  int position = 0;
  return stored && ParseIniInteger(*stored, position) ? position : 0;
}

// Out of range on either side gives a default-constructed choice.
TListChoice ItemAt(const TValueList& values, int position) {
  if (position < 0 || std::size_t(position) >= values.items.size())
    return {};
  return {position, values.items[std::size_t(position)]};
}

}  // namespace

bool TakesTypedValue(TProfileList list) {
  const TTypedList* typed = TypedList(list);
  return typed != nullptr && typed->editable;
}

std::string_view TypedValueDefault(TProfileList list) {
  const TTypedList* typed = TypedList(list);
  return typed != nullptr ? typed->valueDefault : std::string_view();
}

TOutputChoices LoadOutputChoices(const TIniDocument& formats, const TIniDocument& settings,
                                 int code) {
  const TFormatProfile profile = ReadFormatProfile(formats, code);
  const std::string section = FormatSectionName(code);
  const auto& keys = ProfileListKeys();
  TOutputChoices choices;
  choices.profileDefaults = profile.defaults;
  // Whether the video and audio groups are on depends only on whether the profile lists any
  // encoder of that kind.
  choices.videoEnabled = !profile.lists[plVideoEncoder].items.empty();
  choices.audioEnabled = !profile.lists[plAudioEncoder].items.empty();
  for (int index = 0; index < plCount; ++index) {
    const auto list = TProfileList(index);
    TChoiceList& shown = choices.lists[index];
    shown.values = profile.lists[index];
    const bool video = list == plVideoSize || list == plVideoBitRate || list == plFrameRate ||
                       list == plVideoEncoder;
    shown.enabled = shown.values.enabled && (video ? choices.videoEnabled : choices.audioEnabled);
    const int position = PositionOf(settings.Value(section, keys[index].position));
    shown.choice = ItemAt(shown.values, position);
    const TTypedList* typed = TypedList(list);
    // Only a negative position falls back to the text; a position past the end keeps the empty
    // choice from ItemAt.
    if (position >= 0 || typed == nullptr)
      continue;
    const std::string text =
        settings.Value(section, keys[index].value).value_or(std::string(typed->valueDefault));
    if (typed->editable) {
      // An editable box shows the text itself, with -1 marking that no item is selected.
      shown.choice = {-1, text};
    } else {
      const auto& items = shown.values.items;
      // Exact, case-sensitive match; when nothing matches, the choice stays empty.
      const auto match = std::find(items.begin(), items.end(), text);
      if (match != items.end())
        shown.choice = {int(match - items.begin()), text};
    }
  }
  // A profile may offer audio encoders but no audio bit rates.
  if (choices.lists[plAudioBitRate].values.items.empty())
    choices.lists[plAudioBitRate].enabled = false;
  // Without a stored zoom the value "full" is looked up; an unknown value leaves position -1.
  choices.zoom = ZoomPosition(settings.Value(section, kZoomKey).value_or("full"));
  return choices;
}

// A default position outside a list empties its choice; zoom 0 is the first zoom item.
void ApplyProfileDefaults(TOutputChoices& choices) {
  for (int list = 0; list < plCount; ++list)
    choices.lists[list].choice = ItemAt(choices.lists[list].values, choices.profileDefaults[list]);
  choices.zoom = 0;
}

TKeyVerdict NumberKeyVerdict(char32_t key) {
  // '\b' is backspace, which must pass so the user can delete.
  return IsDigit(key) || key == U'\b' ? kvAccept : kvRefuseWithMessage;
}

TKeyVerdict FrameSizeKeyVerdict(std::string_view rest, char32_t key) {
  // An empty remainder accepts any key, letters included; the focus-loss check catches those.
  if (rest.empty() || IsDigit(key) || key == U'\b')
    return kvAccept;
  // A second 'x' is refused while the remaining text already holds one.
  if (key == U'x' && rest.find('x') == std::string_view::npos)
    return kvAccept;
  return kvRefuse;
}

TTypedCheck CheckTypedValue(TProfileList list, std::string_view text) {
  const TTypedList* typed = TypedList(list);
  // Lists that take no typed value always pass.
  if (typed == nullptr || !typed->editable)
    return {};
  if (list == plVideoSize)
    return CheckFrameSize(text);
  const bool valid =
      IsAsSource(text) ||
      (list == plAudioBitRate ? IsDecimalNumber(text) : UnsignedInteger(text).has_value());
  if (valid)
    return {};
  return {TTypedCheck::tcInvalid, "", std::string(typed->invalidMessage), ""};
}

bool SaveOutputChoices(const TIniFile& settings, const TIniDocument& formats, int code,
                       std::string_view name, const TListChoices& lists, int zoom) {
  const TKeyValues writes = ChoiceWrites(formats, code, name, lists, zoom);
  const std::string section = FormatSectionName(code);
  return settings.Update([&](TIniDocument& document) {
    bool stored = true;
    for (const auto& [key, value] : writes)
      stored = document.SetValue(section, key, value) && stored;
    stored = document.SetValue(kSettingsSection, kFormatNameKey, name) && stored;
    // Name and code go to the general section in the same Update as the choices.
    return document.SetValue(kSettingsSection, kFormatCodeKey, std::to_string(code)) && stored;
  });
}

}  // namespace qiro
