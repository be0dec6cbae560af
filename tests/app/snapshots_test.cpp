/*
 * Tests how preview texts show microsecond positions and second clocks, and how snapshot saving
 * turns settings into picture files. The Snapshots fixture points the settings' snapshot folder at
 * a temporary folder. It holds a full and a small quartered picture, and it records warnings and
 * folder-open requests through the callbacks it hands to SaveSnapshots. Choose writes the four
 * size and format settings. Save must come after them, since SaveSnapshots takes the settings
 * object on every call. The tests cover output order, choice of files, JPEG quality, empty
 * pictures, the fallback folder and a failed write.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include <QImage>

#include "app/ini_file.h"
#include "app/preview_texts.h"
#include "app/settings_names.h"
#include "app/snapshots.h"
#include "app_test_support.h"
#include "temp_dir.h"

namespace qiro {
namespace {

namespace fs = std::filesystem;

// Positions show as hours:minutes:seconds.milliseconds with the milliseconds truncated, so 999 us
// gives .000. Hours do not wrap at 24: 90000000000 us is 25 hours. A negative position shows as
// zero.
TEST(PreviewTexts, PositionsAndClocks) {
  const std::pair<std::int64_t, const char*> positions[] = {
      {0, "00:00:00.000"},          {999, "00:00:00.000"},         {1000, "00:00:00.001"},
      {3723004000, "01:02:03.004"}, {90000000000, "25:00:00.000"}, {59999999, "00:00:59.999"},
      {-5000000, "00:00:00.000"},
  };
  for (auto [microseconds, text] : positions)
    EXPECT_EQ(FormatPosition(microseconds), text) << microseconds;

  // Clock hours are not padded, while minutes and seconds take two digits: 3725 s is 1:02:05 and
  // 360000 s is 100:00:00. Negative input shows 0:00:00.
  const std::pair<std::int64_t, const char*> clocks[] = {
      {0, "0:00:00"}, {60, "0:01:00"}, {3725, "1:02:05"}, {360000, "100:00:00"}, {-3, "0:00:00"},
  };
  for (auto [seconds, text] : clocks)
    EXPECT_EQ(FormatClock(seconds), text) << seconds;

  // Durations are rounded to whole seconds with halves to even before they are shown.
  const std::pair<std::int64_t, std::int64_t> rounded[] = {
      {59500000, 60}, {58500000, 58}, {58500001, 59}, {499999, 0}, {-1, 0},
  };
  // 59.5 s rounds up to the even 60, 58.5 s rounds down to 58, and one microsecond past that half
  // gives 59.
  for (auto [microseconds, seconds] : rounded)
    EXPECT_EQ(RoundedSeconds(microseconds), seconds) << microseconds;
  // Rounding comes before formatting, so 59.5 s shows as a whole minute, not 0:00:59.
  EXPECT_EQ(FormatClock(RoundedSeconds(59500000)), "0:01:00");
}

// A picture of four colour quarters, so that a mirrored or swapped picture shows.
QImage Quarters(int width, int height) {
  // Format_RGB888 is also the format the BMP read-back is converted to before the exact comparison
  // below.
  QImage image(width, height, QImage::Format_RGB888);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer halving splits a 183-row picture at row 91, so the quarters differ by a row; the
      // sample points used later still fall inside each quarter.
      const bool right = x >= width / 2, bottom = y >= height / 2;
      image.setPixelColor(x, y,
                          bottom ? (right ? Qt::white : Qt::blue) : (right ? Qt::green : Qt::red));
    }
  }
  return image;
}

class Snapshots : public ::testing::Test {
 protected:
  // Every Save writes into this folder unless a test overwrites the folder key.
  void SetUp() override {
    fs::create_directories(Folder());
    settings_.WriteString(kSettingsSection, kSnapshotFolderKey, Folder());
  }
  std::string Folder() const { return dir_.File("snaps"); }
  // The callbacks record instead of showing anything, so tests can check warnings_ and opened_;
  // the return value is the list of paths SaveSnapshots reports as written.
  std::vector<std::string> Save(bool openFolder = false) {
    TSnapshotActions actions;
    actions.warn = [this](const std::string& text) { warnings_.push_back(text); };
    actions.openFolder = [this](const std::string& folder) { opened_.push_back(folder); };
    return SaveSnapshots(settings_, full_, small_, openFolder, actions);
  }
  void Choose(int fullSize, int smallSize, int bmp, int jpg) {
    settings_.WriteInteger(kSettingsSection, "snapFullSize", fullSize);
    settings_.WriteInteger(kSettingsSection, "snapSmallSize", smallSize);
    settings_.WriteInteger(kSettingsSection, "snapBmp", bmp);
    settings_.WriteInteger(kSettingsSection, "snapJpg", jpg);
  }

  fixture::TTempDir dir_;
  // dir_ is declared first, so the temporary folder exists before settings_ takes a path inside
  // it.
  TIniFile settings_{dir_.File("settings.ini")};
  QImage full_ = Quarters(320, 240);
  QImage small_ = Quarters(256, 183);
  std::vector<std::string> warnings_;
  std::vector<std::string> opened_;
};

// With untouched settings, all four files come out in the order full BMP, small BMP, full JPG,
// small JPG. The folder handed to openFolder ends in a slash.
TEST_F(Snapshots, DefaultsWriteAllFourPicturesInOrder) {
  const std::vector<std::string> written = Save(true);
  const std::string folder = Folder() + "/";
  EXPECT_EQ(written,
            (std::vector<std::string>{folder + kSnapshotFullBmp, folder + kSnapshotSmallBmp,
                                      folder + kSnapshotFullJpg, folder + kSnapshotSmallJpg}));
  EXPECT_EQ(opened_, std::vector<std::string>{folder});
  EXPECT_TRUE(warnings_.empty());
  // Each file holds its picture, the right way round.
  for (const auto& [name, size] :
       {std::pair{kSnapshotFullBmp, QSize(320, 240)}, std::pair{kSnapshotSmallBmp, QSize(256, 183)},
        std::pair{kSnapshotFullJpg, QSize(320, 240)},
        std::pair{kSnapshotSmallJpg, QSize(256, 183)}}) {
    const QImage read(QString::fromStdString(folder + name));
    ASSERT_EQ(read.size(), size) << name;
    // JPEG is lossy, so each channel may differ by up to 23; exactness is checked only for the BMP
    // below.
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
             std::abs(a.blue() - b.blue()) < 24;
    };
    const int w = size.width(), h = size.height();
    // The quarter points land inside each colour quarter, for example (64, 45) and (192, 137) for
    // 256×183, so a mirrored or flipped file reads a different colour there.
    EXPECT_TRUE(near(read.pixelColor(w / 4, h / 4), Qt::red)) << name;
    EXPECT_TRUE(near(read.pixelColor(3 * w / 4, h / 4), Qt::green)) << name;
    EXPECT_TRUE(near(read.pixelColor(w / 4, 3 * h / 4), Qt::blue)) << name;
    EXPECT_TRUE(near(read.pixelColor(3 * w / 4, 3 * h / 4), Qt::white)) << name;
  }
  // The BMP files are exact.
  EXPECT_EQ(QImage(QString::fromStdString(folder + kSnapshotFullBmp))
                .convertToFormat(QImage::Format_RGB888),
            full_);
}

TEST_F(Snapshots, SettingsChooseTheFiles) {
  struct TCase {
    int fullSize, smallSize, bmp, jpg;
    std::vector<const char*> files;
  };
  // The files written are each chosen size in each chosen format; with no size chosen nothing is
  // written, even with both formats on.
  const TCase cases[] = {
      {1, 0, 1, 0, {kSnapshotFullBmp}},
      {0, 1, 0, 1, {kSnapshotSmallJpg}},
      {1, 1, 0, 1, {kSnapshotFullJpg, kSnapshotSmallJpg}},
      {0, 0, 1, 1, {}},
  };
  for (const TCase& c : cases) {
    // Save has to recreate the removed folder, because directory_iterator below needs it to exist.
    fs::remove_all(Folder());
    Choose(c.fullSize, c.smallSize, c.bmp, c.jpg);
    Save();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder()))
      names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so both lists are sorted.
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected(c.files.begin(), c.files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected) << c.fullSize << c.smallSize << c.bmp << c.jpg;
  }
  // Save() defaults openFolder to false, so no case asks to open the folder.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Snapshots, LowerQualityGivesASmallerJpegAndReplacesTheFile) {
  Choose(1, 0, 0, 1);
  const std::string path = Folder() + "/" + kSnapshotFullJpg;
  // A detailed picture, so that the quality matters.
  for (int y = 0; y < full_.height(); ++y) {
    // The colours change from pixel to pixel, so the JPEG has detail whose size depends on jpgCmp.
    for (int x = 0; x < full_.width(); ++x)
      full_.setPixelColor(x, y, QColor((x * 7 + y * 3) % 256, (x * y) % 256, (x ^ y) % 256));
  }
  // The file already there must be replaced, and what is read back must be the 320×240 picture.
  test::WriteText(path, "an older snapshot");
  settings_.WriteInteger(kSettingsSection, "jpgCmp", 90);
  Save();
  const auto good = fs::file_size(path);
  settings_.WriteInteger(kSettingsSection, "jpgCmp", 10);
  Save();
  const auto poor = fs::file_size(path);
  // The test expects the file at jpgCmp 10 to be under half its size at 90, so a higher jpgCmp
  // keeps more quality.
  EXPECT_LT(poor * 2, good);
  EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(320, 240));
}

TEST_F(Snapshots, EmptyPicturesAreNotSaved) {
  small_ = QImage();
  // An empty small picture is skipped while both full files are still written.
  EXPECT_EQ(Save(), (std::vector<std::string>{Folder() + "/" + kSnapshotFullBmp,
                                              Folder() + "/" + kSnapshotFullJpg}));
  full_ = QImage();
  fs::remove_all(Folder());
  // With both pictures empty and the folder gone, nothing is written and no path is returned.
  EXPECT_TRUE(Save().empty());
}

TEST_F(Snapshots, AFolderThatCannotBeMadeFallsBackToTheDefaultOne) {
  // HOME is redirected, so the fallback folder HOME/videoconverter lands inside the temporary
  // folder.
  test::TScopedEnvironment home("HOME", dir_.File("home"));
  test::WriteText(dir_.File("plain"), "a file, not a folder");
  // A plain file stands where a parent folder is needed, so the chosen folder cannot be made.
  const std::string impossible = dir_.File("plain") + "/snaps";
  settings_.WriteString(kSettingsSection, kSnapshotFolderKey, impossible);
  Choose(1, 0, 1, 0);
  const std::string fallback = dir_.File("home") + "/videoconverter";
  EXPECT_EQ(Save(true), std::vector<std::string>{fallback + "/" + kSnapshotFullBmp});
  // The warning text is compared character for character.
  EXPECT_EQ(warnings_,
            std::vector<std::string>{"Cannot create output directory:" + impossible +
                                     ".It will create default directory " + fallback + "!"});
  // The fallback folder is written back to the settings, so later saves go straight there.
  EXPECT_EQ(settings_.ReadString(kSettingsSection, kSnapshotFolderKey, ""), fallback);
  EXPECT_EQ(opened_, std::vector<std::string>{fallback + "/"});
}

TEST_F(Snapshots, AFailedWriteIsReportedAndKeepsTheFilesBefore) {
  Choose(1, 1, 1, 0);
  // A folder in the place of the second file.
  fs::create_directories(Folder() + "/" + kSnapshotSmallBmp + "/inside");
  // The failure surfaces as a std::runtime_error, not a warning, and the file written before it
  // stays.
  EXPECT_THROW(Save(), std::runtime_error);
  EXPECT_TRUE(fs::is_regular_file(Folder() + "/" + kSnapshotFullBmp));
  EXPECT_TRUE(fs::is_directory(Folder() + "/" + kSnapshotSmallBmp));
}

}  // namespace
}  // namespace qiro
