/*
 * Starts helper processes for the GUI tests and either waits for them with a timeout or stops
 * them. TChildProcess forks and execs a command with an edited environment and sends stdout and
 * stderr to a file. It keeps the pid until the child is reaped and then caches the exit status, so
 * Wait and Kill can be called again later. TXvfb starts a virtual X server and reads back the
 * display it chose. RunProgram runs a command to completion and returns its captured output.
 */
#include "x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace qiro::test {
namespace {

// The caller's environment with `changes` applied ("" removes a name), made before the fork:
// between fork and exec only async-signal-safe calls are allowed (setenv is not, and hangs a
// child of a threaded parent under ThreadSanitizer).
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // An entry's name is the text before its first '='. Any entry named in `changes` is dropped
    // here and re-added below only if its value is non-empty, so {"DISPLAY": ":5"} replaces
    // DISPLAY and {"X": ""} removes X.
    if (changes.count(text.substr(0, text.find('='))) == 0)
      entries.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty())
      entries.push_back(name + "=" + value);
  }
  return entries;
}

// The pointers are valid only while `texts` lives unchanged, and the final nullptr ends the array
// as exec requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment,
                             const std::string& output) {
  std::vector<std::string> argumentTexts = arguments;
  std::vector<std::string> environmentTexts = EnvironmentWith(environment);
  const std::vector<char*> argv = Pointers(argumentTexts);
  const std::vector<char*> envp = Pointers(environmentTexts);
  pid_ = fork();
  if (pid_ < 0)
    throw std::runtime_error("Cannot start " + arguments.at(0));
  if (pid_ == 0) {
    // If the file cannot be opened, the child keeps the parent's stdout and stderr.
    const int sink = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (sink >= 0) {
      dup2(sink, 1);
      dup2(sink, 2);
      close(sink);
    }
    execvpe(argv[0], argv.data(), envp.data());
    // This is reached only when exec fails, and status 127 reports that failure.
    _exit(127);
  }
}

TChildProcess::~TChildProcess() {
  Kill();
}

int TChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ < 0)
    return status_;
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      // A signal gives 128 plus its number, so SIGTERM (15) gives 143.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    // On a timeout pid_ stays set, so a later Wait or Kill can still reap the child.
    if (std::chrono::steady_clock::now() >= end)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TChildProcess::Kill() {
  if (pid_ < 0)
    return;
  kill(pid_, SIGTERM);
  // SIGTERM gets five seconds, then SIGKILL gets another five.
  if (Wait(std::chrono::seconds(5)) < 0) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
}

TXvfb::TXvfb() {
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    throw std::runtime_error("Cannot make a pipe for Xvfb");
  // Xvfb picks a free display itself and writes its number to the descriptor.
  server_ = std::make_unique<TChildProcess>(
      std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                               "1280x800x24", "-nolisten", "tcp"});
  // With the parent's write end closed, the read below sees end of file if Xvfb exits without
  // writing a number.
  close(pipeFds[1]);
  std::string number;
  char c = 0;
  // The number is read one byte at a time up to the newline, so "99\n" gives ":99".
  while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(pipeFds[0]);
  if (number.empty())
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  display_ = ":" + number;
}

std::string RunProgram(const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment) {
  char path[] = "/tmp/qiro-run-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0)
    throw std::runtime_error("Cannot make a temporary file");
  // Only the unique name is needed, because the child reopens the file with truncation.
  close(fd);
  int status = -1;
  {
    TChildProcess child(arguments, environment, path);
    status = child.Wait(std::chrono::seconds(30));
  }
  std::string text;
  if (FILE* file = std::fopen(path, "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, n);
    std::fclose(file);
  }
  unlink(path);
  // A timeout reaches this as status -1.
  if (status != 0)
    throw std::runtime_error(arguments.at(0) + " failed (" + std::to_string(status) + "): " + text);
  return text;
}

}  // namespace qiro::test
