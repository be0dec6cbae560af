/*
 * Gives one settings file on disk a read-and-write interface over TIniDocument. Each read parses
 * the whole file again, and each write reads, edits and replaces it through Update.
 * ParseIniInteger is the single integer rule every integer read uses.
 */
#include "app/ini_file.h"

#include <charconv>
#include <optional>

#include "app/atomic_file.h"

namespace qiro {

bool ParseIniInteger(std::string_view text, int& value) {
  text = TrimBlanks(text);
  // from_chars takes a minus sign but not a plus sign.
  if (text.starts_with('+') && !text.starts_with("+-"))
    text.remove_prefix(1);
  if (text.empty())
    return false;
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
  // Trailing text such as "12abc" fails the end check, and a number beyond int range gives
  // result_out_of_range; in both cases value keeps what it held.
  if (error != std::errc() || end != text.data() + text.size())
    return false;
  value = parsed;
  return true;
}

TIniDocument TIniFile::Read() const {
  const TTextFile file = ReadTextFile(path_);
  // A missing file with built-in text reads as that text. A missing file without it, or a failed
  // read, reads as an empty document, which gives every caller its default.
  if (file.status == rsMissing && !missingText_.empty())
    return TIniDocument::Parse(missingText_);
  return file.status == rsRead ? TIniDocument::Parse(file.text) : TIniDocument();
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view defaultValue) const {
  std::optional<std::string> value = Read().Value(section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
  const std::optional<std::string> text = Read().Value(section, key);
  int value = defaultValue;
  return text && ParseIniInteger(*text, value) ? value : defaultValue;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // The default is passed as 1 or 0, so a value that is no integer returns it unchanged.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const {
  return Read().SectionExists(section);
}

std::vector<std::string> TIniFile::ReadSections() const {
  return Read().SectionNames();
}

bool TIniFile::Update(const std::function<bool(TIniDocument&)>& edit, std::string* error) const {
  const TTextFile file = ReadTextFile(path_);
  if (file.status == rsFailed) {
    // Writing over a file we could not read would lose everything else in it.
    if (error != nullptr)
      *error = file.error;
    return false;
  }
  // For a missing file, the parsed text is whatever the read returned. missingText_ plays no part
  // here, so a write to a missing file does not copy the built-in text into it.
  TIniDocument document = TIniDocument::Parse(file.text);
  if (!edit(document))
    return false;
  return ReplaceFileContents(path_, document.Text(), error);
}

bool TIniFile::WriteString(std::string_view section, std::string_view key,
                           std::string_view value) const {
  return Update([&](TIniDocument& document) { return document.SetValue(section, key, value); });
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) const {
  return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) const {
  return WriteString(section, key, value ? "1" : "0");
}

}  // namespace qiro
