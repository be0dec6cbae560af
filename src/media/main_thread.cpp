/*
 * Runs functions on the thread that performed static initialisation. Workers put calls into one
 * process-wide queue guarded by a mutex, and the main thread drains it with Serve or ServeUntil.
 * Run blocks its caller on a second condition variable until its entry is marked done, and carries
 * any exception back to it. Post hands the function to the queue and returns at once. Each time
 * something is queued, the work condition is signalled and the optional wakeup hook is called
 * outside the lock, so an event loop can arrange to serve the queue.
 */
#include "media/main_thread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace qiro {
namespace {

// Captured during dynamic initialisation of this translation unit, so IsMainThread compares
// against whichever thread ran that initialisation.
const std::thread::id kMainThreadId = std::this_thread::get_id();

struct TQueuedCall {
  const std::function<void()>* call = nullptr;
  std::exception_ptr error;
  bool done = false;
};

// A queued call: one whose caller waits for it, or one posted and owned by the queue.
struct TPending {
  TQueuedCall* waiting = nullptr;
  std::function<void()> posted;
};

class TMainThreadQueue {
 public:
  void Run(const std::function<void()>& call) {
    // The entry lives on the caller's stack and points at `call` without copying it; both stay
    // valid because Run does not return until Serve has set done under the mutex.
    TQueuedCall queued;
    queued.call = &call;
    std::function<void()> wakeup;
    {
      std::lock_guard lock(mutex_);
      pending_.push_back({&queued, {}});
      // The hook is copied under the lock and invoked after the lock is released, so it never runs
      // while holding mutex_.
      wakeup = wakeup_;
    }
    work_.notify_all();
    if (wakeup)
      wakeup();
    std::unique_lock lock(mutex_);
    served_.wait(lock, [&] { return queued.done; });
    if (queued.error)
      std::rethrow_exception(queued.error);
  }

  void Post(std::function<void()> call) {
    std::function<void()> wakeup;
    {
      std::lock_guard lock(mutex_);
      pending_.push_back({nullptr, std::move(call)});
      wakeup = wakeup_;
    }
    work_.notify_all();
    if (wakeup)
      wakeup();
  }

  int Serve() {
    int count = 0;
    std::unique_lock lock(mutex_);
    while (!pending_.empty()) {
      // The entry is moved out and the lock released before the call runs, so other threads can
      // keep queuing meanwhile; the loop re-checks pending_ under the lock, so calls queued during
      // serving also run in this pass.
      TPending pending = std::move(pending_.front());
      pending_.pop_front();
      lock.unlock();
      if (pending.waiting == nullptr) {
        try {
          pending.posted();
        } catch (...) {
          // Nobody waits for a posted call: its failure has nowhere to go.
        }
        lock.lock();
        ++count;
        continue;
      }
      TQueuedCall* queued = pending.waiting;
      try {
        (*queued->call)();
      } catch (...) {
        queued->error = std::current_exception();
      }
      lock.lock();
      // done is set under the mutex before notifying, so the waiting Run's predicate sees it;
      // queued is not touched afterwards, since the waiter may return and destroy it.
      queued->done = true;
      served_.notify_all();
      ++count;
    }
    return count;
  }

  bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    // milliseconds::max means no deadline, so start + timeout is never computed for it.
    const bool forever = timeout == std::chrono::milliseconds::max();
    for (;;) {
      Serve();
      if (done())
        return true;
      std::unique_lock lock(mutex_);
      // Either new work or a Wake ends the wait; Wake is how a change to the state `done` reads
      // gets noticed.
      auto ready = [&] { return !pending_.empty() || wakeRequested_; };
      if (forever) {
        work_.wait(lock, ready);
      } else if (!work_.wait_until(lock, start + timeout, ready)) {
        // On timeout, one last serve and check, so work queued right at the deadline still runs
        // and a condition that has just become true is still reported.
        lock.unlock();
        Serve();
        return done();
      }
      // Cleared so the next wait blocks until new work or another Wake arrives.
      wakeRequested_ = false;
    }
  }

  void Wake() {
    {
      std::lock_guard lock(mutex_);
      wakeRequested_ = true;
    }
    work_.notify_all();
  }

  void SetWakeup(std::function<void()> wakeup) {
    std::lock_guard lock(mutex_);
    wakeup_ = std::move(wakeup);
  }

 private:
  std::mutex mutex_;
  std::condition_variable work_;    // a call was queued or a wake was requested
  std::condition_variable served_;  // a queued call has run
  std::deque<TPending> pending_;
  std::function<void()> wakeup_;
  bool wakeRequested_ = false;
};

TMainThreadQueue& Queue() {
  static TMainThreadQueue queue;
  return queue;
}

}  // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == kMainThreadId;
}

void RunInMainThread(const std::function<void()>& call) {
  if (IsMainThread()) {
    call();
  } else {
    Queue().Run(call);
  }
}

void PostToMainThread(std::function<void()> call) {
  if (IsMainThread()) {
    call();
  } else {
    Queue().Post(std::move(call));
  }
}

int ServeMainThreadCalls() {
  return Queue().Serve();
}

bool ServeMainThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return Queue().ServeUntil(done, timeout);
}

void WakeMainThread() {
  Queue().Wake();
}

void SetMainThreadWakeup(std::function<void()> wakeup) {
  Queue().SetWakeup(std::move(wakeup));
}

}  // namespace qiro
