// The stages of the transcode loop and the threads they run on.
//
// The split, from profiles of the benchmark job (H.264 720p with AAC to MPEG-4 320x240 with
// AAC, letterboxed): the decoder's threads take about a third of the processor time, but only
// work while somebody hands them packets and takes their pictures; scaling (on the filter
// graph's threads and the caller's) takes a fifth, encoding the video and the audio about a
// sixth each. One thread doing all of it in turn keeps the others waiting, so the loop runs as:
//
//   reader (a thread of its own): choose the input, read, decode; audio, subtitles and
//     copied streams all the way to the muxer (audio on a thread of its own did not make the
//     job faster: the reader waits for the video stage anyway);
//   hook (a thread of its own, only while a frame hook is set): the picture to 24 bits, the
//     handler, the changed rows back;
//   video (the task's thread): filter graph, frame-rate sync, encoding, muxing, preview and
//     progress reports, so these events come from the thread they always came from.
//
// Between them, queues of a few items, so memory stays flat and the reader runs at most a few
// pictures ahead. Every stage handles its items in the order the one-thread loop did, and
// the muxer (which takes packets from the reader and the video stage) is used by one of them
// at a time; it orders packets by their time stamps, so the output is the same. Each stage
// holds at its next item while the task is paused; once the task is stopped the reader reads
// no more, and the pictures still queued are neither hooked nor encoded, except those the hook
// was done with before the stop (a handler that stops the task has seen them). A failure travels
// down the queues in order, or cancels them when the video stage fails.
//
// With the stages overlapping, the libraries' own helpers are told to take less: the video
// decoder's frame threads and the video filter graph's slice threads get the processors beyond
// two (the reader and the video stage keep those busy), at least one: on two processors the
// reader decodes by itself and the video stage scales by itself. The libraries' automatic
// counts made the video stage wait on every picture for helpers that had no processor to run
// on: on the benchmark job on two processors the run takes a fifth less time this way, and less
// processor time (frame threads cost the decoder a sixth more). Pictures and packets stay the
// same. (The encoder keeps its automatic count: its slices shape what it writes.)
//
// The stages run in step, on the task's one thread, where the loop's end depends on what has
// been written: a file-size limit or a frame count limit (checked before each packet), more
// than one input (read in the order of what was written) or inputs joined one after another;
// also when no video is encoded, where there is nothing to overlap.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <stdexcept>
#include <thread>

#include "engine/custom_ffmpeg.h"
#include "media/entry_points.h"

namespace qiro {
namespace {

// Reading ahead is worth a few pictures: enough to keep the decoder's threads busy while a
// picture is encoded, few enough to keep memory flat (a 1080p picture is 3 MB).
constexpr int kReadAhead = 6;
constexpr int kHookAhead = 3;

// Thrown in a stage whose queue was cancelled: another stage has failed or the run is over.
struct TStagesCancelled {};

}  // namespace

struct TCustomFFmpeg::TStages {
  explicit TStages(TCustomFFmpeg& engine) : engine(engine) {}
  TStages(const TStages&) = delete;
  TStages& operator=(const TStages&) = delete;

  // Cancels what still runs and waits for it.
  ~TStages() {
    Cancel();
    Join();
  }

  void Cancel() {
    {
      std::lock_guard lock(engine.stateMutex_);
      engine.stagesCancelled_ = true;
    }
    engine.pauseChanged_.notify_all();
    fromReader.Cancel();
    toVideo.Cancel();
  }

  void Join() {
    for (std::thread& thread : threads) {
      if (thread.joinable())
        thread.join();
    }
    std::lock_guard lock(engine.workerMutex_);
    engine.stageThreads_.clear();
  }

  template <typename Body>
  void Start(const char* name, Body body) {
    std::lock_guard lock(engine.workerMutex_);
    threads.emplace_back([this, name, body] {
      pthread_setname_np(pthread_self(), name);
      body();
    });
    engine.stageThreads_.push_back(threads.back().get_id());
  }

  TCustomFFmpeg& engine;
  TStageQueue fromReader{kReadAhead};         // to the hook, or straight to the video stage
  TStageQueue toVideo{kHookAhead};            // from the hook
  bool lastWasPacketDone = false;             // the reader's: one report place between pictures
  std::atomic<bool> packetDoneQueued{false};  // a report place the video stage has not reached
  std::vector<std::thread> threads;
};

bool TCustomFFmpeg::StagesMayOverlap() const {
  const bool frameLimits = std::any_of(state_.maxFrames.begin(), state_.maxFrames.end(),
                                       [](int limit) { return limit != INT32_MAX; });
  return overlappingStages_ && InputCount() == 1 && !joinMode_ && state_.limitFileSize == 0 &&
         !frameLimits;
}

bool TCustomFFmpeg::StagesOverlap() const {
  return StagesMayOverlap() &&
         std::any_of(run_.outputs.begin(), run_.outputs.end(), [](const auto& output) {
           return output->encodingNeeded && output->Codec()->codec_type == AVMEDIA_TYPE_VIDEO;
         });
}

int TCustomFFmpeg::StageHelperThreads() {
  return std::max(1, int(std::thread::hardware_concurrency()) - 2);
}

void TCustomFFmpeg::RunStages() {
  hookStage_ = HasHook();
  frameLimits_ = std::any_of(state_.maxFrames.begin(), state_.maxFrames.end(),
                             [](int limit) { return limit != INT32_MAX; });
  stagesCancelled_ = false;
  if (!StagesOverlap()) {
    if (!stepItem_.frame)
      stepItem_.frame.reset(lib::av_frame_alloc());
    ReadInputs();
    FlushEncoders(true, true);
    return;
  }

  // Let go of the stages only once their threads are done.
  struct TDetach {
    TStages*& stages;
    ~TDetach() { stages = nullptr; }
  } detach{stages_};
  TStages stages(*this);
  stages_ = &stages;
  stages.Start("qiro-read", [this] { ReaderStage(); });
  if (hookStage_)
    stages.Start("qiro-hook", [this] { HookStage(); });
  VideoStage();
}

void TCustomFFmpeg::ReaderStage() {
  try {
    ReadInputs();
    if (stagesCancelled_)
      return;
    FlushEncoders(false, true);
    TStageItem* item = NextItem();
    item->kind = TStageItem::siEnd;
    stages_->fromReader.EndPush();
  } catch (const TStagesCancelled&) {
  } catch (...) {
    EmitFailure(std::current_exception());
  }
}

void TCustomFFmpeg::HookStage() {
  TStageQueue& from = stages_->fromReader;
  TStageQueue& to = stages_->toVideo;
  try {
    for (;;) {
      TStageItem* in = from.BeginPop();
      if (in == nullptr)
        return;
      if (in->kind == TStageItem::siPicture) {
        WaitWhilePaused();
        HookPicture(*in);
      }
      // A handler that stops the task has seen the pictures before this one: they are written,
      // as in step, even when the encoder is still behind.
      const bool hookedBeforeStop = !stopRequest_;
      TStageItem* out = to.BeginPush();
      if (out == nullptr)
        return;
      const TStageItem::TKind kind = in->kind;
      out->kind = kind;
      out->input = in->input;
      lib::av_frame_move_ref(out->frame.get(), in->frame.get());
      out->pts = in->pts;
      out->frameNumber = in->frameNumber;
      out->beforeStart = in->beforeStart;
      out->hookedBeforeStop = hookedBeforeStop;
      out->file = in->file;
      out->error = std::move(in->error);
      from.EndPop();
      to.EndPush();
      if (kind == TStageItem::siEnd || kind == TStageItem::siFailure)
        return;
    }
  } catch (...) {
    // Nothing more comes through here: the reader stops, the video stage learns why.
    from.Cancel();
    if (TStageItem* out = to.BeginPush()) {
      out->kind = TStageItem::siFailure;
      out->error = std::current_exception();
      to.EndPush();
    }
  }
}

void TCustomFFmpeg::VideoStage() {
  TStageQueue& from = hookStage_ ? stages_->toVideo : stages_->fromReader;
  for (;;) {
    WaitWhilePaused();
    TStageItem* item = from.BeginPop();
    if (item == nullptr)  // only this stage cancels its queue: it cannot be waiting on it then
      throw std::logic_error("the video stage's queue was cancelled");
    switch (item->kind) {
      case TStageItem::siPicture:
        EncodePicture(*item);
        break;
      case TStageItem::siPacketDone:
        stages_->packetDoneQueued = false;
        ReportIfDue(item->file);
        break;
      case TStageItem::siFailure:
        std::rethrow_exception(item->error);
      case TStageItem::siEnd:
        from.EndPop();
        FlushEncoders(true, false);
        return;
    }
    from.EndPop();
  }
}

// Only while the stages overlap: in step, the loop holds between packets only.
void TCustomFFmpeg::WaitWhilePaused() {
  std::unique_lock lock(stateMutex_);
  pauseChanged_.wait(lock, [this] { return !pauseRequested_ || stopRequest_ || stagesCancelled_; });
}

bool TCustomFFmpeg::IsTaskThread() const {
  const std::thread::id self = std::this_thread::get_id();
  return worker_.get_id() == self ||
         std::find(stageThreads_.begin(), stageThreads_.end(), self) != stageThreads_.end();
}

// The item to fill: the next free one of the queue after the reader, or the one item of a
// run in step.
TStageItem* TCustomFFmpeg::NextItem() {
  if (stages_ == nullptr)
    return &stepItem_;
  TStageItem* item = stages_->fromReader.BeginPush();
  if (item == nullptr)
    throw TStagesCancelled();
  stages_->lastWasPacketDone = false;
  return item;
}

void TCustomFFmpeg::EmitPicture(TInputStream& input, AVFrame* picture, bool beforeStart) {
  TStageItem* item = NextItem();
  item->kind = TStageItem::siPicture;
  item->input = &input;
  lib::av_frame_move_ref(item->frame.get(), picture);
  item->pts = input.pts;
  item->frameNumber = hookFrames_;
  item->beforeStart = beforeStart;
  if (stages_ != nullptr) {
    stages_->fromReader.EndPush();
    return;
  }
  struct TLetGo {
    AVFrame* frame;
    ~TLetGo() { lib::av_frame_unref(frame); }
  } letGo{item->frame.get()};
  HookPicture(*item);
  EncodePicture(*item);
}

void TCustomFFmpeg::EmitPacketDone(int file) {
  if (stages_ == nullptr) {
    ReportIfDue(file);
    return;
  }
  // The video stage looks at the clock once per place anyway: one between two pictures is
  // enough while it waits in a queue. Once the video stage has reached it, every packet gets
  // its own, so reports go on while only other streams are read (no more pictures, or far
  // apart).
  if (stages_->lastWasPacketDone && stages_->packetDoneQueued.load())
    return;
  TStageItem* item = NextItem();
  item->kind = TStageItem::siPacketDone;
  item->file = file;
  stages_->packetDoneQueued = true;
  stages_->fromReader.EndPush();
  stages_->lastWasPacketDone = true;
}

void TCustomFFmpeg::EmitFailure(std::exception_ptr error) {
  TStageItem* item = stages_->fromReader.BeginPush();
  if (item == nullptr)
    return;  // the run is cancelled already
  item->kind = TStageItem::siFailure;
  item->error = std::move(error);
  stages_->fromReader.EndPush();
}

void TCustomFFmpeg::HookPicture(TStageItem& item) {
  // Pictures after a stop are never encoded: no need to hook them.
  if (!hook_ || stopRequest_)
    return;
  AVFrame* frame = item.frame.get();
  AVFrame* result = RunFrameHook(frame, item.pts, item.frameNumber);
  if (result != frame) {
    lib::av_frame_unref(frame);
    lib::av_frame_ref(frame, result);
  }
}

void TCustomFFmpeg::EncodePicture(TStageItem& item) {
  if (item.beforeStart)
    return;
  struct TFinishing {
    bool& flag;
    ~TFinishing() { flag = false; }
  } finishing{encodingHookedPicture_};
  encodingHookedPicture_ = item.hookedBeforeStop;
  for (const auto& output : run_.outputs) {
    if (output->source == item.input && output->encodingNeeded)
      FilterVideo(*output, *item.input, item.frame.get(), item.pts, item.frameNumber);
  }
}

void TCustomFFmpeg::ReportIfDue(int file) {
  const std::int64_t now = lib::av_gettime();
  if (now - lastReport_ > progressInterval_) {
    lastReport_ = now;
    Report(file, false);
  }
}

}  // namespace qiro
