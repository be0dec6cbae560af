// What the player draws: letterboxing, the frame hook, turned videos, and the report queue.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "player/notify_queue.h"
#include "player/player_core.h"
#include "player/player_shared.h"
#include "player/subtitle_blend.h"
#include "player_test_support.h"

namespace qiro::test {
namespace {

using namespace std::chrono_literals;

TEST(DisplayRectangleTest, KeepsTheAspectAndCentres) {
  struct TCase {
    float aspectRatio;
    int width, height;
    AVRational sampleAspect;
    int surfaceWidth, surfaceHeight;
    player::TDisplayRect expected;
  };
  const TCase cases[] = {
      {0, 720, 576, {16, 15}, 640, 480, {0, 0, 640, 480}},
      {16.0f / 9, 720, 576, {16, 15}, 640, 480, {0, 60, 640, 360}},
      {-1, 720, 576, {16, 15}, 640, 360, {0, 0, 640, 360}},
      {0, 320, 240, {0, 1}, 640, 240, {160, 0, 320, 240}},  // pillar box
      {0, 120, 160, {1, 1}, 160, 120, {35, 0, 90, 120}},    // an upright phone video
  };
  for (const TCase& c : cases) {
    const player::TDisplayRect rect = player::DisplayRectangle(
        c.aspectRatio, c.width, c.height, c.sampleAspect, c.surfaceWidth, c.surfaceHeight);
    EXPECT_EQ(rect.x, c.expected.x);
    EXPECT_EQ(rect.y, c.expected.y);
    EXPECT_EQ(rect.w, c.expected.w);
    EXPECT_EQ(rect.h, c.expected.h);
  }
}

// A red subtitle, opaque on the left half and half transparent on the right, over grey.
TEST(SubtitleBlendTest, PaletteColoursBlendIntoThePlanes) {
  std::uint32_t palette[2] = {0xFFFF0000u, 0x80FF0000u};
  std::uint8_t indices[4 * 2] = {0, 0, 1, 1, 0, 0, 1, 1};
  AVSubtitleRect rect{};
  rect.x = 2;
  rect.y = 2;
  rect.w = 4;
  rect.h = 2;
  rect.nb_colors = 2;
  rect.data[0] = indices;
  rect.data[1] = reinterpret_cast<std::uint8_t*>(palette);
  rect.linesize[0] = 4;
  player::PaletteToYuva(&rect);
  EXPECT_EQ(palette[0], 0xFF515AF0u);  // A 255, Y 81, U 90, V 240: studio-range red

  std::vector<std::uint8_t> y(8 * 8, 128), u(4 * 4, 128), v(4 * 4, 128);
  player::BlendRect({y.data(), u.data(), v.data(), 8, 4, 4, 8, 8}, &rect);
  EXPECT_EQ(y[2 * 8 + 2], 81);
  EXPECT_EQ(y[2 * 8 + 4], (81 * 128 + 128 * 127 + 127) / 255);
  EXPECT_EQ(y[1 * 8 + 2], 128);  // outside the rectangle
  EXPECT_EQ(y[4 * 8 + 2], 128);
  EXPECT_EQ(u[1 * 4 + 1], 90);  // all four pixels opaque
  EXPECT_EQ(v[1 * 4 + 1], 240);
  EXPECT_GT(v[1 * 4 + 2], 128);  // half transparent
  EXPECT_LT(v[1 * 4 + 2], 240);
  EXPECT_EQ(u[0], 128);
}

TEST(NotifyQueueTest, CoalescesReportsOfTheSameKind) {
  player::TNotifyQueue queue;
  using player::TNotifyKind;
  queue.Push({TNotifyKind::Position, 0, 100});
  queue.Push({TNotifyKind::Position, 0, 200});
  queue.Push({TNotifyKind::State, psPause, 0});
  queue.Push({TNotifyKind::State, psResume, 0});
  queue.Push({TNotifyKind::Position, 0, 300});
  EXPECT_TRUE(queue.NonEmpty().IsSet());
  player::TNotifyEntry entry;
  ASSERT_TRUE(queue.Pop(entry));
  EXPECT_EQ(entry.kind, TNotifyKind::Position);
  EXPECT_EQ(entry.position, 200);
  ASSERT_TRUE(queue.Pop(entry));
  EXPECT_EQ(entry.kind, TNotifyKind::State);
  EXPECT_EQ(entry.state, psResume);
  ASSERT_TRUE(queue.Pop(entry));
  EXPECT_EQ(entry.position, 300);
  EXPECT_FALSE(queue.Pop(entry));
  EXPECT_FALSE(queue.NonEmpty().IsSet());

  // A full ring loses its oldest reports and keeps nine.
  for (int i = 0; i < 12; ++i)
    queue.Push({i % 2 == 0 ? TNotifyKind::Position : TNotifyKind::State, i, i});
  int count = 0;
  std::int64_t first = -1;
  while (queue.Pop(entry)) {
    if (count++ == 0)
      first = entry.position;
  }
  EXPECT_EQ(count, 9);
  EXPECT_EQ(first, 3);
}

// What the hook draws is what is shown; a hook that throws leaves the picture as decoded.
TEST_F(PlayerTest, HookDrawsIntoThePictureAndItsFailuresAreLogged) {
  const std::string file = WriteClip("clip.mp4", VideoOnlyClip(2.0));
  std::atomic<int> calls{0};
  std::atomic<bool> fail{false};
  player_->SetHook(true);
  player_->SetOnHook([&](TCustomPlayer*, TBitmap24& bitmap, std::int64_t) {
    calls += 1;
    if (fail)
      throw std::runtime_error("brush broke");
    for (int y = 0; y < 20; ++y)
      std::fill(bitmap.ScanLine(y), bitmap.ScanLine(y) + 20 * 3, std::uint8_t(255));
  });
  ASSERT_TRUE(player_->Open(file, 0));
  ASSERT_TRUE(ServeUntil([&] { return calls > 5; }));
  player_->Pause();
  const TBitmap24& drawn = player_->CurrentFrame();
  ASSERT_EQ(drawn.Width(), 160);
  EXPECT_GT(drawn.ScanLine(5)[5 * 3 + 1], 230);  // the white corner
  EXPECT_GE(FrameNumberOf(drawn), 0);

  fail = true;
  player_->Resume();
  const int before = calls;
  ASSERT_TRUE(ServeUntil([&] { return calls > before + 5; }));
  player_->Pause();
  const TBitmap24& plain = player_->CurrentFrame();
  EXPECT_LT(plain.ScanLine(5)[5 * 3 + 1], 200);
  EXPECT_GE(FrameNumberOf(plain), 0);
  EXPECT_TRUE(Logged("Error occurs OnHook: brush broke"));
}

// A video recorded turned plays upright: its pictures come out turned back.
TEST_F(PlayerTest, TurnedVideoPlaysUpright) {
  fixture::TFixtureSpec spec = VideoOnlyClip(1.0);
  spec.rotation = 90;  // a phone held upright: shown turned a quarter clockwise
  const std::string file = WriteClip("turned.mp4", spec);
  ASSERT_TRUE(player_->Open(file, 0)) << player_->LastError();
  EXPECT_EQ(opened_.frameWidth, 120);
  EXPECT_EQ(opened_.frameHeight, 160);
  ASSERT_TRUE(ServeUntil([&] { return !Positions().empty() && Positions().back() > 300000; }));
  player_->Pause();
  std::int64_t pts = 0;
  const TBitmap24& shown = player_->CurrentFrame(pts);
  ASSERT_EQ(shown.Width(), 120);
  ASSERT_EQ(shown.Height(), 160);
  // Turning the shown picture a quarter back gives the stored picture.
  TBitmap24 stored(160, 120);
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 160; ++x) {
      const std::uint8_t* from = shown.ScanLine(x) + (119 - y) * 3;
      std::copy(from, from + 3, stored.ScanLine(y) + x * 3);
    }
  }
  EXPECT_EQ(FrameNumberOf(stored), int(pts / 40000));
}

// Volume and mute apply to the next buffer the device asks for; the samples keep flowing.
TEST_F(PlayerTest, VolumeAndMuteShapeTheSound) {
  player::TPlayerShared shared(player_.get());
  player::TPlaybackState state(shared);
  std::vector<std::uint8_t> samples(4096);
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    const std::int16_t value = 8000;
    std::memcpy(&samples[i], &value, 2);
  }
  const auto play = [&](int bytes) {
    state.audioBuf = samples.data();
    state.audioBufSize = int(samples.size());
    state.audioBufIndex = 0;
    std::vector<std::uint8_t> out(std::size_t(bytes), 0);
    player::AudioCallback(&state, out.data(), bytes);
    std::int16_t first = 0;
    std::memcpy(&first, out.data(), 2);
    return std::pair(first, state.audioBufIndex);
  };
  EXPECT_EQ(play(1024), std::pair(std::int16_t(8000), 1024));
  shared.audioVolume = 64;
  EXPECT_EQ(play(1024).first, 4000);
  shared.mute = true;
  EXPECT_EQ(play(1024), std::pair(std::int16_t(0), 1024));
  EXPECT_GT(shared.lastCallbackTime, 0);
}

}  // namespace
}  // namespace qiro::test
