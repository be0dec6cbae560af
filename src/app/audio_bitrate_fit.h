#pragma once

#include <span>
#include <string>

namespace qiro {

// Some audio encoders take only part of the bit rates at low sample rates or with one channel
// (Vorbis refuses 320 kbit/s mono). Returns the bit rate (bits/s) to ask the encoder for: the
// chosen one when the encoder opens with it at this sample rate and channel count, else the
// nearest of `offered` it opens with (the lower on a tie). The chosen one stays when the
// encoder cannot be tried or takes none, so the conversion reports the encoder's refusal.
int FitAudioBitrate(const std::string& encoderName, int sampleRate, int channels, int bitrate,
                    std::span<const int> offered);

}  // namespace qiro
