/*
 * Runs a command-line conversion batch without a window. It installs default files, writes the
 * command line's overrides into a temporary copy of the settings, loads the media libraries, adds
 * the files and copies trims, crops, effects and watermarks into every row. Main-thread delivery
 * is turned off, so converter and logger callbacks run on whichever thread raises them, and they
 * touch per-task state only under one mutex. The calling thread serves main-thread work in 250 ms
 * slices, redraws progress and forwards an interrupt as a stop request. Finally it prints one OK
 * or FAILED line per file and returns 0, 1 or 130.
 */
#include "cli/batch_runner.h"

#include <unistd.h>

#include <QGuiApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "app/batch.h"
#include "app/global_object.h"
#include "app/platform.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app/text_box.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/main_thread.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// RequestBatchInterrupt sets this flag, possibly from a signal handler, and the wait loop reads
// it. It is atomic so both sides see it without a lock.
std::atomic<bool> gInterrupted{false};

// Holds one task's progress as the callbacks last reported it. `started` is set on the task's
// first progress event, and `end` holds its terminate info once `done` is set.
struct TTaskState {
  int percent = 0;
  int fps = 0;
  bool running = false;
  bool done = false;
  TTerminateInfo end;
  std::chrono::steady_clock::time_point started;
};

// Negative input gives 0, and fractions are cut to whole seconds, so 125.7 gives "02:05". Minutes
// do not wrap into hours, so 3700 gives "61:40".
std::string ClockText(double seconds) {
  const int whole = seconds > 0 ? int(seconds) : 0;
  return Format("%02d:%02d", whole / 60, whole % 60);
}

// A copy of the settings file with the command line's overrides, used for this run only.
class TRunSettings {
 public:
  // Without any override, the run uses the saved settings file as it is. Otherwise the file is
  // copied into a fresh temporary folder, and the global object is pointed at the copy before
  // anything is written, so the overrides go to the copy. The section is named from the FormatCode
  // just written, or from the saved one (1 if absent). This way --zoom and --param land in the
  // section of the format actually used.
  TRunSettings(TGlobalObject& global, const TConvertArgs& args) {
    if (!args.formatCode && !args.outputDir && !args.zoom && args.params.empty())
      return;
    // mkdtemp replaces the trailing XXXXXX in place. If it fails, no override is applied.
    char pattern[] = "/tmp/qiro-convert-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
      return;
    folder_ = pattern;
    const std::string copy = folder_ + "/" + std::string(kSettingsFileName);
    std::error_code error;
    std::filesystem::copy_file(global.SettingsIniPath(), copy, error);
    global.SetSettingsIniPath(copy);
    const TIniFile settings = global.Settings();
    if (args.formatCode)
      settings.WriteString(kSettingsSection, kFormatCodeKey, std::to_string(*args.formatCode));
    if (args.outputDir)
      settings.WriteString(kSettingsSection, kOutputFolderKey, *args.outputDir);
    const std::string section =
        FormatSectionName(settings.ReadInteger(kSettingsSection, kFormatCodeKey, 1));
    if (args.zoom)
      settings.WriteString(section, "parazoom", *args.zoom);
    for (const auto& [key, value] : args.params)
      settings.WriteString(section, key, value);
  }
  // Removing the folder also removes the copied settings. The error_code overload keeps the
  // destructor from throwing.
  ~TRunSettings() {
    std::error_code error;
    if (!folder_.empty())
      std::filesystem::remove_all(folder_, error);
  }

 private:
  std::string folder_;
};

// Text watermarks are drawn by the graphics kit, which needs its application object: one off
// screen for the run when the program has none, as nothing is shown.
class TOffscreenGraphics {
 public:
  // The offscreen application is created only when some watermark is text and no application
  // object exists yet. A run with only picture watermarks creates none.
  explicit TOffscreenGraphics(const TConvertArgs& args) {
    bool text = false;
    for (const TWmRec& item : args.watermarks)
      text = text || item.Kind == wkText;
    if (text && QGuiApplication::instance() == nullptr)
      app_ = std::make_unique<QGuiApplication>(argc_, argv_);
  }

 private:
  // The application object keeps references to argc and argv, so they are members declared before
  // app_, which makes them outlive it.
  char name_[13] = "qiro-convert";
  char platformOption_[10] = "-platform";
  char platform_[10] = "offscreen";
  int argc_ = 3;
  char* argv_[4] = {name_, platformOption_, platform_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// The command line's effects and watermarks, for every file; text boxes without a size fit
// their text.
void ApplyEdits(const TConvertArgs& args, std::vector<TBatchRow>& rows) {
  // Box sizes are fitted once on a local copy, and that same list then replaces every row's
  // watermarks. Effects not given on the command line keep each row's own value.
  std::vector<TWmRec> watermarks = args.watermarks;
  for (TWmRec& item : watermarks) {
    if (item.Kind == wkText && (item.TextWidth <= 0 || item.TextHeight <= 0)) {
      const QSize size = FittedTextBox(item);
      item.TextWidth = size.width();
      item.TextHeight = size.height();
    }
  }
  for (TBatchRow& row : rows) {
    TlvFilesRecord& record = row.record;
    record.Brightness = args.brightness.value_or(record.Brightness);
    record.Contrast = args.contrast.value_or(record.Contrast);
    record.Saturation = args.saturation.value_or(record.Saturation);
    record.Exposure = args.exposure.value_or(record.Exposure);
    record.WaterMarks = watermarks;
  }
}

}  // namespace

void RequestBatchInterrupt() {
  gInterrupted = true;
}

// Order matters: the settings overrides are in place before the batch is built, and the offscreen
// application exists before ApplyEdits and the conversion run.
int RunConvertBatch(const TConvertArgs& args, std::FILE* out, std::FILE* errors) {
  TGlobalObject global;
  for (const std::string& problem : InstallDefaultFiles(global).errors)
    std::fprintf(errors, "%s\n", problem.c_str());
  TRunSettings runSettings(global, args);
  const TOffscreenGraphics graphics(args);

  TFFmpegConverter converter;
  // Without the libraries nothing can convert, so the run ends with status 1 before any file is
  // added.
  if (!converter.LoadAVLib(DefaultLibraryFolder())) {
    std::fprintf(errors, "%s\n", converter.LastError().c_str());
    return 1;
  }
  TFFLogger& logger = TFFLogger::Instance();
  logger.SetTriggerEventInMainThread(false);
  if (args.verbose) {
    logger.SetOnLog([errors](const void*, std::uint32_t, TLogLevel, const std::string& line) {
      std::fprintf(errors, "%s\n", line.c_str());
    });
  }
  if (args.quiet)
    logger.SetLogLevel(llQuiet);

  TBatch batch(global, converter);
  std::vector<std::pair<std::string, std::string>> skipped;
  const auto warn = [errors](const std::string& text) {
    std::fprintf(errors, "%s\n", text.c_str());
  };
  // Files the batch cannot take are collected in `skipped` with their reasons and reported as
  // FAILED at the end.
  batch.Add(args.files, warn, &skipped);
  // Trim and crop go straight into each row before PrepareStart. The crop order is top, left,
  // bottom, right, as parsed from T,L,B,R.
  for (TBatchRow& row : batch.Rows()) {
    if (args.trimStart)
      row.record.TrimStart = *args.trimStart;
    if (args.trimLength)
      row.record.TrimLength = *args.trimLength;
    if (args.crop) {
      row.record.CropTop = (*args.crop)[0];
      row.record.CropLeft = (*args.crop)[1];
      row.record.CropBottom = (*args.crop)[2];
      row.record.CropRight = (*args.crop)[3];
    }
  }
  ApplyEdits(args, batch.Rows());

  int tasks = 0;
  try {
    // The returned count sizes the state table, and task index i maps to its row through
    // TaskToRow. An exception here ends the run with status 1.
    tasks = batch.PrepareStart(nullptr, warn);
  } catch (const std::exception& error) {
    std::fprintf(errors, "%s\n", error.what());
    return 1;
  }

  std::mutex stateMutex;
  std::vector<TTaskState> states(static_cast<std::size_t>(tasks));
  // A terminate event with a negative task index marks the end of the whole list.
  std::atomic<bool> listEnded{tasks == 0};
  converter.SetTriggerEventInMainThread(false);
  // Percent is the current duration over the total, capped at 100, so 30 s of 120 s gives 25. It
  // stays unchanged while the total is unknown.
  converter.OnProgress = [&](TCustomFFmpegConverter&, PProgressInfo info) {
    std::lock_guard lock(stateMutex);
    TTaskState& state = states.at(std::size_t(info->TaskIndex));
    if (!state.running) {
      state.running = true;
      state.started = std::chrono::steady_clock::now();
    }
    if (info->TotalDuration > 0)
      state.percent =
          int(std::min<std::int64_t>(100, info->CurrentDuration * 100 / info->TotalDuration));
    state.fps = info->FPS;
  };
  // The state is updated under the lock, and the main thread is woken after the lock is released,
  // so the wait can recheck listEnded without sitting out its 250 ms.
  converter.OnTerminate = [&](TCustomFFmpegConverter&, const TTerminateInfo& info) {
    {
      std::lock_guard lock(stateMutex);
      if (info.TaskIndex < 0) {
        listEnded = true;
      } else {
        TTaskState& state = states.at(std::size_t(info.TaskIndex));
        state.done = true;
        state.running = false;
        state.end = info;
      }
    }
    WakeMainThread();
  };

  // On a terminal, the progress block is redrawn in place. Otherwise a file gets a line only when
  // its percent enters a new quarter.
  const bool terminal = isatty(fileno(out)) != 0;
  // -1 means nothing has been reported yet. Since -1 / 25 is 0 in C++, a file's first line appears
  // at 25%, not at 0%.
  std::vector<int> reported(std::size_t(tasks), -1);
  int linesDrawn = 0;
  const auto draw = [&] {
    std::lock_guard lock(stateMutex);
    const auto now = std::chrono::steady_clock::now();
    // This moves the cursor up over the lines drawn last time. Each line is then cleared with
    // \x1b[2K before it is rewritten, and \x1b[J clears whatever is left below.
    if (terminal && linesDrawn > 0)
      std::fprintf(out, "\x1b[%dA", linesDrawn);
    linesDrawn = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
      const TTaskState& state = states[i];
      if (!state.running)
        continue;
      const std::string name =
          std::filesystem::path(batch.Rows()[std::size_t(batch.TaskToRow()[i])].record.SourceFile)
              .filename()
              .string();
      const double elapsed = std::chrono::duration<double>(now - state.started).count();
      // The remaining time assumes a steady rate: 40 s elapsed at 20% gives 40 * 80 / 20 = 160 s.
      const double eta = state.percent > 0 ? elapsed * (100 - state.percent) / state.percent : 0;
      if (terminal) {
        std::fprintf(out, "\x1b[2K%-30.30s %3d%%  %4d fps  %s  ETA %s\n", name.c_str(),
                     state.percent, std::max(state.fps, 0), ClockText(elapsed).c_str(),
                     ClockText(eta).c_str());
        ++linesDrawn;
      } else if (state.percent / 25 != reported[i] / 25) {
        std::fprintf(out, "%s: %d%%\n", name.c_str(), state.percent);
        reported[i] = state.percent;
      }
    }
    if (terminal)
      std::fprintf(out, "\x1b[J");
    std::fflush(out);
  };

  if (tasks > 0) {
    converter.StartTask(args.jobs);
    bool stopping = false;
    // Each pass serves main-thread work for up to 250 ms or until the list ends, sends only the
    // first interrupt on as a stop request, and redraws.
    while (!listEnded) {
      ServeMainThreadUntil([&] { return listEnded.load(); }, std::chrono::milliseconds(250));
      if (gInterrupted && !stopping) {
        stopping = true;
        converter.StopTasks(true);
      }
      draw();
    }
  }
  // Erasing the progress block makes the result lines start where it began.
  if (terminal && linesDrawn > 0)
    std::fprintf(out, "\x1b[%dA\x1b[J", linesDrawn);

  // Results list the skipped files first, then the rows whose task could not start, then each task
  // in order.
  bool allGood = skipped.empty();
  for (const auto& [path, reason] : skipped)
    std::fprintf(out, "FAILED %s: %s\n", path.c_str(), WithoutFilePrefix(path, reason).c_str());
  for (const auto& [row, reason] : batch.StartFailures()) {
    const std::string& source = batch.Rows()[std::size_t(row)].record.SourceFile;
    std::fprintf(out, "FAILED %s: %s\n", source.c_str(), WithoutFilePrefix(source, reason).c_str());
    allGood = false;
  }
  for (int i = 0; i < tasks; ++i) {
    const std::string& source =
        batch.Rows()[std::size_t(batch.TaskToRow()[std::size_t(i)])].record.SourceFile;
    const TTaskState& state = states[std::size_t(i)];
    // A task that never reached its terminate event is reported with the error the batch recorded
    // for it.
    const std::string failure = state.done
                                    ? batch.TaskFailure(state.end)
                                    : WithoutFilePrefix(source, batch.TaskErrors()[std::size_t(i)]);
    // OK needs both a terminate event and an empty failure text. A warning is shown but does not
    // make the file fail.
    if (state.done && failure.empty()) {
      const std::string warning = batch.TaskWarning(i);
      std::fprintf(out, "OK %s -> %s%s\n", source.c_str(),
                   batch.TaskOutputs()[std::size_t(i)].c_str(),
                   warning.empty() ? "" : (" (warning: " + warning + ")").c_str());
    } else {
      std::fprintf(out, "FAILED %s: %s\n", source.c_str(), failure.c_str());
      allGood = false;
    }
  }
  // The callbacks capture this function's locals by reference, so they are cleared before those
  // locals go away.
  logger.SetOnLog(nullptr);
  converter.OnProgress = nullptr;
  converter.OnTerminate = nullptr;
  // An interrupt gives 130 whatever the per-file results were.
  if (gInterrupted)
    return 130;
  return allGood ? 0 : 1;
}

}  // namespace qiro
