#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/crop_geometry.h"

namespace qiro {
namespace {

TEST(CropGeometry, PictureBoxIsTheFittedPictureInsetByOne) {
  struct TCase {
    std::string name;
    QSize video;
    QRect preview;
    QRect box;
  };
  const std::vector<TCase> cases = {
      // a = 1.7297 < b = 1.8972: the full height, c = round((370 - 640 / 1.8972) / 2) = 16; the
      // picture runs from x + 16 to x + 354.
      {"4:3 fills the height", {640, 480}, {0, 0, 370, 253}, {17, 1, 336, 251}},
      {"the same inside the dialog", {640, 480}, {12, 12, 370, 253}, {29, 13, 336, 251}},
      // a = 3.4595 >= b = 2.8458: the full width, c = round((253 - 720 / 3.4595) / 2) = 22.
      {"16:9 fills the width", {1280, 720}, {0, 0, 370, 253}, {1, 23, 368, 207}},
      {"720 x 576", {720, 576}, {0, 0, 370, 253}, {28, 1, 314, 251}},
      {"the preview's own shape", {370, 253}, {0, 0, 370, 253}, {1, 1, 368, 251}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CropPictureBox(c.video, c.preview), c.box);
  }
}

TEST(CropGeometry, VideoMarginsAreRoundedHalvesToEvenThenMadeEven) {
  struct TCase {
    double value;
    int stored;
  };
  const TCase cases[] = {{22.95, 22}, {13.0, 12}, {12.5, 12}, {13.5, 14}, {14.4, 14},
                         {1.0, 0},    {0.4, 0},   {0.0, 0},   {2.5, 2},   {3.5, 4}};
  for (const TCase& c : cases)
    EXPECT_EQ(EvenVideoMargin(c.value), c.stored) << c.value;

  // 720 x 576 shown in a box of 352 x 251: a top margin of 10 is 10 x 576 / 251 = 22.95 video
  // pixels, rounded to 23 and stored as 22; a left one of 4 is 8.18, stored as 8.
  const TCropMargins video = ScaleMarginsToVideo({10, 6, 4, 7}, {352, 251}, {720, 576});
  EXPECT_EQ(video, (TCropMargins{22, 14, 8, 14}));
  // Without a video (or a box) every margin is 0.
  EXPECT_EQ(ScaleMarginsToVideo({10, 6, 4, 7}, {0, 0}, {0, 0}), TCropMargins{});
  EXPECT_EQ(ScaleMarginsToVideo({10, 6, 4, 7}, {352, 251}, {0, 0}), TCropMargins{});
}

TEST(CropGeometry, DetectedMarginsAreStoredExactlyWhileTheUserLeftThem) {
  // 720 x 576 in a box of 314 x 251: 10 video pixels show as 4, which would come back as 8.
  const TDetectedCrop detected{{0, 0, 4, 0}, {0, 0, 10, 0}};
  EXPECT_EQ(ScaleMarginsToView(detected.video, {314, 251}, {720, 576}), detected.view);
  EXPECT_EQ(ConfirmedVideoMargins({0, 0, 4, 0}, {314, 251}, {720, 576}, detected),
            (TCropMargins{0, 0, 10, 0}));
  EXPECT_EQ(ConfirmedVideoMargins({0, 0, 4, 0}, {314, 251}, {720, 576}, std::nullopt),
            (TCropMargins{0, 0, 8, 0}));
  // A margin changed by the user afterwards is scaled as always; the others stay exact.
  EXPECT_EQ(ConfirmedVideoMargins({0, 0, 5, 0}, {314, 251}, {720, 576}, detected),
            (TCropMargins{0, 0, 10, 0}));
  EXPECT_EQ(ConfirmedVideoMargins({1, 0, 4, 0}, {314, 251}, {720, 576}, detected),
            (TCropMargins{2, 0, 10, 0}));
  EXPECT_EQ(ConfirmedVideoMargins({0, 0, 6, 0}, {314, 251}, {720, 576}, detected),
            (TCropMargins{0, 0, 14, 0}));
}

class CropEditor : public ::testing::Test {
 protected:
  // The box of a 640 x 480 video in the 370 x 253 preview.
  const QRect box_{17, 1, 336, 251};
  TCropEditor editor_;
};

TEST_F(CropEditor, LoadPlacesTheRectangleOnTheBoxLessTheMargins) {
  editor_.Load(box_, {20, 100, 30, 150});
  EXPECT_EQ(editor_.Rect(), QRect(47, 21, 156, 131));
  EXPECT_EQ(editor_.Margins(), (TCropMargins{20, 100, 30, 150}));
  editor_.Reset();
  EXPECT_EQ(editor_.Rect(), box_);
  EXPECT_EQ(editor_.Margins(), TCropMargins{});
}

TEST_F(CropEditor, ATenPixelRectangleTakesNoGrowingMarginButShrinkingOnes) {
  editor_.Load(box_, {120, 121, 0, 0});
  ASSERT_EQ(editor_.Rect().height(), 10);
  // The Up arrow of Up: put back.
  EXPECT_EQ(editor_.SpinChanged(TCropSide::csUp, 121), 120);
  EXPECT_EQ(editor_.SpinChanged(TCropSide::csDown, 122), 121);
  EXPECT_EQ(editor_.Rect(), QRect(17, 121, 336, 10));
  // Its Down arrow lowers it.
  EXPECT_EQ(editor_.SpinChanged(TCropSide::csUp, 119), 119);
  EXPECT_EQ(editor_.Rect(), QRect(17, 120, 336, 11));
  // Then one more grows it again, to 10.
  EXPECT_EQ(editor_.SpinChanged(TCropSide::csUp, 120), 120);
  EXPECT_EQ(editor_.Rect().height(), 10);
  // The same on the other axis, and a negative margin becomes 0.
  editor_.Load(box_, {0, 0, 160, 166});
  EXPECT_EQ(editor_.SpinChanged(TCropSide::csRight, 167), 166);
  EXPECT_EQ(editor_.SpinChanged(TCropSide::csLeft, 159), 159);
  EXPECT_EQ(editor_.Rect(), QRect(176, 1, 11, 251));
  EXPECT_EQ(editor_.SpinChanged(TCropSide::csUp, -1), 0);
  EXPECT_EQ(editor_.Margins(), (TCropMargins{0, 0, 159, 166}));
}

TEST_F(CropEditor, ADraggedRectangleStaysInsideTheBox) {
  struct TCase {
    std::string name;
    TTrackerZone zone;
    QRect dragged;
    QRect expected;
  };
  // The rectangle (47, 21, 156, 131): its right edge at 203, its bottom at 152; the box's right
  // edge at 353, its bottom at 252.
  const std::vector<TCase> cases = {
      {"moved past the bottom-right corner: in the corner, its size kept",
       TTrackerZone::tzInside,
       {447, 321, 156, 131},
       {197, 121, 156, 131}},
      {"moved past the top-left corner",
       TTrackerZone::tzInside,
       {-20, -30, 156, 131},
       {17, 1, 156, 131}},
      {"moved past the right edge only",
       TTrackerZone::tzInside,
       {250, 40, 156, 131},
       {197, 40, 156, 131}},
      {"moved inside the box", TTrackerZone::tzInside, {20, 21, 156, 131}, {20, 21, 156, 131}},
      {"left edge past the box: the right edge stays",
       TTrackerZone::tzLeft,
       {-53, 21, 256, 131},
       {17, 21, 186, 131}},
      {"top-left corner past the box",
       TTrackerZone::tzTopLeft,
       {-3, -9, 206, 161},
       {17, 1, 186, 151}},
      {"right edge past the box", TTrackerZone::tzRight, {47, 21, 400, 131}, {47, 21, 306, 131}},
      {"bottom-right corner past the box",
       TTrackerZone::tzBottomRight,
       {47, 21, 400, 400},
       {47, 21, 306, 231}},
      {"bottom edge inside the box",
       TTrackerZone::tzBottom,
       {47, 21, 156, 100},
       {47, 21, 156, 100}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    editor_.Load(box_, {20, 100, 30, 150});
    editor_.MouseDown(editor_.Rect());
    EXPECT_EQ(editor_.RectangleMoved(c.dragged, EdgesOf(c.zone)), c.expected);
    EXPECT_EQ(editor_.Rect(), c.expected);
    EXPECT_EQ(editor_.Margins(), MarginsOfRect(box_, c.expected));
  }
  // Flush with the box's corner: the margins there are 0.
  editor_.Load(box_, {20, 100, 30, 150});
  editor_.RectangleMoved({447, 321, 156, 131}, EdgesOf(TTrackerZone::tzInside));
  EXPECT_EQ(editor_.Margins(), (TCropMargins{120, 0, 180, 0}));
}

}  // namespace
}  // namespace qiro
