/*
 * Tests TFFLogger, the single logger that receives the libraries' av_log output and its own Log
 * and LogFmt messages and hands each finished line to one OnLog handler. The LogSink fixture
 * installs a handler that records each event and whether it ran on the main thread, and it removes
 * that handler in TearDown. Pieces of a line are joined per thread until a line end, and each line
 * is cut to 2047 bytes. When delivery on the main thread is switched on, lines wait in the
 * main-thread queue until that thread serves them. The last test checks that this waiting never
 * blocks a thread that holds the codec lock.
 */
#include <atomic>
#include <cinttypes>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/entry_points.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/main_thread.h"

namespace qiro {
namespace {

struct TEvent {
  const void* sender;
  std::uint32_t threadId;
  TLogLevel level;
  std::string line;
  bool onMainThread;
};

// Collects every event of the sink for one test.
class LogSink : public ::testing::Test {
 protected:
  // At llInfo, warnings and errors pass; delivery on the calling thread lets events appear without
  // anything serving the main thread.
  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    logger().SetLogLevel(llInfo);
    logger().SetTriggerEventInMainThread(false);
    logger().SetOnLog(
        [this](const void* sender, std::uint32_t thread, TLogLevel level, const std::string& line) {
          // The handler can run on worker threads, so the list is guarded by the same mutex that
          // events() takes.
          std::lock_guard lock(mutex_);
          events_.push_back({sender, thread, level, line, IsMainThread()});
        });
  }
  // The handler captures this, so it is removed before the fixture object goes away.
  void TearDown() override { logger().SetOnLog(nullptr); }

  static TFFLogger& logger() { return TFFLogger::Instance(); }
  // Returns a copy taken under the lock, so callers can read it while other threads keep logging.
  std::vector<TEvent> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<TEvent> events_;
};

const char* TestItemName(void*) {
  return "tester";
}
// item_name supplies the name shown in the "[tester @ address]" prefix of library lines.
AVClass MakeTestClass() {
  AVClass avClass{};
  avClass.class_name = "tester";
  avClass.item_name = TestItemName;
  avClass.version = LIBAVUTIL_VERSION_INT;
  return avClass;
}
const AVClass kTestClass = MakeTestClass();
// av_log reads an AVClass pointer from the first field of the object it is given; this struct
// supplies one that points at a constant living as long as the program.
struct TLoggingObject {
  const AVClass* avClass = &kTestClass;
};

TEST_F(LogSink, PiecesOfALineBecomeOneEventWithTheContextPrefix) {
  TLoggingObject object;
  // Without a line end, "abc" stays in the thread's buffer, so no event exists yet.
  lib::av_log(&object, AV_LOG_WARNING, "abc");
  EXPECT_TRUE(events().empty());
  lib::av_log(&object, AV_LOG_WARNING, "def\n");
  // Three line ends give three events, the empty line between them included.
  lib::av_log(nullptr, AV_LOG_ERROR, "first\n\nlast\n");
  char prefix[64];
  // The expected prefix is the class name and the object's address as 16 upper-case hex digits; it
  // appears once, at the start of the joined line.
  std::snprintf(prefix, sizeof prefix, "[tester @ %016" PRIXPTR "]",
                reinterpret_cast<std::uintptr_t>(&object));
  const std::vector<TEvent> got = events();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].line, std::string(prefix) + "abcdef");
  EXPECT_EQ(got[0].level, llWarning);
  // Lines from the library carry the logger itself as sender.
  EXPECT_EQ(got[0].sender, &logger());
  EXPECT_EQ(got[1].line, "first");
  EXPECT_EQ(got[2].line, "");  // empty lines are delivered too
  EXPECT_EQ(got[3].line, "last");
  EXPECT_EQ(got[3].level, llError);
}

TEST_F(LogSink, LinesOfTwoThreadsStaySeparate) {
  std::mutex turn;
  std::condition_variable changed;
  int step = 0;
  // The two threads take turns, so their pieces interleave in a known order.
  auto run = [&](int first, const char* a, const char* b) {
    for (int piece = 0; piece < 2; ++piece) {
      std::unique_lock lock(turn);
      // Thread one logs at steps 0 and 2, thread two at steps 1 and 3, so the pieces arrive as
      // one-a, two-a, one-b, two-b, and one's line is finished first.
      changed.wait(lock, [&] { return step == first + 2 * piece; });
      lib::av_log(nullptr, AV_LOG_INFO, "%s", piece == 0 ? a : b);
      ++step;
      changed.notify_all();
    }
  };
  std::thread one(run, 0, "one-a ", "one-b\n");
  std::thread two(run, 1, "two-a ", "two-b\n");
  one.join();
  two.join();
  const std::vector<TEvent> got = events();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].line, "one-a one-b");
  EXPECT_EQ(got[1].line, "two-a two-b");
  EXPECT_NE(got[0].threadId, got[1].threadId);
}

// 3000 bytes arrive without a line end; the later "\n" finishes a line already cut to 2047.
TEST_F(LogSink, LongMessagesAreCutTo2047Bytes) {
  const std::string longText(3000, 'x');
  lib::av_log(nullptr, AV_LOG_ERROR, "%s", longText.c_str());
  lib::av_log(nullptr, AV_LOG_ERROR, "\n");
  const std::vector<TEvent> got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, std::string(2047, 'x'));
}

// A cut message keeps its line end, so "next" starts a line of its own instead of being joined to
// the cut one.
TEST_F(LogSink, ACutMessageKeepsItsLineEnd) {
  const std::string longText(3000, 'y');
  lib::av_log(nullptr, AV_LOG_ERROR, "%s\n", longText.c_str());
  lib::av_log(nullptr, AV_LOG_ERROR, "next\n");
  // Exactly the buffer's size with the line end: nothing is lost.
  lib::av_log(nullptr, AV_LOG_ERROR, "%s\n", std::string(2047, 'z').c_str());
  const std::vector<TEvent> got = events();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].line, std::string(2047, 'y'));
  EXPECT_EQ(got[1].line, "next");
  EXPECT_EQ(got[2].line, std::string(2047, 'z'));
}

TEST_F(LogSink, LibraryMessagesAboveTheLevelAreDropped) {
  // Setting the level also sets the library's own level, AV_LOG_ERROR (16), so a warning (24) is
  // dropped.
  logger().SetLogLevel(llError);
  EXPECT_EQ(LibraryLogLevel(), AV_LOG_ERROR);
  EXPECT_EQ(lib::av_log_get_level(), AV_LOG_ERROR);
  lib::av_log(nullptr, AV_LOG_WARNING, "dropped\n");
  lib::av_log(nullptr, AV_LOG_ERROR, "kept\n");
  const std::vector<TEvent> got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].line, "kept");
}

TEST_F(LogSink, OwnMessagesFollowTheFilterRule) {
  const int sender = 0;
  struct TCase {
    TLogLevel current;
    TLogLevel message;
    bool delivered;
  };
  const TCase cases[] = {
      {llInfo, llInfo, true},     {llInfo, llDebug, false},    {llError, llWarning, false},
      {llError, llVerbose, true}, {llQuiet, llVerbose, false}, {llQuiet, llQuiet, true},
  };
  // Each case sends one plain and one formatted message; delivered cases add two events in order,
  // and the final size check catches anything undelivered cases let through.
  for (const TCase& c : cases) {
    logger().SetLogLevel(c.current);
    logger().Log(&sender, c.message, "plain");
    logger().LogFmt(&sender, c.message, "formatted %d", 7);
  }
  std::vector<TEvent> got = events();
  std::size_t at = 0;
  for (const TCase& c : cases) {
    if (!c.delivered)
      continue;
    ASSERT_GE(got.size(), at + 2);
    EXPECT_EQ(got[at].line, "plain");
    EXPECT_EQ(got[at].sender, &sender);
    EXPECT_EQ(got[at + 1].line, "formatted 7");
    at += 2;
  }
  EXPECT_EQ(got.size(), at);
}

TEST_F(LogSink, DeliversOnTheMainThreadWhenAsked) {
  // With main-thread delivery on, the worker's line waits in the queue until this thread serves
  // it, which the onMainThread flag confirms.
  logger().SetTriggerEventInMainThread(true);
  std::thread worker([] { lib::av_log(nullptr, AV_LOG_ERROR, "from a worker\n"); });
  EXPECT_TRUE(ServeMainThreadUntil([&] { return !events().empty(); }, std::chrono::seconds(10)));
  worker.join();
  const std::vector<TEvent> got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].onMainThread);
  EXPECT_EQ(got[0].line, "from a worker");
}

TEST(LogLevel, ConversionsFollowTheLibraryNumbers) {
  // Besides the exact numbers, 7 and 15 fall to the level below (panic, fatal), 47 to verbose, 999
  // to debug, -100 to quiet, and -7 counts as panic.
  const std::pair<TLogLevel, int> levels[] = {{llQuiet, -8},   {llPanic, 0},    {llFatal, 8},
                                              {llError, 16},   {llWarning, 24}, {llInfo, 32},
                                              {llVerbose, 40}, {llDebug, 48}};
  for (auto [level, number] : levels) {
    EXPECT_EQ(LogLevelToNumber(level), number);
    EXPECT_EQ(NumberToLogLevel(number), level);
  }
  const std::pair<int, TLogLevel> numbers[] = {{-100, llQuiet}, {-7, llPanic},   {7, llPanic},
                                               {15, llFatal},   {47, llVerbose}, {999, llDebug}};
  for (auto [number, level] : numbers)
    EXPECT_EQ(NumberToLogLevel(number), level) << number;
}

TEST(LogLevel, ByName) {
  fixture::EnsureLibrariesLoaded();
  TFFLogger& logger = TFFLogger::Instance();
  const std::pair<const char*, TLogLevel> names[] = {
      {"warning", llWarning}, {"20", llError}, {"DEBUG", llDebug}, {"quiet", llQuiet}};
  for (auto [name, level] : names) {
    logger.SetLogLevelByName(name);
    EXPECT_EQ(logger.LogLevel(), level) << name;
  }
  EXPECT_EQ(lib::av_log_get_level(), AV_LOG_QUIET);
  EXPECT_THROW(logger.SetLogLevelByName("loud"), std::invalid_argument);
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// A line logged under the codec lock (the libraries log inside codec opens) reaches the main
// thread's handler without the logging thread waiting for it: the main thread, meanwhile
// waiting for that lock, gets it.
TEST_F(LogSink, LoggingUnderTheCodecLockNeverWaitsForTheMainThread) {
  // The worker holds the codec lock while it logs; if logging waited for the main thread, this
  // thread could never take the lock.
  logger().SetTriggerEventInMainThread(true);
  std::atomic<bool> locked{false};
  std::thread worker([&] {
    std::lock_guard lock(CodecLock());
    locked = true;
    lib::av_log(nullptr, AV_LOG_ERROR, "inside a codec open\n");
  });
  // Waiting until the worker holds the lock means the try_lock below really tests the logging
  // path.
  while (!locked)
    std::this_thread::yield();
  // Taking the lock here would hang for good if the worker waited for this thread.
  const auto start = std::chrono::steady_clock::now();
  bool acquired = false;
  // try_lock is retried for up to 10 s, so a failure ends the test instead of hanging it.
  while (!(acquired = CodecLock().try_lock()) &&
         std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(acquired) << "the logging thread waited for the main thread";
  if (acquired)
    CodecLock().unlock();
  else
    ServeMainThreadCalls();  // lets the worker go, so the test can end
  worker.join();
  // The line is only queued: nothing has served the main thread since the worker logged.
  EXPECT_TRUE(events().empty());  // not delivered yet: the main thread has not served
  ServeMainThreadCalls();
  const std::vector<TEvent> got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].onMainThread);
  EXPECT_EQ(got[0].line, "inside a codec open");

  // A line still queued when its handler is removed goes nowhere.
  std::thread([] { lib::av_log(nullptr, AV_LOG_ERROR, "too late\n"); }).join();
  // The line from the joined thread is queued; removing the handler before serving makes it go
  // nowhere.
  logger().SetOnLog(nullptr);
  ServeMainThreadCalls();
  EXPECT_EQ(events().size(), 1u);
}

}  // namespace
}  // namespace qiro
