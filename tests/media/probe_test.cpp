/*
 * Tests for the probe that opens a media file, counts and classifies its streams, fills file,
 * video and audio info records, and builds a CR LF separated information text. The fixture writes
 * generated media files into a temporary folder and offers helpers that split that text into lines
 * and search it. Each test calls Open before any query; a failed Open or Close leaves the counts
 * at -1 and the last error readable through LastError. Further tests cover names containing
 * colons, forced formats, damaged input, contexts opened elsewhere, rotated video and the
 * libraries being unloaded.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "fixture_writer.h"
#include "media/loader.h"
#include "media/media_io.h"
#include "media/media_text.h"
#include "media/probe.h"
#include "media/unicode_protocol.h"
#include "scoped_environment.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using fixture::TFixtureSpec;

class Probe : public ::testing::Test {
 protected:
  void SetUp() override { fixture::EnsureLibrariesLoaded(); }

  std::string Write(const std::string& name, const TFixtureSpec& spec) {
    const std::string path = folder_.File(name);
    fixture::WriteFixture(path, spec);
    return path;
  }

  // The information text's lines, without their CR LF.
  static std::vector<std::string> Lines(const std::string& text) {
    // Text that does not end in CR LF would leave its last piece unreturned, which the check below
    // reports.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "the text ends with CR LF";
    return lines;
  }

  static bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  // An empty result stands for no such line, which lets tests check that a line is absent.
  static std::string LineStartingWith(const std::vector<std::string>& lines,
                                      const std::string& start) {
    for (const std::string& line : lines) {
      if (line.compare(0, start.size(), start) == 0)
        return line;
    }
    return {};
  }

  fixture::TTempDir folder_;
  TAVProbe probe_;
};

TEST_F(Probe, DescribesAFileWithAudioAndVideo) {
  TFixtureSpec spec;
  spec.metadata = {{"title", "Probe clip"}, {"artist", "Fixture"}, {"genre", "Test"}};
  spec.audioMetadata = {{"language", "eng"}};
  const std::string path = Write("clip.mp4", spec);
  ASSERT_TRUE(probe_.Open(path)) << probe_.LastError();
  EXPECT_EQ(probe_.StreamCount, 2);
  EXPECT_EQ(probe_.ProgramCount, 0);
  EXPECT_EQ(probe_.VideoStreamCount, 1);
  EXPECT_EQ(probe_.AudioStreamCount, 1);
  EXPECT_EQ(probe_.SubtitleStreamCount, 0);
  EXPECT_EQ(probe_.FirstVideoStream, 0);
  EXPECT_EQ(probe_.FirstAudioStream, 1);
  EXPECT_EQ(probe_.FirstSubtitleStream, -1);
  EXPECT_EQ(probe_.FileSize, std::int64_t(std::filesystem::file_size(path)));
  EXPECT_EQ(probe_.GetFileName(), path);
  EXPECT_EQ(probe_.GetFormatName(), "mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_TRUE(probe_.IsVideoStream(0));
  EXPECT_TRUE(probe_.IsAudioStream(1));
  EXPECT_FALSE(probe_.IsAudioStream(2));
  // A rejected index also sets the last error.
  EXPECT_EQ(probe_.LastError(), "stream index #2 is invalid.");

  // Durations are in microseconds; the generated clip is about two seconds, so a tenth of a second
  // of slack is allowed.
  TFileStreamInfo file;
  ASSERT_TRUE(probe_.GetFileStreamInfo(file));
  EXPECT_NEAR(double(file.Duration), 2e6, 1e5);
  EXPECT_EQ(file.StartTime, 0);
  EXPECT_GT(file.BitRate, 0);
  EXPECT_EQ(file.Title, "Probe clip");
  EXPECT_EQ(file.Author, "Fixture");
  EXPECT_EQ(file.Genre, "Test");

  TVideoStreamInfo video;
  // An index of -1 selects the first stream of the asked kind.
  ASSERT_TRUE(probe_.GetVideoStreamInfo(-1, video));
  EXPECT_EQ(video.CodecName, "mpeg4(MPEG-4 part 2)");
  EXPECT_EQ(video.Width, 320);
  EXPECT_EQ(video.Height, 240);
  EXPECT_FLOAT_EQ(video.DisplayAspectRatio, 4.0f / 3.0f);
  EXPECT_EQ(video.PixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video.FrameRateNum, 25);
  EXPECT_EQ(video.FrameRateDen, 1);
  EXPECT_NEAR(double(video.Duration), 2e6, 1e5);

  TAudioStreamInfo audio;
  ASSERT_TRUE(probe_.GetAudioStreamInfo(-1, audio));
  EXPECT_EQ(audio.Language, "eng");
  EXPECT_EQ(audio.Channels, 2);
  EXPECT_EQ(audio.SampleRate, 44100);
  EXPECT_EQ(audio.SampleFormat, AV_SAMPLE_FMT_FLTP);
  // Asking for audio info on the video stream fails and resets the record, shown by SampleRate
  // going back to -1.
  EXPECT_FALSE(probe_.GetAudioStreamInfo(0, audio));
  EXPECT_EQ(probe_.LastError(), "stream #0 is not audio stream.");
  EXPECT_EQ(audio.SampleRate, -1);

  const std::vector<std::string> lines = Lines(probe_.GetInfoText());
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "File Name: " + path);
  EXPECT_EQ(lines[1], "Format Name: mov,mp4,m4a,3gp,3g2,mj2");
  EXPECT_EQ(lines[2], "Format Long Name: QuickTime / MOV");
  EXPECT_EQ(lines[4], "Duration: 00:00:02.000");
  EXPECT_EQ(lines[5], "StartTime: 0.000000");
  EXPECT_TRUE(HasLine(lines, "Metadata:"));
  EXPECT_TRUE(HasLine(lines, "  title           : Probe clip"));
  const std::string videoLine = LineStartingWith(lines, "Stream #0");
  EXPECT_NE(videoLine.find(": Video: mpeg4"), std::string::npos) << videoLine;
  EXPECT_NE(videoLine.find(", 25 fps, 25 tbr, 12800 tbn"), std::string::npos) << videoLine;
  EXPECT_NE(videoLine.find(", Duration: 00:00:02.000"), std::string::npos) << videoLine;
  const std::string audioLine = LineStartingWith(lines, "Stream #1");
  EXPECT_NE(audioLine.find("(eng), 1/44100: Audio: aac"), std::string::npos) << audioLine;

  probe_.Close();
  // Close puts the counts and size back to -1, empties the text and makes later queries report
  // that no file is loaded.
  EXPECT_EQ(probe_.StreamCount, -1);
  EXPECT_EQ(probe_.FileSize, -1);
  EXPECT_EQ(probe_.GetInfoText(), "");
  EXPECT_EQ(probe_.LastError(), "file not loaded.");
}

TEST_F(Probe, AudioOnlyFileHasNoVideoStream) {
  TFixtureSpec spec;
  spec.videoCodec.clear();
  spec.audioCodec = "pcm_s16le";
  ASSERT_TRUE(probe_.Open(Write("tone.wav", spec))) << probe_.LastError();
  TVideoStreamInfo video;
  // A value is set beforehand to prove that the failed call resets every field to -1 or empty.
  video.Width = 99;
  EXPECT_FALSE(probe_.GetVideoStreamInfo(-1, video));
  EXPECT_EQ(probe_.LastError(), "no video stream.");
  EXPECT_EQ(video.Width, -1);
  EXPECT_EQ(video.Height, -1);
  EXPECT_EQ(video.FrameRateNum, -1);
  EXPECT_EQ(video.Duration, -1);
  EXPECT_FLOAT_EQ(video.DisplayAspectRatio, -1.0f);
  EXPECT_TRUE(video.CodecName.empty());
  EXPECT_EQ(probe_.VideoStreamCount, 0);
  EXPECT_EQ(probe_.FirstVideoStream, -1);
}

TEST_F(Probe, ProgramsListTheirStreamsOnceAndRatesInTheirGroups) {
  TFixtureSpec spec;
  spec.container = "mpegts";
  spec.videoCodec = "mpeg2video";
  // 30000/1001 is shown as 29.97 fps, and the MPEG-TS time base of 1/90000 is shown as 90k tbn.
  spec.frameRate = {30000, 1001};
  spec.audioCodec = "mp2";
  spec.audioMetadata = {{"language", "eng"}};  // the only tag: no "Metadata:" block
  spec.programs = 2;
  ASSERT_TRUE(probe_.Open(Write("two.ts", spec))) << probe_.LastError();
  EXPECT_EQ(probe_.ProgramCount, 2);
  const std::vector<std::string> lines = Lines(probe_.GetInfoText());

  std::vector<std::string> outline;  // programs and streams in the order printed
  for (const std::string& line : lines) {
    if (line.rfind("Program ", 0) == 0 || line.rfind("Stream #", 0) == 0) {
      // For a "Stream #n" line the cut ends at the first space, '[' or ',' after the '#'; a
      // "Program" line has no '#', so find returns npos, npos + 1 wraps to 0, and the cut ends at
      // the space after "Program".
      outline.push_back(line.substr(0, line.find_first_of(" [,", line.find('#') + 1)));
    }
  }
  // Two programs with two streams each, every stream listed exactly once under its own program.
  EXPECT_EQ(outline, (std::vector<std::string>{"Program", "Stream #0", "Stream #1", "Program",
                                               "Stream #2", "Stream #3"}));
  const std::string video = LineStartingWith(lines, "Stream #0");
  EXPECT_NE(video.find(", 1/90000: Video: mpeg2video"), std::string::npos) << video;
  EXPECT_NE(video.find(", 29.97 fps, 29.97 tbr, 90k tbn"), std::string::npos) << video;
  EXPECT_NE(video.find("[0x100]"), std::string::npos) << video;
  const auto audio = std::find(lines.begin(), lines.end(), LineStartingWith(lines, "Stream #1"));
  ASSERT_NE(audio, lines.end());
  EXPECT_NE(audio->find("(eng)"), std::string::npos);
  ASSERT_NE(audio + 1, lines.end());
  // The language already shows in parentheses on the stream line, so a stream whose only tag is
  // language gets no Metadata block.
  EXPECT_NE(*(audio + 1), "  Metadata:");
}

TEST_F(Probe, ContainerWithoutBitRateOrDuration) {
  TFixtureSpec spec;
  spec.container = "mjpeg";
  spec.videoCodec = "mjpeg";
  spec.audioCodec.clear();
  ASSERT_TRUE(probe_.Open(Write("raw.mjpeg", spec))) << probe_.LastError();
  const std::vector<std::string> lines = Lines(probe_.GetInfoText());
  EXPECT_TRUE(HasLine(lines, "Duration: N/A"));
  EXPECT_TRUE(HasLine(lines, "Bit Rate: N/A"));
  // When the container gives no start time, the StartTime line is left out rather than shown as
  // N/A.
  EXPECT_EQ(LineStartingWith(lines, "StartTime:"), "");
  EXPECT_NE(LineStartingWith(lines, "Stream #0").find(", Duration: N/A"), std::string::npos);
}

TEST_F(Probe, TimeStampInLocalTimeAndNegativeStartTimes) {
  TFixtureSpec spec;
  spec.metadata = {{"creation_time", "2024-07-03T19:50:14.000000Z"}};
  const std::string clip = Write("clip.mp4", spec);
  {
    // The UTC creation time shows two hours later under central European summer time, with the
    // seconds kept.
    const testing_env::TScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(probe_.Open(clip)) << probe_.LastError();
    // Summer time in force, and the second itself.
    EXPECT_TRUE(HasLine(Lines(probe_.GetInfoText()), "Time Stamp: 2024-07-03 21:50:14"));
  }

  // Opus in WebM starts before zero by the encoder's delay.
  spec = TFixtureSpec{};
  spec.container = "webm";
  spec.videoCodec.clear();
  spec.audioCodec = "libopus";
  spec.sampleRate = 48000;
  ASSERT_TRUE(probe_.Open(Write("opus.webm", spec))) << probe_.LastError();
  TAudioStreamInfo audio;
  ASSERT_TRUE(probe_.GetAudioStreamInfo(-1, audio));
  ASSERT_LT(audio.StartTime, 0);
  const std::string line = LineStartingWith(Lines(probe_.GetInfoText()), "Stream #0");
  // The expected text assumes the negative start lies within one second of zero.
  EXPECT_NE(line.find(Format(", StartTime: -0.%06d,", int(-audio.StartTime))), std::string::npos)
      << line;
}

TEST_F(Probe, RelativeNamesWithAColonAreFiles) {
  // Relative names resolve inside the temporary folder for the length of this test.
  const testing_env::TScopedWorkingFolder here(folder_.Path());
  std::filesystem::create_directory("Takes:2");
  // A colon in a relative name, at the start, in the middle or in a subfolder, must not be taken
  // as a protocol prefix, and a non-ASCII letter must survive too.
  for (const std::string name : {"Interview: part 1.mp4", "Takes:2/Interview:part2.mp4",
                                 ":opening.mp4", "Interview: caf\u00e9.mp4"}) {
    fixture::WriteFixture(name, TFixtureSpec{});  // a new output file
    ASSERT_TRUE(probe_.Open(name)) << probe_.LastError();
    EXPECT_EQ(probe_.GetFileName(), name);
    EXPECT_EQ(probe_.FileSize, std::int64_t(std::filesystem::file_size(name))) << name;
    TVideoStreamInfo video;
    ASSERT_TRUE(probe_.GetVideoStreamInfo(-1, video)) << name;
    EXPECT_EQ(video.Width, 320);
    EXPECT_NEAR(double(video.Duration), 2e6, 1e5);
  }
  // The nested name really landed in the subfolder, not in a file whose name contains a colon.
  EXPECT_TRUE(std::filesystem::is_regular_file(folder_.File("Takes:2/Interview:part2.mp4")));

  // A missing file is missing; an address of a protocol the libraries lack stays an address.
  EXPECT_FALSE(probe_.Open("Interview: part 3.mp4"));
  EXPECT_EQ(probe_.LastError(), "Interview: part 3.mp4: No such file or directory");
  EXPECT_FALSE(probe_.Open("qiro://host/clip.mp4"));
  EXPECT_EQ(probe_.LastError(), "qiro://host/clip.mp4: Unsupported network protocol");
}

TEST_F(Probe, UnknownForcedFormatLeavesTheFileAlone) {
  const std::string path = Write("clip.mp4", TFixtureSpec{});
  // Size and modification time are compared so that a refused format is shown to have left the
  // file untouched.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_FALSE(probe_.Open(path, "no-such-format"));
  EXPECT_EQ(probe_.LastError(), "Unknown input format: no-such-format");
  // Failure leaves the probe with no file loaded.
  EXPECT_EQ(probe_.StreamCount, -1);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // A known forced format is remembered.
  ASSERT_TRUE(probe_.Open(path, "mp4"));
  EXPECT_EQ(probe_.ForcedFormat(), "mp4");
}

TEST_F(Probe, MissingFileAndNamesOutsideTheCodePage) {
  const std::string missing = folder_.File("missing.avi");
  EXPECT_FALSE(probe_.Open(missing));
  EXPECT_EQ(probe_.LastError(), missing + ": No such file or directory");

  const std::string cyrillic = Write("\u0432\u0438\u0434\u0435\u043e.mp4", TFixtureSpec{});
  ASSERT_TRUE(probe_.Open(cyrillic)) << probe_.LastError();
  EXPECT_EQ(probe_.GetFileName(), cyrillic);
  EXPECT_EQ(probe_.FileSize, std::int64_t(std::filesystem::file_size(cyrillic)));
}

TEST_F(Probe, DamagedFilesFailWithAMessage) {
  const std::string good = Write("good.mp4", TFixtureSpec{});
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A fixed seed keeps the noise bytes the same on every run.
  std::mt19937 random(12345);
  std::string noise(64 * 1024, '\0');
  for (char& c : noise)
    c = char(random());
  const std::pair<const char*, std::string> damaged[] = {
      {"truncated.mp4", bytes.substr(0, bytes.size() / 2)},
      {"empty.mp4", ""},
      {"noise.avi", noise},
      {"notes.avi", "These are notes, not a video.\nSecond line.\n"},
  };
  // Each damaged input fails with a message and leaves no context and no streams behind.
  for (const auto& [name, content] : damaged) {
    std::ofstream(folder_.File(name), std::ios::binary) << content;
    EXPECT_FALSE(probe_.Open(folder_.File(name))) << name;
    EXPECT_FALSE(probe_.LastError().empty()) << name;
    EXPECT_EQ(probe_.FormatContext(), nullptr) << name;
    EXPECT_EQ(probe_.StreamCount, -1) << name;
  }
}

TEST_F(Probe, AttachedContextStaysWithItsOwner) {
  const std::string path = Write("clip.mp4", TFixtureSpec{});
  AVFormatContext* opened = nullptr;
  ASSERT_EQ(OpenInputFile(&opened, WrapFileName(path), nullptr, nullptr), 0);
  // The test's pointer keeps ownership of the opened context; the probe only borrows it.
  TInputFilePtr context(opened);
  probe_.AttachContext(context.get());
  EXPECT_FALSE(probe_.OwnsContext());
  EXPECT_EQ(probe_.StreamCount, 2);
  probe_.Close();
  // Close must leave a borrowed context open.
  EXPECT_EQ(context->nb_streams, 2u);  // still open
}

TEST_F(Probe, RaisesWhenTheLibrariesAreMissing) {
  // With the converter libraries unloaded, Open throws instead of returning false.
  FFLoader().UnloadSet(ConverterLibraries);
  try {
    probe_.Open("any.avi");
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "LibAVCodec not loaded.");
  }
}

}  // namespace
}  // namespace qiro

namespace qiro {
namespace {

// A video recorded sideways is described as it is shown: its sides swapped for a quarter
// turn, and the rotation in the information text.
TEST_F(Probe, RotatedVideoHasItsShownSizeAndNamesItsRotation) {
  // A quarter turn either way swaps width and height, a half turn keeps them, and no rotation
  // gives no side data.
  struct TCase {
    int rotation;
    int width, height;
    const char* line;  // empty: none
  };
  // The fixture's rotation turns clockwise; the matrix's angle counts counter-clockwise.
  for (const TCase& c : {TCase{90, 240, 320, "    displaymatrix: rotation of -90.00 degrees"},
                         TCase{-90, 240, 320, "    displaymatrix: rotation of 90.00 degrees"},
                         TCase{180, 320, 240, "    displaymatrix: rotation of -180.00 degrees"},
                         TCase{0, 320, 240, ""}}) {
    SCOPED_TRACE(c.rotation);
    TFixtureSpec spec;
    spec.durationSeconds = 0.2;
    spec.rotation = c.rotation;
    const std::string path = Write("turned" + std::to_string(c.rotation) + ".mp4", spec);
    ASSERT_TRUE(probe_.Open(path)) << probe_.LastError();
    TVideoStreamInfo info;
    ASSERT_TRUE(probe_.GetVideoStreamInfo(-1, info));
    EXPECT_EQ(info.Width, c.width);
    EXPECT_EQ(info.Height, c.height);
    EXPECT_NEAR(info.DisplayAspectRatio, double(c.width) / c.height, 0.01);
    const std::vector<std::string> lines = Lines(probe_.GetInfoText());
    // The Side data heading is expected exactly when the case names a display-matrix line.
    EXPECT_EQ(HasLine(lines, "  Side data:"), *c.line != '\0');
    if (*c.line != '\0') {
      EXPECT_TRUE(HasLine(lines, c.line)) << probe_.GetInfoText();
    }
  }
}

}  // namespace
}  // namespace qiro
