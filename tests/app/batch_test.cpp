/*
 * Drives TBatch against real fixture clips written into a temporary folder. The tests cover adding
 * files, building converter tasks from checked rows, and mapping progress and termination reports
 * back onto rows. They also cover output naming, worker priority taken from settings, and warnings
 * for short outputs. Each test gets a fresh fixture whose output folder setting points at the temp
 * folder's out subfolder.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/batch.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "fixture_writer.h"
#include "media/main_thread.h"
#include "picture_test_support.h"
#include "temp_dir.h"

namespace qiro {
namespace {

class Batch : public ::testing::Test {
 protected:
  void SetUp() override {
    fixture::EnsureLibrariesLoaded();
    ASSERT_TRUE(InstallDefaultFiles(global_).errors.empty());
    global_.Settings().WriteString(kSettingsSection, kOutputFolderKey, folder_.File("out"));
    fixture::TFixtureSpec spec;
    spec.durationSeconds = 0.5;
    // Two sources share the base name clip, so their outputs compete for the same file name in the
    // naming test.
    for (const char* name : {"a/clip.mp4", "b/clip.mp4", "c/other.mp4"}) {
      std::filesystem::create_directories(std::filesystem::path(folder_.File(name)).parent_path());
      fixture::WriteFixture(folder_.File(name), spec);
    }
  }

  fixture::TTempDir folder_;
  // Declared after folder_ and before global_, so the variable is already set when TGlobalObject
  // is built and is restored only after it is destroyed.
  test::TScopedEnvironment data_{"QIRO_DATA_DIR", folder_.File("data")};
  TGlobalObject global_;
  TFFmpegConverter converter_;
  // Built last because it takes global_ and converter_, which members initialised in declaration
  // order have made ready by then.
  TBatch batch_{global_, converter_};
};

TEST_F(Batch, AddSkipsFoldersDuplicatesAndWhatCannotBeOpened) {
  std::ofstream(folder_.File("notes.avi")) << "text";
  std::vector<std::pair<std::string, std::string>> skipped;
  // Of five paths, the folder, the repeated clip and the text file posing as AVI are each reported
  // in skipped, leaving two rows.
  const int added =
      batch_.Add({folder_.File("a/clip.mp4"), folder_.File("a"), folder_.File("a/clip.mp4"),
                  folder_.File("notes.avi"), folder_.File("c/other.mp4")},
                 nullptr, &skipped);
  EXPECT_EQ(added, 2);
  ASSERT_EQ(batch_.Rows().size(), 2u);
  EXPECT_EQ(skipped.size(), 3u);
  const TlvFilesRecord& first = batch_.Rows()[0].record;
  EXPECT_EQ(first.PickIndex, 0);
  EXPECT_EQ(first.DestFile, folder_.File("out/clip_(new)_ipod.mp4"));
  EXPECT_EQ(first.DurationSec, 0);  // half a second
  EXPECT_EQ(first.ZoomMode,
            global_.Settings().ReadString(FormatSectionName(1), "parazoom", "lbox"));
  // PickIndex follows the position in the list given to Add, skipped entries included: c/other.mp4
  // was fifth, so 4.
  EXPECT_EQ(batch_.Rows()[1].record.PickIndex, 4);
  // Adding probes files but starts no conversion task.
  EXPECT_EQ(converter_.TaskCount(), 0);
}

TEST_F(Batch, StartMakesATaskPerCheckedRowAndNamesWithoutOverwriting) {
  batch_.Add({folder_.File("a/clip.mp4"), folder_.File("b/clip.mp4"), folder_.File("c/other.mp4")});
  ASSERT_EQ(batch_.Rows().size(), 3u);
  batch_.Rows()[1].checked = false;
  EXPECT_EQ(batch_.PrepareStart(), 2);
  // TaskToRow maps each task index to its row, leaving out the unchecked row 1.
  EXPECT_EQ(batch_.TaskToRow(), (std::vector<int>{0, 2}));
  EXPECT_EQ(converter_.TaskCount(), 2);
  EXPECT_EQ(batch_.TaskOutputs()[0], folder_.File("out/clip_(new).mp4"));

  TProgressInfo progress;
  progress.TaskIndex = 1;
  // 250000 of 500000 is half, so task 1, which maps to row 2, reports 50 and the row shows it.
  progress.CurrentDuration = 250000;
  progress.TotalDuration = 500000;
  EXPECT_EQ(batch_.HandleProgress(progress), 50);
  EXPECT_EQ(batch_.Rows()[2].progressText, "50%");
  // Ending task 0 answers false and ending task 1 answers true; the latter also marks row 2
  // complete.
  EXPECT_FALSE(batch_.HandleTerminate({0, true, false, {}}));
  EXPECT_TRUE(batch_.HandleTerminate({1, true, false, {}}));
  EXPECT_EQ(batch_.Rows()[2].progressText, "100%");

  // Outputs never written are gone with their tasks; a name a file on disk holds is skipped.
  converter_.ClearTasks();
  EXPECT_FALSE(std::filesystem::exists(folder_.File("out/clip_(new).mp4")));
  std::ofstream(folder_.File("out/clip_(new).mp4")) << "taken";
  batch_.Rows()[1].checked = true;
  batch_.Rows()[0].checked = false;
  batch_.Rows()[2].checked = false;
  EXPECT_EQ(batch_.PrepareStart(), 1);
  // With clip_(new).mp4 taken on disk, row 1's output gets _1 inside the parentheses instead.
  EXPECT_EQ(batch_.TaskOutputs()[0], folder_.File("out/clip_(new_1).mp4"));

  for (TBatchRow& row : batch_.Rows())
    row.checked = false;
  // No checked rows gives no tasks.
  EXPECT_EQ(batch_.PrepareStart(), 0);
}

// A fresh installation converts a wide source with the default format into its 4:3 frame
// with the picture's shape kept: bars above and below, square pixels.
TEST_F(Batch, AFreshInstallKeepsAWideSourcesShape) {
  fixture::TFixtureSpec spec;
  spec.width = 640;
  spec.height = 360;
  spec.frameRate = {30000, 1001};
  spec.durationSeconds = 0.2;
  const std::string source = folder_.File("wide.mp4");
  fixture::WriteFixture(source, spec);
  ASSERT_EQ(batch_.Add({source}), 1);
  EXPECT_EQ(batch_.Rows()[0].record.ZoomMode, "lbox");
  ASSERT_EQ(batch_.PrepareStart(), 1);
  ASSERT_EQ(batch_.TaskErrors()[0], "");
  converter_.StartTask(0);

  const test::TLuma picture = test::FirstPictureLuma(batch_.TaskOutputs()[0]);
  // 640x360 is 16:9; fitted 320 wide it is 180 tall, leaving (240 - 180) / 2 = 30 rows of bar
  // above and below.
  ASSERT_EQ(picture.width, 320);
  ASSERT_EQ(picture.height, 240);
  const test::TRect rect = test::PictureRect(picture);
  EXPECT_NEAR(rect.x, 0, 2);
  EXPECT_NEAR(rect.y, 30, 2);
  EXPECT_NEAR(rect.width, 320, 2);
  EXPECT_NEAR(rect.height, 180, 2);
  const test::TLuma expected = test::PlacedPicture(test::FirstPictureLuma(source),
                                                   {320, 240, 0, 0, 640, 360, 0, 30, 320, 180});
  // A mean luma difference under 6 allows for coding loss while still catching a stretched or
  // shifted picture.
  EXPECT_LT(test::MeanDifference(picture, expected), 6.0);
  TAVProbe probe;
  ASSERT_TRUE(probe.Open(batch_.TaskOutputs()[0])) << probe.LastError();
  TVideoStreamInfo video;
  ASSERT_TRUE(probe.GetVideoStreamInfo(-1, video));
  // Square pixels in a 4:3 frame give a display aspect of 4:3, so no stretch is declared in the
  // stream.
  EXPECT_NEAR(video.DisplayAspectRatio, 4.0 / 3.0, 0.01);
}

TEST_F(Batch, StartRunsTheWorkersAtTheChosenPriority) {
  batch_.Add({folder_.File("a/clip.mp4")});
  ASSERT_EQ(batch_.Rows().size(), 1u);
  // -100 marks that no report has come yet; no nice value reaches that low.
  std::atomic<int> workerNice{-100};
  std::atomic<bool> ended{false};
  converter_.SetTriggerEventInMainThread(false);  // reports then run on the worker
  converter_.OnProgress = [&](TCustomFFmpegConverter&, PProgressInfo) {
    // On Linux, getpriority with a thread id reads that thread's own nice value, so this records
    // the worker's priority.
    workerNice = getpriority(PRIO_PROCESS, id_t(gettid()));
  };
  converter_.OnTerminate = [&](TCustomFFmpegConverter&, const TTerminateInfo& info) {
    // The report with TaskIndex -1 is taken as the end of the run and wakes the main thread
    // waiting below.
    if (info.TaskIndex == -1) {
      ended = true;
      WakeMainThread();
    }
  };
  // A worker cannot be made nicer than the process it belongs to.
  const int processNice = getpriority(PRIO_PROCESS, 0);
  const struct {
    const char* setting;
    TThreadPriority priority;
    int nice;
  } cases[] = {{"0", tpIdle, 19},   {"1", tpNormal, 0}, {"2", tpLower, 5},
               {"3", tpLowest, 10}, {"7", tpNormal, 0}, {"x", tpNormal, 0}};
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.setting);
    global_.Settings().WriteString(kSettingsSection, "priority", entry.setting);
    converter_.SetThreadPriority(tpHighest);  // whatever was set before
    ASSERT_EQ(batch_.PrepareStart(), 1);
    EXPECT_EQ(converter_.ThreadPriority(), entry.priority);
    workerNice = -100;
    ended = false;
    converter_.StartTask(1);
    // The first report tells the worker's priority; the rest of the conversion is not needed
    // (a worker at the idle priority crawls on a loaded machine).
    ASSERT_TRUE(ServeMainThreadUntil([&] { return workerNice.load() != -100 || ended.load(); },
                                     std::chrono::seconds(60)));
    converter_.StopTasks(false);
    ASSERT_TRUE(ServeMainThreadUntil([&] { return ended.load(); }, std::chrono::seconds(60)));
    // For a process already at nice 10, for example, the normal case expects 10, not 0.
    EXPECT_EQ(workerNice.load(), std::max(entry.nice, processNice));
    // Clearing the tasks lets the next case's PrepareStart begin from none.
    converter_.ClearTasks();
  }
  converter_.OnProgress = nullptr;
  converter_.OnTerminate = nullptr;
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// A converted row whose output falls short of what its source promised carries a warning, which
// the list shows; the row still counts as converted.
TEST_F(Batch, ARowWhoseOutputFallsShortCarriesAWarning) {
  fixture::TFixtureSpec spec;
  // No video codec makes an audio-only fixture.
  spec.videoCodec.clear();
  spec.durationSeconds = 10;
  const std::string source = folder_.File("cut.mka");  // its header tells 10 s
  fixture::WriteFixture(source, spec);
  // Cutting the file to 40 per cent keeps the header's 10 s claim while the data behind it runs
  // out early.
  std::filesystem::resize_file(source, std::filesystem::file_size(source) * 4 / 10);
  global_.Settings().WriteString(kSettingsSection, kFormatCodeKey, "504");  // WAV
  ASSERT_EQ(batch_.Add({source}), 1);
  ASSERT_EQ(batch_.PrepareStart(), 1);
  converter_.StartTask(0);
  // The success report goes straight to HandleTerminate, which sets the row's texts from the
  // finished output.
  batch_.HandleTerminate({0, true, false, {}});
  const TBatchRow& row = batch_.Rows()[0];
  EXPECT_EQ(row.errorText, "");
  EXPECT_EQ(row.progressText, "100%");
  EXPECT_EQ(row.warningText.rfind("output is ", 0), 0u) << row.warningText;
  EXPECT_NE(row.warningText.find(" s, source promised 10.0 s"), std::string::npos)
      << row.warningText;
  // A trim that asks for less than there is expects only that much.
  batch_.Rows()[0].record.TrimLength = 3000000;
  ASSERT_EQ(batch_.PrepareStart(), 1);
  converter_.StartTask(0);
  batch_.HandleTerminate({0, true, false, {}});
  EXPECT_EQ(batch_.Rows()[0].warningText, "");
}

}  // namespace
}  // namespace qiro
