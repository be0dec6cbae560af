// What the option state makes of the output streams, checked in the files a run writes.
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "clip_reader.h"
#include "engine/option_values.h"
#include "engine_test_support.h"
#include "media/av_ptr.h"
#include "media/entry_points.h"
#include "media/media_io.h"
#include "temp_dir.h"

extern "C" {
#include <libavutil/video_enc_params.h>
}

namespace qiro {
namespace {

using fixture::TClipInfo;
using fixture::TFixtureSpec;
using TOptions = std::vector<std::pair<std::string, std::string>>;

// Facts of one stream of a written file that the clip reader does not give.
struct TStreamFacts {
  AVCodecParameters parameters{};  // the scalar fields only
  AVRational streamAspect{0, 1};
  double bitsPerSecond = 0;  // from the sizes and times of its packets
  double meanQuantiser = 0;  // video: over every decoded picture, in MPEG-1 steps
};

// Opens the file, copies each stream's codec parameters and sample aspect, and opens a decoder for
// video streams only. It then reads every packet once, adding up the bytes and the span of
// timestamps for each stream, and decodes the video packets to collect their quantisers. Throws
// std::runtime_error when the file cannot be opened or analysed, or a video decoder cannot be
// opened.
std::vector<TStreamFacts> ReadStreamFacts(const std::string& path) {
  AVFormatContext* context = nullptr;
  if (OpenInputFile(&context, path, nullptr, nullptr) < 0)
    throw std::runtime_error("cannot open " + path);
  TInputFilePtr input(context);
  if (lib::avformat_find_stream_info(context, nullptr) < 0)
    throw std::runtime_error("cannot analyse " + path);
  // Accumulators indexed by stream. `first` starts at INT64_MAX and `last` at INT64_MIN, so the
  // first packet with a pts sets both.
  std::vector<TStreamFacts> facts(context->nb_streams);
  std::vector<TCodecContextPtr> decoders(context->nb_streams);
  std::vector<std::int64_t> bytes(context->nb_streams), first(context->nb_streams, INT64_MAX),
      last(context->nb_streams, INT64_MIN);
  std::vector<int> pictures(context->nb_streams);
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    const AVStream* stream = context->streams[i];
    // The parameters are copied by value; their pointer fields are then cleared so the returned
    // facts hold nothing that points into the context's own buffers.
    facts[i].parameters = *stream->codecpar;
    facts[i].parameters.extradata = nullptr;
    facts[i].parameters.ch_layout = {};
    facts[i].streamAspect = stream->sample_aspect_ratio;
    // Non-video streams keep an empty decoder slot, and the read loop only counts their bytes.
    if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
      continue;
    const AVCodec* decoder = lib::avcodec_find_decoder(stream->codecpar->codec_id);
    decoders[i].reset(lib::avcodec_alloc_context3(decoder));
    lib::avcodec_parameters_to_context(decoders[i].get(), stream->codecpar);
    // Asks the decoder to attach the encoder's per-block quantisers to each decoded picture as
    // side data. It has to be set before avcodec_open2, and `drain` reads nothing without it.
    decoders[i]->export_side_data |= AV_CODEC_EXPORT_DATA_VIDEO_ENC_PARAMS;
    if (lib::avcodec_open2(decoders[i].get(), decoder, nullptr) < 0)
      throw std::runtime_error("cannot open the decoder of " + path);
  }
  TPacketPtr packet(lib::av_packet_alloc());
  TFramePtr frame(lib::av_frame_alloc());
  // Takes every picture the decoder has ready. For each one carrying encoder parameters, it
  // averages qp plus delta_qp over the blocks and halves that. Example: 396 blocks at qp 8 with no
  // deltas give 3168 / 396 / 2 = 4 added to the sum, and one picture counted. std::max keeps a
  // zero block count from dividing by zero.
  const auto drain = [&](unsigned index) {
    while (lib::avcodec_receive_frame(decoders[index].get(), frame.get()) >= 0) {
      for (int s = 0; s < frame->nb_side_data; ++s) {
        if (frame->side_data[s]->type != AV_FRAME_DATA_VIDEO_ENC_PARAMS)
          continue;
        auto* params = reinterpret_cast<AVVideoEncParams*>(frame->side_data[s]->data);
        double sum = 0;
        for (unsigned b = 0; b < params->nb_blocks; ++b)
          sum += params->qp + av_video_enc_params_block(params, b)->delta_qp;
        facts[index].meanQuantiser += sum / std::max(1u, params->nb_blocks) / 2;
        ++pictures[index];
      }
      lib::av_frame_unref(frame.get());
    }
  };
  // The rate is recomputed after each packet, so the value left at the end covers every packet of
  // the stream. Example: 250000 bytes with pts from 0 to 2000 in a 1/1000 time base give 250000 *
  // 8 / 2.0 = 1000000 bit/s.
  while (lib::av_read_frame(context, packet.get()) >= 0) {
    const unsigned index = unsigned(packet->stream_index);
    const double seconds = av_q2d(context->streams[index]->time_base);
    bytes[index] += packet->size;
    if (packet->pts != AV_NOPTS_VALUE) {
      first[index] = std::min(first[index], packet->pts);
      last[index] = std::max(last[index], packet->pts + packet->duration);
    }
    if (decoders[index]) {
      lib::avcodec_send_packet(decoders[index].get(), packet.get());
      drain(index);
    }
    lib::av_packet_unref(packet.get());
    // Needs a span above zero, so a stream with no timestamped packets keeps a rate of 0.
    if (last[index] > first[index])
      facts[index].bitsPerSecond =
          double(bytes[index]) * 8 / ((last[index] - first[index]) * seconds);
  }
  // A null packet flushes each decoder, so pictures it still held are counted. The sum then
  // becomes a mean; streams without pictures keep 0.
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    if (decoders[i]) {
      lib::avcodec_send_packet(decoders[i].get(), nullptr);
      drain(i);
    }
    if (pictures[i] > 0)
      facts[i].meanQuantiser /= pictures[i];
  }
  return facts;
}

// Each test gets its own temporary folder holding a fresh two-second input, so the outputs of one
// test cannot reach another.
class StreamSettings : public test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    input_ = folder_.File("in.mp4");
    fixture::WriteFixture(input_, TFixtureSpec{});  // 2 s, 25 fps, 320x240, mpeg4 + aac
  }

  // Runs one task from `input` to the output `name` with the output options; "" when it
  // finishes, else the task's error.
  std::string Convert(const std::string& input, const std::string& name, const TOptions& options,
                      const TOptions& inputOptions = {}) {
    // Options set before OpenInput apply to the input, and those set after it to the output. The
    // output is expected to open as index 1, the first output. Start(false) returns only after the
    // run ends, so Exception can be read straight after it.
    TCustomFFmpeg engine;
    for (const auto& [option, value] : inputOptions)
      engine.SetOption(option, value);
    if (!engine.OpenInput(input))
      return engine.LastError();
    for (const auto& [option, value] : options)
      engine.SetOption(option, value);
    if (engine.OpenOutput(folder_.File(name), false) != 1)
      return engine.LastError();
    engine.Start(false);
    return engine.Exception() ? engine.ExceptionMsg() : std::string();
  }

  fixture::TTempDir folder_;
  std::string input_;
};

// The older vocabulary's rate options are video options; today's contexts share them with audio.
TEST_F(StreamSettings, VideoRateOptionsLeaveTheAudioEncoderAlone) {
  const TOptions mpeg = {{"vcodec", "mpeg1video"}, {"acodec", "mp2"}};
  // The MPEG codecs are put in front, so a case's own options come after them.
  const auto rates = [&](const std::string& name, TOptions options) {
    options.insert(options.begin(), mpeg.begin(), mpeg.end());
    EXPECT_EQ(Convert(input_, name, options), "") << name;
    return ReadStreamFacts(folder_.File(name));
  };
  const std::vector<TStreamFacts> plain = rates("plain.mpg", {});
  // MP2 knows no 800 kbit/s: the task used to fail on the audio encoder.
  const std::vector<TStreamFacts> video = rates("video.mpg", {{"b", "800000"}});
  const std::vector<TStreamFacts> both =
      rates("both.mpg", {{"b", "800000"}, {"maxrate", "900000"}, {"ab", "192000"}});
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(video.size(), 2u);
  ASSERT_EQ(both.size(), 2u);
  // Audio is stream 1. Setting only the video rate must leave the MP2 rate within 1% of the plain
  // run.
  EXPECT_NEAR(video[1].bitsPerSecond, plain[1].bitsPerSecond, plain[1].bitsPerSecond * 0.01);
  EXPECT_NEAR(both[1].bitsPerSecond, 192000, 2000);

  // A preset's rates reach the video encoder only; AAC keeps its own choice.
  engine().SetOption("acodec", "aac");
  engine().SetOption("vcodec", "mpeg4");
  ASSERT_TRUE(engine().OpenInput(input_)) << engine().LastError();
  engine().ApplyPreset("vpre", "libx264-ipod");  // b=1000000, maxrate=1250000, bufsize=4000000
  ASSERT_EQ(engine().OpenOutput(folder_.File("preset.mkv"), false), 1) << engine().LastError();
  // Builds the run's encoder contexts without running the task, so their settings can be read from
  // RunTables; ReleaseResources frees them again. outputs[0] is the video encoder and outputs[1]
  // the audio one.
  engine().SetupRun();
  const AVCodecContext* videoEncoder = engine().RunTables().outputs[0]->Codec();
  const AVCodecContext* audioEncoder = engine().RunTables().outputs[1]->Codec();
  EXPECT_EQ(videoEncoder->bit_rate, 1000000);
  EXPECT_EQ(videoEncoder->rc_max_rate, 1250000);
  EXPECT_EQ(videoEncoder->rc_buffer_size, 4000000);
  EXPECT_EQ(audioEncoder->rc_max_rate, 0);
  EXPECT_EQ(audioEncoder->rc_buffer_size, 0);
  EXPECT_LE(audioEncoder->bit_rate, 200000);  // AAC's own rate for two channels
  engine().ReleaseResources();
}

TEST_F(StreamSettings, MjpegOutputDecodesToTheSourcePictures) {
  const TClipInfo source = fixture::ReadClip(input_);
  struct TCase {
    TOptions options;
    AVPixelFormat format;
  };
  const TCase cases[] = {
      {{{"vcodec", "mjpeg"}, {"an", ""}}, AV_PIX_FMT_YUVJ420P},
      // Below 0 the limited-range formats are allowed and the decoded one is kept.
      {{{"vcodec", "mjpeg"}, {"an", ""}, {"strict", "-1"}}, AV_PIX_FMT_YUV420P},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(lib::av_get_pix_fmt_name(c.format));
    // Both cases write to the same name, so each case reads back only its own file.
    ASSERT_EQ(Convert(input_, "mjpeg.avi", c.options), "");
    EXPECT_EQ(ReadStreamFacts(folder_.File("mjpeg.avi"))[0].parameters.format, c.format);
    const TClipInfo clip = fixture::ReadClip(folder_.File("mjpeg.avi"));
    ASSERT_EQ(clip.streams.size(), 1u);
    EXPECT_EQ(clip.streams[0].codec, "mjpeg");
    EXPECT_EQ(clip.streams[0].frameNumbers, source.streams[0].frameNumbers);
    ASSERT_EQ(clip.streams[0].brightness.size(), source.streams[0].brightness.size());
    for (std::size_t i = 0; i < clip.streams[0].brightness.size(); ++i)
      EXPECT_NEAR(clip.streams[0].brightness[i], source.streams[0].brightness[i], 2.0) << i;
  }
}

// NTSC DV takes only 4:1:1 pictures of 480 lines; a letterbox drawn by the filters makes such
// a frame of a picture of another height.
TEST_F(StreamSettings, NtscDvFrameMadeByTheFilters) {
  // 720x360 padded with 60 lines above and 60 below gives 60 + 360 + 60 = 480 lines, the only
  // height NTSC DV takes.
  ASSERT_EQ(Convert(input_, "ntsc.dv",
                    {{"vcodec", "dvvideo"},
                     {"r", "30000/1001"},
                     {"s", "720x360"},
                     {"vf", "pad=720:480:0:60"},
                     {"an", ""}}),
            "");
  EXPECT_EQ(ReadStreamFacts(folder_.File("ntsc.dv"))[0].parameters.format, AV_PIX_FMT_YUV411P);
  const TClipInfo clip = fixture::ReadClip(folder_.File("ntsc.dv"));
  ASSERT_EQ(clip.streams.size(), 1u);
  EXPECT_EQ(clip.streams[0].width, 720);
  EXPECT_EQ(clip.streams[0].height, 480);
  // Every source picture, readable in the middle of the frame.
  const std::vector<int>& numbers = clip.streams[0].frameNumbers;
  // At 30000/1001 fps from a 25 fps source, some pictures repeat. So instead of exact equality,
  // the checks ask for a sorted list holding all 50 numbers from 0 to 49.
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.front(), 0);
  EXPECT_EQ(numbers.back(), 49);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  EXPECT_EQ(std::set<int>(numbers.begin(), numbers.end()).size(), 50u);
}

TEST_F(StreamSettings, StreamCopyTakesTheNewAspect) {
  ASSERT_EQ(Convert(input_, "copy.mkv", {{"vcodec", "copy"}, {"aspect", "16:9"}, {"an", ""}}), "");
  // 320x240 shown at 16:9: each sample is 4:3.
  const AVRational aspect = ReadStreamFacts(folder_.File("copy.mkv"))[0].streamAspect;
  // The sample aspect is the display aspect divided by the storage aspect: (16/9) / (320/240) =
  // 4/3. Cross-multiplying accepts any unreduced form, such as 16:12.
  EXPECT_EQ(aspect.num * 3, aspect.den * 4) << aspect.num << ":" << aspect.den;
  const TClipInfo clip = fixture::ReadClip(folder_.File("copy.mkv"));
  EXPECT_EQ(clip.streams[0].codec, "mpeg4");
  EXPECT_EQ(clip.streams[0].frameNumbers.size(), 50u);
}

TEST_F(StreamSettings, OnlyCopiedStreamsKeepTheSourcesEncoderTag) {
  TFixtureSpec spec;
  spec.durationSeconds = 0.5;
  spec.videoMetadata = {{"encoder", "libx264"}, {"comment", "kept"}};
  spec.audioMetadata = {{"encoder", "Lavc aac"}};
  const std::string tagged = folder_.File("tagged.mkv");
  fixture::WriteFixture(tagged, spec);
  // Keys are compared in lower case, so the case the container stores them in does not matter.
  const auto tags = [&](const std::string& name, int stream) {
    const TClipInfo clip = fixture::ReadClip(folder_.File(name));
    std::map<std::string, std::string> lower;
    for (const auto& [key, value] : clip.streams.at(std::size_t(stream)).metadata)
      lower[LowerCase(key)] = value;
    return lower;
  };
  // A re-encoded video stream loses the source's encoder tag but keeps its other tags. A copied
  // audio stream keeps the encoder tag.
  ASSERT_EQ(Convert(tagged, "mixed.mkv", {{"vcodec", "mpeg4"}, {"acodec", "copy"}}), "");
  EXPECT_EQ(tags("mixed.mkv", 0).count("encoder"), 0u);
  EXPECT_EQ(tags("mixed.mkv", 0)["comment"], "kept");
  EXPECT_EQ(tags("mixed.mkv", 1)["encoder"], "Lavc aac");
  ASSERT_EQ(Convert(tagged, "copied.mkv", {{"vcodec", "copy"}, {"acodec", "mp2"}}), "");
  EXPECT_EQ(tags("copied.mkv", 0)["encoder"], "libx264");
  EXPECT_EQ(tags("copied.mkv", 1).count("encoder"), 0u);
}

// Same quality encodes every picture at the quantiser it was decoded with.
TEST_F(StreamSettings, SameQualityFollowsTheDecodedQuantiser) {
  // Each quantiser first makes its own source at a fixed qscale and checks, within 0.5, that the
  // source really carries it. Only then does it test sameq against that source.
  for (const int quantiser : {4, 20}) {
    SCOPED_TRACE(quantiser);
    const std::string source = "q" + std::to_string(quantiser) + ".avi";
    ASSERT_EQ(Convert(input_, source,
                      {{"vcodec", "mpeg4"}, {"qscale", std::to_string(quantiser)}, {"an", ""}}),
              "");
    ASSERT_NEAR(ReadStreamFacts(folder_.File(source))[0].meanQuantiser, quantiser, 0.5);
    // Scaled on the way, so the quality passes the filter graph.
    ASSERT_EQ(Convert(folder_.File(source), "same.avi",
                      {{"vcodec", "mpeg4"}, {"sameq", ""}, {"s", "176x144"}}),
              "");
    EXPECT_NEAR(ReadStreamFacts(folder_.File("same.avi"))[0].meanQuantiser, quantiser, 1.0);
  }
}

TEST_F(StreamSettings, ReducedResolutionDecodingSetsTheSize) {
  // lowres 1 halves each side: 320x240 is decoded as 160x120. The first checks read the option
  // state right after OpenInput; the conversion below passes lowres as an input option and checks
  // the written size.
  engine().SetOption("lowres", "1");
  ASSERT_TRUE(engine().OpenInput(input_)) << engine().LastError();
  EXPECT_EQ(state().frameWidth, 160);
  EXPECT_EQ(state().frameHeight, 120);

  ASSERT_EQ(Convert(input_, "small.mkv", {{"vcodec", "mpeg4"}, {"an", ""}}, {{"lowres", "1"}}), "");
  const TClipInfo clip = fixture::ReadClip(folder_.File("small.mkv"));
  EXPECT_EQ(clip.streams[0].width, 160);
  EXPECT_EQ(clip.streams[0].height, 120);
  EXPECT_EQ(clip.streams[0].frameNumbers.size(), 50u);
  EXPECT_EQ(clip.streams[0].frameNumbers.back(), 49);
}

}  // namespace
}  // namespace qiro
