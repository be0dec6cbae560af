/*
 * Tests the converter's effect options, first on the command-line parser and then on the frames of
 * real conversions. The two parser tests check that each bad value throws std::invalid_argument
 * with a message naming its option, and that good values fill TConvertArgs and its watermark
 * records in command-line order, with defaults. The EffectsConversion fixture writes a 4-second
 * clip in SetUp. Its Convert runs the shared batch into a folder per name and decodes the luma of
 * each output picture. The conversion tests compare plain, brightened and watermarked outputs
 * frame by frame through box statistics, classifying each frame's time against an item's window
 * with WhereIn.
 */
#include <QImage>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/text_box.h"
#include "cli/batch_runner.h"
#include "cli/convert_args.h"
#include "fixture_writer.h"
#include "picture_test_support.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using test::TLuma;

TEST(EffectOptions, ValuesOutOfRangeAreUsageErrorsNamingTheOption) {
  fixture::TTempDir folder;
  const std::string logo = folder.File("logo.png");
  // A readable picture lets the image cases pass the file check, so only the option under test can
  // be rejected.
  QImage(4, 4, QImage::Format_ARGB32).save(QString::fromStdString(logo));
  struct TCase {
    std::vector<std::string> arguments;
    std::string option;
  };
  for (const TCase& c : std::vector<TCase>{
           {{"--brightness", "513"}, "--brightness"},
           {{"--brightness", "-1"}, "--brightness"},
           {{"--contrast", "101"}, "--contrast"},
           {{"--saturation", "x"}, "--saturation"},
           {{"--exposure", "-256"}, "--exposure"},
           {{"--text", "a", "--text-at", "1"}, "--text-at"},
           {{"--text", "a", "--text-at", "1,2", "--text-size", "0x5"}, "--text-size"},
           {{"--text", "a", "--text-at", "1,2", "--text-opacity", "256"}, "--text-opacity"},
           {{"--text", "a", "--text-at", "1,2", "--text-back", "red"}, "--text-back"},
           {{"--text", "a", "--text-at", "1,2", "--text-back", "#0x1234"}, "--text-back"},
           {{"--text", "a", "--text-at", "1,2", "--text-back", "#\t12345"}, "--text-back"},
           {{"--text", "a", "--text-at", "1,2", "--text-font", "Sans:12:#0XABCD"}, "--text-font"},
           {{"--text", "a", "--text-at", "1,2", "--text-font", "Sans"}, "--text-font"},
           {{"--text", "a", "--text-at", "1,2", "--text-font", "Sans:12:wide"}, "--text-font"},
           {{"--text", "a", "--text-at", "1,2", "--text-window", "9-5"}, "--text-window"},
           {{"--text", "a"}, "--text-at"},
           {{"--text-at", "1,2"}, "--text-at"},
           {{"--image", folder.File("missing.png"), "--image-at", "0,0"}, "--image"},
           {{"--image", logo, "--image-at", "0,0", "--image-opacity", "-1"}, "--image-opacity"},
           {{"--image", logo}, "--image-at"},
           {{"--image", logo, "--image-at", "0,0", "--image-window", "1"}, "--image-window"}}) {
    // A file name is appended to every case because an empty command line is itself an error and
    // would hide the option's own failure.
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("clip.mp4");
    try {
      ParseConvertArgs(arguments);
      // ADD_FAILURE rather than an assertion lets the remaining cases still run; only the first
      // two arguments are printed.
      ADD_FAILURE() << c.arguments[0] << " " << c.arguments[1] << " was taken";
    } catch (const std::invalid_argument& error) {
      // Only std::invalid_argument is caught, so any other exception escapes and fails the test.
      EXPECT_NE(std::string(error.what()).find(c.option), std::string::npos) << error.what();
    }
  }
  // A folder given as the picture is called one.
  const std::string sub = folder.File("pictures");
  // A real folder makes the picture check reach its folder case rather than its missing-file case.
  std::filesystem::create_directories(sub);
  try {
    ParseConvertArgs({"--image", sub, "--image-at", "0,0", "clip.mp4"});
    ADD_FAILURE() << "a folder was taken as a picture";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what())
                  .find("--image: Cannot read picture \"" + sub + "\": it is a folder"),
              std::string::npos)
        << error.what();
  }
}

TEST(EffectOptions, ItemsInTheOrderGivenWithTheirDefaults) {
  fixture::TTempDir folder;
  const std::string logo = folder.File("logo.png");
  // The picture's 6-pixel width reappears as ImageWidth below, because no size is given for the
  // image.
  QImage(6, 4, QImage::Format_ARGB32).save(QString::fromStdString(logo));
  const TConvertArgs args = ParseConvertArgs(
      {"--brightness",    "300",     "--contrast",     "-20",
       "--saturation",    "0",       "--exposure",     "-255",
       "--text",          "one",     "--text-at",      "-5,7",
       "--image",         logo,      "--image-at",     "10,-20",
       "--image-opacity", "40",      "--image-window", "3-8",
       "--text",          "two",     "--text-at",      "1,2",
       "--text-size",     "100x30",  "--text-font",    "DejaVu Sans:14:bold,underline:#FF8000",
       "--text-back",     "#102030", "--text-opacity", "0",
       "--text-window",   "0-0",     "clip.mp4"});
  EXPECT_EQ(*args.brightness, 300);
  EXPECT_EQ(*args.contrast, -20);
  EXPECT_EQ(*args.saturation, 0);
  EXPECT_EQ(*args.exposure, -255);
  ASSERT_EQ(args.watermarks.size(), 3u);
  const TWmRec& one = args.watermarks[0];
  EXPECT_EQ(one.Kind, wkText);
  EXPECT_EQ(one.Text, "one");
  EXPECT_EQ(one.TextLeft, -5);
  EXPECT_EQ(one.TextTop, 7);
  EXPECT_EQ(one.TextWidth, 0);  // fitted to the text when the run starts
  // The first text sets only its text and place, so everything else is the parser's default: a
  // default font of size 26 in blue, no back colour, full opacity and a window from 0 to INT_MAX.
  EXPECT_EQ(one.Font, TWmFont{});
  EXPECT_EQ(one.Font.Size, 26);
  EXPECT_EQ(one.Font.Color, kColorBlue);
  EXPECT_EQ(one.HasBackColor, 0);
  EXPECT_EQ(one.TextOpacity, 255);
  EXPECT_EQ(one.StartSec, 0);
  EXPECT_EQ(one.EndSec, INT_MAX);
  const TWmRec& picture = args.watermarks[1];
  EXPECT_EQ(picture.Kind, wkImage);
  EXPECT_EQ(picture.ImageFile, logo);
  EXPECT_EQ(picture.ImageLeft, 10);
  EXPECT_EQ(picture.ImageTop, -20);
  EXPECT_EQ(picture.ImageWidth, 6);
  EXPECT_EQ(picture.ImageOpacity, 40);
  // "--image-window 3-8" gives StartSec 3 and EndSec 8.
  EXPECT_EQ(picture.StartSec, 3);
  EXPECT_EQ(picture.EndSec, 8);
  const TWmRec& two = args.watermarks[2];
  EXPECT_EQ(two.TextWidth, 100);
  EXPECT_EQ(two.TextHeight, 30);
  EXPECT_EQ(two.Font.Name, "DejaVu Sans");
  EXPECT_EQ(two.Font.Size, 14);
  EXPECT_EQ(two.Font.Style, fsBold | fsUnderline);
  // Colours are stored with red in the low byte: "#FF8000" becomes 0x000080FF, and "#102030"
  // becomes 0x00302010.
  EXPECT_EQ(two.Font.Color, 0x000080FFu);
  EXPECT_EQ(two.HasBackColor, 1);
  EXPECT_EQ(two.BackColor, 0x00302010u);
  EXPECT_EQ(two.TextOpacity, 0);
  // "0-0" leaves StartSec at 0 and EndSec at 0, which WhereIn reads as the window [0, 1) seconds.
  EXPECT_EQ(two.EndSec, 0);
}

// Converts a clip with the same settings several ways and decodes the outputs with our own
// decoder, to see each watermark inside its window, at its place, and nowhere else.
class EffectsConversion : public ::testing::Test {
 protected:
  // One decoded picture: its time in seconds and its luma plane.
  struct TFrame {
    double seconds;
    TLuma luma;
  };

  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    // The data folder and HOME point into the test's temporary folder, so the converter finds
    // settings only there.
    setenv("QIRO_DATA_DIR", folder_.File("data").c_str(), 1);
    setenv("HOME", folder_.Path().c_str(), 1);
    fixture::TFixtureSpec spec;
    spec.durationSeconds = 4;
    source_ = folder_.File("clip.mp4");
    fixture::WriteFixture(source_, spec);
  }

  // The frames of the conversion of the clip with these options; the log lines in `log`.
  std::vector<TFrame> Convert(const std::string& name, TConvertArgs args,
                              std::string* log = nullptr) {
    // Each conversion writes into its own folder named by `name`, always from the fixture's clip;
    // verbose output is asked for only when a log is wanted.
    args.outputDir = folder_.File(name);
    args.files = {source_};
    args.verbose = log != nullptr;
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    // Both streams are temporary files. The result lines are discarded, and the error stream is
    // read back only for `log`.
    const int status = RunConvertBatch(args, out, errors);
    EXPECT_EQ(status, 0) << name;
    std::rewind(errors);
    char buffer[4096];
    // The log test comes first, so without a log nothing is read.
    while (log != nullptr && std::fgets(buffer, sizeof buffer, errors) != nullptr)
      *log += buffer;
    std::fclose(out);
    std::fclose(errors);
    std::vector<TFrame> frames;
    // Frames are collected in decoding order, so index i refers to the same picture across
    // conversions of the same clip.
    test::ForEachPicture(folder_.File(name) + "/clip_(new).mp4",
                         [&](double seconds, const TLuma& luma) {
                           frames.push_back({seconds, luma});
                           return true;
                         });
    return frames;
  }

  // The parser needs a file; Convert later replaces the file list with source_.
  static TConvertArgs Parse(const std::vector<std::string>& options) {
    std::vector<std::string> arguments = options;
    arguments.push_back("clip.mp4");
    return ParseConvertArgs(arguments);
  }

  fixture::TTempDir folder_;
  std::string source_;
};

struct TBox {
  int left, top, right, bottom;  // right and bottom excluded
};

// Average luma over the box, dividing by its area; callers pass boxes with positive width and
// height.
double Mean(const TLuma& luma, TBox box) {
  double sum = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x)
      sum += luma.At(x, y);
  }
  return sum / double((box.right - box.left) * (box.bottom - box.top));
}

// The casts to int keep the subtraction signed before std::abs.
double MeanDifference(const TLuma& a, const TLuma& b, TBox box) {
  double sum = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x)
      sum += std::abs(int(a.At(x, y)) - int(b.At(x, y)));
  }
  return sum / double((box.right - box.left) * (box.bottom - box.top));
}

// The share of the box's pixels with a luma from `low` to `high`.
double Share(const TLuma& luma, TBox box, int low, int high) {
  int count = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x)
      count += luma.At(x, y) >= low && luma.At(x, y) <= high ? 1 : 0;
  }
  return double(count) / double((box.right - box.left) * (box.bottom - box.top));
}

// Shrinks each side by `by`: {200,150,240,180} inset by 3 gives {203,153,237,177}.
TBox Inset(TBox box, int by) {
  return {box.left + by, box.top + by, box.right - by, box.bottom - by};
}

// Frames whose time lies clearly inside [start, end + 1) seconds, or clearly outside it; the
// frames at the edges may come from either side after the frame-rate change.
enum TWhere { wInside, wOutside, wEdge };
// The window is [start, end + 1) with a 0.15 s margin on each side. For start 1 and end 1, times
// 1.15 to 1.85 s are inside, times below 0.85 or above 2.15 s are outside, and the rest are edge
// frames that no check judges.
TWhere WhereIn(double seconds, int start, int end) {
  if (seconds > start + 0.15 && seconds < end + 1 - 0.15)
    return wInside;
  if (seconds < start - 0.15 || seconds > end + 1 + 0.15)
    return wOutside;
  return wEdge;
}

// Three conversions of the same clip: plain, brightness 128, and brightness 128 with a text shown
// in second 1 and a white picture in seconds 2 to 3.
TEST_F(EffectsConversion, WatermarksShowInsideTheirWindowsAtTheirPlace) {
  const std::string logo = folder_.File("logo.png");
  // A 40×30 picture placed at 200,150 covers the box {200,150,240,180} used below.
  QImage white(40, 30, QImage::Format_ARGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(QString::fromStdString(logo)));

  const std::vector<TFrame> plain = Convert("plain", Parse({}));
  const std::vector<TFrame> darker = Convert("darker", Parse({"--brightness", "128"}));
  const std::vector<std::string> textOptions = {
      "--text",  "Qiro",        "--text-at",        "10,10",         "--text-back",
      "#000000", "--text-font", ":18:bold:#FFFFFF", "--text-window", "1-1"};
  std::vector<std::string> options = {"--brightness", "128"};
  options.insert(options.end(), textOptions.begin(), textOptions.end());
  for (const char* option :
       {"--image", logo.c_str(), "--image-at", "200,150", "--image-window", "2-3"})
    options.push_back(option);
  const std::vector<TFrame> marked = Convert("marked", Parse(options));
  // Equal frame counts make index i the same moment in all three outputs; 320×240 is the size the
  // boxes below assume.
  ASSERT_GT(plain.size(), 90u);
  ASSERT_EQ(darker.size(), plain.size());
  ASSERT_EQ(marked.size(), plain.size());
  ASSERT_EQ(plain[0].luma.width, 320);
  ASSERT_EQ(plain[0].luma.height, 240);

  // The text's box comes from the same options through FittedTextBox, because the parser leaves
  // TextWidth at 0 until the text is fitted.
  TWmRec textItem = Parse(textOptions).watermarks[0];
  const QSize textSize = FittedTextBox(textItem);
  ASSERT_GT(textSize.width(), 20);
  const TBox text{10, 10, 10 + textSize.width(), 10 + textSize.height()};
  const TBox picture{200, 150, 240, 180};
  const TBox clear{100, 60, 180, 100};  // never under an item, away from the frame counter

  int textShown = 0, pictureShown = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    SCOPED_TRACE("frame at " + std::to_string(marked[i].seconds) + " s");
    const TLuma& frame = marked[i].luma;
    const TLuma& reference = darker[i].luma;
    // Brightness 128 halves every colour byte, so luma comes halfway down to its black.
    const double expected = 16 + (Mean(plain[i].luma, clear) - 16) / 2;
    EXPECT_NEAR(Mean(frame, clear), expected, 6);
    // Outside the items, the watermarked run must match the brightness-only run almost exactly.
    EXPECT_LT(MeanDifference(frame, reference, clear), 3);

    switch (WhereIn(marked[i].seconds, 1, 1)) {
      case wInside:
        // A black box with white glyphs, and the picture around it untouched.
        EXPECT_GT(Share(frame, text, 0, 30), 0.4);
        EXPECT_GT(Share(frame, text, 180, 255), 0.05);
        EXPECT_LT(Share(reference, text, 0, 30), 0.05);
        EXPECT_LT(MeanDifference(frame, reference, {text.right + 3, 10, text.right + 20, 30}), 3);
        ++textShown;
        break;
      case wOutside:
        EXPECT_LT(MeanDifference(frame, reference, text), 3);
        break;
      case wEdge:
        break;
    }
    switch (WhereIn(marked[i].seconds, 2, 3)) {
      case wInside:
        // The inset keeps the picture's rim out of the mean, and the strips to the left and below
        // must stay unchanged.
        EXPECT_GT(Mean(frame, Inset(picture, 3)), 225);
        EXPECT_LT(MeanDifference(frame, reference, {190, 150, 197, 180}), 3);
        EXPECT_LT(MeanDifference(frame, reference, {200, 183, 240, 190}), 3);
        ++pictureShown;
        break;
      case wOutside:
        EXPECT_LT(MeanDifference(frame, reference, picture), 3);
        break;
      case wEdge:
        break;
    }
  }
  // These counts make sure the windows held enough inside frames, not only edge ones.
  EXPECT_GT(textShown, 15);
  EXPECT_GT(pictureShown, 50);
}

// The picture is parsed while it exists, then removed, so the failure happens only while frames
// are processed.
TEST_F(EffectsConversion, AnUnreadablePictureLeavesItsFramesAsDecoded) {
  const std::string logo = folder_.File("logo.png");
  QImage white(40, 30, QImage::Format_ARGB32);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(QString::fromStdString(logo)));
  TConvertArgs args = Parse(
      {"--brightness", "128", "--image", logo, "--image-at", "200,150", "--image-window", "1-2"});
  std::filesystem::remove(logo);  // gone between the command line and the frames

  const std::vector<TFrame> plain = Convert("plain", Parse({}));
  const std::vector<TFrame> darker = Convert("darker", Parse({"--brightness", "128"}));
  std::string log;
  const std::vector<TFrame> failed = Convert("failed", args, &log);
  ASSERT_EQ(failed.size(), plain.size());
  // The hook's error reaches the error stream only because a log turns verbose on.
  EXPECT_NE(log.find("Error occurs OnCustomHook: Cannot read picture \"" + logo + "\""),
            std::string::npos)
      << log;
  const TBox whole{0, 0, 320, 240};
  int unchanged = 0;
  for (std::size_t i = 0; i < failed.size(); ++i) {
    SCOPED_TRACE("frame at " + std::to_string(failed[i].seconds) + " s");
    switch (WhereIn(failed[i].seconds, 1, 2)) {
      case wInside:  // not even the effects
        // Inside the window the frame must match the plain run, so even the brightness is dropped
        // there; outside it matches the brightened run.
        EXPECT_LT(MeanDifference(failed[i].luma, plain[i].luma, whole), 2);
        ++unchanged;
        break;
      case wOutside:
        EXPECT_LT(MeanDifference(failed[i].luma, darker[i].luma, whole), 2);
        break;
      case wEdge:
        break;
    }
  }
  // Enough inside frames must have been checked for the test to mean something.
  EXPECT_GT(unchanged, 40);
}

}  // namespace
}  // namespace qiro
