#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

// The items of the output settings dialog's lists and the settings values they stand for.
namespace qiro {

struct TItemValue {
  std::string_view item;   // as the dialog compares it (the encoders lower case)
  std::string_view value;  // what the user settings file stores
};

std::span<const TItemValue> VideoEncoderItems();
std::span<const TItemValue> AudioEncoderItems();

// "paraVideoEncoder" for a video encoder item, compared lower-cased; nothing for an item the
// table does not know (the stored value then stays as it was).
std::optional<std::string> VideoEncoderValue(std::string_view item);
// "paraAudioEncoder" for an audio encoder item, compared lower-cased.
std::optional<std::string> AudioEncoderValue(std::string_view item);
// "paraChannel" for a channel item, compared exactly: "mono 1 channel", "stereo 2 channels";
// and "as source" in any letter case.
std::optional<std::string> ChannelValue(std::string_view item);
// "paraVolume" for a volume item such as "100%": the per-cent value on the 256 = unchanged
// scale, for 25, 50, 75, 100, 125, 150, 175, 200, 250, 300, 350 and 400 per cent only.
std::optional<std::string> VolumeValue(std::string_view item);

// The zoom list: its items in order and the "paraZoom" values they stand for ("center" has no
// item).
std::span<const TItemValue> ZoomItems();
std::optional<std::string_view> ZoomValue(int position);
// The item of a "paraZoom" value, letter case ignored; -1 when no item stands for it.
int ZoomPosition(std::string_view value);

}  // namespace qiro
