// qiro-probe FILE...: what each media file holds.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/probe_report.h"

int main(int argc, char** argv) {
  // With no file, usage goes to stderr with status 2; --help or -h as the first argument prints it
  // to stdout with status 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fprintf(argc < 2 ? stderr : stdout, "usage: qiro-probe FILE...\n");
    return argc < 2 ? 2 : 0;
  }
  return qiro::PrintProbeReport(std::vector<std::string>(argv + 1, argv + argc), stdout, stderr);
}
