#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/logger.h"
#include "player/playback_state.h"
#include "player/player.h"
#include "temp_dir.h"

namespace qiro::test {

// Short clips; the player plays them in real time.
fixture::TFixtureSpec VideoAudioClip(double seconds = 1.0);
fixture::TFixtureSpec VideoOnlyClip(double seconds = 1.0);
fixture::TFixtureSpec AudioOnlyClip(double seconds = 1.0);

struct TOpenedFile {
  std::int64_t duration = 0;
  int frameWidth = 0, frameHeight = 0;
  int calls = 0;
};

// A player on SDL's dummy video and audio drivers whose reports are recorded. Reports reach
// the recording on this (the main) thread while the test serves main-thread calls.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string WriteClip(const std::string& name, const fixture::TFixtureSpec& spec);
  // Serves main-thread calls until `done` or the timeout; returns `done`.
  bool ServeUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void ServeFor(std::chrono::milliseconds time);

  std::vector<std::int64_t> Positions();
  std::vector<TPlayState> States();
  bool StateSeen(TPlayState state);
  bool Logged(const std::string& text);

  std::unique_ptr<DARAzorez> player_;
  TOpenedFile opened_;
  fixture::TTempDir folder_;

 private:
  std::mutex mutex_;
  std::vector<std::int64_t> positions_;
  std::vector<TPlayState> states_;
  std::vector<std::string> log_;
};

// The playback a player runs, or null: for looking at its queues.
player::TPlaybackState* PlaybackOf(DARAzorez& player);

// The frame number drawn into a picture, or -1.
int FrameNumberOf(const TBitmap24& picture);

}  // namespace qiro::test
