// Fuzz target of the engine's own parsers: option lines (input and output rules) and preset
// texts. The first byte chooses the parser; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "engine/custom_ffmpeg.h"
#include "engine/presets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  qiro::TCustomFFmpeg engine;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    switch (data[0] % 3) {
      case 0:
        engine.ApplyOptionLines(text, true);
        break;
      case 1:
        engine.ApplyOptionLines(text, false);
        break;
      default:
        qiro::ApplyPresetText(engine, "fuzz", text);
        break;
    }
  } catch (const std::exception&) {
    // Errors of the options are the parsers' normal answer.
  }
  return 0;
}
