// Pause, resume and seek during playback.
#include <algorithm>

#include "player_test_support.h"

namespace qiro::test {
namespace {

using namespace std::chrono_literals;

TEST_F(PlayerTest, SeekWhilePausedShowsThePictureThereAndStaysPaused) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(3.0));
  ASSERT_TRUE(player_->Open(file, 0)) << player_->LastError();
  ASSERT_TRUE(ServeUntil([&] { return !Positions().empty() && Positions().back() > 300000; }));
  player_->Pause();
  EXPECT_TRUE(player_->IsPaused());
  ServeFor(50ms);
  const std::size_t reports = Positions().size();
  const int pausedAt = FrameNumberOf(player_->CurrentFrame());
  ServeFor(300ms);
  EXPECT_EQ(Positions().size(), reports) << "a report while paused";
  EXPECT_EQ(FrameNumberOf(player_->CurrentFrame()), pausedAt);
  EXPECT_TRUE(StateSeen(psPause));

  // Key frames come every 12 pictures: 2 s lands on picture 48.
  player_->Seek(0, false, 2000000);
  ASSERT_TRUE(ServeUntil([&] { return FrameNumberOf(player_->CurrentFrame()) >= 48; }, 3s))
      << FrameNumberOf(player_->CurrentFrame());
  std::int64_t pts = 0;
  const int shown = FrameNumberOf(player_->CurrentFrame(pts));
  EXPECT_LE(shown, 50);
  EXPECT_NEAR(double(pts), shown * 40000.0, 1000.0);
  ServeFor(300ms);
  EXPECT_TRUE(player_->IsPaused());
  EXPECT_EQ(FrameNumberOf(player_->CurrentFrame()), shown);
  ASSERT_FALSE(Positions().empty());
  EXPECT_NEAR(double(Positions().back()), shown * 40000.0, 1000.0);

  player_->Resume();
  EXPECT_FALSE(player_->IsPaused());
  EXPECT_TRUE(ServeUntil([&] { return StateSeen(psResume); }, 1s));
  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psEnd); }, 5s));
  const std::vector<std::int64_t> positions = Positions();
  EXPECT_EQ(positions.back(), opened_.duration);
}

TEST_F(PlayerTest, HundredPausesNeverMoveThePositionBackOrReportWhilePaused) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(5.0));
  ASSERT_TRUE(player_->Open(file, 0)) << player_->LastError();
  ASSERT_TRUE(ServeUntil([&] { return !Positions().empty() && Positions().back() > 200000; }));
  int reportsWhilePaused = 0;
  for (int cycle = 0; cycle < 100; ++cycle) {
    player_->Pause();
    ASSERT_TRUE(player_->IsPaused());
    ServeFor(20ms);  // reports made before the pause reach us
    const std::size_t reports = Positions().size();
    ServeFor(10ms);
    reportsWhilePaused += int(Positions().size() - reports);
    player_->Resume();
    ServeFor(10ms);
  }
  EXPECT_EQ(reportsWhilePaused, 0);
  ServeFor(300ms);
  const std::vector<std::int64_t> positions = Positions();
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_GT(positions.back(), 500000);
  player_->Close(true);
}

// What the application does at the end: back to the start, paused; a seek past the end stops
// at the end.
TEST_F(PlayerTest, RewindAfterTheEndAndSeekPastTheEnd) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(1.0));
  ASSERT_TRUE(player_->Open(file, 0)) << player_->LastError();
  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psEnd); }, 5s));
  player_->Seek(AVSEEK_FLAG_ANY, false, 0);
  player_->Pause();  // the first pictures may come before the pause
  ASSERT_TRUE(ServeUntil([&] { return FrameNumberOf(player_->CurrentFrame()) <= 2; }, 3s))
      << FrameNumberOf(player_->CurrentFrame());
  ServeFor(100ms);
  std::int64_t pts = 0;
  const int shown = FrameNumberOf(player_->CurrentFrame(pts));
  EXPECT_EQ(pts, shown * 40000);
  // The position is the clock: sound that played before the pause took hold may put it a little
  // past the picture on a slow machine, never a picture's length.
  EXPECT_NEAR(double(Positions().back()), double(pts), 40000.0);

  const auto ends = [&] {
    const std::vector<TPlayState> states = States();
    return std::count(states.begin(), states.end(), psEnd);
  };
  const auto endsBefore = ends();
  player_->Resume();
  player_->Seek(0, false, 60000000);
  ASSERT_TRUE(ServeUntil([&] { return ends() > endsBefore; }, 5s));
  EXPECT_EQ(Positions().back(), opened_.duration);
}

TEST_F(PlayerTest, OpenPausedShowsTheFirstPictureAndPauses) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(2.0));
  ASSERT_TRUE(player_->Open(file, 0, true)) << player_->LastError();
  EXPECT_TRUE(player_->IsPaused());
  // Before the first picture is shown the frame is black at the picture size.
  const TBitmap24& early = player_->CurrentFrame();
  EXPECT_EQ(early.Width(), 160);
  EXPECT_EQ(early.Height(), 120);
  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psPause); }, 3s));
  ServeFor(200ms);
  EXPECT_LE(FrameNumberOf(player_->CurrentFrame()), 1);
  EXPECT_GE(FrameNumberOf(player_->CurrentFrame()), 0);
  player_->Resume();
  ASSERT_TRUE(ServeUntil([&] { return !Positions().empty() && Positions().back() > 300000; }));
}

TEST_F(PlayerTest, OpenPausedWithoutVideoReportsThePause) {
  const std::string file = WriteClip("clip.mp4", AudioOnlyClip(1.0));
  ASSERT_TRUE(player_->Open(file, 0, true)) << player_->LastError();
  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psPause); }, 2s));
  EXPECT_TRUE(player_->IsPaused());
  EXPECT_EQ(player_->State(), psPause);
  player_->Resume();
  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psEnd); }, 5s));
}

// Paused at once, before the first picture is shown, while the file is read to its end:
// nothing piles up meanwhile, and after the resume the pictures move on to the end.
TEST_F(PlayerTest, PausedBeforeTheFirstPictureResumesToTheEnd) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(2.0));
  ASSERT_TRUE(player_->Open(file, 0)) << player_->LastError();
  ASSERT_TRUE(ServeUntil([&] { return !Positions().empty(); }));  // the start, no picture yet
  player_->Pause();
  ServeFor(200ms);  // the short file has been read to its end
  player::TPlaybackState* playback = PlaybackOf(*player_);
  ASSERT_NE(playback, nullptr);
  const int queued = playback->videoq.Count();
  ServeFor(500ms);
  EXPECT_LE(playback->videoq.Count(), queued + 1);
  player_->Resume();
  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psEnd); }, 6s))
      << "stuck at " << (Positions().empty() ? -1 : Positions().back());
  EXPECT_EQ(Positions().back(), opened_.duration);
  EXPECT_GE(FrameNumberOf(player_->CurrentFrame()), 40);
  player_->Close(true);
}

}  // namespace
}  // namespace qiro::test
