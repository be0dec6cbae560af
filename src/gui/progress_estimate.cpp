#include "gui/progress_estimate.h"

#include <algorithm>

namespace qiro {
namespace {

// A task with no known length still takes some time.
constexpr std::int64_t kUnknownLength = 1000000;

}  // namespace

void TBatchEstimate::Start(std::vector<std::int64_t> lengths, TClock::time_point now) {
  tasks_.clear();
  for (const std::int64_t length : lengths)
    tasks_.push_back({length > 0 ? length : kUnknownLength, 0});
  started_ = now;
}

void TBatchEstimate::Progress(int task, std::int64_t current, std::int64_t total) {
  if (task < 0 || task >= int(tasks_.size()))
    return;
  TTask& entry = tasks_[std::size_t(task)];
  if (total > 0)
    entry.length = total;
  entry.done = std::clamp<std::int64_t>(current, 0, entry.length);
}

void TBatchEstimate::TaskEnded(int task) {
  if (task >= 0 && task < int(tasks_.size()))
    tasks_[std::size_t(task)].done = tasks_[std::size_t(task)].length;
}

std::optional<double> TBatchEstimate::SecondsLeft(TClock::time_point now) const {
  std::int64_t done = 0;
  std::int64_t total = 0;
  for (const TTask& task : tasks_) {
    done += task.done;
    total += task.length;
  }
  const double elapsed = std::chrono::duration<double>(now - started_).count();
  if (elapsed < 1.0 || done <= 0)
    return std::nullopt;
  return elapsed * double(total - done) / double(done);
}

}  // namespace qiro
