/*
 * Counts and cuts UTF-8 text by where characters start: a byte starts a character unless its top
 * two bits are 10. The functions scan the bytes with that test alone and cut only at such starts.
 */
#include "app/utf8_text.h"

namespace qiro {
namespace {

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offsets where characters start; the first byte always starts one.
bool StartsCharacter(std::string_view text, std::size_t i) {
  return i == 0 || !IsContinuation(text[i]);
}

}  // namespace

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    count += StartsCharacter(text, i) ? 1 : 0;
  return count;
}

std::string Utf8Left(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test is true at the start of the character with zero-based index count, so the text is
    // cut just before it: "héllo" with count 2 cuts at byte 3 and gives "hé".
    if (StartsCharacter(text, i) && seen++ == count)
      return std::string(text.substr(0, i));
  }
  return std::string(text);
}

std::string Utf8Right(std::string_view text, std::size_t count) {
  if (count == 0)
    return {};
  std::size_t seen = 0;
  // The scan runs backwards and stops at the start of the count-th character from the end.
  for (std::size_t i = text.size(); i-- > 0;) {
    if (StartsCharacter(text, i) && ++seen == count)
      return std::string(text.substr(i));
  }
  return std::string(text);
}

}  // namespace qiro
