// Opening, playing to the end and closing files of every kind.
#include <algorithm>
#include <fstream>
#include <random>

#include "media/loader.h"
#include "media/main_thread.h"
#include "player_test_support.h"

namespace qiro::test {
namespace {

using namespace std::chrono_literals;

bool NonDecreasing(const std::vector<std::int64_t>& values) {
  return std::is_sorted(values.begin(), values.end());
}

struct TPlayCase {
  const char* name;
  fixture::TFixtureSpec (*spec)(double);
  int frameWidth;
  int frameHeight;
};

class PlayToEndTest : public PlayerTest, public ::testing::WithParamInterface<TPlayCase> {};

// Each kind of file plays to its end: the file-opened values, positions that only grow and end
// exactly at the duration, reported once, and the end state; then it closes.
TEST_P(PlayToEndTest, PlaysToTheEndAndCloses) {
  const TPlayCase& kind = GetParam();
  const std::string file = WriteClip("clip.mp4", kind.spec(1.0));
  ASSERT_TRUE(player_->Open(file, 0)) << player_->LastError();
  EXPECT_EQ(opened_.calls, 1);
  EXPECT_GT(opened_.duration, 900000);
  EXPECT_LT(opened_.duration, 1200000);
  EXPECT_EQ(opened_.frameWidth, kind.frameWidth);
  EXPECT_EQ(opened_.frameHeight, kind.frameHeight);
  EXPECT_FALSE(player_->IsPaused());
  EXPECT_FALSE(player_->Probe().GetInfoText().empty());  // describes the open file
  EXPECT_EQ(player_->Probe().VideoStreamCount, kind.frameWidth > 0 ? 1 : 0);

  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psEnd); }, 8s))
      << "no end state; last position " << (Positions().empty() ? -1 : Positions().back());
  ServeFor(200ms);  // anything still on its way
  const std::vector<std::int64_t> positions = Positions();
  ASSERT_FALSE(positions.empty());
  EXPECT_TRUE(NonDecreasing(positions));
  EXPECT_EQ(positions.back(), opened_.duration);
  EXPECT_EQ(std::count(positions.begin(), positions.end(), opened_.duration), 1);
  // Reports coalesce: far fewer than one per refresh.
  EXPECT_LT(positions.size(), 150u);
  EXPECT_EQ(States().front(), psPlay);
  // The end is reported once, also for sound alone, and a pause there is a pause.
  ServeFor(200ms);
  const auto ends = [&] {
    const std::vector<TPlayState> states = States();
    return std::count(states.begin(), states.end(), psEnd);
  };
  EXPECT_EQ(ends(), 1);
  player_->Pause();
  ServeFor(100ms);
  EXPECT_EQ(player_->State(), psPause);
  EXPECT_EQ(ends(), 1);

  std::int64_t pts = 0;
  const TBitmap24& frame = player_->CurrentFrame(pts);
  if (kind.frameWidth > 0) {
    EXPECT_EQ(frame.Width(), kind.frameWidth);
    EXPECT_GE(FrameNumberOf(frame), 20);  // one of the last pictures
  } else {
    EXPECT_EQ(frame.Width(), 0);
    EXPECT_EQ(frame.Height(), 0);
    EXPECT_EQ(pts, -1);
  }

  player_->Close(true);
  EXPECT_TRUE(player_->IsPaused());
  EXPECT_EQ(States().back(), psStop);
  EXPECT_EQ(player_->CurrentPosition(), -1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlayToEndTest,
                         ::testing::Values(TPlayCase{"VideoAudio", VideoAudioClip, 160, 120},
                                           TPlayCase{"VideoOnly", VideoOnlyClip, 160, 120},
                                           TPlayCase{"AudioOnly", AudioOnlyClip, -1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerTest, OpenFailsWithoutLibrariesAndForMissingFiles) {
  const std::string file = WriteClip("clip.mp4", VideoOnlyClip(0.5));
  FFLoader().UnloadSet(PlayerLibraries);
  EXPECT_FALSE(player_->AVLibLoaded());
  EXPECT_FALSE(player_->Open(file, 0));
  EXPECT_EQ(player_->LastError(), "libav or libsdl not loaded.");
  ASSERT_TRUE(player_->LoadAVLib(DefaultLibraryFolder()));

  EXPECT_FALSE(player_->Open(folder_.File("missing.mp4"), 0));
  EXPECT_NE(player_->LastError().find("missing.mp4"), std::string::npos) << player_->LastError();
  EXPECT_TRUE(player_->IsPaused());
  EXPECT_EQ(opened_.calls, 0);
}

// Damaged files fail to open with a message, or play what they hold; never crash or hang.
TEST_F(PlayerTest, DamagedFilesFailOrPlayAndAlwaysClose) {
  const std::string good = WriteClip("good.mp4", VideoAudioClip(1.0));
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::mt19937 random(20101);
  std::string noise(20000, '\0');
  for (char& c : noise)
    c = char(random());
  std::string garbledMiddle = bytes;
  for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 2000; ++i)
    garbledMiddle[i] = char(random());
  const std::pair<const char*, std::string> cases[] = {
      {"truncated.mp4", bytes.substr(0, bytes.size() / 2)},
      {"head_only.mp4", bytes.substr(0, 200)},
      {"noise.mp4", noise},
      {"empty.mp4", ""},
      {"garbled.mp4", garbledMiddle},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    const std::string path = folder_.File(name);
    std::ofstream(path, std::ios::binary) << content;
    if (player_->Open(path, 0)) {
      ServeFor(300ms);
    } else {
      EXPECT_FALSE(player_->LastError().empty());
    }
    player_->Close(true);
    EXPECT_TRUE(player_->IsPaused());
  }
}

TEST_F(PlayerTest, SecondOpenClosesTheFirst) {
  const std::string first = WriteClip("first.mp4", VideoAudioClip(2.0));
  const std::string second = WriteClip("second.mp4", AudioOnlyClip(1.0));
  ASSERT_TRUE(player_->Open(first, 0)) << player_->LastError();
  ServeFor(200ms);
  ASSERT_TRUE(player_->Open(second, 0)) << player_->LastError();
  EXPECT_EQ(player_->FileName(), second);
  EXPECT_EQ(opened_.calls, 2);
  EXPECT_EQ(opened_.frameWidth, -1);
  const std::vector<TPlayState> states = States();
  EXPECT_NE(std::find(states.begin(), states.end(), psStop), states.end());
  ASSERT_TRUE(ServeUntil([&] { return StateSeen(psEnd); }, 8s));
}

// One player plays at a time: opening another player stops the first, and the second plays
// on its own to its end.
TEST_F(PlayerTest, OpenOfAnotherPlayerStopsTheFirst) {
  const std::string first = WriteClip("first.mp4", VideoAudioClip(3.0));
  const std::string second = WriteClip("second.mp4", VideoAudioClip(1.0));
  ASSERT_TRUE(player_->Open(first, 0)) << player_->LastError();
  ServeFor(200ms);
  DARAzorez other;
  std::mutex mutex;
  std::vector<TPlayState> otherStates;
  other.SetOnState([&](TCustomPlayer*, TPlayState state) {
    std::lock_guard lock(mutex);
    otherStates.push_back(state);
  });
  ASSERT_TRUE(other.Open(second, 0)) << other.LastError();
  EXPECT_EQ(player_->State(), psStop);
  EXPECT_TRUE(player_->IsPaused());
  EXPECT_TRUE(StateSeen(psStop));
  {
    DARAzorez idle;  // a player that never played leaves SDL to the one playing
    idle.Close(true);
  }
  ASSERT_TRUE(ServeUntil([&] {
    std::lock_guard lock(mutex);
    return std::find(otherStates.begin(), otherStates.end(), psEnd) != otherStates.end();
  }));
  EXPECT_FALSE(other.IsPaused());
  other.Close(true);
  EXPECT_TRUE(other.IsPaused());
}

// Without a state handler the event thread still ends, also with reports off the main thread.
TEST_F(PlayerTest, CloseReturnsWithoutStateHandler) {
  const std::string file = WriteClip("clip.mp4", VideoAudioClip(2.0));
  player_->SetOnState(nullptr);
  for (bool mainThread : {true, false}) {
    player_->SetTriggerEventInMainThread(mainThread);
    ASSERT_TRUE(player_->Open(file, 0)) << player_->LastError();
    ServeFor(200ms);
    player_->Close(true);
    EXPECT_TRUE(player_->IsPaused());
  }
  ASSERT_TRUE(player_->Open(file, 0));
  player_->Close(false);
  player_.reset();  // the destructor waits for the rest
}

TEST_F(PlayerTest, CurrentFrameShowsThePictureAndNothingWithoutVideo) {
  std::int64_t pts = 0;
  EXPECT_EQ(player_->CurrentFrame(pts).Width(), 0);
  EXPECT_EQ(pts, -1);
  const std::string file = WriteClip("clip.mp4", VideoOnlyClip(2.0));
  ASSERT_TRUE(player_->Open(file, 0));
  ASSERT_TRUE(ServeUntil([&] { return !Positions().empty() && Positions().back() > 400000; }));
  const TBitmap24& frame = player_->CurrentFrame(pts);
  ASSERT_EQ(frame.Width(), 160);
  ASSERT_EQ(frame.Height(), 120);
  const int number = FrameNumberOf(frame);
  EXPECT_GE(number, 8);
  // The picture's time is its frame's: 25 frames a second.
  EXPECT_NEAR(double(pts), number * 40000.0, 1000.0);
}

}  // namespace
}  // namespace qiro::test
