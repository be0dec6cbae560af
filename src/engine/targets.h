#pragma once

#include <string>

namespace qiro {

class TCustomFFmpeg;

// Sets what a VCD, SVCD, DVD or DV player requires: target "vcd", "svcd", "dvd", "dv" or
// "dv50"; norm "pal", "ntsc", "film", or anything else to detect it from the pending frame rate
// and the opened inputs, with defaultNorm ("pal", "ntsc" or "film") when nothing decides.
void ApplyTargetTo(TCustomFFmpeg& engine, const std::string& target, const std::string& norm,
                   const std::string& defaultNorm);

}  // namespace qiro
