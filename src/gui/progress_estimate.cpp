/*
 * Estimates a batch's remaining time by extrapolation: the elapsed working time times the ratio of
 * media time still to convert to the media time already converted. Start records each task's
 * expected length and the start time. Progress and TaskEnded move each task's converted amount,
 * and Pause and Resume keep paused time off the clock. SecondsLeft sums all tasks again on each
 * call.
 */
#include "gui/progress_estimate.h"

#include <algorithm>

namespace qiro {
namespace {

// A task with no known length still takes some time.
constexpr std::int64_t kUnknownLength = 1000000;

}  // namespace

// A length of 0 or less counts as kUnknownLength, which is one second of media time in
// microseconds. Start also clears any earlier pause.
void TBatchEstimate::Start(std::vector<std::int64_t> lengths, TClock::time_point now) {
  tasks_.clear();
  for (const std::int64_t length : lengths)
    tasks_.push_back({length > 0 ? length : kUnknownLength, 0});
  started_ = now;
  paused_ = {};
  pausedSince_.reset();
}

void TBatchEstimate::Progress(int task, std::int64_t current, std::int64_t total) {
  if (task < 0 || task >= int(tasks_.size()))
    return;
  TTask& entry = tasks_[std::size_t(task)];
  // A reported total replaces the expected length, and the done amount is clamped into 0..length,
  // so 70 s reported on a 60 s task counts as 60 s.
  if (total > 0)
    entry.length = total;
  entry.done = std::clamp<std::int64_t>(current, 0, entry.length);
}

void TBatchEstimate::TaskEnded(int task) {
  if (task >= 0 && task < int(tasks_.size()))
    tasks_[std::size_t(task)].done = tasks_[std::size_t(task)].length;
}

void TBatchEstimate::Pause(TClock::time_point now) {
  if (!pausedSince_)
    pausedSince_ = now;
}

void TBatchEstimate::Resume(TClock::time_point now) {
  if (!pausedSince_)
    return;
  // Repeated Pause calls keep the first start time, and a clock that went backwards adds nothing
  // rather than a negative amount.
  paused_ += std::max(now - *pausedSince_, TClock::duration::zero());
  pausedSince_.reset();
}

std::optional<double> TBatchEstimate::SecondsLeft(TClock::time_point now) const {
  std::int64_t done = 0;
  std::int64_t total = 0;
  for (const TTask& task : tasks_) {
    done += task.done;
    total += task.length;
  }
  // While paused the clock stands where the pause began.
  const TClock::time_point until = pausedSince_ ? std::min(now, *pausedSince_) : now;
  const double elapsed = std::chrono::duration<double>(until - started_ - paused_).count();
  // Example: 10 s elapsed with 20 of 80 media seconds done gives 10 × 60 / 20 = 30 s left.
  if (elapsed < 1.0 || done <= 0)
    return std::nullopt;
  return elapsed * double(total - done) / double(done);
}

}  // namespace qiro
