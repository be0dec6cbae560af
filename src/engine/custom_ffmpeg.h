#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/engine_files.h"
#include "engine/option_state.h"
#include "engine/run_streams.h"
#include "media/av_ptr.h"
#include "media/bitmap24.h"
#include "media/option_context.h"

namespace qiro {

// Held while preview switches change and while a preview is produced; process-wide.
std::mutex& PreviewLock();

// The engine object of one task: the inputs and outputs of one conversion and the pending
// option state they are set up from. Options reach it by name through SetOption, option
// lines, presets and targets. Errors are raised as FFmpegException (or the conversion and
// assertion errors of option values); messages go to the log sink with this object as sender.
class TCustomFFmpeg {
 public:
  TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;
  virtual ~TCustomFFmpeg() { ReleaseResources(); }

  // Back to the defaults of a new task. The generic option contexts are created anew when the
  // media libraries are loaded (else they stay empty and generic options are refused).
  void ResetOptions();

  // One option of the engine's vocabulary; the name may carry a leading dash. Names the
  // vocabulary does not know are library options (OptDefault), whose refusal is ignored.
  void SetOption(const std::string& name, const std::string& value);
  // Lines of name=value; "<CRLF>" stands for a line break. Codec and size lines are applied
  // only with `allowCodecOptions`; stream requests, presets and filters never (their moment
  // comes later).
  void ApplyOptionLines(const std::string& text, bool allowCodecOptions);
  // kind "apre", "vpre", "spre" or "fpre"; name: a built-in preset or a preset file.
  void ApplyPreset(const std::string& kind, const std::string& name);
  // target "vcd", "svcd", "dvd", "dv" or "dv50"; norm "pal", "ntsc", "film" or anything else
  // for detection; defaultNorm decides when detection finds nothing.
  void ApplyTarget(const std::string& target, const std::string& norm,
                   const std::string& defaultNorm);
  // A library option by name, older names and values translated; false when refused.
  bool OptDefault(const std::string& name, const std::string& value);

  TOptionState& State() { return state_; }
  const TOptionState& State() const { return state_; }
  TOptionContext& Options() { return options_; }
  const TOptionContext& Options() const { return options_; }

  // Opens the next input from the pending state. False with LastError() set when the file
  // cannot be opened; raises FFmpegException for an unknown forced format.
  bool OpenInput(const std::string& fileName);
  int InputCount() const { return int(inputs_.size()); }
  AVFormatContext* Input(int index) const { return inputs_.at(index).context.get(); }

  // Opens an output with a stream per media type the pending state and the inputs ask for.
  // Returns the output count, or -1 with LastError() set.
  int OpenOutput(const std::string& fileName, bool join);
  int OutputCount() const { return int(outputs_.size()); }
  AVFormatContext* Output(int index) const { return outputs_.at(index)->context.get(); }
  bool JoinMode() const { return joinMode_; }

  const std::string& LastError() const { return lastError_; }

  // The frame hook: every decoded video picture of the task as a 24-bit bitmap that the
  // handler may change (update) or stop hooking for the rest of the task (stopHook).
  using THookCallback = std::function<void(TBitmap24& bitmap, bool& stopHook, bool& update,
                                           std::int64_t pts, int frameNumber)>;
  void SetHookCallback(THookCallback hook) { hook_ = std::move(hook); }
  bool HasHook() const { return static_cast<bool>(hook_); }
  // Bit 0: the built-in preview window; bit 1: preview bitmaps. Changed under PreviewLock().
  void SetPreviewSwitches(std::uint8_t switches);
  std::uint8_t PreviewSwitches() const;

  // The set-up before the first packet: stream tables and mapping, stream copy or encoders
  // with their filter graphs, encoders and decoders opened, metadata, chapters, headers.
  // Raises FFmpegException.
  void SetupRun();
  const TRunTables& Run() const { return run_; }

  // Closes the inputs and outputs; an output file that stayed empty is deleted.
  void ReleaseResources();

  // "newvideo", "newaudio", "newsubtitle": a further stream of `type` on the last output.
  void RequestNewStream(AVMediaType type);

  // Copies the generic options of the context's media type into a new encoder context; the
  // stream's own settings are made afterwards.
  void ApplyEncoderOptions(AVCodecContext* context) const;
  // Opens the encoder under the codec lock with the private options of its media type that it
  // takes; settings it takes none of are reported. Returns avcodec_open2's result.
  int OpenEncoder(AVCodecContext* context, const AVCodec* codec) const;
  // The private options of the container for avformat_write_header; settings the muxer takes
  // none of are reported.
  TDictionaryPtr MuxerOptions(const AVOutputFormat* format) const;

 private:
  void MapOutputStreams();
  void SetupStreamCopy(TOutputStream& output);
  void SetupEncoder(TOutputStream& output, int globalIndex);
  // Builds the stream's filter graph from the decoded size and format to the encoder's; false
  // when the library refuses it.
  bool ConfigureVideoFilters(TOutputStream& output);
  void OpenEncoders();
  void OpenDecoders();
  void CopyMetadataMaps();
  void CopyChapters();
  void WriteHeaders();
  void LogStreamMapping();
  [[noreturn]] void FailAfterMapping(const std::string& text);
  void NewStream(TOutputFile& output, AVMediaType type);
  void NewVideoStream(TOutputFile& output, TOutputStreamSpec& spec, AVStream* stream);
  void NewAudioStream(TOutputFile& output, TOutputStreamSpec& spec, AVStream* stream);
  void NewSubtitleStream(TOutputStreamSpec& spec, AVStream* stream);
  // Finds a codec by name (older names translated); raises FFmpegException with the reason.
  const AVCodec* FindCodecByName(const std::string& name, AVMediaType type, bool encoder) const;
  void ReportUnused(const std::vector<std::string>& unused, const char* kind,
                    const char* name) const;

  TOptionState state_;
  TOptionContext options_;
  std::vector<TInputFile> inputs_;
  // In join mode one output serves every input: each input's entry is the same file.
  std::vector<std::shared_ptr<TOutputFile>> outputs_;
  bool joinMode_ = false;
  std::string lastError_;
  THookCallback hook_;
  std::atomic<std::uint8_t> previewSwitches_{0};
  TRunTables run_;
  std::int64_t globalHeaderBytes_ = 0;
};

}  // namespace qiro
