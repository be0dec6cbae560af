// Converts a 30 s 1280x720 H.264/AAC clip to 320x240 MPEG-4 768 kbit/s + AAC 128 kbit/s in MP4,
// letterboxed, through the engine (without a frame hook, with one that does nothing, and with the
// batch's effects drawing brightness 300 and one text watermark into every frame) and through
// the reference transcoder program, alternating, and prints the median wall times, their ratios
// and the peak memory of each. Each conversion runs in a child process of its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

struct TMeasure {
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs `work` in a child process and measures it.
template <typename Work>
TMeasure Measure(Work work) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0)
    _exit(work() ? 0 : 1);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  TMeasure measure;
  measure.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  measure.peakKiB = usage.ru_maxrss;
  measure.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return measure;
}

enum THook { hkNone, hkEmpty, hkEffects };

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

bool ConvertWithEngine(const std::string& input, const std::string& output, THook hook) {
  // Text is drawn by the graphics kit, which needs its application object (off screen).
  int argc = 3;
  char name[] = "transcode_bench", platformOption[] = "-platform", platform[] = "offscreen";
  char* argv[] = {name, platformOption, platform, nullptr};
  std::unique_ptr<QGuiApplication> graphics;
  if (hook == hkEffects)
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
  if (hook == hkEmpty)
    engine.SetHookCallback([](qiro::TBitmap24&, bool&, bool&, std::int64_t, int) {});
  if (hook == hkEffects) {
    engine.SetHookCallback([&](qiro::TBitmap24& bitmap, bool&, bool&, std::int64_t pts, int) {
      effects.Draw(record, bitmap, pts);
    });
  }
  engine.Start(false);
  if (engine.Exception())
    std::fprintf(stderr, "engine: %s\n", engine.ExceptionMsg().c_str());
  return engine.Finished() && !engine.Exception();
}

bool ConvertWithReference(const std::string& input, const std::string& output) {
  const pid_t child = fork();
  if (child == 0) {
    execlp("ffmpeg", "ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", input.c_str(), "-vf",
           kFilter, "-c:v", "mpeg4", "-b:v", "768k", "-c:a", "aac", "-b:a", "128k", output.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  qiro::fixture::EnsureLibrariesLoaded();
  qiro::fixture::TTempDir folder;
  const std::string input = folder.File("source.mp4");
  qiro::fixture::TFixtureSpec spec;
  spec.width = 1280;
  spec.height = 720;
  spec.frameRate = {25, 1};
  spec.durationSeconds = 30;
  spec.videoCodec = "libx264";
  spec.videoBitRate = 3000000;
  spec.audioCodec = "aac";
  std::printf("writing the 30 s 1280x720 H.264/AAC source...\n");
  qiro::fixture::WriteFixture(input, spec);

  std::vector<double> engineTimes, hookTimes, effectsTimes, referenceTimes;
  long enginePeak = 0, hookPeak = 0, effectsPeak = 0, referencePeak = 0;
  for (int round = 0; round < rounds; ++round) {
    const TMeasure engine =
        Measure([&] { return ConvertWithEngine(input, folder.File("engine.mp4"), hkNone); });
    const TMeasure reference =
        Measure([&] { return ConvertWithReference(input, folder.File("reference.mp4")); });
    const TMeasure hooked =
        Measure([&] { return ConvertWithEngine(input, folder.File("hook.mp4"), hkEmpty); });
    const TMeasure withEffects =
        Measure([&] { return ConvertWithEngine(input, folder.File("effects.mp4"), hkEffects); });
    if (!engine.ok || !reference.ok || !hooked.ok || !withEffects.ok) {
      std::fprintf(stderr, "a conversion failed (engine %d, reference %d, hook %d, effects %d)\n",
                   engine.ok, reference.ok, hooked.ok, withEffects.ok);
      return 1;
    }
    std::printf(
        "round %d: engine %.2f s, reference %.2f s, engine with hook %.2f s, with effects %.2f s\n",
        round + 1, engine.seconds, reference.seconds, hooked.seconds, withEffects.seconds);
    effectsTimes.push_back(withEffects.seconds);
    effectsPeak = std::max(effectsPeak, withEffects.peakKiB);
    engineTimes.push_back(engine.seconds);
    referenceTimes.push_back(reference.seconds);
    hookTimes.push_back(hooked.seconds);
    enginePeak = std::max(enginePeak, engine.peakKiB);
    referencePeak = std::max(referencePeak, reference.peakKiB);
    hookPeak = std::max(hookPeak, hooked.peakKiB);
  }
  const double engine = Median(engineTimes);
  const double reference = Median(referenceTimes);
  const double hooked = Median(hookTimes);
  const double withEffects = Median(effectsTimes);
  std::printf("median wall time: engine %.2f s, reference %.2f s, engine with hook %.2f s\n",
              engine, reference, hooked);
  std::printf("engine / reference: %.3f\n", engine / reference);
  std::printf("engine with hook / engine: %.3f\n", hooked / engine);
  std::printf("engine with effects (brightness 300, one text watermark) / engine: %.3f\n",
              withEffects / engine);
  std::printf(
      "peak memory: engine %ld KiB, reference %ld KiB, engine with hook %ld KiB, with effects %ld "
      "KiB\n",
      enginePeak, referencePeak, hookPeak, effectsPeak);
  std::printf("output sizes: engine %ju bytes, reference %ju bytes\n",
              std::uintmax_t(std::filesystem::file_size(folder.File("engine.mp4"))),
              std::uintmax_t(std::filesystem::file_size(folder.File("reference.mp4"))));
  return 0;
}
