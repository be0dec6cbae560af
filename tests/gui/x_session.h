#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qiro::test {

// A program started with its own environment; killed when the object goes.
class TChildProcess {
 public:
  // `environment` entries replace or add to the caller's environment ("" removes a name).
  TChildProcess(const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {},
                const std::string& output = "/dev/null");
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;
  ~TChildProcess();

  pid_t Pid() const { return pid_; }
  // The exit status, or -1 when the program has not ended within the time.
  int Wait(std::chrono::milliseconds timeout);
  void Kill();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// An X server of its own (Xvfb) on a free display number.
class TXvfb {
 public:
  TXvfb();
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  // ":N"
  const std::string& Display() const { return display_; }

 private:
  std::string display_;
  std::unique_ptr<TChildProcess> server_;
};

// Runs a program to its end and returns its standard output (throws when it fails).
std::string RunProgram(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment = {});

}  // namespace qiro::test
