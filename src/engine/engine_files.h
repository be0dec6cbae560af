#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/option_state.h"
#include "media/av_ptr.h"
#include "media/media_io.h"

namespace qiro {

// An opened input of a task.
struct TInputFile {
  TInputFilePtr context;
  std::int64_t tsOffset = 0;   // µs added to every time stamp read
  std::int64_t startTime = 0;  // µs: where reading began, from the input's own start
  // Per stream: the decoder chosen by name when the input was opened, or null.
  std::vector<const AVCodec*> decoders;
  // Per stream: the time-stamp scale given before the input was opened (0: none).
  std::array<double, kMaxStreams> tsScale{};
};

// What creating an output stream decided; the set-up of the run finishes it.
struct TOutputStreamSpec {
  TCodecContextPtr codec;            // the encoder's settings, opened by the set-up
  const AVCodec* encoder = nullptr;  // chosen by name, or guessed from the format
  bool encoderByName = false;
  bool streamCopy = false;
  std::vector<TBitstreamFilterSpec> bitstreamFilters;
};

// The reduced-resolution level (pictures 2^level times smaller each way) of a video decoder
// (the one chosen by name, else the library's for `id`): the generic "lowres" option of
// `videoDefaults`, as far as the decoder supports it.
int DecoderLowres(const AVCodecContext* videoDefaults, const AVCodec* chosen, AVCodecID id);

// NTSC DV is 4:1:1: today's DV encoder refuses 4:2:0 at 480 lines.
bool NtscDvNeeds411(const AVCodecContext& encoder);

// Closes an output's byte stream (when the format has a file) and frees the context.
struct TOutputContextFree {
  void operator()(AVFormatContext* context) const;
};
using TOutputContextPtr = std::unique_ptr<AVFormatContext, TOutputContextFree>;

// An opened output of a task.
struct TOutputFile {
  TOutputContextPtr context;
  std::string fileName;                    // as the caller named it (UTF-8)
  std::vector<TOutputStreamSpec> streams;  // by stream index
  bool headerWritten = false;
  bool trailerWritten = false;
  std::int64_t packetsWritten = 0;  // after the header
};

}  // namespace qiro
