/*
 * Builds the clip specs and runs the shared player fixture. SetUp puts SDL on its dummy drivers,
 * loads the libraries and sends the logger's lines and the player's position, state and
 * file-opened reports into the fixture's recordings. The logs, positions and states are kept in
 * vectors under one mutex, and Positions, States, StateSeen and Logged read copies of them under
 * that lock. ServeUntil and ServeFor pump main-thread calls so that reports meant for the main
 * thread arrive while a test waits. PlaybackOf reaches the player's shared state through a small
 * derived struct.
 */
#include "player_test_support.h"

#include <cstdio>
#include <cstdlib>

#include "media/loader.h"
#include "media/main_thread.h"

namespace qiro::test {

fixture::TFixtureSpec VideoAudioClip(double seconds) {
  fixture::TFixtureSpec spec;
  spec.width = 160;
  spec.height = 120;
  spec.durationSeconds = seconds;
  return spec;
}

// Both variants start from the video-and-sound spec; clearing a codec name drops that stream, so
// the size and duration stay the same.
fixture::TFixtureSpec VideoOnlyClip(double seconds) {
  fixture::TFixtureSpec spec = VideoAudioClip(seconds);
  spec.audioCodec.clear();
  return spec;
}

fixture::TFixtureSpec AudioOnlyClip(double seconds) {
  fixture::TFixtureSpec spec = VideoAudioClip(seconds);
  spec.videoCodec.clear();
  return spec;
}

void PlayerTest::SetUp() {
  // Set before the libraries load and the player is made, so SDL finds no real screen or sound
  // device.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  fixture::EnsureLibrariesLoaded();
  TFFLogger& logger = TFFLogger::Instance();
  logger.SetLogLevel(llInfo);
  // Log lines then arrive on the logger's own thread, which is one reason the recordings sit
  // behind mutex_.
  logger.SetTriggerEventInMainThread(false);
  logger.SetOnLog([this](const void*, std::uint32_t, TLogLevel, const std::string& line) {
    std::lock_guard lock(mutex_);
    if (std::getenv("QIRO_TEST_LOG") != nullptr)
      std::fprintf(stderr, "log: %s\n", line.c_str());
    log_.push_back(line);
  });
  player_ = std::make_unique<DARAzorez>();
  ASSERT_TRUE(player_->LoadAVLib(DefaultLibraryFolder())) << player_->LastError();
  player_->SetOnPosition([this](TCustomPlayer*, std::int64_t position) {
    std::lock_guard lock(mutex_);
    positions_.push_back(position);
  });
  player_->SetOnState([this](TCustomPlayer*, TPlayState state) {
    std::lock_guard lock(mutex_);
    states_.push_back(state);
  });
  player_->SetOnFileOpen(
      [this](TCustomPlayer*, std::int64_t duration, int width, int height, int&, int&) {
        opened_.duration = duration;
        opened_.frameWidth = width;
        opened_.frameHeight = height;
        opened_.calls += 1;
      });
}

void PlayerTest::TearDown() {
  // The player goes first, so anything it logs while closing still reaches the handler, which is
  // cleared only afterwards.
  player_.reset();
  TFFLogger::Instance().SetOnLog(nullptr);
}

std::string PlayerTest::WriteClip(const std::string& name, const fixture::TFixtureSpec& spec) {
  const std::string path = folder_.File(name);
  fixture::WriteFixture(path, spec);
  return path;
}

bool PlayerTest::ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Each pass serves main-thread calls for up to 10 ms and then rechecks, so the wait can run
    // past the deadline by about one slice.
    ServeMainThreadUntil(done, std::chrono::milliseconds(10));
  }
  return true;
}

void PlayerTest::ServeFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  // The timeout is twice the time, so the wait ends because `end` was reached and not because it
  // timed out.
  ServeUntil([&] { return std::chrono::steady_clock::now() >= end; }, time * 2);
}

std::vector<std::int64_t> PlayerTest::Positions() {
  std::lock_guard lock(mutex_);
  return positions_;
}

std::vector<TPlayState> PlayerTest::States() {
  std::lock_guard lock(mutex_);
  return states_;
}

bool PlayerTest::StateSeen(TPlayState state) {
  for (TPlayState seen : States()) {
    if (seen == state)
      return true;
  }
  return false;
}

bool PlayerTest::Logged(const std::string& text) {
  std::lock_guard lock(mutex_);
  for (const std::string& line : log_) {
    if (line.find(text) != std::string::npos)
      return true;
  }
  return false;
}

namespace {

// Deriving from DARAzorez lets this struct name Shared; the member pointer is typed on
// TCustomPlayer, so it can be applied to any DARAzorez.
struct TPlaybackAccess : DARAzorez {
  static player::TPlayerShared& Of(DARAzorez& player) {
    player::TPlayerShared& (TCustomPlayer::*shared)() = &TPlaybackAccess::Shared;
    return (player.*shared)();
  }
};

}  // namespace

player::TPlaybackState* PlaybackOf(DARAzorez& player) {
  return TPlaybackAccess::Of(player).state;
}

int FrameNumberOf(const TBitmap24& picture) {
  return fixture::ReadFrameNumber(picture);
}

}  // namespace qiro::test
