#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace qiro::testing_env {

// Sets the process's time zone for one test and restores it after.
class TScopedTimeZone {
 public:
  explicit TScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ"))
      old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  TScopedTimeZone(const TScopedTimeZone&) = delete;
  TScopedTimeZone& operator=(const TScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Makes a folder the working folder for one test, so that relative names lead there.
class TScopedWorkingFolder {
 public:
  explicit TScopedWorkingFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~TScopedWorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(old_, ignored);
  }
  TScopedWorkingFolder(const TScopedWorkingFolder&) = delete;
  TScopedWorkingFolder& operator=(const TScopedWorkingFolder&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace qiro::testing_env
