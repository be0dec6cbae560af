/*
 * Keeps the list of files to convert and turns its checked rows into converter tasks. Add probes
 * each new file through a short-lived task and makes a row for it. PrepareStart builds input and
 * output options for each checked row. For each task added, it records four things in parallel
 * vectors: the row index, the output name, any output error and the expected duration. The
 * progress and terminate handlers and the frame hook find their row through taskToRow_, so
 * PrepareStart must run first. The handlers ignore task indexes outside those vectors.
 */
#include "app/batch.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>

#include "app/settings_names.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// status follows links. An error, a missing entry or a folder is rejected; anything else that
// exists passes.
bool IsFileToAdd(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

// The "priority" setting, as the preferences offer it: idle, normal, lower, lowest.
constexpr std::string_view kPriorityKey = "priority";
constexpr TThreadPriority kWorkerPriorities[] = {tpIdle, tpNormal, tpLower, tpLowest};

// An out-of-range setting, such as -1 or 7, gives normal priority; setting 0 gives idle.
TThreadPriority WorkerPriority(int setting) {
  return setting >= 0 && setting < int(std::size(kWorkerPriorities)) ? kWorkerPriorities[setting]
                                                                     : tpNormal;
}

// What the converted output should hold, in µs: the trimmed part of the source, else all of
// it from the trim start; -1 when the source's length is unknown.
std::int64_t ExpectedDuration(const TlvFilesRecord& record, std::int64_t sourceDuration) {
  // Example: a 60 s source trimmed from 10 s gives 50 s, capped at 50 s even for an 80 s trim
  // length. A trim start of 70 s gives -1. A negative trim start counts as 0.
  if (sourceDuration <= 0)
    return -1;
  const std::int64_t rest = sourceDuration - std::max<std::int64_t>(record.TrimStart, 0);
  if (rest <= 0)
    return -1;
  return record.TrimLength > 0 ? std::min(record.TrimLength, rest) : rest;
}

// The source's container tags (title, artist, album, ...) go into the output, under the ones
// the options set themselves.
constexpr char kKeepSourceTags[] = "map_meta_data=0:0";

// A newline is added only between lines, never in front of the first one.
void AppendOptionLine(std::string& lines, const std::string& line) {
  if (!lines.empty() && lines.back() != '\n')
    lines += '\n';
  lines += line;
}

}  // namespace

// Example: file "a.mp4" and message "a.mp4: Invalid data" give "Invalid data". Other messages come
// back unchanged.
std::string WithoutFilePrefix(const std::string& file, const std::string& message) {
  const std::string prefix = file + ": ";
  return message.compare(0, prefix.size(), prefix) == 0 ? message.substr(prefix.size()) : message;
}

TBatch::TBatch(const TGlobalObject& global, TFFmpegConverter& converter)
    : global_(global), converter_(converter) {}

// Format 1 is used when the setting is missing.
int TBatch::FormatCode() const {
  return global_.Settings().ReadInteger(kSettingsSection, kFormatCodeKey, 1);
}

std::string TBatch::FormatText(const char* key, const char* fallback) const {
  return global_.Formats().ReadString(FormatSectionName(FormatCode()), key, fallback);
}

int TBatch::Add(const std::vector<std::string>& paths, const TWarningBox& warn,
                std::vector<std::pair<std::string, std::string>>* skipped) {
  const auto skip = [&](const std::string& path, const std::string& reason) {
    if (skipped != nullptr)
      skipped->emplace_back(path, reason);
  };
  // The converter only serves as a prober here: a task is made per file and dropped again.
  converter_.ClearTasks();
  const std::string extension = FormatText("FileExt", "mp4");
  const std::string zoom =
      global_.Settings().ReadString(FormatSectionName(FormatCode()), kZoomKey, kDefaultZoom);
  int added = 0;
  for (std::size_t pick = 0; pick < paths.size(); ++pick) {
    const std::string& path = paths[pick];
    if (!IsFileToAdd(path)) {
      skip(path, std::filesystem::is_directory(path) ? "is a folder" : "No such file or directory");
      continue;
    }
    // Paths are compared as exact strings, so two spellings of one file are both added.
    bool listed = false;
    for (const TBatchRow& row : rows_)
      listed = listed || row.record.SourceFile == path;
    if (listed) {
      skip(path, "is in the list already");
      continue;
    }
    // The name recorded here ends in "_ipod."; PrepareStart computes the name actually written
    // afresh.
    const std::string destination =
        MakeOutputName(global_.Settings(), path, "_ipod." + extension, warn);
    TInputOptions input;
    ResetInputOptions(input);
    input.FileName = path;
    const int task = converter_.AddTask(path, &input);
    if (task < 0) {
      skip(path, converter_.LastError());  // not a file the converter can open
      continue;
    }
    TFileStreamInfo info;
    converter_.GetProbe(task, 0).GetFileStreamInfo(info);
    TBatchRow row;
    // PickIndex is the file's place in `paths`, skipped files included.
    row.record.PickIndex = int(pick);
    row.record.SourceFile = path;
    row.record.DestFile = destination;
    // Microseconds are cut to whole seconds; an unknown duration stays 0.
    row.record.DurationSec = info.Duration > 0 ? int(info.Duration / 1000000) : 0;
    row.record.ZoomMode = zoom;
    rows_.push_back(row);
    ++added;
    // The task is dropped right after probing, so no task is left behind by Add.
    converter_.RemoveTask(task);
    converter_.ClearTasks();
  }
  return added;
}

void TBatch::Remove(int row) {
  if (row >= 0 && row < int(rows_.size()))
    rows_.erase(rows_.begin() + row);
}

void TBatch::Clear() {
  if (rows_.empty())
    return;
  converter_.ClearTasks();
  rows_.clear();
}

int TBatch::PrepareStart(const TFrameSizeQuestion& ask, const TWarningBox& warn) {
  // The priority is applied even when nothing is checked; the default setting 1 gives normal
  // priority.
  converter_.SetThreadPriority(
      WorkerPriority(global_.Settings().ReadInteger(kSettingsSection, kPriorityKey, 1)));
  int checked = 0;
  for (const TBatchRow& row : rows_)
    checked += row.checked ? 1 : 0;
  // Cleared on every start, so no index from an earlier batch stays valid.
  taskToRow_.clear();
  taskOutputs_.clear();
  taskErrors_.clear();
  taskExpected_.clear();
  startFailures_.clear();
  if (checked == 0)
    return 0;
  converter_.ClearTasks();
  // The hook captures this, so the batch must outlive the run.
  converter_.OnCustomHook = [this](TCustomFFmpegConverter& sender, PHookInfo info) {
    ConverterCustomHook(sender, info);
  };
  for (int index = 0; index < int(rows_.size()); ++index) {
    TBatchRow& row = rows_[std::size_t(index)];
    if (!row.checked)
      continue;
    TlvFilesRecord& record = row.record;
    TInputOptions input;
    ResetInputOptions(input);
    input.FileName = record.SourceFile;
    TAVProbe& probe = converter_.Probe();
    std::string source = record.SourceFile;
    // A probed file supplies the name used for the output. The probe stays open until after
    // AddTask, so its forced format and stream counts can be read.
    const bool probed = probe.Open(record.SourceFile);
    std::int64_t sourceDuration = -1;
    if (probed) {
      source = probe.GetFileName();
      TFileStreamInfo info;
      probe.GetFileStreamInfo(info);
      sourceDuration = info.Duration;
    }
    input.FileFormat = probe.ForcedFormat();
    // A negative TrimStart means the conversion starts from the beginning.
    if (record.TrimStart >= 0)
      input.StartTime = record.TrimStart;
    const int code = FormatCode();
    const std::string output =
        MakeOutputName(global_.Settings(), source, "." + FormatText("FileExt", "mp4"), warn);
    record.ZoomMode =
        global_.Settings().ReadString(FormatSectionName(code), kZoomKey, kDefaultZoom);
    TOutputOptions options;
    ResetOutputOptions(options);
    options.FileName = output;
    // Crop values are copied only when a side is positive; otherwise the reset defaults stay.
    if (record.CropTop > 0 || record.CropBottom > 0 || record.CropLeft > 0 ||
        record.CropRight > 0) {
      options.CropTop = record.CropTop;
      options.CropBottom = record.CropBottom;
      options.CropLeft = record.CropLeft;
      options.CropRight = record.CropRight;
    }
    if (record.TrimLength > 0)
      options.RecordingTime = record.TrimLength;
    BuildOutputOptions(record, code, options, probe, input, global_, ask);
    // Appended after BuildOutputOptions, so the line is present whatever that call set.
    AppendOptionLine(options.ExtOptions, kKeepSourceTags);
    // An audio format of a file without sound would be an output without any stream.
    const bool noAudio = probed && options.DisableVideo && probe.AudioStreamCount < 1;
    // Only a probed file with video disabled and no audio stream is refused before the converter
    // sees it.
    const int task = noAudio ? -1 : converter_.AddTask(record.SourceFile, &input);
    probe.Close();
    if (task < 0) {
      const std::string reason = noAudio ? "the file has no audio stream" : converter_.LastError();
      // startFailures_ holds row indexes, not task indexes, since no task exists.
      startFailures_.emplace_back(index, reason);
      row.errorText = WithoutFilePrefix(record.SourceFile, reason);
      continue;
    }
    row.errorText.clear();
    options.CustomHook = NeedsFrameHook(record);
    // A task whose output failed still runs and ends at once; the reason is kept here.
    const bool opened = converter_.AddOutput(task, output, &options);
    // The four vectors grow together and only for added tasks, so one position holds one task's
    // data in all of them.
    taskToRow_.push_back(index);
    taskOutputs_.push_back(output);
    taskErrors_.push_back(opened ? std::string() : converter_.LastError());
    taskExpected_.push_back(ExpectedDuration(record, sourceDuration));
  }
  return int(taskToRow_.size());
}

int TBatch::HandleProgress(const TProgressInfo& info) {
  if (info.TaskIndex < 0 || info.TaskIndex >= int(taskToRow_.size()))
    return -1;
  // A total of 0 or less tells nothing about the share done.
  const int percent =
      info.TotalDuration > 0
          ? int(std::min<std::int64_t>(100, info.CurrentDuration * 100 / info.TotalDuration))
          : -1;
  // An unknown share leaves the row's text as it was.
  if (percent >= 0)
    rows_[std::size_t(taskToRow_[std::size_t(info.TaskIndex)])].progressText =
        std::to_string(percent) + "%";
  return percent;
}

bool TBatch::HandleTerminate(const TTerminateInfo& info) {
  if (info.TaskIndex < 0 || info.TaskIndex >= int(taskToRow_.size()))
    return false;
  TBatchRow& row = rows_[std::size_t(taskToRow_[std::size_t(info.TaskIndex)])];
  if (info.Finished)
    row.progressText = "100%";
  // A stop is the user's choice, not a failure: such a row keeps its last percentage.
  const bool failed = info.Exception || !taskErrors_[std::size_t(info.TaskIndex)].empty();
  // A task stopped without an exception or an output error clears its error text.
  row.errorText = failed ? TaskFailure(info) : std::string();
  // A warning is looked for only after a clean finish.
  row.warningText = info.Finished && !failed ? TaskWarning(info.TaskIndex) : std::string();
  // True only when the last task finishes; a stopped last task returns false.
  return info.Finished && info.TaskIndex + 1 == int(taskToRow_.size());
}

std::string TBatch::TaskFailure(const TTerminateInfo& info) const {
  if (info.TaskIndex < 0 || info.TaskIndex >= int(taskToRow_.size()))
    return {};
  const std::string& outputError = taskErrors_[std::size_t(info.TaskIndex)];
  const bool converted = info.Finished && !info.Exception && outputError.empty();
  if (converted)
    return {};
  // The output error comes first, then the exception message. Otherwise the task was stopped.
  const std::string reason = !outputError.empty() ? outputError
                             : info.Exception     ? info.ExceptionMsg
                                                  : std::string("stopped");
  const std::string& source =
      rows_[std::size_t(taskToRow_[std::size_t(info.TaskIndex)])].record.SourceFile;
  return WithoutFilePrefix(source, reason);
}

void TBatch::ConverterCustomHook(TCustomFFmpegConverter&, PHookInfo info) {
  // The rows stay as they are while a batch runs: the windows keep them out of reach.
  if (info->TaskIndex < 0 || info->TaskIndex >= int(taskToRow_.size()))
    return;
  const TlvFilesRecord& record =
      rows_[std::size_t(taskToRow_[std::size_t(info->TaskIndex)])].record;
  // Draws the row's effects into the frame at its timestamp.
  effects_.Draw(record, *info->Bitmap, info->PTS);
}

std::string TBatch::TaskWarning(int task) const {
  // Without an expected length there is nothing to compare, so no warning.
  if (task < 0 || task >= int(taskExpected_.size()) || taskExpected_[std::size_t(task)] <= 0)
    return {};
  const std::int64_t expected = taskExpected_[std::size_t(task)];
  TAVProbe probe;
  // An output that can't be probed, or has no known duration, gives no warning.
  if (!probe.Open(taskOutputs_[std::size_t(task)]))
    return {};
  TFileStreamInfo info;
  probe.GetFileStreamInfo(info);
  if (info.Duration < 0)
    return {};
  const std::int64_t missing = expected - info.Duration;
  // Warns only when the output is more than 1 s and more than 5% short. Expecting 60 s, an output
  // of 58.5 s is 1.5 s short, under the 3 s that 5% allows, so it passes; 56 s warns. A longer
  // output never warns.
  if (missing <= 1000000 || double(missing) <= 0.05 * double(expected))
    return {};
  return Format("output is %.1f s, source promised %.1f s", double(info.Duration) / 1e6,
                double(expected) / 1e6);
}

}  // namespace qiro
