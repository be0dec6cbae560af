/*
 * Filters log messages, both the engine's own and those the media libraries print, and routes them
 * to one replaceable handler, posting them to the main thread when TriggerEventInMainThread() is
 * true. TFFLogger keeps the level; ApplyLogLevel copies it to the libraries and to
 * gLibraryLogLevel, which the library callback checks before formatting. Library text is gathered
 * per thread into whole lines, each prefixed with its context's class name and address.
 */
#include "media/logger.h"

#include <strings.h>
#include <unistd.h>

#include <cassert>
#include <cinttypes>
#include <cstdio>

#include "media/entry_points.h"
#include "media/main_thread.h"
#include "media/media_text.h"

namespace qiro {
namespace {

// The libraries' level as a number, read by the callback on any thread without taking a lock.
std::atomic<int> gLibraryLogLevel{AV_LOG_INFO};

// A thread's unfinished line: library messages often arrive in pieces.
thread_local std::string tPendingLine;

std::uint32_t CurrentThreadId() {
  return std::uint32_t(gettid());
}

std::string ContextPrefix(void* context) {
  if (context == nullptr)
    return {};
  // The library passes objects whose first member points to their AVClass.
  const AVClass* avClass = *static_cast<const AVClass* const*>(context);
  const char* name =
      (avClass != nullptr && avClass->item_name != nullptr) ? avClass->item_name(context) : "NULL";
  char prefix[256];
  std::snprintf(prefix, sizeof prefix, "[%s @ %016" PRIXPTR "]", name,
                reinterpret_cast<std::uintptr_t>(context));
  return prefix;
}

}  // namespace

int LogLevelToNumber(TLogLevel level) {
  return (int(level) - 1) * 8;
}

// Eight numbers per level: 32 gives ordinal 5, which maps back to 32; 36 also gives 5; 56 gives 8,
// which is lowered to llDebug.
TLogLevel NumberToLogLevel(int number) {
  int ordinal = number / 8 + 1;
  if (ordinal < int(llQuiet))
    ordinal = llQuiet;
  if (ordinal > int(llDebug))
    ordinal = llDebug;
  return TLogLevel(ordinal);
}

int LibraryLogLevel() {
  return gLibraryLogLevel.load();
}

TFFLogger::TFFLogger() : logLevel_(NumberToLogLevel(gLibraryLogLevel.load())) {}

TFFLogger& TFFLogger::Instance() {
  static TFFLogger logger;
  return logger;
}

void TFFLogger::SetLogLevel(TLogLevel level) {
  // Only a real change is pushed to the libraries.
  if (logLevel_.exchange(level) != level)
    ApplyLogLevel();
}

void TFFLogger::SetLogLevelByName(const std::string& name) {
  static constexpr struct {
    const char* name;
    int number;
  } kNames[] = {{"quiet", -8},   {"panic", 0}, {"fatal", 8},    {"error", 16},
                {"warning", 24}, {"info", 32}, {"verbose", 40}, {"debug", 48}};
  for (const auto& entry : kNames) {
    if (strcasecmp(name.c_str(), entry.name) == 0) {
      SetLogLevel(NumberToLogLevel(entry.number));
      return;
    }
  }
  SetLogLevel(NumberToLogLevel(StrToInt(name)));
}

void TFFLogger::SetOnLog(TLogEvent handler) {
  std::lock_guard lock(handlerMutex_);
  // Kept in a shared pointer so Deliver can take a copy under the lock and call it without holding
  // the lock.
  onLog_ = handler ? std::make_shared<const TLogEvent>(std::move(handler)) : nullptr;
}

void TFFLogger::InstallLogSink() {
  assert(lib::av_log_set_callback != nullptr && lib::av_log_set_level != nullptr);
  lib::av_log_set_callback(&TFFLogger::LibraryLogCallback);
  ApplyLogLevel();
}

void TFFLogger::ApplyLogLevel() {
  // Before the util library is bound only logLevel_ changes; InstallLogSink applies it once that
  // library is loaded.
  if (lib::av_log_set_level == nullptr)
    return;
  gLibraryLogLevel = LogLevelToNumber(logLevel_.load());
  lib::av_log_set_level(gLibraryLogLevel.load());
}

bool TFFLogger::Passes(TLogLevel level) const {
  TLogLevel current = logLevel_.load();
  // Verbose notices of the engine pass at every level but quiet.
  return level <= current || (level == llVerbose && current != llQuiet);
}

void TFFLogger::Log(const void* sender, TLogLevel level, const std::string& message) {
  if (Passes(level))
    Deliver(sender, level, message);
}

void TFFLogger::LogFmt(const void* sender, TLogLevel level, const char* format, ...) {
  if (!Passes(level))
    return;
  va_list arguments;
  va_start(arguments, format);
  std::string message = FormatText(format, arguments);
  va_end(arguments);
  Deliver(sender, level, message);
}

void TFFLogger::Deliver(const void* sender, TLogLevel level, const std::string& message) {
  std::shared_ptr<const TLogEvent> handler;
  {
    std::lock_guard lock(handlerMutex_);
    handler = onLog_;
  }
  if (!handler)
    return;
  const std::uint32_t threadId = CurrentThreadId();
  if (TriggerEventInMainThread()) {
    // Posted, never waited for: library messages come from inside codec opens and closes, under
    // the codec lock, which the main thread takes too (a probe, a player opening a file).
    PostToMainThread([this, handler, sender, threadId, level, message] {
      // A handler replaced or removed meanwhile (its window closed) is not called any more.
      {
        std::lock_guard lock(handlerMutex_);
        if (onLog_ != handler)
          return;
      }
      (*handler)(sender, threadId, level, message);
    });
  } else {
    (*handler)(sender, threadId, level, message);
  }
}

void TFFLogger::LibraryLogCallback(void* context, int level, const char* format,
                                   va_list arguments) {
  if (level > gLibraryLogLevel.load())
    return;
  char message[2048] = {};
  va_list copy;
  va_copy(copy, arguments);
  // vsnprintf uses up the arguments, so the copy serves FormatText when the text was cut.
  const int length = std::vsnprintf(message, sizeof message, format, arguments);
  // A longer message is cut, but keeps its line end, or the next message would join it.
  const bool cutLineEnd = length >= int(sizeof message) && FormatText(format, copy).back() == '\n';
  va_end(copy);

  // The prefix is added only at the start of a line, not to later pieces of the same line.
  if (tPendingLine.empty())
    tPendingLine = ContextPrefix(context);
  tPendingLine += message;
  if (cutLineEnd)
    tPendingLine += '\n';
  TFFLogger& logger = Instance();
  // Each whole line goes out as its own message, with the logger as sender; text after the last
  // line end waits in this thread for the next piece.
  while (tPendingLine.find('\n') != std::string::npos) {
    std::string line = SplitFirst(tPendingLine, "\n", true);
    logger.Deliver(&logger, NumberToLogLevel(level), line);
  }
}

}  // namespace qiro
