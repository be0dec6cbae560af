#pragma once

#include <memory>
#include <string>

#include "media/library_headers.h"

namespace qiro {

// Every open of a media file goes through these helpers, so that names outside the 8-bit code
// page (wrapped by WrapFileName) and names with 8-bit characters reach the right file.
// `libraryName` is the name as WrapFileName made it. The results are library error codes.

int OpenInputFile(AVFormatContext** context, const std::string& libraryName,
                  const AVInputFormat* format, AVDictionary** options);
// Closes an input opened by OpenInputFile and sets *context to null.
void CloseInputFile(AVFormatContext** context);

struct TInputFileClose {
  void operator()(AVFormatContext* context) const { CloseInputFile(&context); }
};
using TInputFilePtr = std::unique_ptr<AVFormatContext, TInputFileClose>;

// Opens the byte stream of an output file; flags as for avio_open2.
int OpenOutputIO(AVIOContext** io, const std::string& libraryName, int flags);
// Flushes and closes a stream opened by OpenOutputIO and sets *io to null.
void CloseOutputIO(AVIOContext** io);

}  // namespace qiro
