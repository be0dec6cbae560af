#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/format_table.h"
#include "app/option_builder.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "app_test_support.h"
#include "engine/ffmpeg_converter.h"
#include "engine/legacy_options.h"
#include "engine/presets.h"
#include "fixture_writer.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "picture_test_support.h"
#include "temp_dir.h"

namespace qiro {
namespace {

using test::TScopedEnvironment;
using TKeys = std::map<std::string, std::string>;

constexpr int kCode = 404;

struct TMargins {
  int top = 0, left = 0, bottom = 0, right = 0;
};

class OptionBuilder : public ::testing::Test {
 protected:
  void SetUp() override { fixture::EnsureLibrariesLoaded(); }

  // The profile's "Format" and the user's choices (only these) for the test's format code.
  void WriteFormat(const std::string& format, const TKeys& choices) {
    std::filesystem::remove(global_.SettingsIniPath());
    ASSERT_TRUE(global_.Formats().WriteString(FormatSectionName(kCode), "Format", format));
    for (const auto& [key, value] : choices)
      ASSERT_TRUE(global_.Settings().WriteString(FormatSectionName(kCode), key, value));
  }

  // Opens the probe on a clip of that size (0 x 0: audio only), written once per size.
  void OpenSource(int width, int height) {
    const std::string path =
        dir_.File("source" + std::to_string(width) + "x" + std::to_string(height) + ".mp4");
    if (!written_.contains(path)) {
      fixture::TFixtureSpec spec;
      spec.videoCodec = width > 0 ? "mpeg4" : "";
      spec.width = width;
      spec.height = height;
      spec.durationSeconds = 0.2;
      spec.videoBitRate = 300000;
      fixture::WriteFixture(path, spec);
      written_[path] = true;
    }
    ASSERT_TRUE(probe_.Open(path)) << probe_.LastError();
  }

  // Builds as the batch does: the record reset, the row's margins in the output's crop fields
  // when any is above 0.
  void Build(const std::string& zoom = "full", TMargins margins = {}, int code = kCode) {
    row_.ZoomMode = zoom;
    row_.CropTop = margins.top;
    row_.CropLeft = margins.left;
    row_.CropBottom = margins.bottom;
    row_.CropRight = margins.right;
    ResetOutputOptions(output_);
    ResetInputOptions(input_);
    output_.FileName = dir_.File("out.avi");
    if (margins.top > 0 || margins.left > 0 || margins.bottom > 0 || margins.right > 0) {
      output_.CropTop = margins.top;
      output_.CropBottom = margins.bottom;
      output_.CropLeft = margins.left;
      output_.CropRight = margins.right;
    }
    questions_.clear();
    BuildOutputOptions(row_, code, output_, probe_, input_, global_, [&](const std::string& q) {
      questions_.push_back(q);
      return answer_;
    });
  }

  fixture::TTempDir dir_;
  TScopedEnvironment data_{"QIRO_DATA_DIR", dir_.Path()};
  TGlobalObject global_;
  std::map<std::string, bool> written_;
  TAVProbe probe_;
  TlvFilesRecord row_;
  TOutputOptions output_;
  TInputOptions input_;
  bool answer_ = true;
  std::vector<std::string> questions_;
};

TEST_F(OptionBuilder, AnEmptyVideoEncoderMakesAnAudioOnlyOutput) {
  struct TCase {
    TKeys choices;
    std::string codec;
    int channels, sampleRate, bitrate, volume;
  };
  const TCase cases[] = {
      // Nothing chosen: the audio-only defaults, "libfaac" among them, the volume unchanged.
      {{{"paraVideoEncoder", "  "}}, "libfaac", 2, 44100, 128000, -1},
      {{{"paraAudioEncoder", "libmp3lame"},
        {"paraChannel", "0"},
        {"paraSampleRate", "as source"},
        {"paraAudioBitRate", "96.5"},
        {"paraVolume", "256"}},
       "libmp3lame",
       -1,
       -1,
       96500,
       -1},
      {{{"paraChannel", "as source"}, {"paraAudioBitRate", "0"}, {"paraVolume", "512"}},
       "libfaac",
       -1,
       44100,
       -1,
       512},
  };
  OpenSource(320, 240);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.codec + " " + std::to_string(c.volume));
    WriteFormat("avi", c.choices);
    Build();
    EXPECT_EQ(input_.ExtOptions, "vn=1");
    EXPECT_TRUE(output_.DisableVideo);
    EXPECT_TRUE(output_.DisableSubtitle);
    EXPECT_FALSE(output_.DisableAudio);
    EXPECT_EQ(output_.FileFormat, "");  // the output file's extension decides
    EXPECT_EQ(output_.VideoCodec, "");
    EXPECT_EQ(output_.FrameSize, "");
    EXPECT_EQ(output_.AudioCodec, c.codec);
    EXPECT_EQ(output_.AudioChannels, c.channels);
    EXPECT_EQ(output_.AudioSampleRate, c.sampleRate);
    EXPECT_EQ(output_.AudioBitrate, c.bitrate);
    EXPECT_EQ(output_.AudioVolume, c.volume);
  }
}

TEST_F(OptionBuilder, FrameSizeFromTheChoiceTheQuestionOrTheSource) {
  struct TCase {
    std::string size;  // empty: not in the settings (the builder reads "null")
    std::string encoder;
    bool answer;
    std::string frameSize;
    bool asked;
  };
  const TCase cases[] = {
      {"640x", "mpeg4", true, "320x240", true},
      {"", "mpeg4", true, "320x240", true},
      {"null", "mpeg4", false, "720x576", true},
      {"x480", "mpeg4", false, "720x576", true},
      {"abcx480", "mpeg4", true, "720x480", false},
      {"640xabc", "mpeg4", true, "640x576", false},
      {"as source", "mpeg4", true, "720x576", false},
      {"As Source", "mpeg4", true, "720x576", false},
      {"AS SOURCE", "h263", true, "720x576", false},
      // Sizes H.263 cannot code snap to the next one it can.
      {"400x300", "h263", true, "704x576", false},
      {"200x100", "h263", true, "352x288", false},
      {"176x144", "h263", true, "176x144", false},
      {"170x100", "h263", true, "170x100", false},
      {"400x300", "h263p", true, "400x300", false},
      // A zero size would divide by zero in the zoom arithmetic: the source's size stands in.
      {"0x0", "mpeg4", true, "720x576", false},
  };
  OpenSource(720, 576);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.size + " " + c.encoder);
    TKeys choices{{"paraVideoEncoder", c.encoder}};
    if (!c.size.empty())
      choices["paraVideoSize"] = c.size;
    WriteFormat("avi", choices);
    answer_ = c.answer;
    Build("full");
    EXPECT_EQ(output_.FrameSize, c.frameSize);
    EXPECT_EQ(questions_,
              c.asked ? std::vector<std::string>{kFrameSizeQuestion} : std::vector<std::string>{});
  }
}

TEST_F(OptionBuilder, ZoomModes) {
  struct TCase {
    std::string zoom;
    int w, h;  // source
    std::string size;
    TMargins margins;
    std::string frameSize, aspect, filters;
    TMargins crop;  // the output's crop fields
  };
  const TCase cases[] = {
      {"lbox", 720, 576, "320x240", {}, "300x240", "300:240", "pad=320:240:10:0", {}},
      {"lbox", 1280, 720, "320x240", {}, "320x180", "320:180", "pad=320:240:0:30", {}},
      // The crop fields cut the margins (once); the bars fit what remains.
      {"lbox",
       720,
       576,
       "320x240",
       {.top = 4, .left = 8},
       "300x240",
       "300:240",
       "pad=320:240:10:0",
       {.top = 4, .left = 8}},
      {"lbox",
       640,
       480,
       "320x240",
       {.top = 60, .bottom = 60},
       "320x180",
       "320:180",
       "pad=320:240:0:30",
       {.top = 60, .bottom = 60}},
      {"lbox", 320, 240, "320x240", {}, "320x240", "320:240", "pad=320:240:0:0", {}},
      // Upscaling a wide source: bars above and below.
      {"lbox", 320, 180, "640x480", {}, "640x360", "640:360", "pad=640:480:0:60", {}},
      {"full", 720, 576, "320x240", {}, "320x240", "320:240", "", {}},
      {"full",
       720,
       576,
       "320x240",
       {.top = 2, .right = 6},
       "320x240",
       "320:240",
       "",
       {.top = 2, .right = 6}},
      // Pan and scan keeps the middle of the picture in the frame's shape.
      {"pan", 1280, 720, "320x240", {}, "320x240", "320:240", "", {.left = 160, .right = 160}},
      {"pan", 720, 576, "320x240", {}, "320x240", "320:240", "", {.top = 18, .bottom = 18}},
      {"pan",
       1280,
       720,
       "320x240",
       {.left = 10, .right = 10},
       "320x240",
       "320:240",
       "",
       {.left = 160, .right = 160}},
      // Uneven margins: each side keeps its own and half the excess.
      {"pan",
       640,
       360,
       "320x240",
       {.left = 40},
       "320x240",
       "320:240",
       "",
       {.left = 100, .right = 60}},
      {"pan", 640, 480, "640x360", {}, "640x360", "640:360", "", {.top = 60, .bottom = 60}},
      {"pan", 320, 240, "320x240", {}, "320x240", "320:240", "", {}},
      // Centre fits the whole picture like the letterbox, in black.
      {"center", 720, 576, "320x240", {}, "300x240", "300:240", "pad=320:240:10:0:black", {}},
      {"center", 1280, 720, "320x240", {}, "320x180", "320:180", "pad=320:240:0:30:black", {}},
      {"center", 320, 240, "640x480", {}, "640x480", "640:480", "pad=640:480:0:0:black", {}},
      {"center", 320, 240, "320x240", {}, "320x240", "320:240", "pad=320:240:0:0:black", {}},
      // Any other mode leaves size, aspect and filters alone.
      {"Full", 720, 576, "320x240", {}, "", "", "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.zoom + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.size);
    OpenSource(c.w, c.h);
    WriteFormat("avi", {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", c.size}});
    Build(c.zoom, c.margins);
    EXPECT_EQ(output_.FrameSize, c.frameSize);
    EXPECT_EQ(output_.AspectRatio, c.aspect);
    EXPECT_EQ(output_.VideoFilters, c.filters);
    EXPECT_EQ(output_.CropTop, c.crop.top);
    EXPECT_EQ(output_.CropBottom, c.crop.bottom);
    EXPECT_EQ(output_.CropLeft, c.crop.left);
    EXPECT_EQ(output_.CropRight, c.crop.right);
    EXPECT_TRUE(questions_.empty());
  }
}

// Every pair of source and frame size: letterbox and centre pad the whole picture, scaled
// with its shape kept (to rounding), into the frame with even bars; pan and scan keeps a part
// of the frame's shape.
TEST_F(OptionBuilder, EverySizePairKeepsThePicturesShape) {
  const std::pair<int, int> sources[] = {{64, 48},   {640, 360}, {720, 576},  {240, 320},
                                         {352, 288}, {176, 144}, {1280, 720}, {720, 480}};
  const char* frames[] = {"320x240", "640x480", "480x320", "176x144",  "480x272",
                          "640x360", "352x240", "720x576", "1280x720", "1920x1080"};
  for (const auto& [w, h] : sources) {
    OpenSource(w, h);
    for (const char* frame : frames) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " into " + frame);
      WriteFormat("avi", {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", frame}});
      int W = 0, H = 0;
      ASSERT_EQ(std::sscanf(frame, "%dx%d", &W, &H), 2);
      for (const std::string zoom : {"lbox", "center"}) {
        Build(zoom);
        int innerW = 0, innerH = 0, padW = 0, padH = 0, left = 0, top = 0;
        ASSERT_EQ(std::sscanf(output_.FrameSize.c_str(), "%dx%d", &innerW, &innerH), 2);
        ASSERT_EQ(
            std::sscanf(output_.VideoFilters.c_str(), "pad=%d:%d:%d:%d", &padW, &padH, &left, &top),
            4)
            << output_.VideoFilters;
        EXPECT_EQ(padW, W);
        EXPECT_EQ(padH, H);
        EXPECT_EQ(left % 2 + top % 2, 0);
        EXPECT_EQ(innerW + 2 * left, W);
        EXPECT_EQ(innerH + 2 * top, H);
        EXPECT_TRUE(left == 0 || top == 0);
        // The side without bars is the frame's; the other is the picture's, to 4 pixels.
        if (top > 0)
          EXPECT_NEAR(innerH, double(W) * h / w, 4.0);
        else
          EXPECT_NEAR(innerW, double(H) * w / h, 4.0);
        EXPECT_EQ(output_.AspectRatio, std::to_string(innerW) + ":" + std::to_string(innerH));
      }
      Build("pan");
      const int keptW = w - output_.CropLeft - output_.CropRight;
      const int keptH = h - output_.CropTop - output_.CropBottom;
      EXPECT_TRUE(output_.CropLeft == 0 || output_.CropTop == 0);
      EXPECT_LE(std::abs(output_.CropLeft - output_.CropRight), 2);
      EXPECT_LE(std::abs(output_.CropTop - output_.CropBottom), 2);
      if (output_.CropLeft > 0)
        EXPECT_NEAR(keptW, double(keptH) * W / H, 1.0);
      else
        EXPECT_NEAR(keptH, double(keptW) * H / W, 1.0);
      EXPECT_EQ(output_.FrameSize, frame);
    }
  }
}

// What the builder makes, the engine converts: the frame of the chosen size holds the part of
// the source the zoom keeps, where the zoom puts it, in black bars; compared with the same
// frame made by our own scaler from the source's first picture.
TEST_F(OptionBuilder, ConvertedPicturesHaveTheZoomsGeometry) {
  struct TCase {
    std::string zoom;
    int w, h;
    std::string size;
    TMargins margins;
    test::TPlacement expected;  // without the frame size, which is `size`
  };
  const auto kept = [](int left, int top, int width, int height, int x, int y, int w, int h) {
    return test::TPlacement{0, 0, left, top, width, height, x, y, w, h};
  };
  const TCase cases[] = {
      // A wide source in a 4:3 frame: bars above and below.
      {"lbox", 640, 360, "320x240", {}, kept(0, 0, 640, 360, 0, 30, 320, 180)},
      {"lbox", 320, 180, "640x480", {}, kept(0, 0, 320, 180, 0, 60, 640, 360)},
      // The margins are cut once; what remains is letterboxed with its own shape.
      {"lbox", 720, 576, "320x240", {.top = 4, .left = 8}, kept(8, 4, 712, 572, 10, 0, 300, 240)},
      {"lbox",
       640,
       480,
       "320x240",
       {.top = 60, .bottom = 60},
       kept(0, 60, 640, 360, 0, 30, 320, 180)},
      {"center", 640, 360, "320x240", {}, kept(0, 0, 640, 360, 0, 30, 320, 180)},
      {"center", 320, 240, "640x480", {}, kept(0, 0, 320, 240, 0, 0, 640, 480)},
      {"center", 720, 576, "320x240", {}, kept(0, 0, 720, 576, 10, 0, 300, 240)},
      {"center", 240, 320, "640x480", {}, kept(0, 0, 240, 320, 140, 0, 360, 480)},
      // Pan and scan keeps the frame's shape; each side keeps its own margin.
      {"pan", 640, 360, "320x240", {}, kept(80, 0, 480, 360, 0, 0, 320, 240)},
      {"pan", 640, 360, "320x240", {.left = 40}, kept(100, 0, 480, 360, 0, 0, 320, 240)},
      {"pan", 480, 480, "320x240", {.top = 20}, kept(0, 70, 480, 360, 0, 0, 320, 240)},
      {"pan", 640, 360, "640x360", {.left = 40}, kept(40, 10, 600, 338, 0, 0, 640, 360)},
      // Full screen stretches what the margins leave.
      {"full", 720, 576, "320x240", {.top = 2, .right = 6}, kept(0, 2, 714, 574, 0, 0, 320, 240)},
  };
  // One case: its assertions end that case only.
  const auto check = [&](const TCase& c, int index) {
    SCOPED_TRACE(c.zoom + " " + std::to_string(c.w) + "x" + std::to_string(c.h) + " into " +
                 c.size + " case " + std::to_string(index));
    OpenSource(c.w, c.h);
    WriteFormat("avi", {{"paraVideoEncoder", "mpeg4"},
                        {"paraVideoSize", c.size},
                        {"paraVideoBitRate", "4000"},
                        {"paraFrameRate", "25"}});
    Build(c.zoom, c.margins);
    output_.FileName = dir_.File("out" + std::to_string(index) + ".avi");
    TFFmpegConverter converter;
    const int task = converter.AddTask(probe_.GetFileName(), &input_);
    ASSERT_GE(task, 0) << converter.LastError();
    ASSERT_TRUE(converter.AddOutput(task, output_.FileName, &output_)) << converter.LastError();
    converter.StartTask(0);
    ASSERT_TRUE(std::filesystem::exists(output_.FileName)) << "not converted";

    const test::TLuma picture = test::FirstPictureLuma(output_.FileName);
    test::TPlacement expected = c.expected;
    const std::size_t x = c.size.find('x');
    expected.frameWidth = std::stoi(c.size.substr(0, x));
    expected.frameHeight = std::stoi(c.size.substr(x + 1));
    ASSERT_EQ(picture.width, expected.frameWidth);
    ASSERT_EQ(picture.height, expected.frameHeight);
    const test::TRect rect = test::PictureRect(picture);
    EXPECT_NEAR(rect.x, expected.x, 2);
    EXPECT_NEAR(rect.y, expected.y, 2);
    EXPECT_NEAR(rect.width, expected.width, 2);
    EXPECT_NEAR(rect.height, expected.height, 2);
    const test::TLuma reference =
        test::PlacedPicture(test::FirstPictureLuma(probe_.GetFileName()), expected);
    EXPECT_LT(test::MeanDifference(picture, reference), 6.0);
    // Square pixels: the display shape is the frame's.
    TAVProbe result;
    ASSERT_TRUE(result.Open(output_.FileName)) << result.LastError();
    TVideoStreamInfo video;
    ASSERT_TRUE(result.GetVideoStreamInfo(-1, video));
    EXPECT_NEAR(video.DisplayAspectRatio, double(picture.width) / picture.height, 0.01);
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    check(cases[i], int(i));
}

// A source of odd width and height kept "as source": every zoom and encoder converts it into
// the even frame next below, with the whole picture in it.
TEST_F(OptionBuilder, AnOddSourceKeptAsSourceConverts) {
  OpenSource(321, 241);
  const test::TLuma source = test::FirstPictureLuma(probe_.GetFileName());
  int index = 0;
  for (const std::string encoder : {"mpeg4", "libx264"}) {
    for (const std::string zoom : {"lbox", "center", "full", "pan"}) {
      SCOPED_TRACE(encoder + " " + zoom);
      WriteFormat("avi", {{"paraVideoEncoder", encoder},
                          {"paraVideoSize", "as source"},
                          {"paraVideoBitRate", "4000"},
                          {"paraFrameRate", "25"}});
      Build(zoom);
      EXPECT_EQ(output_.FrameSize, "320x240");
      output_.FileName = dir_.File("odd" + std::to_string(index++) + ".avi");
      TFFmpegConverter converter;
      const int task = converter.AddTask(probe_.GetFileName(), &input_);
      ASSERT_GE(task, 0) << converter.LastError();
      ASSERT_TRUE(converter.AddOutput(task, output_.FileName, &output_)) << converter.LastError();
      TTerminateInfo end;
      converter.OnTerminate = [&](TCustomFFmpegConverter&, const TTerminateInfo& info) {
        if (info.TaskIndex == 0)
          end = info;
      };
      converter.StartTask(0);
      ASSERT_TRUE(end.Finished) << end.ExceptionMsg;
      const test::TLuma picture = test::FirstPictureLuma(output_.FileName);
      ASSERT_EQ(picture.width, 320);
      ASSERT_EQ(picture.height, 240);
      const test::TLuma reference =
          test::PlacedPicture(source, test::TPlacement{320, 240, 0, 0, 321, 241, 0, 0, 320, 240});
      EXPECT_LT(test::MeanDifference(picture, reference), 6.0);
    }
  }
}

TEST_F(OptionBuilder, ContainerTargetCodecAndPreset) {
  struct TCase {
    std::string format, encoder, size;
    std::string fileFormat, codec, preset;
    int target, norm;
    std::string aspect;  // with no zoom mode the disc target's aspect stays
  };
  const TCase cases[] = {
      {"pal-dvd", "mpeg2video", "720x576", "", "mpeg2video", "", 3, 1, "16:9"},
      {"PAL-DVD", "mpeg2video", "352x288", "", "mpeg2video", "", 3, 1, "4:3"},
      {"ntsc-dvd", "mpeg2video", "720x576", "", "mpeg2video", "", 3, 2, "4:3"},
      {"ntsc-dvd", "mpeg2video", "720x480", "", "mpeg2video", "", 3, 2, "16:9"},
      {"pal-vcd", "mpeg1video", "352x288", "", "mpeg1video", "", 1, 1, "4:3"},
      {"ntsc-svcd", "mpeg2video", "480x480", "", "mpeg2video", "", 3, 2, "4:3"},
      {"mpeg", "mpeg2video", "720x576", "", "mpeg2video", "", 3, 0, ""},
      {"psp", "libx264", "320x240", "psp", "libx264", "libx264-psp", 0, 0, ""},
      {"ipod", "libx264", "320x240", "ipod", "libx264", "libx264-ipod", 0, 0, ""},
      {"PS3", "libx264", "320x240", "", "libx264", "libx264-ps3", 0, 0, ""},
      {"mp4", "libx264", "320x240", "", "libx264", "libx264-mp4", 0, 0, ""},
      {"AVI", "libxvid", "320x240", "AVI", "libxvid", "", 0, 0, ""},
      // Letter case counts in the encoder; container names leave the muxer's default encoder.
      {"avi", "MPEG4", "320x240", "avi", "", "", 0, 0, ""},
      {"mov", "mov", "320x240", "mov", "", "", 0, 0, ""},
      {"flv", "flv", "320x240", "flv", "", "", 0, 0, ""},
      {"asf", "wmv3", "320x240", "", "", "", 0, 0, ""},
  };
  OpenSource(320, 240);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.format + " " + c.encoder);
    WriteFormat(c.format, {{"paraVideoEncoder", c.encoder}, {"paraVideoSize", c.size}});
    Build("");
    EXPECT_EQ(output_.FileFormat, c.fileFormat);
    EXPECT_EQ(output_.VideoCodec, c.codec);
    EXPECT_EQ(output_.VideoPreset, c.preset);
    EXPECT_EQ(output_.Target, c.target);
    EXPECT_EQ(output_.TargetNorm, c.norm);
    EXPECT_EQ(output_.AspectRatio, c.aspect);
    EXPECT_FALSE(output_.DisableVideo);
    EXPECT_EQ(input_.ExtOptions, "");
  }
}

TEST_F(OptionBuilder, RatesAndAudioOfAVideoOutput) {
  OpenSource(320, 240);
  TVideoStreamInfo video;
  ASSERT_TRUE(probe_.GetVideoStreamInfo(-1, video));
  ASSERT_GT(video.BitRate, 0);
  struct TCase {
    TKeys choices;
    int videoBitrate;
    std::string frameRate, audioCodec;
    bool disableAudio;
    int channels, sampleRate, audioBitrate, volume;
  };
  const TCase cases[] = {
      // Nothing chosen but the encoder: the builder's defaults, audio off, volume unchanged.
      {{}, 512000, "29.97", "", true, 2, 44100, 128000, -1},
      {{{"paraVideoBitRate", "768"},
        {"paraFrameRate", "23.976"},
        {"paraAudioEncoder", "libamr_nb"},
        {"paraChannel", "1"},
        {"paraSampleRate", "8000"},
        {"paraAudioBitRate", "96.5"},
        {"paraVolume", "256"}},
       768000,
       "23.976",
       "libopencore_amrnb",
       false,
       1,
       8000,
       96500,
       -1},
      {{{"paraVideoBitRate", "as source"},
        {"paraFrameRate", "as source"},
        {"paraAudioEncoder", "aac"},
        {"paraChannel", "as source"},
        {"paraSampleRate", "0"},
        {"paraAudioBitRate", "as source"},
        {"paraVolume", "-64"}},
       video.BitRate,
       "",
       "aac",
       false,
       -1,
       -1,
       -1,
       -64},
      // Not whole numbers: the source's video bit rate; too large for the field: unset.
      {{{"paraVideoBitRate", "96.5"}, {"paraFrameRate", "0"}, {"paraAudioBitRate", "1e9"}},
       video.BitRate,
       "",
       "",
       true,
       2,
       44100,
       -1,
       -1},
      {{{"paraVideoBitRate", "3000000"}, {"paraFrameRate", "abc"}, {"paraChannel", "0"}},
       -1,
       "",
       "",
       true,
       0,
       44100,
       128000,
       -1},
      // A whole number beyond any integer is too large as well, not a reason for the source's.
      {{{"paraVideoBitRate", "9999999999"}}, -1, "29.97", "", true, 2, 44100, 128000, -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.videoBitrate);
    TKeys choices = c.choices;
    choices["paraVideoEncoder"] = "mpeg4";
    choices["paraVideoSize"] = "as source";
    WriteFormat("mp4", choices);
    Build();
    EXPECT_EQ(output_.VideoBitrate, c.videoBitrate);
    EXPECT_EQ(output_.FrameRate, c.frameRate);
    EXPECT_EQ(output_.AudioCodec, c.audioCodec);
    EXPECT_EQ(output_.DisableAudio, c.disableAudio);
    EXPECT_EQ(output_.AudioChannels, c.channels);
    EXPECT_EQ(output_.AudioSampleRate, c.sampleRate);
    EXPECT_EQ(output_.AudioBitrate, c.audioBitrate);
    EXPECT_EQ(output_.AudioVolume, c.volume);
  }
}

// A bit rate the encoder refuses with the chosen rate and channels gives way to the nearest of
// the format's list that it takes, with a log line; what it takes stays.
TEST_F(OptionBuilder, ARefusedAudioBitRateGivesWayToTheNearestTaken) {
  struct TCase {
    std::string encoder, sampleRate, channels, bitRate;
    int expected;
  };
  const TCase cases[] = {
      {"vorbis", "22050", "1", "320", 64000},      {"vorbis", "22050", "2", "256", 160000},
      {"vorbis", "32000", "1", "192", 160000},     {"vorbis", "44100", "1", "256", 192000},
      {"vorbis", "44100", "2", "320", 320000},     {"vorbis", "48000", "1", "192", 192000},
      {"libmp3lame", "22050", "1", "320", 320000},
  };
  std::vector<std::string> lines;
  TFFLogger::Instance().SetTriggerEventInMainThread(false);
  TFFLogger::Instance().SetOnLog(
      [&](const void*, std::uint32_t, TLogLevel level, const std::string& line) {
        if (level == llWarning && line.find("kbit/s used") != std::string::npos)
          lines.push_back(line);
      });
  OpenSource(0, 0);
  for (const bool video : {false, true}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(c.encoder + " " + c.sampleRate + " Hz " + c.channels + " ch " + c.bitRate);
      WriteFormat("ogg", {{"paraVideoEncoder", video ? "mpeg4" : ""},
                          {"paraAudioEncoder", c.encoder},
                          {"paraSampleRate", c.sampleRate},
                          {"paraChannel", c.channels},
                          {"paraAudioBitRate", c.bitRate}});
      ASSERT_TRUE(global_.Formats().WriteString(FormatSectionName(kCode), "AudioBitRate",
                                                "64,96,128,160,192,256,320"));
      lines.clear();
      Build();
      EXPECT_EQ(output_.AudioBitrate, c.expected);
      if (c.expected == std::stoi(c.bitRate) * 1000) {
        EXPECT_TRUE(lines.empty());
      } else {
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.encoder + " does not take " + c.bitRate + " kbit/s at " +
                                c.sampleRate + " Hz with " + c.channels + " channel(s); " +
                                std::to_string(c.expected / 1000) + " kbit/s used");
      }
    }
  }
  TFFLogger::Instance().SetOnLog(nullptr);
}

TEST_F(OptionBuilder, ASourceWithoutVideoGetsNoVideo) {
  OpenSource(0, 0);
  WriteFormat("avi", {{"paraVideoEncoder", "mpeg4"},
                      {"paraVideoSize", "null"},
                      {"paraAudioEncoder", "libmp3lame"}});
  Build("lbox");
  EXPECT_TRUE(output_.DisableVideo);
  EXPECT_EQ(output_.VideoCodec, "mpeg4");
  EXPECT_EQ(output_.FileFormat, "");
  EXPECT_EQ(output_.FrameSize, "");
  EXPECT_EQ(output_.VideoFilters, "");
  EXPECT_EQ(output_.VideoBitrate, -1);
  EXPECT_EQ(output_.CropTop, -1);
  EXPECT_TRUE(questions_.empty());
  EXPECT_EQ(output_.AudioCodec, "libmp3lame");
  EXPECT_EQ(output_.AudioBitrate, 128000);
  EXPECT_EQ(input_.ExtOptions, "");
}

TEST_F(OptionBuilder, AVolumeThatIsNoWholeNumberFailsTheBuild) {
  OpenSource(320, 240);
  for (const std::string encoder : {"", "mpeg4"}) {
    SCOPED_TRACE(encoder);
    WriteFormat("mp4", {{"paraVideoEncoder", encoder}, {"paraVolume", "1.5"}});
    try {
      Build();
      ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "'1.5' is not a valid integer value");
    }
  }
}

// Choices missing from the user's settings (no section at all, or an older file) are the ones a
// fresh installation stores: a video format keeps its video and its sound's volume, an audio
// format stays audio-only. A format code the profile does not know is an error.
TEST_F(OptionBuilder, MissingChoicesAreTheProfileDefaults) {
  OpenSource(320, 240);
  // The profile file is not there (a data folder that could not be made): the built-in one.
  struct TCase {
    int code;
    bool video;
    std::string audioCodec;
  };
  for (const TCase& c :
       {TCase{402, true, "libfaac"}, TCase{1, true, "libfaac"}, TCase{500, false, "libmp3lame"}}) {
    SCOPED_TRACE(c.code);
    std::filesystem::remove(global_.SettingsIniPath());
    ASSERT_TRUE(
        global_.Settings().WriteString(kSettingsSection, kFormatCodeKey, std::to_string(c.code)));
    Build("lbox", {}, c.code);
    EXPECT_EQ(output_.DisableVideo, !c.video);
    EXPECT_EQ(input_.ExtOptions, c.video ? "" : "vn=1");
    if (c.video) {
      EXPECT_NE(output_.FrameSize, "");
      EXPECT_GT(output_.VideoBitrate, 0);
    }
    EXPECT_FALSE(output_.DisableAudio);
    EXPECT_EQ(output_.AudioCodec, c.audioCodec);
    EXPECT_EQ(output_.AudioVolume, -1);
    EXPECT_GT(output_.AudioBitrate, 0);
  }
  // A section with some choices keeps them; the rest come from the profile.
  ASSERT_TRUE(global_.Settings().WriteString(FormatSectionName(402), "paraVideoBitRate", "300"));
  Build("lbox", {}, 402);
  EXPECT_EQ(output_.VideoBitrate, 300000);
  EXPECT_EQ(output_.AudioCodec, "libfaac");

  try {
    Build("lbox", {}, 999);
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()).rfind("there is no output format with the code 999", 0), 0u)
        << error.what();
  }
}

TEST_F(OptionBuilder, FiltersJoinWhatTheOutputAlreadyHas) {
  OpenSource(720, 576);
  WriteFormat("avi", {{"paraVideoEncoder", "mpeg4"}, {"paraVideoSize", "320x240"}});
  for (const std::string zoom : {"lbox", "full"}) {
    SCOPED_TRACE(zoom);
    row_.ZoomMode = zoom;
    ResetOutputOptions(output_);
    output_.VideoFilters = "hflip";
    BuildOutputOptions(row_, kCode, output_, probe_, input_, global_, nullptr);
    EXPECT_EQ(output_.VideoFilters, zoom == "lbox" ? "hflip,pad=320:240:10:0" : "hflip");
  }
}

// Every format of the shipped profile, with the choices of a fresh installation, names
// encoders and presets the loaded libraries and the engine have.
TEST_F(OptionBuilder, ShippedProfilesNameUsableEncoders) {
  const TInstallResult installed = InstallDefaultFiles(global_);
  ASSERT_TRUE(installed.errors.empty()) << installed.errors.front();
  OpenSource(320, 240);
  for (const TFormatEntry& entry : FormatEntries()) {
    SCOPED_TRACE(entry.code);
    Build("lbox", {}, entry.code);
    EXPECT_TRUE(questions_.empty());
    if (!output_.VideoCodec.empty()) {
      EXPECT_NE(lib::avcodec_find_encoder_by_name(output_.VideoCodec.c_str()), nullptr)
          << output_.VideoCodec;
    }
    if (!output_.VideoPreset.empty()) {
      EXPECT_NE(FindBuiltInPreset(output_.VideoPreset), nullptr) << output_.VideoPreset;
    }
    if (output_.DisableAudio)
      continue;
    const std::string audio = CurrentCodecName(output_.AudioCodec, true);
    EXPECT_NE(lib::avcodec_find_encoder_by_name(audio.c_str()), nullptr) << audio;
  }
}

}  // namespace
}  // namespace qiro
