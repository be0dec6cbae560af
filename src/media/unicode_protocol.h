#pragma once

#include <cstdint>
#include <string>

namespace qiro {

// File names inside the program are UTF-8. The libraries get "library names": the name in
// the 8-bit code page (ISO-8859-1) when it survives the conversion, else "unicode:utf8:"
// followed by the UTF-8 name, which our own "unicode" protocol opens. URLs of the network
// protocols that are never wrapped pass in UTF-8, unchanged both ways.
inline constexpr char kUnicodePrefix[] = "unicode:utf8:";

// True when the text before the first ":" names a protocol that is never wrapped.
bool IsNeverWrappedUrl(const std::string& name);
bool NeedsWrap(const std::string& name);
std::string WrapFileName(const std::string& name);
std::string UnwrapFileName(const std::string& libraryName);

// An open file of one of our protocols.
struct TUrlContext {
  void* privData = nullptr;
  int flags = 0;
};

// A protocol of our own table, in the shape the container library once registered.
struct TProtocol {
  const char* name;
  int (*open)(TUrlContext* context, const char* url, int flags);       // 0 or a negative error
  int (*read)(TUrlContext* context, unsigned char* buffer, int size);  // count or -1
  // The count, or a negative library error code that says why (AVERROR(ENOSPC) on a full disk).
  int (*write)(TUrlContext* context, const unsigned char* buffer, int size);
  std::int64_t (*seek)(TUrlContext* context, std::int64_t position, int whence);  // or -1
  int (*close)(TUrlContext* context);
};

// Adds the "unicode" protocol to our table unless it is there already.
void RegisterUnicodeProtocol();
// The registered protocol whose "<name>:" starts the library name, or null.
const TProtocol* FindProtocol(const std::string& libraryName);
int RegisteredProtocolCount();

}  // namespace qiro
