/*
 * Converts between the program's UTF-8 file names and the "library names" given to the media
 * libraries, and provides a file protocol that opens the wrapped form. WrapFileName narrows a name
 * to ISO-8859-1 when every character fits, and otherwise puts kUnicodePrefix in front;
 * UnwrapFileName reverses both cases, while listed network URLs pass through unchanged in both
 * directions. The unicode protocol keeps its file descriptor in the context's privData, and read,
 * write, seek and close recover it from there. Protocols live in one process-wide table guarded by
 * a mutex, so FindProtocol finds the unicode protocol only after RegisterUnicodeProtocol has run.
 */
#include "media/unicode_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "media/library_headers.h"

namespace qiro {
namespace {

// Protocol names whose URLs pass unchanged whatever characters they hold: ours, and the
// libraries' network protocols, which take their addresses in UTF-8.
constexpr char kNeverWrapped[] =
    ":unicode:stream:gopher:gophers:http:https:httpproxy:pipe:rtp:rtsp:rtmp:rtmps:rtmpt:rtmpts:"
    "rtmpe:rtmpte:mmsh:mmst:tcp:tls:udp:udplite:sctp:srt:srtp:rist:ftp:sftp:icecast:amqp:zmq:"
    "ipfs:ipns:";

// Decodes one UTF-8 sequence at `i`; false when the bytes are not valid UTF-8.
bool NextCodePoint(const std::string& text, std::size_t& i, char32_t& codePoint) {
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  const unsigned char lead = byte(i);
  int extra = 0;
  if (lead < 0x80) {
    codePoint = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    codePoint = lead & 0x1F, extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    codePoint = lead & 0x0F, extra = 2;
  } else if ((lead & 0xF8) == 0xF0) {
    codePoint = lead & 0x07, extra = 3;
  } else {
    return false;
  }
  // The lead byte and its `extra` continuation bytes must all lie inside the text, so a sequence
  // cut off at the end fails.
  if (i + std::size_t(extra) >= text.size())
    return false;
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80)
      return false;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  // Rejects overlong forms, where a code point is written with more bytes than it needs: C0 80
  // decodes to 0, which is below 0x80, so it fails. Values above 0x10FFFF also fail.
  static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF)
    return false;
  // Advances only on success, so after a failure `i` still points at the offending lead byte.
  i += std::size_t(extra) + 1;
  return true;
}

// The name in ISO-8859-1, or false when a character lies outside it.
bool ToLatin1(const std::string& utf8, std::string& latin1) {
  // On failure the output holds only the characters converted so far; the callers use it only when
  // the result is true.
  latin1.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t codePoint = 0;
    if (!NextCodePoint(utf8, i, codePoint) || codePoint > 0xFF)
      return false;
    // A code point up to 0xFF equals its ISO-8859-1 byte: U+00E9 (bytes C3 A9) becomes the single
    // byte 0xE9.
    latin1 += char(codePoint);
  }
  return true;
}

// The inverse of ToLatin1. Bytes below 0x80 are copied, and each other byte becomes two: 0xE9
// gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
std::string Latin1ToUtf8(const std::string& latin1) {
  std::string utf8;
  for (char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      utf8 += c;
    } else {
      utf8 += char(0xC0 | (byte >> 6));
      utf8 += char(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// The unicode protocol: plain file descriptors on the decoded UTF-8 name.
int UnicodeOpen(TUrlContext* context, const char* url, int flags) {
  // The url is the full library name. A name without the prefix would be widened from Latin-1 by
  // UnwrapFileName.
  const std::string path = UnwrapFileName(url);
  int mode = O_RDONLY;
  // Read-write needs both flag bits. Any opening for writing creates the file and truncates it,
  // and anything else opens it read-only.
  if ((flags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE) {
    mode = O_RDWR | O_CREAT | O_TRUNC;
  } else if (flags & AVIO_FLAG_WRITE) {
    mode = O_WRONLY | O_CREAT | O_TRUNC;
  }
  const int fd = ::open(path.c_str(), mode | O_CLOEXEC, 0666);
  // The errno value becomes the library's negative error code, as TProtocol::open expects.
  if (fd < 0)
    return AVERROR(errno);
  // The descriptor is stored in the pointer-sized privData; Descriptor casts it back.
  context->privData = reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
  context->flags = flags;
  return 0;
}

int Descriptor(const TUrlContext* context) {
  return int(reinterpret_cast<std::intptr_t>(context->privData));
}

int UnicodeRead(TUrlContext* context, unsigned char* buffer, int size) {
  ssize_t done;
  // Retries only when a signal interrupts the read. A return of 0 means end of file, and any other
  // failure gives -1.
  do {
    done = ::read(Descriptor(context), buffer, std::size_t(size));
  } while (done < 0 && errno == EINTR);
  return done < 0 ? -1 : int(done);
}

int UnicodeWrite(TUrlContext* context, const unsigned char* buffer, int size) {
  int written = 0;
  // Loops because write may accept fewer bytes than asked. A write of zero bytes would make this
  // loop spin forever, so it is turned into EIO.
  while (written < size) {
    const ssize_t done =
        ::write(Descriptor(context), buffer + written, std::size_t(size - written));
    if (done < 0 && errno == EINTR)
      continue;
    if (done < 0)
      return AVERROR(errno);
    if (done == 0)
      return AVERROR(EIO);
    written += int(done);
  }
  return written;
}

std::int64_t UnicodeSeek(TUrlContext* context, std::int64_t position, int whence) {
  // AVSEEK_SIZE asks for the file size rather than a move, and the position is then ignored.
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return fstat(Descriptor(context), &info) == 0 ? std::int64_t(info.st_size) : -1;
  }
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Once AVSEEK_FORCE is removed, only 0, 1 or 2 may remain, and that value indexes kWhence;
  // anything else fails.
  whence &= ~AVSEEK_FORCE;
  if (whence < 0 || whence > 2)
    return -1;
  const off_t result = ::lseek(Descriptor(context), off_t(position), kWhence[whence]);
  return result < 0 ? -1 : std::int64_t(result);
}

int UnicodeClose(TUrlContext* context) {
  return ::close(Descriptor(context));
}

constexpr TProtocol kUnicodeProtocol = {"unicode",    UnicodeOpen, UnicodeRead,
                                        UnicodeWrite, UnicodeSeek, UnicodeClose};

struct TProtocolTable {
  std::mutex mutex;
  std::vector<const TProtocol*> protocols;
};

// A function-local static, so the table is built on first use whatever order static objects are
// initialised in.
TProtocolTable& Table() {
  static TProtocolTable table;
  return table;
}

}  // namespace

// Wrapping the prefix in colons means only a whole protocol name matches: "http:x" looks up
// ":http:" and finds it, while "ttp:x" looks up ":ttp:" and fails. The match is case-sensitive,
// and a name with no colon is never such a URL.
bool IsNeverWrappedUrl(const std::string& name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos)
    return false;
  const std::string key = ":" + name.substr(0, colon) + ":";
  return std::strstr(kNeverWrapped, key.c_str()) != nullptr;
}

// True for names holding a character beyond ISO-8859-1, or invalid UTF-8, because WrapFileName
// would add the prefix to these.
bool NeedsWrap(const std::string& name) {
  if (IsNeverWrappedUrl(name))
    return false;
  std::string latin1;
  return !ToLatin1(name, latin1);
}

std::string WrapFileName(const std::string& name) {
  if (IsNeverWrappedUrl(name))
    return name;  // the network protocols take UTF-8 URLs
  std::string latin1;
  // Invalid UTF-8 also fails ToLatin1, so such names get the prefix as well.
  return ToLatin1(name, latin1) ? latin1 : kUnicodePrefix + name;
}

std::string UnwrapFileName(const std::string& libraryName) {
  // sizeof counts the terminating zero, so one is subtracted.
  const std::size_t prefixLength = sizeof kUnicodePrefix - 1;
  if (libraryName.size() > prefixLength &&
      libraryName.compare(0, prefixLength, kUnicodePrefix) == 0) {
    return libraryName.substr(prefixLength);
  }
  // Never-wrapped URLs, including "unicode:" names without the full prefix, stay UTF-8. Everything
  // else came from ToLatin1 and is widened back.
  if (IsNeverWrappedUrl(libraryName))
    return libraryName;
  return Latin1ToUtf8(libraryName);
}

void RegisterUnicodeProtocol() {
  TProtocolTable& table = Table();
  std::lock_guard lock(table.mutex);
  // Compares by name, so repeated calls leave a single entry.
  for (const TProtocol* protocol : table.protocols) {
    if (std::strcmp(protocol->name, kUnicodeProtocol.name) == 0)
      return;
  }
  table.protocols.push_back(&kUnicodeProtocol);
}

const TProtocol* FindProtocol(const std::string& libraryName) {
  TProtocolTable& table = Table();
  std::lock_guard lock(table.mutex);
  for (const TProtocol* protocol : table.protocols) {
    const std::size_t length = std::strlen(protocol->name);
    // The protocol name must be followed by a colon, so "unicode" does not match "unicodex:...";
    // the first match in registration order wins.
    if (libraryName.size() > length && libraryName.compare(0, length, protocol->name) == 0 &&
        libraryName[length] == ':') {
      return protocol;
    }
  }
  return nullptr;
}

int RegisteredProtocolCount() {
  TProtocolTable& table = Table();
  std::lock_guard lock(table.mutex);
  return int(table.protocols.size());
}

}  // namespace qiro
