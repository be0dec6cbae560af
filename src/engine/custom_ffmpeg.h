#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_files.h"
#include "engine/option_state.h"
#include "engine/run_streams.h"
#include "engine/stage_queue.h"
#include "media/av_ptr.h"
#include "media/bitmap24.h"
#include "media/frame_bitmap.h"
#include "media/option_context.h"

namespace qiro {

// Held while a preview is produced and delivered; process-wide.
std::mutex& PreviewLock();

// What a progress report carries.
struct TProgressReport {
  int fileIndex = 0;                 // the input being read; -1 after the end
  std::int64_t totalDuration = -1;   // µs, -1 when not known
  std::int64_t currentDuration = 0;  // µs of output written
  std::int64_t currentSize = 0;      // bytes written to the first output
  float bitRate = 0;                 // kbit/s
  float quality = -1;                // these three are -1 without a video output stream
  int fps = -1;
  int frameNumber = -1;
};

// A manual-reset event: set stays set until reset.
class TManualEvent {
 public:
  explicit TManualEvent(bool set) : set_(set) {}
  void Set();
  void Reset();
  bool IsSet() const;
  void Wait() const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool set_;
};

// The engine object of one task: the inputs and outputs of one conversion and the pending
// option state they are set up from. Options reach it by name through SetOption, option
// lines, presets and targets. Errors are raised as FFmpegException (or the conversion and
// assertion errors of option values); messages go to the log sink with this object as sender.
class TCustomFFmpeg {
 public:
  TCustomFFmpeg();
  TCustomFFmpeg(const TCustomFFmpeg&) = delete;
  TCustomFFmpeg& operator=(const TCustomFFmpeg&) = delete;
  virtual ~TCustomFFmpeg();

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
  // Bit 0: the built-in preview window; bit 1: preview bitmaps. Changed without the preview
  // lock: a delivery holds it while it waits for the main thread, where switches change.
  void SetPreviewSwitches(std::uint8_t switches) { previewSwitches_ = switches; }
  void SetPreviewSwitch(std::uint8_t bit, bool on) {
    if (on)
      previewSwitches_ |= bit;
    else
      previewSwitches_ &= std::uint8_t(~bit);
  }
  std::uint8_t PreviewSwitches() const { return previewSwitches_.load(); }

  // The other callback slots; an empty slot is not called.
  using TPreviewCallback =
      std::function<void(const TBitmap24& bitmap, std::int64_t pts, int frameNumber)>;
  using TProgressCallback = std::function<void(const TProgressReport& report)>;
  using TTerminateCallback = std::function<void(TCustomFFmpeg& engine)>;
  void SetPreviewCallback(TPreviewCallback preview) { preview_ = std::move(preview); }
  void SetProgressCallback(TProgressCallback progress) { progress_ = std::move(progress); }
  void SetTerminateCallback(TTerminateCallback terminate) { terminate_ = std::move(terminate); }
  void SetProgressInterval(std::int64_t microseconds) { progressInterval_ = microseconds; }
  // Whether the loop's stages may run at the same time on threads of their own (the default);
  // off, the task runs them one after another on its one thread, as the loop always could.
  void SetOverlappingStages(bool on) { overlappingStages_ = on; }

  // Runs the task: on a worker thread of the given nice value, or at once on the caller.
  // Does nothing once the task has ended.
  void Start(bool threaded, int niceValue = 0);
  // The end of a task that never runs: it is marked ended and the end-of-task slot called.
  void DeliverEnd();
  // Asks the loop to end at its next check; the flush, trailers, final report and end of the
  // task still happen. With wait, returns when the run is over (serving main-thread calls
  // when called on the main thread).
  void Stop(bool wait);
  // Holds the loop between packets until resumed (or stopped).
  void Pause();
  void Resume();
  bool Paused() const { return pauseRequested_.load(); }
  bool Running() const { return running_.load(); }
  bool StopRequested() const { return stopRequest_.load(); }
  bool Terminated() const { return terminated_.load(); }
  bool Finished() const { return finished_.load(); }
  bool Exception() const { return exception_.load(); }
  std::string ExceptionMsg() const;
  // Signalled while no worker runs for this task.
  TManualEvent& WorkerIdle() { return workerIdle_; }

  // The set-up before the first packet: stream tables and mapping, stream copy or encoders
  // with their filter graphs, encoders and decoders opened, metadata, chapters, headers.
  // Raises FFmpegException.
  void SetupRun();
  const TRunTables& RunTables() const { return run_; }

  // Closes the inputs and outputs; an output file that stayed empty, or that a failed task
  // left without its trailer, is deleted.
  void ReleaseResources();

 protected:
  // Called before the inputs close, so whatever describes them can let go.
  virtual void InputsClosing() {}

 public:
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
  // The run and its loop.
  void Run();
  void RecordException(const std::string& message);
  void Transcode();
  // The stages of the loop, and where they run (transcode_stages.cpp).
  struct TStages;
  // Whether this run's stages overlap once it encodes video (known from the options), and
  // whether they do (known once the encoders are set up).
  bool StagesMayOverlap() const;
  bool StagesOverlap() const;
  // Threads the video decoder and the video filter graph may take while the stages overlap.
  static int StageHelperThreads();
  void RunStages();
  void ReadInputs();
  void ReaderStage();
  void HookStage();
  void VideoStage();
  void WaitWhilePaused();
  bool IsTaskThread() const;
  TStageItem* NextItem();
  void EmitPicture(TInputStream& input, AVFrame* picture, bool beforeStart);
  void EmitPacketDone(int file);
  void EmitFailure(std::exception_ptr error);
  // Decodes or copies one packet (none: drains the decoder); a decoding failure is logged, or
  // raised with exit on error. False when it failed.
  bool DecodePacket(TInputStream& input, const AVPacket* packet);
  void HookPicture(TStageItem& item);
  void EncodePicture(TStageItem& item);
  // A stop ends the encoding of pictures, but not of one the hook was done with before it.
  bool StopsEncoding() const { return stopRequest_ && !encodingHookedPicture_; }
  void ReportIfDue(int file);
  int ChooseInput(bool& leave);
  void PreparePacket(TInputFile& file, TInputStream& input, AVPacket* packet);
  bool OutputPacket(TInputStream& input, const AVPacket* packet);
  void CopyPacket(TOutputStream& output, TInputStream& input, const AVPacket* packet);
  void WritePacket(TOutputStream& output, AVPacket* packet);
  template <typename PerFrame>
  void Decode(TInputStream& input, const AVPacket* packet, bool& failed, PerFrame perFrame);
  void DecodeVideo(TInputStream& input, const AVPacket* packet, bool& failed);
  void DecodeAudio(TInputStream& input, const AVPacket* packet, bool& failed);
  void DecodeSubtitle(TInputStream& input, const AVPacket* packet, bool& failed);
  void EmulateRate(const TInputStream& input) const;
  // pts: µs, the input's time when the picture was decoded; frameNumber: its decode count.
  void FilterVideo(TOutputStream& output, TInputStream& input, AVFrame* frame, std::int64_t pts,
                   int frameNumber);
  void VideoOut(TOutputStream& output, AVFrame* frame, std::int64_t pts, int frameNumber);
  void EncodeVideoFrame(TOutputStream& output, AVFrame* frame);
  // `leading`: samples at the frame's start that lie before the start position.
  void AudioOut(TOutputStream& output, TInputStream& input, AVFrame* frame, int leading);
  void EncodeAudioFrames(TOutputStream& output, bool flush);
  void ReceivePackets(TOutputStream& output);
  // The video encoders, the others, or both.
  void FlushEncoders(bool video, bool others);
  void CheckOutputsReceived() const;
  void WriteTrailers();
  void SwitchSegment(int input);
  void CloseCodecs();
  // The picture turned as its display rotation says (the decoded one when it has none).
  AVFrame* Upright(TInputStream& input, AVFrame* frame);
  // The hook, the preview and the progress report.
  AVFrame* RunFrameHook(AVFrame* frame, std::int64_t pts, int frameNumber);
  AVFrame* WriteBackRows(AVFrame* frame, int first, int last);
  // A picture of our own of the frame's size and format that nobody else holds; null when none
  // can be made.
  AVFrame* HookResultFrame(const AVFrame* frame);
  void Preview(const AVFrame* picture, const AVCodecContext* encoder, std::int64_t pts,
               int frameNumber);
  void Report(int fileIndex, bool last);
  void UpdateTotalDuration();
  std::string QuantiserHistogram(float quality);
  std::string PsnrText(const TOutputStream& output, bool last) const;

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
  void CopyEncoderSideData(const TOutputStream& output);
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
  bool overlappingStages_ = true;
  std::string lastError_;
  THookCallback hook_;
  std::atomic<std::uint8_t> previewSwitches_{0};
  TRunTables run_;
  std::int64_t globalHeaderBytes_ = 0;

  TPreviewCallback preview_;
  TProgressCallback progress_;
  TTerminateCallback terminate_;
  std::mutex workerMutex_;  // the thread object, against the worker's own start
  std::thread worker_;
  std::vector<std::thread::id> stageThreads_;  // the run's other threads, while they run
  TManualEvent workerIdle_{true};
  std::atomic<bool> running_{false};
  std::atomic<bool> stopRequest_{false};
  bool encodingHookedPicture_ = false;  // the video stage's: see StopsEncoding
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> exception_{false};
  std::atomic<bool> pauseRequested_{false};
  mutable std::mutex stateMutex_;  // the exception text and the pause condition
  std::condition_variable pauseChanged_;
  std::string exceptionMsg_;

  // The loop's own state.
  TStages* stages_ = nullptr;  // while the stages overlap
  std::atomic<bool> stagesCancelled_{false};
  bool frameLimits_ = false;  // a frame count limits an output stream
  bool sizeLimitReached_ = false;
  TStageItem stepItem_;  // the one item of a run in step
  // Packets reach the outputs from more than one stage: one at a time, with what records them.
  std::mutex muxMutex_;
  TPacketPtr packet_;
  std::vector<bool> inputEnded_;
  std::vector<bool> noPacket_;
  int currentInput_ = 0;  // join mode: the input being written
  std::int64_t loopStart_ = 0;
  std::int64_t lastReport_ = 0;
  std::int64_t progressInterval_ = 500000;
  std::atomic<std::int64_t> videoBytes_{0}, audioBytes_{0}, otherBytes_{0};
  int duplicated_ = 0, dropped_ = 0;
  bool reportNeedsLog_ = false;
  std::array<int, 52> qpHistogram_{};  // reports seen at each quantiser
  std::unique_ptr<std::FILE, TFileClose> vstats_;

  // Frame hook and preview.
  int hookFrames_ = 0;      // counted where pictures are decoded
  bool hookStage_ = false;  // pictures pass the frame hook (decided when the loop starts)
  TFrameBitmap hookBitmap_;
  TFrameBitmap previewBitmap_;
  std::vector<TFramePtr> hookResults_;      // changed pictures, reused once let go downstream
  std::vector<std::uint8_t> hookOriginal_;  // the bitmap as the hook received it
  std::int64_t lastPreview_ = 0;
};

}  // namespace qiro
