#pragma once

#include <cstdio>

#include "cli/convert_args.h"

namespace qiro {

// Converts the files of the command line as a batch with the saved settings (and the command
// line's overrides) and prints one result line per file. Returns the exit status: 0 all
// converted, 1 some failed, 130 interrupted.
int RunConvertBatch(const TConvertArgs& args, std::FILE* out, std::FILE* errors);

// Asks a running batch to stop (from a signal handler: only sets a flag).
void RequestBatchInterrupt();

}  // namespace qiro
