#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ini_document.h"

namespace qiro {

// One settings file on disk. Every call reads the file afresh and every write is on disk (the
// file replaced as a whole, never half written) when it returns; nothing is cached, so a value
// written anywhere is seen by the next read anywhere.
//
// Reads never fail: a missing, unreadable or damaged file, a missing section or key, and a
// value that is not of the asked type all give the caller's default. Writes return false when
// the value could not be stored; a file that exists but cannot be read is then left as it is.
class TIniFile {
 public:
  explicit TIniFile(std::string path) : path_(std::move(path)) {}
  // A file that does not exist reads as `missingText` (which must outlive the object).
  TIniFile(std::string path, std::string_view missingText)
      : path_(std::move(path)), missingText_(missingText) {}

  const std::string& FileName() const { return path_; }

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  // A decimal whole number (optional sign) that fits an int; anything else gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // True for any non-zero integer; a value that is no integer gives the default.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  bool WriteString(std::string_view section, std::string_view key, std::string_view value) const;
  bool WriteInteger(std::string_view section, std::string_view key, int value) const;
  // "1" or "0".
  bool WriteBool(std::string_view section, std::string_view key, bool value) const;

  bool SectionExists(std::string_view section) const;
  std::vector<std::string> ReadSections() const;

  // The whole file, for many reads in one operation (an empty document when it cannot be read).
  TIniDocument Read() const;
  // Many writes in one operation: `edit` changes the document, which then replaces the file.
  // False when the file cannot be read or written, or `edit` returns false (nothing written).
  bool Update(const std::function<bool(TIniDocument&)>& edit, std::string* error = nullptr) const;

 private:
  std::string path_;
  std::string_view missingText_;
};

// The integer a value text stands for, as TIniFile reads it.
bool ParseIniInteger(std::string_view text, int& value);

}  // namespace qiro
