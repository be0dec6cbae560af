#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "clip_reader.h"
#include "x_session.h"

namespace qiro {
class TGlobalObject;
}

namespace qiro::test {

// Polls `done` every 50 ms until it holds or the time is up.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout);

// A window name as a pattern that matches just that name.
std::string ExactWindowName(const std::string& name);

// A data folder with the installed default files, `adjust` writing what a test needs.
// False when the installation failed.
bool InstallDataFolder(const std::string& data,
                       const std::function<void(TGlobalObject&)>& adjust = {});

// The converted file's video stream; null when it has none.
const fixture::TClipStream* VideoStreamOf(const fixture::TClipInfo& clip);

// The real desktop program under an X server of its own, driven with xdotool. A stand-in for
// the desktop's opener records the folder the program opens (the end of a batch, a capture).
class TProgramSession {
 public:
  // `folder` holds the program's log, the opener and what it records.
  TProgramSession(const std::string& folder, const std::string& data,
                  const std::vector<std::string>& files);

  const std::map<std::string, std::string>& Environment() const { return environment_; }
  // Runs an X tool against the program's display and returns its standard output.
  std::string Run(const std::vector<std::string>& arguments) const;
  // The first window of that name once it is shown (throws when none comes).
  std::string Window(const std::string& namePattern) const;
  // The first window of that name shown now; empty when there is none.
  std::string ShownWindow(const std::string& namePattern) const;
  const std::string& MainWindow() const { return main_; }
  void Focus(const std::string& window) const;

  // The File menu's command with that access key, from the main window.
  void FileMenu(const std::string& key) const;
  // The File menu's "&Start"; true once the batch's end opened the output folder.
  bool StartAndWaitForTheEnd(std::chrono::seconds timeout) const;
  // What the opener was given, with its line end; empty while it was not called.
  std::string Opened() const;
  bool WaitUntilOpened(std::chrono::seconds timeout) const;
  // The File menu's "&Exit", Yes to the question; the program's exit status.
  int ExitFromTheFileMenu();

  TChildProcess& Program() { return program_; }
  std::string Log() const;

 private:
  // An xdotool search's first window, made again when a window vanished during it.
  std::string Search(const std::vector<std::string>& arguments) const;

  std::string folder_;
  TXvfb server_;
  std::map<std::string, std::string> environment_;
  TChildProcess program_;
  std::string main_;
};

}  // namespace qiro::test
