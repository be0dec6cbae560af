/*
 * Tests black-border detection at three levels: FindBlackBorders on synthetic luma pictures,
 * TurnBorders and CommonBorders as pure functions, and DetectBlackBorders on fixture files in a
 * temp folder. The Picture helper paints bars in one luma and the inside in another, so each case
 * states exactly which rows and columns are bar. File cases allow two pixels of slack and also
 * require every found side to be even.
 */
#include "app/black_borders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixture_writer.h"
#include "temp_dir.h"

namespace qiro {
namespace {

// A picture of `fill` with bars of `bar` around it.
TLumaPicture Picture(int width, int height, TBorders bars, std::uint8_t fill,
                     std::uint8_t bar = 16) {
  TLumaPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // A pixel is inside when it lies past the top and left bars and before the right and bottom
      // ones; bars default to 16, black in limited-range video.
      const bool inside =
          x >= bars.left && x < width - bars.right && y >= bars.top && y < height - bars.bottom;
      picture.pixels[std::size_t(y) * width + x] = inside ? fill : bar;
    }
  }
  return picture;
}

void Set(TLumaPicture& picture, int x, int y, std::uint8_t value) {
  picture.pixels[std::size_t(y) * picture.width + x] = value;
}

TEST(BlackBorders, FoundAtTheEdgesOfOnePicture) {
  struct TCase {
    std::string name;
    TLumaPicture picture;
    std::optional<TBorders> found;
  };
  std::vector<TCase> cases = {
      {"letterbox", Picture(160, 120, {15, 17, 0, 0}, 120), TBorders{15, 17, 0, 0}},
      {"pillarbox of full-range black", Picture(160, 120, {0, 0, 20, 9}, 120, 0),
       TBorders{0, 0, 20, 9}},
      {"both", Picture(160, 120, {8, 8, 12, 12}, 90), TBorders{8, 8, 12, 12}},
      {"none", Picture(160, 120, {}, 90), TBorders{}},
      {"a dark but not black picture", Picture(160, 120, {10, 10, 0, 0}, 40),
       TBorders{10, 10, 0, 0}},
      {"a black picture tells nothing", Picture(160, 120, {}, 16), std::nullopt},
      {"a black picture in full range", Picture(160, 120, {}, 0, 0), std::nullopt},
  };
  // Coding noise in the bars does not hide them.
  TLumaPicture noisy = Picture(160, 120, {12, 12, 0, 0}, 120);
  // A fixed seed keeps the noise, luma 10 to 23, the same on every run.
  std::mt19937 random(7);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 160; ++x)
      Set(noisy, x, y, std::uint8_t(10 + random() % 14));
  }
  cases.push_back({"noisy bars", noisy, TBorders{12, 12, 0, 0}});
  // A dark row with a bright thing in it is picture, not bar.
  TLumaPicture object = Picture(160, 120, {10, 10, 0, 0}, 120);
  // A bright line in row 8 ends the top bar there, so 8 rows are found rather than 10.
  for (int x = 70; x < 90; ++x)
    Set(object, x, 8, 200);
  cases.push_back({"a light in the bar's last row", object, TBorders{8, 10, 0, 0}});
  // The columns are judged only between the bars above and below.
  TLumaPicture tall = Picture(160, 120, {30, 30, 0, 0}, 120);
  for (int y = 30; y < 90; ++y)
    Set(tall, 0, y, 16);
  cases.push_back({"a dark column inside a letterbox", tall, TBorders{30, 30, 1, 0}});

  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<TBorders> found = FindBlackBorders(c.picture);
    // Presence is compared first, so the dereference below runs only when both hold a value.
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (found) {
      EXPECT_EQ(*found, *c.found);
    }
  }
}

TEST(BlackBorders, TurnedWithThePicture) {
  const TBorders stored{1, 2, 3, 4};  // top, bottom, left, right
  EXPECT_EQ(TurnBorders(stored, 0), stored);
  // A quarter clockwise: the left bar comes on top, the top bar on the right.
  EXPECT_EQ(TurnBorders(stored, 90), (TBorders{3, 4, 2, 1}));
  // Half a turn swaps top with bottom and left with right.
  EXPECT_EQ(TurnBorders(stored, 180), (TBorders{2, 1, 4, 3}));
  // Three quarters: the right bar comes on top and the top bar on the left.
  EXPECT_EQ(TurnBorders(stored, 270), (TBorders{4, 3, 1, 2}));
}

TEST(BlackBorders, CommonToAllPicturesAndEven) {
  // Each side the narrowest, an odd one widened to even.
  EXPECT_EQ(CommonBorders({{20, 21, 7, 0}, {23, 25, 8, 2}, {22, 21, 9, 0}}, 320, 240),
            (TBorders{20, 22, 8, 0}));
  EXPECT_EQ(CommonBorders({}, 320, 240), TBorders{});
  // Where widening would leave less than 16 pixels, narrowed to even instead: every margin a
  // conversion cuts is even.
  EXPECT_EQ(CommonBorders({{11, 11, 0, 0}}, 320, 39), (TBorders{12, 10, 0, 0}));
  EXPECT_EQ(CommonBorders({{11, 11, 0, 0}}, 320, 37), (TBorders{10, 10, 0, 0}));
  // At width 32, 14 and 4 would leave 14 columns, while 12 and 4 leave exactly 16.
  EXPECT_EQ(CommonBorders({{0, 0, 13, 3}}, 32, 240), (TBorders{0, 0, 12, 4}));
}

class BorderDetection : public ::testing::Test {
 protected:
  void SetUp() override { fixture::EnsureLibrariesLoaded(); }

  std::string Clip(const std::string& name, const fixture::TFixtureSpec& spec) {
    const std::string path = folder_.File(name);
    fixture::WriteFixture(path, spec);
    return path;
  }

  fixture::TTempDir folder_;
  // Read by DetectBlackBorders; only the cancel test sets it.
  std::atomic<bool> cancelled_{false};
};

TEST_F(BorderDetection, FindsTheBarsOfFilesWithinTwoPixels) {
  struct TCase {
    std::string name;
    int width, height;
    fixture::TFixtureBars bars;
    int rotation = 0;
  };
  const std::vector<TCase> cases = {
      {"letterbox.mp4", 320, 240, {24, 24, 0, 0}},
      {"pillarbox.mkv", 320, 240, {0, 0, 40, 40}},
      {"uneven.avi", 320, 240, {13, 17, 9, 21}},
      {"none.mp4", 320, 240, {0, 0, 0, 0}},
      // Stored turned: found as the picture is shown.
      {"sideways.mp4", 240, 320, {10, 30, 20, 4}, 90},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::TFixtureSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.durationSeconds = 2.0;
    spec.audioCodec.clear();
    spec.bars = c.bars;
    spec.rotation = c.rotation;
    spec.sideways = c.rotation != 0;
    const TBorderDetection detection = DetectBlackBorders(Clip(c.name, spec), cancelled_);
    ASSERT_EQ(detection.error, "");
    EXPECT_GE(detection.pictures, 3);
    // For a turned clip the reported size is the shown one, so it is the stored 240x320 swapped.
    EXPECT_EQ(detection.width, c.rotation != 0 ? c.height : c.width);
    EXPECT_EQ(detection.height, c.rotation != 0 ? c.width : c.height);
    const TBorders& found = detection.borders;
    EXPECT_NEAR(found.top, c.bars.top, 2);
    EXPECT_NEAR(found.bottom, c.bars.bottom, 2);
    EXPECT_NEAR(found.left, c.bars.left, 2);
    EXPECT_NEAR(found.right, c.bars.right, 2);
    // Every side must be even, even where the fixture's bars are odd, as 13, 9 and 21 are.
    for (const int side : {found.top, found.bottom, found.left, found.right})
      EXPECT_EQ(side % 2, 0);
    // Without bars the slack does not apply: all four sides must be exactly zero.
    if (c.bars == fixture::TFixtureBars{}) {
      EXPECT_EQ(found, TBorders{});
    }
  }
}

TEST_F(BorderDetection, FilesWithoutPicturesGiveTheReason) {
  const std::string garbage = folder_.File("garbage.mp4");
  // 5000 bytes of one letter give a file no demuxer should accept.
  std::ofstream(garbage) << std::string(5000, 'x');
  fixture::TFixtureSpec sound;
  sound.videoCodec.clear();
  struct TCase {
    std::string file;
    std::string error;  // how the reason starts
  };
  const TCase cases[] = {
      {garbage, garbage + ": "},
      {folder_.File("missing.mp4"), folder_.File("missing.mp4") + ": No such file"},
      {Clip("sound.m4a", sound), "The file has no video stream"},
  };
  for (const TCase& c : cases) {
    const TBorderDetection detection = DetectBlackBorders(c.file, cancelled_);
    EXPECT_EQ(detection.error.substr(0, c.error.size()), c.error) << detection.error;
    EXPECT_EQ(detection.borders, TBorders{});
  }
}

TEST_F(BorderDetection, ACancelledSearchEndsAtOnce) {
  fixture::TFixtureSpec spec;
  spec.bars = {24, 24, 0, 0};
  const std::string clip = Clip("clip.mp4", spec);
  // Set before the call, so the search ends before reading any picture.
  cancelled_ = true;
  const TBorderDetection detection = DetectBlackBorders(clip, cancelled_);
  EXPECT_EQ(detection.error, "");
  EXPECT_EQ(detection.pictures, 0);
  EXPECT_EQ(detection.borders, TBorders{});
}

}  // namespace
}  // namespace qiro
