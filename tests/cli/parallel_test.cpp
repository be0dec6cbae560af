// One headless converter per file under GNU parallel, as the README's "Converting many files on
// many machines" runs them: every output is there and whole, and the exit status of the whole
// batch tells whether a file failed.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "clip_reader.h"
#include "fixture_writer.h"
#include "temp_dir.h"

namespace qiro {
namespace {

struct TRun {
  int status = -1;
  std::string out;
};

// Runs a shell command line; its standard output and error together.
TRun Shell(const std::string& command) {
  TRun run;
  std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr)
    return run;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
    run.out += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text)
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

TEST(GnuParallel, RunsOneConverterPerFileAndTellsTheBatchsStatus) {
  fixture::EnsureLibrariesLoaded();
  fixture::TTempDir folder;
  // The converters share the data folder, as on one machine; each run takes it as it finds it.
  setenv("QIRO_DATA_DIR", folder.File("data").c_str(), 1);
  setenv("HOME", folder.Path().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<std::string> sources;
  for (const char* name : {"one", "two", "three", "four"}) {
    fixture::TFixtureSpec spec;
    spec.durationSeconds = 1;
    sources.push_back(folder.File(std::string(name) + ".mp4"));
    fixture::WriteFixture(sources.back(), spec);
  }
  const std::string output = folder.File("out");
  const auto parallel = [&](const std::vector<std::string>& files) {
    std::string command = "parallel --will-cite -j 2 " + Quoted(QIRO_CONVERT_PROGRAM) + " -o " +
                          Quoted(output) + " {} :::";
    for (const std::string& file : files)
      command += " " + Quoted(file);
    return Shell(command);
  };

  const TRun good = parallel(sources);
  EXPECT_EQ(good.status, 0) << good.out;
  for (const std::string& source : sources) {
    const std::string stem = std::filesystem::path(source).stem().string();
    const std::string converted = output + "/" + stem + "_(new).mp4";
    EXPECT_NE(good.out.find("OK " + source + " -> " + converted), std::string::npos) << good.out;
    const fixture::TClipInfo clip = fixture::ReadClip(converted);
    ASSERT_EQ(clip.streams.size(), 2u) << converted;
    EXPECT_NEAR(clip.durationSeconds, 1.0, 0.1) << converted;
    // Every picture of the second, in order (the format's frame rate repeats a few).
    std::vector<int> pictures = clip.streams[0].frameNumbers;
    EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end())) << converted;
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    std::vector<int> counting(25);
    for (int i = 0; i < 25; ++i)
      counting[std::size_t(i)] = i;
    EXPECT_EQ(pictures, counting) << converted;
  }

  // One file that is no video among them: its converter fails, the others convert, and the
  // batch's status counts the failure.
  const std::string notes = folder.File("notes.mp4");
  std::ofstream(notes) << "not a video\n";
  const TRun mixed = parallel({sources[0], notes, sources[1]});
  EXPECT_EQ(mixed.status, 1) << mixed.out;
  EXPECT_NE(mixed.out.find("FAILED " + notes + ": "), std::string::npos) << mixed.out;
  EXPECT_NE(mixed.out.find("OK " + sources[0] + " -> "), std::string::npos) << mixed.out;
  EXPECT_NE(mixed.out.find("OK " + sources[1] + " -> "), std::string::npos) << mixed.out;
}

}  // namespace
}  // namespace qiro
