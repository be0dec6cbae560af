/*
 * Tests RunInMainThread. On the main thread it runs the call directly. From another thread it
 * queues the call and blocks until the main thread serves it through ServeMainThreadCalls or
 * ServeMainThreadUntil, and an exception from the call reaches the caller. SetMainThreadWakeup
 * sets a hook that is called when a call is queued, so an event loop can serve.
 */
#include <atomic>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "media/main_thread.h"

namespace qiro {
namespace {

TEST(MainThread, WorkerCallRunsOnTheServingMainThreadAndWaits) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    RunInMainThread([&] { ranOnMain = IsMainThread(); });
    // The call has run by the time RunInMainThread returns.
    EXPECT_TRUE(ranOnMain.load());
    workerDone = true;
    // Wakes the serving loop so it checks workerDone again rather than waiting out its time.
    WakeMainThread();
  });
  EXPECT_TRUE(ServeMainThreadUntil([&] { return workerDone.load(); }, std::chrono::seconds(10)));
  worker.join();
  EXPECT_TRUE(ranOnMain.load());
}

TEST(MainThread, ExceptionsReachTheCaller) {
  std::string caught;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    try {
      RunInMainThread([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
    done = true;
    WakeMainThread();
  });
  ServeMainThreadUntil([&] { return done.load(); }, std::chrono::seconds(10));
  worker.join();
  EXPECT_EQ(caught, "handler failed");
}

TEST(MainThread, OnTheMainThreadTheCallRunsDirectly) {
  int calls = 0;
  RunInMainThread([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  // Nothing was queued, so serving reports 0 calls.
  EXPECT_EQ(ServeMainThreadCalls(), 0);
}

TEST(MainThread, WakeupHookLetsAnEventLoopServe) {
  std::atomic<int> wakeups{0};
  SetMainThreadWakeup([&] { ++wakeups; });
  std::thread worker([] { RunInMainThread([] {}); });
  // Stands in for an event loop that serves the queue when woken.
  while (wakeups.load() == 0)
    std::this_thread::yield();
  while (ServeMainThreadCalls() == 0)
    std::this_thread::yield();
  worker.join();
  SetMainThreadWakeup(nullptr);
  // One queued call gave exactly one wakeup.
  EXPECT_EQ(wakeups.load(), 1);
}

TEST(MainThread, ServingTimesOutWhenNothingHappens) {
  const auto start = std::chrono::steady_clock::now();
  // A predicate that never holds makes serving return false, and only after the full 50 ms.
  EXPECT_FALSE(ServeMainThreadUntil([] { return false; }, std::chrono::milliseconds(50)));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace qiro
