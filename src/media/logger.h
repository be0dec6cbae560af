#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "media/base_component.h"

namespace qiro {

enum TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

// The libraries' numeric level of a TLogLevel, and back: (ordinal - 1) * 8, and
// number / 8 + 1 limited to the enumeration.
int LogLevelToNumber(TLogLevel level);
TLogLevel NumberToLogLevel(int number);

// The level last handed to the utility library; it also filters library messages.
int LibraryLogLevel();

// sender: the object that logged (the logger itself for library messages); threadId: the
// kernel id of the logging thread; message: one line without its line end.
using TLogEvent = std::function<void(const void* sender, std::uint32_t threadId, TLogLevel level,
                                     const std::string& message)>;

// The process's log sink: library messages and the media components' own messages become
// whole-line events.
class TFFLogger : public TFFBaseComponent {
 public:
  static TFFLogger& Instance();

  TLogLevel LogLevel() const { return logLevel_.load(); }
  void SetLogLevel(TLogLevel level);
  // "quiet" .. "debug" case-insensitively, else a decimal level number.
  void SetLogLevelByName(const std::string& name);

  // With this on, a line logged on another thread is queued for the main thread, where the
  // handler runs later; the logging thread never waits for it. The sender is then only an
  // identity: it may be gone by the time the handler runs.
  bool TriggerEventInMainThread() const { return triggerInMainThread_.load(); }
  void SetTriggerEventInMainThread(bool value) { triggerInMainThread_ = value; }

  void SetOnLog(TLogEvent handler);

  // Hands the callback and the level to the utility library; called after every load of it.
  void InstallLogSink();
  void ApplyLogLevel();

  void Log(const void* sender, TLogLevel level, const std::string& message);
  void LogFmt(const void* sender, TLogLevel level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));

  // The callback the utility library calls, on any thread.
  static void LibraryLogCallback(void* context, int level, const char* format, va_list arguments);

 private:
  TFFLogger();
  bool Passes(TLogLevel level) const;
  void Deliver(const void* sender, TLogLevel level, const std::string& message);

  std::atomic<TLogLevel> logLevel_;
  std::atomic<bool> triggerInMainThread_{true};
  mutable std::mutex handlerMutex_;
  std::shared_ptr<const TLogEvent> onLog_;
};

}  // namespace qiro
