#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace qiro {

// Estimates the time a batch still needs from the share of its media time converted so far.
// Tasks whose length is not reported yet count with the length their rows show. Time spent
// paused is no working time: it counts neither as elapsed nor towards the rate.
class TBatchEstimate {
 public:
  using TClock = std::chrono::steady_clock;

  // `lengths`: each task's expected media time in microseconds.
  void Start(std::vector<std::int64_t> lengths, TClock::time_point now);
  void Progress(int task, std::int64_t current, std::int64_t total);
  void TaskEnded(int task);
  void Pause(TClock::time_point now);
  void Resume(TClock::time_point now);
  // None until a second has passed and some media time is converted.
  std::optional<double> SecondsLeft(TClock::time_point now) const;

 private:
  struct TTask {
    std::int64_t length = 0;
    std::int64_t done = 0;
  };
  std::vector<TTask> tasks_;
  TClock::time_point started_;
  TClock::duration paused_{};                      // paused time of the pauses that ended
  std::optional<TClock::time_point> pausedSince_;  // set while paused
};

}  // namespace qiro
