/*
 * Parses INI text into a list of lines and rebuilds the exact text from them. Each line keeps its
 * raw text and line break and is classified as a section header, a key line or other. Lookups scan
 * the lines: FindSection finds the first matching header, SectionEnd bounds the section at the
 * next header, and Value, SectionValues and SetValue work inside those bounds. SetValue rebuilds
 * through Classify only the one line it touches, so every other line comes back from Text
 * unchanged.
 */
#include "app/ini_document.h"

#include <algorithm>

namespace qiro {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// A value as read: one pair of enclosing double quotes stands for blanks or quotes at its ends.
std::string ReadValue(std::string_view raw) {
  std::string_view value = TrimBlanks(raw);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// The value as written, so that reading it gives it back unchanged.
std::string WrittenValue(std::string_view value) {
  // A value with a blank at either end, or one that itself starts and ends with a quote, gets
  // wrapped in one extra pair of quotes. ReadValue strips exactly that pair, so a value already in
  // quotes reads back with its own quotes.
  const bool blankEnds = !value.empty() && (TrimBlanks(value.substr(0, 1)).empty() ||
                                            TrimBlanks(value.substr(value.size() - 1)).empty());
  const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (blankEnds || quoted)
    return "\"" + std::string(value) + "\"";
  return std::string(value);
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  // The four-iterator form of std::equal returns false when the lengths differ. Only A to Z are
  // folded; every other byte, UTF-8 included, must match exactly.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

TIniDocument::TLine TIniDocument::Classify(std::string text) {
  TLine line;
  const std::string_view trimmed = TrimBlanks(text);
  if (!trimmed.empty() && trimmed.front() == '[') {
    // A header without a closing bracket takes the rest of the line as its name; text after "]" is
    // ignored.
    const std::size_t close = trimmed.find(']');
    line.kind = TLine::lkSection;
    line.name = std::string(TrimBlanks(
        trimmed.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1)));
  } else if (!trimmed.empty() && trimmed.front() != ';') {
    const std::size_t equals = trimmed.find('=');
    if (equals != std::string_view::npos) {
      const std::string_view name = TrimBlanks(trimmed.substr(0, equals));
      if (!name.empty()) {
        line.kind = TLine::lkKey;
        line.name = std::string(name);
        line.value = ReadValue(trimmed.substr(equals + 1));
      }
    }
  }
  line.text = std::move(text);
  return line;
}

TIniDocument TIniDocument::Parse(std::string_view text) {
  TIniDocument document;
  if (text.starts_with(kByteOrderMark)) {
    document.byteOrderMark_ = true;
    text.remove_prefix(kByteOrderMark.size());
  }
  // The first line break decides the break used for lines that have none, such as new lines and an
  // unterminated last line.
  const std::size_t firstBreak = text.find('\n');
  if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r')
    document.lineBreak_ = "\r\n";
  // Text ending in "\n" stops the loop without adding an empty last line, so Text reproduces it.
  // Text without a final break gains one in Text.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string ending = end == std::string_view::npos ? "" : "\n";
    // A carriage return at the very end also ends the line, so a text reads the same again
    // once a line break follows it.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
      ending = "\r\n";
    }
    document.lines_.push_back(Classify(std::string(line)));
    document.lines_.back().ending = std::move(ending);
  }
  return document;
}

std::string TIniDocument::Text() const {
  std::string text = byteOrderMark_ ? std::string(kByteOrderMark) : std::string();
  for (const TLine& line : lines_) {
    text += line.text;
    text += line.ending.empty() ? lineBreak_ : line.ending;
  }
  return text;
}

std::size_t TIniDocument::FindSection(std::string_view section) const {
  const std::string_view name = TrimBlanks(section);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == TLine::lkSection && SameName(lines_[i].name, name))
      return i;
  }
  return std::string::npos;
}

std::size_t TIniDocument::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  // Comments and blank lines before the next header count as part of the section.
  while (i < lines_.size() && lines_[i].kind != TLine::lkSection)
    ++i;
  return i;
}

std::optional<std::string> TIniDocument::Value(std::string_view section,
                                               std::string_view key) const {
  const std::size_t header = FindSection(section);
  if (header == std::string::npos)
    return std::nullopt;
  const std::string_view name = TrimBlanks(key);
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind == TLine::lkKey && SameName(lines_[i].name, name))
      return lines_[i].value;
  }
  return std::nullopt;
}

bool TIniDocument::SectionExists(std::string_view section) const {
  return FindSection(section) != std::string::npos;
}

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const TLine& line : lines_) {
    if (line.kind != TLine::lkSection)
      continue;
    // Names are compared without regard to case, so "[Main]" after "[main]" is dropped and the
    // first spelling is kept.
    const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
      return SameName(name, line.name);
    });
    if (!known)
      names.push_back(line.name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> TIniDocument::SectionValues(
    std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  const std::size_t header = FindSection(section);
  if (header == std::string::npos)
    return values;
  const std::size_t end = SectionEnd(header);
  for (std::size_t i = header + 1; i < end; ++i) {
    const TLine& line = lines_[i];
    if (line.kind != TLine::lkKey)
      continue;
    const bool known = std::any_of(values.begin(), values.end(), [&](const auto& entry) {
      return SameName(entry.first, line.name);
    });
    if (!known)
      values.emplace_back(line.name, line.value);
  }
  return values;
}

bool TIniDocument::SetValue(std::string_view section, std::string_view key,
                            std::string_view value) {
  const std::string_view sectionName = TrimBlanks(section);
  const std::string_view keyName = TrimBlanks(key);
  // These checks mirror Classify. A "]" would cut the section name short, and a key starting with
  // "[" or ";" or holding "=" would read back as a header, a comment or a different key, so the
  // written line would not be found again.
  if (sectionName.empty() || HasLineBreak(sectionName) ||
      sectionName.find(']') != std::string_view::npos)
    return false;
  if (keyName.empty() || HasLineBreak(keyName) || keyName.find('=') != std::string_view::npos ||
      keyName.front() == '[' || keyName.front() == ';')
    return false;
  if (HasLineBreak(value))
    return false;

  const std::string written = WrittenValue(value);
  std::size_t header = FindSection(sectionName);
  if (header == std::string::npos) {
    // A blank line separates the new section from the previous text unless the last line is
    // already blank.
    if (!lines_.empty() && !TrimBlanks(lines_.back().text).empty())
      lines_.push_back(Classify(std::string()));
    lines_.push_back(Classify("[" + std::string(sectionName) + "]"));
    lines_.push_back(Classify(std::string(keyName) + "=" + written));
    return true;
  }
  const std::size_t end = SectionEnd(header);
  std::size_t insertAt = header + 1;
  for (std::size_t i = header + 1; i < end; ++i) {
    if (lines_[i].kind != TLine::lkKey)
      continue;
    // Only the first matching key is replaced. Its name keeps the spelling found in the file and
    // its line keeps its break. Later duplicates stay as they were and remain hidden from Value.
    if (SameName(lines_[i].name, keyName)) {
      std::string ending = std::move(lines_[i].ending);
      lines_[i] = Classify(lines_[i].name + "=" + written);
      lines_[i].ending = std::move(ending);
      return true;
    }
    // insertAt tracks the line after the last key, so a new key goes below the existing keys and
    // above any trailing comments or blank lines. In a section with no keys, it goes right after
    // the header.
    insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + std::ptrdiff_t(insertAt),
                Classify(std::string(keyName) + "=" + written));
  return true;
}

}  // namespace qiro
