#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qiro {

// Prints, per file, the probe's information text and its file, first audio and first video
// records as "Field: value" lines. Returns 0, or 1 when a file could not be opened (its error
// goes to `errors`) or the media libraries could not be loaded.
int PrintProbeReport(const std::vector<std::string>& files, std::FILE* out, std::FILE* errors);

}  // namespace qiro
