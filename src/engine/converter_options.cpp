#include "engine/converter_options.h"

#include <cmath>
#include <ctime>

namespace qiro {

void ResetInputOptions(TInputOptions& options) {
  options = TInputOptions();
}

void ResetOutputOptions(TOutputOptions& options) {
  options = TOutputOptions();
}

std::int64_t DateToUnixTime(double date) {
  tzset();
  // `timezone` is the standard offset in seconds west of UTC, the sign of a bias.
  return std::llround((date - 25569.0 + double(timezone) / 86400.0) * 86400.0);
}

}  // namespace qiro
