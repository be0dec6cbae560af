#pragma once

#include <stdexcept>
#include <string>

namespace qiro {

// The engine's error for option and set-up failures; the text is the fixed English message the
// component hands on as its LastError.
class FFmpegException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A broken precondition of an option value (the tag options); kept apart from FFmpegException
// because callers report it as an assertion, not as an option error.
class TAssertionError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace qiro
