#include "media/media_io.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "media/entry_points.h"
#include "media/file_util.h"
#include "media/unicode_protocol.h"

namespace qiro {
namespace {

constexpr int kBufferSize = 64 * 1024;

// What one of our protocols needs behind an AVIOContext.
struct TProtocolStream {
  const TProtocol* protocol = nullptr;
  TUrlContext url;
};

int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* stream = static_cast<TProtocolStream*>(opaque);
  const int done = stream->protocol->read(&stream->url, buffer, size);
  if (done < 0)
    return AVERROR(EIO);
  return done == 0 ? AVERROR_EOF : done;
}

int WritePacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* stream = static_cast<TProtocolStream*>(opaque);
  // The protocol's reason reaches the muxer, and so the task's message ("No space left on
  // device" rather than a bare I/O error).
  return stream->protocol->write(&stream->url, buffer, size);
}

std::int64_t Seek(void* opaque, std::int64_t position, int whence) {
  auto* stream = static_cast<TProtocolStream*>(opaque);
  const std::int64_t result = stream->protocol->seek(&stream->url, position, whence);
  return result < 0 ? AVERROR(EIO) : result;
}

bool HasEightBitCharacters(const std::string& name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// "<scheme>:" at the start, in the characters the libraries read as a protocol name (which
// may be none: they take ":name" for a URL too).
bool HasUrlScheme(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon != std::string::npos &&
         std::all_of(name.begin(), name.begin() + std::ptrdiff_t(colon), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
         });
}

// On Linux a colon is an ordinary file-name character: "Interview: part 1.mp4" is a file
// unless "Interview" is a protocol the libraries know.
bool HasUnknownScheme(const std::string& name) {
  return HasUrlScheme(name) && !IsNeverWrappedUrl(name) &&
         lib::avio_find_protocol_name(name.c_str()) == nullptr;
}

// "<scheme>://...": what a user types for a network address, as opposed to a file name
// that happens to hold a colon.
bool LooksLikeUrl(const std::string& name) {
  return name.compare(name.find(':') + 1, 2, "//") == 0;
}

bool IsOurs(const AVIOContext* io) {
  return io != nullptr && io->read_packet == ReadPacket;
}

// Which of our protocols opens `libraryName`, and with which URL. The unicode protocol also
// opens the files the libraries would miss: names with 8-bit characters (the file system
// holds them in UTF-8), and names that begin like a URL of a protocol the libraries lack.
// Such an input is a file when it exists or does not look like a network address, so a
// missing file is reported as missing and an unknown URL keeps its own error; an output of
// that kind is always a file.
const TProtocol* ProtocolFor(const std::string& libraryName, bool writing, std::string& url) {
  if (const TProtocol* protocol = FindProtocol(libraryName)) {
    url = libraryName;
    return protocol;
  }
  const std::string fileName = UnwrapFileName(libraryName);
  const bool isFile = HasUnknownScheme(libraryName)
                          ? writing || FileSizeOf(fileName) >= 0 || !LooksLikeUrl(fileName)
                          : HasEightBitCharacters(libraryName) && !HasUrlScheme(libraryName);
  if (!isFile)
    return nullptr;
  url = kUnicodePrefix + fileName;
  return FindProtocol(url);
}

int OpenProtocolStream(const TProtocol* protocol, const std::string& url, int flags,
                       AVIOContext** io) {
  auto stream = std::make_unique<TProtocolStream>();
  stream->protocol = protocol;
  const int opened = protocol->open(&stream->url, url.c_str(), flags);
  if (opened < 0)
    return opened;
  auto* buffer = static_cast<unsigned char*>(lib::av_malloc(kBufferSize));
  const bool writable = (flags & AVIO_FLAG_WRITE) != 0;
  *io = buffer == nullptr ? nullptr
                          : lib::avio_alloc_context(buffer, kBufferSize, writable ? 1 : 0,
                                                    stream.get(), ReadPacket, WritePacket, Seek);
  if (*io == nullptr) {
    lib::av_free(buffer);
    protocol->close(&stream->url);
    return AVERROR(ENOMEM);
  }
  stream.release();  // owned by the context's opaque until CloseProtocolStream
  return 0;
}

void CloseProtocolStream(AVIOContext** io) {
  std::unique_ptr<TProtocolStream> stream(static_cast<TProtocolStream*>((*io)->opaque));
  if ((*io)->write_flag)
    lib::avio_flush(*io);
  lib::av_freep(&(*io)->buffer);
  lib::avio_context_free(io);
  stream->protocol->close(&stream->url);
}

}  // namespace

int OpenInputFile(AVFormatContext** context, const std::string& libraryName,
                  const AVInputFormat* format, AVDictionary** options) {
  std::string url;
  const TProtocol* protocol = ProtocolFor(libraryName, false, url);
  if (protocol == nullptr) {
    return lib::avformat_open_input(context, libraryName.c_str(), format, options);
  }
  if (*context == nullptr)
    *context = lib::avformat_alloc_context();
  if (*context == nullptr)
    return AVERROR(ENOMEM);
  AVIOContext* io = nullptr;
  if (int result = OpenProtocolStream(protocol, url, AVIO_FLAG_READ, &io); result < 0) {
    lib::avformat_free_context(*context);
    *context = nullptr;
    return result;
  }
  (*context)->pb = io;
  const int result = lib::avformat_open_input(context, libraryName.c_str(), format, options);
  if (result < 0)
    CloseProtocolStream(&io);  // the library freed the context, not our stream
  return result;
}

void CloseInputFile(AVFormatContext** context) {
  if (*context == nullptr)
    return;
  AVIOContext* io = (*context)->pb;
  const bool ours = IsOurs(io);
  lib::avformat_close_input(context);
  if (ours)
    CloseProtocolStream(&io);
}

int OpenOutputIO(AVIOContext** io, const std::string& libraryName, int flags) {
  std::string url;
  const TProtocol* protocol = ProtocolFor(libraryName, (flags & AVIO_FLAG_WRITE) != 0, url);
  if (protocol == nullptr) {
    return lib::avio_open2(io, libraryName.c_str(), flags, nullptr, nullptr);
  }
  return OpenProtocolStream(protocol, url, flags, io);
}

void CloseOutputIO(AVIOContext** io) {
  if (*io == nullptr)
    return;
  if (IsOurs(*io)) {
    CloseProtocolStream(io);
  } else {
    lib::avio_closep(io);
  }
}

}  // namespace qiro
