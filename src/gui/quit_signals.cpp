#include "gui/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace qiro {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A signal handler may only write to a descriptor: the one place the program keeps it.
volatile std::sig_atomic_t quitPipeWriteEnd = -1;

void NoteQuitSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (quitPipeWriteEnd >= 0) [[maybe_unused]]
    const auto written = write(quitPipeWriteEnd, &byte, 1);
  errno = saved;
}

}  // namespace

TQuitSignals::TQuitSignals(std::function<void()> onQuit) : onQuit_(std::move(onQuit)) {
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
    return;  // the signals keep their default: the program is ended at once
  quitPipeWriteEnd = pipe_[1];
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
    char bytes[16];
    while (read(pipe_[0], bytes, sizeof bytes) > 0) {
    }
    if (onQuit_)
      onQuit_();
  });
  struct sigaction action = {};
  action.sa_handler = NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kSignals)
    sigaction(signal, &action, nullptr);
}

TQuitSignals::~TQuitSignals() {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals)
    sigaction(signal, &action, nullptr);
  quitPipeWriteEnd = -1;
  notifier_.reset();
  for (const int end : pipe_) {
    if (end >= 0)
      close(end);
  }
}

}  // namespace qiro
