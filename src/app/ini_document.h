#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qiro {

// The text of an INI file as lines, read and edited in memory. Section and key names are
// compared without regard to ASCII letter case and without their surrounding blanks; the first
// matching section and the first matching key in it count. Every line that is not edited
// (comments, blank lines, lines without "=", text before the first section) is kept as it was.
class TIniDocument {
 public:
  TIniDocument() = default;
  // Any bytes are accepted; what is not a section header or a key line is kept but ignored.
  static TIniDocument Parse(std::string_view text);
  // The file text: every line with the line break it was read with (new lines and a last line
  // without one get the first line break of the parsed text, "\n" by default).
  std::string Text() const;

  // The value of the key, without surrounding blanks and without one pair of enclosing double
  // quotes; nothing when the section or the key is missing.
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;
  bool SectionExists(std::string_view section) const;
  // Section names in file order (duplicates once, as first written).
  std::vector<std::string> SectionNames() const;
  // Keys and values of a section in file order (later duplicates of a key are left out).
  std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view section) const;

  // Sets the value, creating the section and the key when they are missing. False, with
  // nothing changed, for a name or value the file cannot hold: an empty name, a section name
  // with "]", a key with "=" or starting with "[" or ";", or a line break anywhere.
  bool SetValue(std::string_view section, std::string_view key, std::string_view value);

 private:
  struct TLine {
    std::string text;    // without its line break
    std::string ending;  // the line break as read; empty: the document's
    enum TKind { lkOther, lkSection, lkKey } kind = lkOther;
    std::string name;   // section or key name, trimmed
    std::string value;  // key lines: the value as read
  };

  static TLine Classify(std::string text);
  // Index of the first header of the section, or npos.
  std::size_t FindSection(std::string_view section) const;
  // End of the section that starts at `header`: the index of the next header or size().
  std::size_t SectionEnd(std::size_t header) const;

  std::vector<TLine> lines_;
  std::string lineBreak_ = "\n";
  bool byteOrderMark_ = false;
};

// ASCII case-insensitive equality, as the INI names are compared.
bool SameName(std::string_view a, std::string_view b);
// The text without leading and trailing blanks (spaces and tabs).
std::string_view TrimBlanks(std::string_view text);

}  // namespace qiro
