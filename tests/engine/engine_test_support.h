#pragma once

#include <sys/resource.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/custom_ffmpeg.h"
#include "fixture_writer.h"
#include "media/logger.h"

namespace qiro::test {

struct TLogLine {
  const void* sender;
  TLogLevel level;
  std::string text;
};

// An engine on loaded libraries, with every log line of the test collected.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    TFFLogger& logger = TFFLogger::Instance();
    logger.SetLogLevel(llInfo);
    logger.SetTriggerEventInMainThread(false);
    logger.SetOnLog(
        [this](const void* sender, std::uint32_t, TLogLevel level, const std::string& line) {
          std::lock_guard lock(mutex_);
          log_.push_back({sender, level, line});
        });
    engine_ = std::make_unique<TCustomFFmpeg>();
  }
  void TearDown() override { TFFLogger::Instance().SetOnLog(nullptr); }

  TCustomFFmpeg& engine() { return *engine_; }
  TOptionState& state() { return engine_->State(); }

  std::vector<TLogLine> Log() {
    std::lock_guard lock(mutex_);
    return log_;
  }
  void ClearLog() {
    std::lock_guard lock(mutex_);
    log_.clear();
  }
  // True when the engine logged exactly this line at this level.
  bool Logged(TLogLevel level, const std::string& text) {
    for (const TLogLine& line : Log()) {
      if (line.sender == engine_.get() && line.level == level && line.text == text)
        return true;
    }
    return false;
  }

 private:
  std::unique_ptr<TCustomFFmpeg> engine_;
  std::mutex mutex_;
  std::vector<TLogLine> log_;
};

// An encoder context that frees itself.
struct TEncoderContextFree {
  void operator()(AVCodecContext* context) const;
};
using TEncoderContextPtr = std::unique_ptr<AVCodecContext, TEncoderContextFree>;

// A context for the encoder `name` with the engine's generic options of its media type and
// the pending frame size, rate, pixel format and audio parameters, as the stream set-up makes
// them; null (with a test failure) when the encoder is missing.
TEncoderContextPtr NewEncoderContext(TCustomFFmpeg& engine, const std::string& name);

// Encodes one grey picture and returns x264's settings text from the first packet (or its
// extradata) as key → value; empty when there is none.
std::map<std::string, std::string> EncodeAndReadX264Settings(AVCodecContext* context);

// first, first + 1, ... (count numbers): the frame numbers an output should read back.
std::vector<int> Counting(int first, int count);

// Files written by this process may grow to `bytes` and no further while the object lives;
// a write beyond fails (instead of raising the signal that would end the process).
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t bytes);
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  ~TFileSizeLimit();

 private:
  rlimit before_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace qiro::test
