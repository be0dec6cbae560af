// qiro-convert: converts files with the saved format settings, without a window.
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/format_table.h"
#include "cli/batch_runner.h"
#include "cli/convert_args.h"
#include "cli/probe_report.h"
#include "qiro_version.h"

namespace {

// Runs as the SIGINT and SIGTERM handler; it only passes the request on to the batch.
void OnInterrupt(int) {
  qiro::RequestBatchInterrupt();
}

// Prints each caption, then the group's listed entries with code and name, in FormatEntries order
// rather than the group's.
void ListFormats() {
  for (const qiro::TFormatGroup& group : qiro::FormatGroups()) {
    std::printf("%.*s\n", int(group.caption.size()), group.caption.data());
    for (const qiro::TFormatEntry& entry : qiro::FormatEntries()) {
      for (const std::string_view name : group.formats) {
        if (name == entry.name)
          std::printf("  %4d  %.*s\n", entry.code, int(name.size()), name.data());
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  qiro::TConvertArgs args;
  try {
    // argv + 1 drops the program name, which ParseConvertArgs expects left out.
    args = qiro::ParseConvertArgs(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "qiro-convert: %s\n%s", error.what(), qiro::kConvertUsage);
    return 2;
  }
  // Help, version, format list and info are checked in this order; the first one set ends the run
  // without converting.
  if (args.help) {
    std::fputs(qiro::kConvertUsage, stdout);
    return 0;
  }
  if (args.version) {
    std::printf("qiro-convert %s\n", QIRO_VERSION_TEXT);
    return 0;
  }
  if (args.listFormats) {
    ListFormats();
    return 0;
  }
  if (args.info)
    return qiro::PrintProbeReport({*args.info}, stdout, stderr);
  // Only a batch run installs the handlers, so Ctrl-C asks it to stop instead of ending the
  // process.
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
  return qiro::RunConvertBatch(args, stdout, stderr);
}
