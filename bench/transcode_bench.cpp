// Converts a 30 s 1280x720 H.264/AAC clip to 320x240 MPEG-4 768 kbit/s + AAC 128 kbit/s in MP4,
// letterboxed: through the engine with its stages overlapping, with them run one after another
// on one thread (the loop as it was before they overlapped), with a frame hook that does
// nothing, with the batch's effects drawing brightness 300 and one text watermark into every
// frame, and through the reference transcoder program. One round runs each once, in an order
// that turns from round to round; each conversion runs in a child process of its own, measured
// for wall time, processor time and peak memory. Prints the medians, the ratios the engine is
// judged by, and the machine's load average before and after (the figures mean little on a
// busy machine).
//
//   transcode_bench [ROUNDS] [--only KIND] [--source FILE] [--output FILE]
//     ROUNDS     rounds to run (default 5)
//     --only     one conversion in this process (how each measured one runs; also for a
//                profiler): engine, serial, hook, effects or reference
//     --source   use FILE as the clip instead of writing one
//     --output   where --only writes
//     --today    PROGRAM: this benchmark built from the engine as it was before its stages
//                overlapped; its engine conversion is measured as one more, "today"
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>

#include "app/frame_effects.h"
#include "engine/custom_ffmpeg.h"
#include "fixture_writer.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kFilter[] = "scale=320:180,pad=320:240:0:30";

enum TKind { kdEngine, kdSerial, kdHook, kdEffects, kdReference, kdToday, kdCount };
constexpr const char* kKindNames[kdCount] = {"engine",  "serial",    "hook",
                                             "effects", "reference", "today"};

struct TMeasure {
  double seconds = 0;     // wall time
  double cpuSeconds = 0;  // user + system time of the child and its threads
  long peakKiB = 0;
  bool ok = false;
};

// Runs the program in a child process of its own (a fresh one, so that its peak memory is its
// own) and measures it.
TMeasure Measure(const std::vector<std::string>& command) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    // Its own report of what it did is no part of this one.
    if (const int null = open("/dev/null", O_WRONLY); null >= 0)
      dup2(null, STDOUT_FILENO);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
      arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    execvp(arguments[0], arguments.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  TMeasure measure;
  measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measure.cpuSeconds = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6 +
                       double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
  measure.peakKiB = usage.ru_maxrss;
  measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return measure;
}

// Brightness 300 and one transparent text watermark shown on every frame.
qiro::TlvFilesRecord EffectsRecord() {
  qiro::TlvFilesRecord record;
  record.Brightness = 300;
  qiro::TWmRec text;
  text.Kind = qiro::wkText;
  text.Text = "Qiro Video Converter";
  text.TextLeft = 40;
  text.TextTop = 40;
  text.TextWidth = 420;
  text.TextHeight = 48;
  text.TextOpacity = 200;
  text.EndSec = 1000000;
  record.WaterMarks.push_back(text);
  return record;
}

bool ConvertWithEngine(const std::string& input, const std::string& output, TKind kind) {
  // Text is drawn by the graphics kit, which needs its application object (off screen).
  int argc = 3;
  char name[] = "transcode_bench", platformOption[] = "-platform", platform[] = "offscreen";
  char* argv[] = {name, platformOption, platform, nullptr};
  std::unique_ptr<QGuiApplication> graphics;
  if (kind == kdEffects)
    graphics = std::make_unique<QGuiApplication>(argc, argv);
  qiro::TFrameEffects effects;
  const qiro::TlvFilesRecord record = EffectsRecord();

  qiro::TCustomFFmpeg engine;
  if (!engine.OpenInput(input))
    return false;
  engine.SetOption("vf", kFilter);
  engine.SetOption("vcodec", "mpeg4");
  engine.SetOption("b", "768k");
  engine.SetOption("acodec", "aac");
  engine.SetOption("ab", "128k");
  if (engine.OpenOutput(output, false) < 0)
    return false;
  engine.SetOverlappingStages(kind != kdSerial);
  if (kind == kdHook)
    engine.SetHookCallback([](qiro::TBitmap24&, bool&, bool&, std::int64_t, int) {});
  if (kind == kdEffects) {
    engine.SetHookCallback([&](qiro::TBitmap24& bitmap, bool&, bool&, std::int64_t pts, int) {
      effects.Draw(record, bitmap, pts);
    });
  }
  engine.Start(false);
  if (engine.Exception())
    std::fprintf(stderr, "engine: %s\n", engine.ExceptionMsg().c_str());
  return engine.Finished() && !engine.Exception();
}

std::vector<std::string> ReferenceCommand(const std::string& input, const std::string& output) {
  return {"ffmpeg", "-nostdin", "-y",   "-loglevel", "error", "-i",  input,  "-vf",  kFilter,
          "-c:v",   "mpeg4",    "-b:v", "768k",      "-c:a",  "aac", "-b:a", "128k", output};
}

std::string Contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string LoadText() {
  double load[3] = {};
  if (getloadavg(load, 3) != 3)
    return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

int KindOf(const std::string& name) {
  for (int kind = 0; kind < kdCount; ++kind) {
    if (name == kKindNames[kind])
      return kind;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  int only = -1;
  std::string source, output, today;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--only" && i + 1 < argc) {
      only = KindOf(argv[++i]);
      if (only < 0) {
        std::fprintf(stderr, "unknown kind %s\n", argv[i]);
        return 2;
      }
    } else if (argument == "--source" && i + 1 < argc) {
      source = argv[++i];
    } else if (argument == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (argument == "--today" && i + 1 < argc) {
      today = argv[++i];
    } else if (std::atoi(argument.c_str()) > 0) {
      rounds = std::atoi(argument.c_str());
    } else {
      std::fprintf(stderr,
                   "usage: transcode_bench [ROUNDS] [--only KIND] [--source FILE] [--output FILE] "
                   "[--today PROGRAM]\n");
      return 2;
    }
  }
  qiro::fixture::EnsureLibrariesLoaded();
  qiro::fixture::TTempDir folder;
  if (source.empty()) {
    source = folder.File("source.mp4");
    qiro::fixture::TFixtureSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frameRate = {25, 1};
    spec.durationSeconds = 30;
    spec.videoCodec = "libx264";
    spec.videoBitRate = 3000000;
    spec.audioCodec = "aac";
    std::printf("writing the 30 s 1280x720 H.264/AAC source...\n");
    qiro::fixture::WriteFixture(source, spec);
  }
  if (only >= 0) {
    if (output.empty())
      output = folder.File("only.mp4");
    const auto start = Clock::now();
    const bool ok = only == kdReference ? Measure(ReferenceCommand(source, output)).ok
                                        : ConvertWithEngine(source, output, TKind(only));
    std::printf("%s: %.2f s%s\n", kKindNames[only],
                std::chrono::duration<double>(Clock::now() - start).count(), ok ? "" : " (failed)");
    return ok ? 0 : 1;
  }

  std::vector<TKind> kinds = {kdEngine, kdSerial, kdHook, kdEffects, kdReference};
  if (!today.empty())
    kinds.push_back(kdToday);
  const std::string loadBefore = LoadText();
  std::array<std::vector<TMeasure>, kdCount> measures;
  for (int round = 0; round < rounds; ++round) {
    std::string line = "round " + std::to_string(round + 1) + ":";
    for (std::size_t step = 0; step < kinds.size(); ++step) {
      const TKind kind = kinds[(step + std::size_t(round)) % kinds.size()];
      const std::string target = folder.File(std::string(kKindNames[kind]) + ".mp4");
      const std::string program = kind == kdToday ? today : "/proc/self/exe";
      const TMeasure measure =
          Measure(kind == kdReference
                      ? ReferenceCommand(source, target)
                      : std::vector<std::string>{program, "--only",
                                                 kind == kdToday ? "engine" : kKindNames[kind],
                                                 "--source", source, "--output", target});
      if (!measure.ok) {
        std::fprintf(stderr, "\nthe %s conversion failed\n", kKindNames[kind]);
        return 1;
      }
      measures[std::size_t(kind)].push_back(measure);
      char text[96];
      std::snprintf(text, sizeof text, " %s %.2f s (cpu %.2f s)", kKindNames[kind], measure.seconds,
                    measure.cpuSeconds);
      line += text;
    }
    // One line at the end: what the conversions say on their error output stays apart.
    std::printf("%s  load %s\n", line.c_str(), LoadText().c_str());
    std::fflush(stdout);
  }

  std::array<double, kdCount> wall{}, cpu{};
  std::array<long, kdCount> peak{};
  for (const TKind kind : kinds) {
    std::vector<double> seconds, cpuSeconds;
    for (const TMeasure& measure : measures[std::size_t(kind)]) {
      seconds.push_back(measure.seconds);
      cpuSeconds.push_back(measure.cpuSeconds);
      peak[std::size_t(kind)] = std::max(peak[std::size_t(kind)], measure.peakKiB);
    }
    wall[std::size_t(kind)] = Median(seconds);
    cpu[std::size_t(kind)] = Median(cpuSeconds);
  }
  std::printf("\nmedians over %d rounds (wall / processor time / peak memory):\n", rounds);
  for (const TKind kind : kinds) {
    std::printf("  %-9s %6.2f s %6.2f s %8ld KiB\n", kKindNames[kind], wall[std::size_t(kind)],
                cpu[std::size_t(kind)], peak[std::size_t(kind)]);
  }
  // Each ratio as the median of the ratios within a round, whose conversions ran one after
  // another (a machine shared with others changes its pace over minutes), and as the ratio of
  // the medians above.
  const auto ratio = [&](TKind a, TKind b, bool processor) {
    std::vector<double> perRound;
    for (std::size_t r = 0; r < measures[std::size_t(a)].size(); ++r) {
      const TMeasure& x = measures[std::size_t(a)][r];
      const TMeasure& y = measures[std::size_t(b)][r];
      perRound.push_back(processor ? x.cpuSeconds / y.cpuSeconds : x.seconds / y.seconds);
    }
    const double medians = processor ? cpu[std::size_t(a)] / cpu[std::size_t(b)]
                                     : wall[std::size_t(a)] / wall[std::size_t(b)];
    char text[80];
    std::snprintf(text, sizeof text, "%.3f  (medians: %.3f)", Median(perRound), medians);
    return std::string(text);
  };
  std::printf("\nratios: median of the rounds' own (ratio of the medians)\n");
  std::printf("1. engine / reference wall time:            %s  target <= 0.75\n",
              ratio(kdEngine, kdReference, false).c_str());
  if (!today.empty()) {
    std::printf("2. engine / today's engine processor time:   %s  target <= 1.10\n",
                ratio(kdEngine, kdToday, true).c_str());
  }
  std::printf("%s engine / one-thread loop processor time:  %s%s\n", today.empty() ? "2." : "  ",
              ratio(kdEngine, kdSerial, true).c_str(), today.empty() ? "  target <= 1.10" : "");
  std::printf("3. engine / reference peak memory:           %.3f  target <= 1.20\n",
              double(peak[std::size_t(kdEngine)]) / double(peak[std::size_t(kdReference)]));
  std::printf("4. effects / engine wall time:               %s  target <= 1.15\n",
              ratio(kdEffects, kdEngine, false).c_str());
  std::printf("   one-thread loop / reference wall time:    %s\n",
              ratio(kdSerial, kdReference, false).c_str());
  std::printf("   empty hook / engine wall time:            %s\n",
              ratio(kdHook, kdEngine, false).c_str());
  if (!today.empty()) {
    std::printf("   today's engine / reference wall time:     %s\n",
                ratio(kdToday, kdReference, false).c_str());
  }
  std::printf("load average (1, 5, 15 min): before %s, after %s; %ld processors\n",
              loadBefore.c_str(), LoadText().c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("output sizes: engine %ju bytes, serial %ju bytes, reference %ju bytes\n",
              std::uintmax_t(std::filesystem::file_size(folder.File("engine.mp4"))),
              std::uintmax_t(std::filesystem::file_size(folder.File("serial.mp4"))),
              std::uintmax_t(std::filesystem::file_size(folder.File("reference.mp4"))));
  std::printf("the engine's output and the one-thread loop's are %s\n",
              Contents(folder.File("engine.mp4")) == Contents(folder.File("serial.mp4"))
                  ? "the same bytes"
                  : "NOT the same bytes");
  return 0;
}
