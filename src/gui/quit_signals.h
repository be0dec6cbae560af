#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace qiro {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) into a call on the
// user-interface thread, so the program ends in order instead of being cut off mid-write. Made
// before the player first starts SDL, which then leaves these signals to us (it only takes
// signals nobody handles, and would swallow them into its own quit event).
class TQuitSignals : public QObject {
 public:
  explicit TQuitSignals(std::function<void()> onQuit);
  TQuitSignals(const TQuitSignals&) = delete;
  TQuitSignals& operator=(const TQuitSignals&) = delete;
  ~TQuitSignals() override;

 private:
  std::function<void()> onQuit_;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qiro
