#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/files_record.h"
#include "app/frame_effects.h"
#include "app/global_object.h"
#include "app/option_builder.h"
#include "app/output_naming.h"
#include "engine/ffmpeg_converter.h"

namespace qiro {

// One file of the batch list.
struct TBatchRow {
  TlvFilesRecord record;
  bool checked = true;
  std::string progressText;
  std::string errorText;    // why the row's last conversion failed; empty when it did not
  std::string warningText;  // what looked wrong with the row's last converted output
  // The "Trimmed Length" column in whole seconds as the trim dialog set it; -1: from the record.
  std::int64_t trimmedSeconds = -1;
};

// The message without the file name the libraries put in front of it.
std::string WithoutFilePrefix(const std::string& file, const std::string& message);

// The batch of files to convert, independent of any window: adding files, naming their
// outputs, and turning the checked ones into tasks of the converter. The windows and the
// command line are clients of this one implementation. Used on one thread.
class TBatch {
 public:
  TBatch(const TGlobalObject& global, TFFmpegConverter& converter);

  // Adds the files in order, skipping folders, files already in the list and files the
  // converter cannot open (with the reason in `skipped` when given). Returns how many were
  // added.
  int Add(const std::vector<std::string>& paths, const TWarningBox& warn = nullptr,
          std::vector<std::pair<std::string, std::string>>* skipped = nullptr);
  void Remove(int row);
  void Clear();

  std::vector<TBatchRow>& Rows() { return rows_; }
  const std::vector<TBatchRow>& Rows() const { return rows_; }

  // Sets the converter's worker priority from the settings, then makes one task per checked
  // row, in list order (the converter's list is cleared first).
  // Returns the number of tasks; 0 when no row is checked. Errors of the option builder
  // propagate; tasks added before stay in the converter.
  int PrepareStart(const TFrameSizeQuestion& ask = nullptr, const TWarningBox& warn = nullptr);
  // The row of each task of the prepared batch.
  const std::vector<int>& TaskToRow() const { return taskToRow_; }
  // The output file of each task of the prepared batch.
  const std::vector<std::string>& TaskOutputs() const { return taskOutputs_; }
  // Per task: why its output could not be added (empty when it was).
  const std::vector<std::string>& TaskErrors() const { return taskErrors_; }
  // Checked rows that could not become a task, with the reason.
  const std::vector<std::pair<int, std::string>>& StartFailures() const { return startFailures_; }

  // The row's progress text from a progress report; the percentage, or -1 when unknown.
  int HandleProgress(const TProgressInfo& info);
  // A task's end: "100%" for a finished task, the reason on a failed one. True when it was the
  // last task of the batch.
  bool HandleTerminate(const TTerminateInfo& info);
  // Why a task of the prepared batch did not convert its file ("stopped" when it was stopped);
  // empty when it did.
  std::string TaskFailure(const TTerminateInfo& info) const;
  // The output of a converted task, probed: a warning when it falls short of the length the
  // source (or its trim) promised by more than 1 s and 5 %; empty when it does not, or when
  // either length is unknown.
  std::string TaskWarning(int task) const;

  // The converter's frame hook (set by PrepareStart): draws the effects and watermarks of the
  // task's row into the frame, on the worker thread. An error ends the drawing; the converter
  // then logs it and encodes the frame as decoded.
  void ConverterCustomHook(TCustomFFmpegConverter& sender, PHookInfo info);

 private:
  int FormatCode() const;
  std::string FormatText(const char* key, const char* fallback) const;

  const TGlobalObject& global_;
  TFFmpegConverter& converter_;
  std::vector<TBatchRow> rows_;
  std::vector<int> taskToRow_;
  std::vector<std::string> taskOutputs_;
  std::vector<std::string> taskErrors_;
  std::vector<std::int64_t> taskExpected_;  // µs the output should hold; -1: unknown
  std::vector<std::pair<int, std::string>> startFailures_;
  TFrameEffects effects_;
};

}  // namespace qiro
