#include <gtest/gtest.h>

#include "app/preview_texts.h"
#include "app/trim_marks.h"

namespace qiro {
namespace {

constexpr std::int64_t kSecond = 1000000;
constexpr std::int64_t kMinute = 60 * kSecond;

TEST(TrimMarks, ConfirmingTurnsTheMarksIntoTheRowsTrim) {
  struct TCase {
    const char* name;
    TTrimMarks marks;
    std::int64_t trimStart, trimLength, shownSeconds;
  };
  const TCase cases[] = {
      {"start 10 s, end 25 s",
       {10 * kSecond, 25 * kSecond, kMinute},
       10 * kSecond,
       15 * kSecond,
       15},
      {"start marked, no end mark",
       {12500 * 1000, kMinute, kMinute},
       12500 * 1000,
       kMinute - 12500 * 1000,
       47},
      {"start at 1 ms, no end mark", {1000, kMinute, kMinute}, 1000, kMinute - 1000, 59},
      {"start below 1 ms runs to the end", {999, kMinute, kMinute}, 999, 0, 59},
      {"end within 999 us of the duration", {0, kMinute - 999, kMinute}, 0, 0, 60},
      {"end 1 ms before the duration", {0, kMinute - 1000, kMinute}, 0, kMinute - 1000, 59},
      {"reset: the whole file", {0, kMinute, kMinute}, 0, 0, 60},
      {"span shorter than 1 ms", {30 * kSecond, 30 * kSecond + 999, kMinute}, 30 * kSecond, 0, 30},
      // Marks in the wrong order keep the start and run to the end; the column tells what the
      // conversion takes.
      {"end before start", {40 * kSecond, 20 * kSecond, kMinute}, 40 * kSecond, 0, 20},
      {"end past the duration", {5 * kSecond, kMinute + 1, kMinute}, 5 * kSecond, 0, 55},
      {"no end mark at all", {5 * kSecond, 0, kMinute}, 5 * kSecond, 0, 55},
      // Nothing opened, or a file of unknown length: the trim is cleared, the column kept.
      {"nothing opened", {0, 0, 0}, 0, 0, -1},
      {"unknown duration", {3 * kSecond, 0, -1}, 0, 0, -1},
      {"99+ hour file",
       {kSecond, 100 * 60 * kMinute, 101 * 60 * kMinute},
       kSecond,
       100 * 60 * kMinute - kSecond,
       100 * 3600 - 1},
  };
  for (const TCase& c : cases) {
    const TTrimConfirmation confirmed = ConfirmTrim(c.marks);
    EXPECT_EQ(confirmed.trimStart, c.trimStart) << c.name;
    EXPECT_EQ(confirmed.trimLength, c.trimLength) << c.name;
    EXPECT_EQ(confirmed.shownSeconds, c.shownSeconds) << c.name;
  }
}

TEST(TrimMarks, AStoredTrimBecomesMarks) {
  struct TCase {
    std::int64_t trimStart, trimLength, duration;
    TTrimMarks marks;
  };
  const TCase cases[] = {
      {10 * kSecond, 15 * kSecond, kMinute, {10 * kSecond, 25 * kSecond, kMinute}},
      {10 * kSecond, 0, kMinute, {10 * kSecond, kMinute, kMinute}},  // to the end
      {0, 0, kMinute, {0, kMinute, kMinute}},
      {-1, 0, kMinute, {0, kMinute, kMinute}},
  };
  for (const TCase& c : cases) {
    const TTrimMarks marks = MarksOfTrim(c.trimStart, c.trimLength, c.duration);
    EXPECT_EQ(marks.start, c.marks.start) << c.trimStart;
    EXPECT_EQ(marks.end, c.marks.end) << c.trimStart;
    EXPECT_EQ(marks.duration, c.marks.duration) << c.trimStart;
  }
  // Reopening a confirmed trim shows the same marks, and confirming them again keeps the trim.
  const TTrimConfirmation first = ConfirmTrim({7 * kSecond, 19 * kSecond, kMinute});
  const TTrimConfirmation again =
      ConfirmTrim(MarksOfTrim(first.trimStart, first.trimLength, kMinute));
  EXPECT_EQ(again.trimStart, first.trimStart);
  EXPECT_EQ(again.trimLength, first.trimLength);
}

TEST(TrimMarks, BarPositionsAndTimes) {
  // Positions on a bar of 564 steps: 64-bit products, so that hours of microseconds fit.
  EXPECT_EQ(BarPositionOfTime(30 * kSecond, kMinute, 564), 282);
  EXPECT_EQ(BarPositionOfTime(100 * 60 * kMinute, 200 * 60 * kMinute, 564), 282);
  EXPECT_EQ(BarPositionOfTime(kMinute, kMinute, 564), 564);
  EXPECT_EQ(BarPositionOfTime(kSecond, 0, 564), 0);
  EXPECT_EQ(BarPositionOfTime(kSecond, -1, 564), 0);
  // Back to time: truncated toward zero.
  EXPECT_EQ(TimeOfBarPosition(282, 564, kMinute), 30 * kSecond);
  EXPECT_EQ(TimeOfBarPosition(1, 3, 1000000), 333333);
  EXPECT_EQ(TimeOfBarPosition(564, 564, 200 * 60 * kMinute), 200 * 60 * kMinute);
  EXPECT_EQ(TimeOfBarPosition(10, 0, kMinute), 0);
  EXPECT_EQ(TimeOfBarPosition(10, 564, -1), 0);
}

TEST(TrimMarks, TimeTextsOfLongFiles) {
  // Hours are not wrapped and take as many digits as they need.
  EXPECT_EQ(FormatPosition(99 * 3600 * kSecond + 59 * kMinute + 59 * kSecond + 999999),
            "99:59:59.999");
  EXPECT_EQ(FormatPosition(100 * 3600 * kSecond + 1000), "100:00:00.001");
  EXPECT_EQ(FormatPosition(1234 * 3600 * kSecond + 5 * kMinute + 6 * kSecond + 7000),
            "1234:05:06.007");
}

TEST(TrimMarks, CaptionsOfLongPathsAreShortened) {
  const std::string fifty = "/videos/holiday/" + std::string(29, 'a') + "/clip";  // 50 characters
  ASSERT_EQ(fifty.size(), 50u);
  EXPECT_EQ(TrimCaption(fifty), fifty);
  EXPECT_EQ(TrimCaption(fifty + ".mp4"), "Trim   " + fifty + "...mp4  ");
  EXPECT_EQ(TrimCaption(fifty + "xyz"), "Trim   " + fifty + "..  ");
  // Characters, not bytes: 50 two-byte letters fit, and a cut never splits one.
  std::string letters;
  for (int i = 0; i < 50; ++i)
    letters += "\xC3\xA9";  // é
  EXPECT_EQ(TrimCaption(letters), letters);
  EXPECT_EQ(TrimCaption("/" + letters + ".mkv"), "Trim   /" + letters.substr(0, 98) + "...mkv  ");
}

}  // namespace
}  // namespace qiro
