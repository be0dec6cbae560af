#pragma once

#include <functional>
#include <string>

#include "app/files_record.h"
#include "app/global_object.h"
#include "engine/converter_options.h"
#include "media/probe.h"

namespace qiro {

// Asks the frame-size question of the builder; returns true for "Yes".
using TFrameSizeQuestion = std::function<bool(const std::string& question)>;

// The question asked when the chosen frame size cannot be read.
inline constexpr char kFrameSizeQuestion[] =
    "Error output Video Size.Use the default size 320x240?";

// Fills `output` (already reset, with its file name and the row's crop fields set as the
// batch does) and `input` from the format profile, the user's choices, the row's zoom and crop
// and the probe opened on the row's source: container, disc target, codecs and presets, rates,
// frame size and aspect, and the video filters of the zoom mode. An audio-only format switches
// video off on the input side. Without a callback the question is answered "No" (the source's
// size). A choice missing from the user's settings is the one a fresh installation stores for
// the format. Throws std::invalid_argument with "'%s' is not a valid integer value" when the
// volume is not a whole number, and when the format profile has no section for the code.
void BuildOutputOptions(const TlvFilesRecord& row, int formatCode, TOutputOptions& output,
                        TAVProbe& probe, TInputOptions& input, const TGlobalObject& global,
                        const TFrameSizeQuestion& ask);

}  // namespace qiro
