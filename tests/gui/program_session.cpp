/*
 * Support for end-to-end tests that run the real desktop program on its own X server and steer it
 * with xdotool. The session builds an environment for the program. It points DISPLAY at the
 * private server, empties the Wayland and platform variables, sets the data folder and dummy
 * audio, and puts a script named xdg-open first on PATH. The program is started with a log file,
 * and the session then waits until the main window is shown. Menu commands are sent as keys to the
 * focused main window. A folder the program opens is detected when the script writes the "opened"
 * file.
 */
#include "program_session.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "app/global_object.h"
#include "app/profile_install.h"
#include "app_test_support.h"

namespace qiro::test {

namespace fs = std::filesystem;

// done is checked before each deadline test, so a condition that already holds returns true even
// with a zero timeout.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Escapes regular-expression metacharacters and anchors both ends, so "Qiro (1)" becomes "^Qiro
// \(1\)$".
std::string ExactWindowName(const std::string& name) {
  std::string pattern = "^";
  for (const char c : name) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos)
      pattern += '\\';
    pattern += c;
  }
  return pattern + "$";
}

// environment is declared before global, so QIRO_DATA_DIR is set while global is built and used,
// and it outlives global.
bool InstallDataFolder(const std::string& data, const std::function<void(TGlobalObject&)>& adjust) {
  TScopedEnvironment environment("QIRO_DATA_DIR", data);
  TGlobalObject global;
  // Any installation error returns false before adjust runs.
  if (!InstallDefaultFiles(global).errors.empty())
    return false;
  if (adjust)
    adjust(global);
  return true;
}

// The pointer refers into clip.streams and stays valid only while clip lives. The first video
// stream wins.
const fixture::TClipStream* VideoStreamOf(const fixture::TClipInfo& clip) {
  for (const fixture::TClipStream& stream : clip.streams) {
    if (stream.type == AVMEDIA_TYPE_VIDEO)
      return &stream;
  }
  return nullptr;
}

namespace {

// Writes the opener's stand-in into `folder`/bin and returns that folder.
std::string WriteOpener(const std::string& folder) {
  const std::string bin = folder + "/bin";
  fs::create_directories(bin);
  const std::string opened = folder + "/opened";
  // The script writes "opened.part" and then renames it, so a poll for "opened" never sees a
  // half-written file.
  WriteText(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > '" + opened + ".part' && mv '" + opened +
                                   ".part' '" + opened + "'\n");
  // Owner read, write and execute, so the program can run the script.
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  return bin;
}

std::vector<std::string> ProgramArguments(const std::vector<std::string>& files) {
  // The program path comes first as argv[0], followed by the files to load.
  std::vector<std::string> arguments = {QIRO_GUI_PROGRAM};
  arguments.insert(arguments.end(), files.begin(), files.end());
  return arguments;
}

void Settle(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// Members are initialised in declaration order. server_ exists before environment_ reads its
// display, program_ starts after environment_ is complete, and main_ comes last because Window
// runs xdotool with that environment. PATH gets the script's folder first, so it is found before
// any system opener.
TProgramSession::TProgramSession(const std::string& folder, const std::string& data,
                                 const std::vector<std::string>& files)
    : folder_(folder),
      environment_{
          {"DISPLAY", server_.Display()},
          {"WAYLAND_DISPLAY", ""},
          {"QT_QPA_PLATFORM", ""},
          {"QIRO_DATA_DIR", data},
          {"SDL_AUDIODRIVER", "dummy"},  // the pictures are what is looked at
          {"PATH", WriteOpener(folder) + ":" + std::string(std::getenv("PATH"))},
      },
      program_(ProgramArguments(files), environment_, folder + "/program.log"),
      main_(Window("Qiro Vidoz")) {}

std::string TProgramSession::Run(const std::vector<std::string>& arguments) const {
  return RunProgram(arguments, environment_);
}

std::string TProgramSession::Search(const std::vector<std::string>& arguments) const {
  // A window that goes away while xdotool walks the tree fails the whole search with BadWindow
  // (menus and dialogs come and go on a slow machine): the search is simply made again.
  for (int attempt = 1;; ++attempt) {
    try {
      const std::string found = Run(arguments);
      // Only the first line of output, the first window found; without a newline the whole output
      // is returned.
      return found.substr(0, found.find('\n'));
    } catch (const std::runtime_error& error) {
      // Rethrown on the fifth attempt or on any other error.
      if (attempt == 5 || std::string(error.what()).find("BadWindow") == std::string::npos)
        throw;
    }
  }
}

std::string TProgramSession::Window(const std::string& namePattern) const {
  // --sync makes xdotool wait until a matching visible window exists.
  return Search({"xdotool", "search", "--sync", "--onlyvisible", "--name", namePattern});
}

std::string TProgramSession::ShownWindow(const std::string& namePattern) const {
  try {
    // Without --sync this reports only windows already shown.
    return Search({"xdotool", "search", "--onlyvisible", "--name", namePattern});
  } catch (const std::runtime_error&) {  // xdotool fails when it finds no window
    return {};
  }
}

void TProgramSession::Focus(const std::string& window) const {
  Run({"xdotool", "windowfocus", "--sync", window});
}

void TProgramSession::FileMenu(const std::string& key) const {
  Focus(main_);
  Run({"xdotool", "key", "alt+f"});
  // Gives the menu time to open before its access key is sent.
  Settle(300);
  Run({"xdotool", "key", key});
}

bool TProgramSession::StartAndWaitForTheEnd(std::chrono::seconds timeout) const {
  FileMenu("s");
  return WaitUntilOpened(timeout);
}

std::string TProgramSession::Opened() const {
  const std::string opened = folder_ + "/opened";
  return fs::exists(opened) ? FileText(opened) : std::string();
}

bool TProgramSession::WaitUntilOpened(std::chrono::seconds timeout) const {
  return WaitFor([&] { return fs::exists(folder_ + "/opened"); }, timeout);
}

int TProgramSession::ExitFromTheFileMenu() {
  FileMenu("e");
  // Exit asks for confirmation in a "Warning" window; Return accepts the default button. The
  // program then has 20 s to exit.
  Focus(Window("^Warning$"));
  Run({"xdotool", "key", "Return"});
  return program_.Wait(std::chrono::seconds(20));
}

std::string TProgramSession::Log() const {
  return FileText(folder_ + "/program.log");
}

}  // namespace qiro::test
