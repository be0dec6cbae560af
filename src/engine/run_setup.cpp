// The set-up of a run, before its first packet.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

#include "engine/custom_ffmpeg.h"
#include "engine/ffmpeg_exception.h"
#include "media/display_rotation.h"
#include "media/entry_points.h"
#include "media/loader.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {
namespace {

std::string TypeText(const AVStream* stream) {
  return MediaTypeToText(stream->codecpar->codec_type);
}

}  // namespace

// One mutex serves every caller and is created on first use; the language runs that initialisation
// only once, even with concurrent first calls.
std::mutex& PreviewLock() {
  static std::mutex lock;
  return lock;
}

// Prints nothing when verbose is negative. Each line names the source stream and the output
// stream, showing output file 0 in join mode, and adds the sync stream only when it differs from
// the source. Outputs still without a source are skipped.
void TCustomFFmpeg::LogStreamMapping() {
  if (state_.verbose < 0)
    return;
  TFFLogger& logger = TFFLogger::Instance();
  logger.Log(this, llVerbose, "Stream mapping:");
  for (const auto& output : run_.outputs) {
    if (output->source == nullptr)
      continue;
    const TInputStream& source = *output->source;
    std::string line =
        Format("  Stream #%d.%d -> #%d.%d (%s)", source.file, source.index,
               joinMode_ ? 0 : output->file, output->index, TypeText(output->stream).c_str());
    if (output->sync != nullptr && output->sync != output->source) {
      line += Format(" [sync #%d.%d (%s)]", output->sync->file, output->sync->index,
                     TypeText(output->sync->stream).c_str());
    }
    logger.Log(this, llVerbose, line);
  }
}

// Logs the mapping before the error so that the error shows its context. It throws on every call
// and never returns.
void TCustomFFmpeg::FailAfterMapping(const std::string& text) {
  LogStreamMapping();
  TFFLogger::Instance().Log(this, llError, text);
  throw FFmpegException(text);
}

// Before mapping, checks that every output file has at least one stream and totals them, since
// explicit maps must number exactly that total.
void TCustomFFmpeg::MapOutputStreams() {
  int outputStreams = 0;
  for (int file = 0; file < OutputCount(); ++file) {
    AVFormatContext* output = Output(file);
    if (output->nb_streams == 0) {
      lib::av_dump_format(output, file, output->url, 1);
      throw FFmpegException(Format("Output file #%d does not contain any stream", file));
    }
    outputStreams += int(output->nb_streams);
  }
  const std::vector<TStreamMap>& maps = state_.streamMaps;
  if (!maps.empty() && int(maps.size()) != outputStreams)
    throw FFmpegException("Number of stream maps must match number of output streams");

  const auto findInput = [&](int file, int stream) -> TInputStream* {
    for (const auto& input : run_.inputs) {
      if (input->file == file && input->index == stream)
        return input.get();
    }
    return nullptr;
  };
  for (int file = 0; file < OutputCount(); ++file) {
    TOutputFile& outputFile = *outputs_[std::size_t(file)];
    AVFormatContext* context = outputFile.context.get();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      auto output = std::make_unique<TOutputStream>();
      output->file = file;
      output->index = int(i);
      output->stream = context->streams[i];
      output->spec = &outputFile.streams[i];
      const AVMediaType type = output->stream->codecpar->codec_type;
      if (!maps.empty()) {
        // The map is indexed by the number of outputs built so far, which is the stream's place
        // across all files. With files of 2 and 1 streams, maps 0 and 1 go to file 0 and map 2 to
        // file 1.
        const TStreamMap& map = maps[run_.outputs.size()];
        output->source = findInput(map.file, map.stream);
        if (output->source == nullptr)
          throw FFmpegException(Format("Could not find input stream #%d.%d", map.file, map.stream));
        output->sync = findInput(map.syncFile, map.syncStream);
        if (output->sync == nullptr) {
          throw FFmpegException(
              Format("Could not find sync stream #%d.%d", map.syncFile, map.syncStream));
        }
        // The mapped input must have the same media type as the output stream.
        if (output->source->stream->codecpar->codec_type != type) {
          lib::av_dump_format(context, file, context->url, 1);
          throw FFmpegException(Format("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                       map.file, map.stream,
                                       TypeText(output->source->stream).c_str(), file, int(i),
                                       MediaTypeToText(type).c_str()));
        }
      } else {
        // The unused stream of the kind that the container says has the most frames.
        TInputStream* best = nullptr;
        // A candidate has the output's type, is unused and not discarded, and in join mode comes
        // from the input file numbered like the output. Only a strictly larger frame count
        // replaces the pick, so on a tie the earlier stream is kept.
        for (const auto& input : run_.inputs) {
          const AVStream* stream = input->stream;
          if (stream->codecpar->codec_type != type || input->used ||
              stream->discard == AVDISCARD_ALL || (joinMode_ && input->file != file)) {
            continue;
          }
          if (best == nullptr || stream->nb_frames > best->stream->nb_frames)
            best = input.get();
        }
        // Outside join mode a stream already used may serve again: any undiscarded stream of the
        // type qualifies, and since the loop never stops early, the last such stream wins.
        if (best == nullptr && !joinMode_) {
          for (const auto& input : run_.inputs) {
            if (input->stream->codecpar->codec_type == type &&
                input->stream->discard != AVDISCARD_ALL) {
              best = input.get();
            }
          }
        }
        if (best == nullptr) {
          lib::av_dump_format(context, file, context->url, 1);
          throw FFmpegException(
              Format("Could not find input stream matching output stream #%d.%d (%s)", file, int(i),
                     MediaTypeToText(type).c_str()));
        }
        output->source = best;
        output->sync = best;
      }
      // Marked so that later automatic picks pass over it.
      output->source->used = true;
      run_.outputs.push_back(std::move(output));
    }
  }
}

// Builds the run's tables and opens everything in an order the steps rely on. Input streams come
// first, then the mapping, then each output's copy or encoder set-up, which marks the decoders
// needed. Encoders open before decoders. Timestamps, tags and chapters follow. Headers come last,
// once the encoders are open and their extradata and side data exist.
void TCustomFFmpeg::SetupRun() {
  run_ = TRunTables();
  globalHeaderBytes_ = 0;
  UpdateTotalDuration();  // the output's start and recording time are known by now
  const std::int64_t now = lib::av_gettime();
  for (int file = 0; file < InputCount(); ++file) {
    AVFormatContext* context = Input(file);
    for (unsigned i = 0; i < context->nb_streams; ++i) {
      auto input = std::make_unique<TInputStream>();
      input->file = file;
      input->index = int(i);
      input->stream = context->streams[i];
      // The file's decoder list may be shorter than its streams; a null entry leaves the choice to
      // OpenDecoders by codec id.
      input->decoder = i < inputs_[std::size_t(file)].decoders.size()
                           ? inputs_[std::size_t(file)].decoders[i]
                           : nullptr;
      if (state_.rateEmulation)
        input->start = now;
      if (input->stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        input->turn = UprightTurn(input->stream);
      run_.inputs.push_back(std::move(input));
    }
  }

  MapOutputStreams();

  int globalIndex = 0;
  for (const auto& output : run_.outputs) {
    const AVStream* source = output->source->stream;
    // Checked before the copy, which could bring in the source's encoder tag. The copy keeps any
    // tags the output already has.
    const bool ownEncoderTag =
        lib::av_dict_get(output->stream->metadata, "encoder", nullptr, 0) != nullptr;
    lib::av_dict_copy(&output->stream->metadata, source->metadata, AV_DICT_DONT_OVERWRITE);
    // The source's encoder tag names how the source was coded, untrue once we encode again.
    if (!output->spec->streamCopy && !ownEncoderTag)
      lib::av_dict_set(&output->stream->metadata, "encoder", nullptr, 0);
    // Encoded pictures are turned upright: a rotation tag would turn them once more.
    if (!output->spec->streamCopy)
      lib::av_dict_set(&output->stream->metadata, "rotate", nullptr, 0);
    output->stream->disposition = source->disposition;
    AVCodecContext* codec = output->Codec();
    codec->bits_per_raw_sample = source->codecpar->bits_per_raw_sample;
    codec->chroma_sample_location = source->codecpar->chroma_location;
    if (output->spec->streamCopy)
      SetupStreamCopy(*output);
    else
      SetupEncoder(*output, globalIndex);
    // Counts every output stream, copies included, so pass-log names follow the stream's place in
    // the output list.
    ++globalIndex;
  }

  OpenEncoders();
  OpenDecoders();

  for (const auto& input : run_.inputs) {
    const AVRational rate = input->stream->avg_frame_rate;
    // Starts earlier by the decoder's delay in frames, converted to microseconds: video_delay 2 at
    // 25/1 gives -2 x 1000000 x 1 / 25 = -80000. A zero rate numerator gives 0.
    input->pts =
        rate.num != 0
            ? -std::llround(input->stream->codecpar->video_delay * 1000000.0 * rate.den / rate.num)
            : 0;
    input->nextPts = AV_NOPTS_VALUE;
    input->isStart = true;
  }

  CopyMetadataMaps();
  CopyChapters();
  WriteHeaders();

  for (int file = 0; file < OutputCount(); ++file) {
    // Only file 0 is dumped in join mode.
    if (joinMode_ && file > 0)
      break;
    lib::av_dump_format(Output(file), file, Output(file)->url, 1);
  }
  LogStreamMapping();
}

namespace {

// Tags that name the source's container rather than its content: carried over they would be
// false for the output (an MP3 or Ogg file would show them as text tags), and the output's
// own muxer writes its own.
constexpr const char* kContainerIdentityTags[] = {"major_brand", "minor_version",
                                                  "compatible_brands"};

// Matches the key without regard to case.
bool IsContainerIdentityTag(const char* key) {
  return std::any_of(std::begin(kContainerIdentityTags), std::end(kContainerIdentityTags),
                     [&](const char* tag) { return strcasecmp(tag, key) == 0; });
}

// The source's tags under the ones the output has already.
void CopyContentTags(AVDictionary*& to, const AVDictionary* from) {
  const AVDictionaryEntry* tag = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
  // steps through them in order.
  while ((tag = lib::av_dict_get(from, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
    if (!IsContainerIdentityTag(tag->key))
      lib::av_dict_set(&to, tag->key, tag->value, AV_DICT_DONT_OVERWRITE);
  }
}

}  // namespace

// Each map copies one input file's content tags into one output file, beneath the tags already
// there. An index out of range fails with the mapping logged.
void TCustomFFmpeg::CopyMetadataMaps() {
  for (const TMetaDataMap& map : state_.metaDataMaps) {
    if (map.outFile < 0 || map.outFile >= OutputCount()) {
      FailAfterMapping(Format("Invalid output file index %d map_meta_data(%d,%d)", map.outFile,
                              map.outFile, map.inFile));
    }
    if (map.inFile < 0 || map.inFile >= InputCount()) {
      FailAfterMapping(Format("Invalid input file index %d map_meta_data(%d,%d)", map.inFile,
                              map.outFile, map.inFile));
    }
    CopyContentTags(Output(map.outFile)->metadata, Input(map.inFile)->metadata);
  }
}

// Copies every input's chapters into each output (only file 0 in join mode), shifted so the output
// starts at 0 and clipped to the recording time. Example: start 10 s, offset 0 and base 1/1000
// give windowStart 10000, so a chapter from 5000 to 20000 becomes 0 to 10000; with a 5 s recording
// its end becomes 5000.
void TCustomFFmpeg::CopyChapters() {
  for (int out = 0; out < OutputCount(); ++out) {
    if (joinMode_ && out > 0)
      break;
    AVFormatContext* output = Output(out);
    for (int in = 0; in < InputCount(); ++in) {
      const AVFormatContext* input = Input(in);
      for (unsigned c = 0; c < input->nb_chapters; ++c) {
        const AVChapter* chapter = input->chapters[c];
        const AVRational microseconds{1, 1000000};
        const std::int64_t windowStart = lib::av_rescale_q(
            state_.startTime - inputs_[std::size_t(in)].tsOffset, microseconds, chapter->time_base);
        const bool recording = state_.recordingTime != std::numeric_limits<std::int64_t>::max();
        const std::int64_t windowEnd =
            recording ? lib::av_rescale_q(state_.recordingTime, microseconds, chapter->time_base)
                      : std::numeric_limits<std::int64_t>::max();
        // A chapter is skipped when it ends before the window or, with a recording time, starts
        // beyond windowStart plus windowEnd.
        if (chapter->end < windowStart || (recording && chapter->start > windowStart + windowEnd))
          continue;
        // Zeroed memory leaves every field not set below at 0.
        auto* copy = static_cast<AVChapter*>(lib::av_mallocz(sizeof(AVChapter)));
        if (copy == nullptr)
          throw FFmpegException("av_mallocz fail");
        copy->id = chapter->id;
        copy->time_base = chapter->time_base;
        copy->start = std::max<std::int64_t>(0, chapter->start - windowStart);
        copy->end = std::min(windowEnd, chapter->end - windowStart);
        lib::av_dict_copy(&copy->metadata, chapter->metadata, 0);
        void* grown =
            lib::av_realloc_array(output->chapters, output->nb_chapters + 1, sizeof(AVChapter*));
        // If the array cannot grow, the new chapter is freed and the output keeps its old array.
        if (grown == nullptr) {
          lib::av_dict_free(&copy->metadata);
          lib::av_free(copy);
          throw FFmpegException("av_realloc fail");
        }
        output->chapters = static_cast<AVChapter**>(grown);
        output->chapters[output->nb_chapters++] = copy;
      }
    }
  }
}

// What the encoders tell about their output beyond the parameters (such as the buffer size
// a player needs) goes to their streams, where the muxers look for it.
void TCustomFFmpeg::CopyEncoderSideData(const TOutputStream& output) {
  // Only encoded streams have encoder side data to carry over.
  if (!output.encodingNeeded)
    return;
  const AVCodecContext* encoder = output.Codec();
  for (int i = 0; i < encoder->nb_coded_side_data; ++i) {
    const AVPacketSideData& item = encoder->coded_side_data[i];
    std::uint8_t* copy = lib::av_stream_new_side_data(output.stream, item.type, item.size);
    if (copy == nullptr)
      throw FFmpegException("Not enough memory");
    std::memcpy(copy, item.data, item.size);
  }
}

// Writes each output file's header once, skipping files already marked. Side data is copied first
// because the muxer reads it while writing the header. The options dictionary passes through a raw
// pointer because the call replaces it with the entries it did not use.
void TCustomFFmpeg::WriteHeaders() {
  for (int file = 0; file < OutputCount(); ++file) {
    TOutputFile& output = *outputs_[std::size_t(file)];
    if (output.headerWritten)
      continue;  // join mode: one file for every input
    for (const auto& stream : run_.outputs) {
      if (stream->file == file)
        CopyEncoderSideData(*stream);
    }
    TDictionaryPtr options = MuxerOptions(output.context->oformat);
    AVDictionary* remaining = options.release();
    const int written = lib::avformat_write_header(output.context.get(), &remaining);
    options.reset(remaining);
    if (written < 0) {
      // A write that failed is the disk's doing, not the parameters': its reason is the message.
      const AVIOContext* io = output.context->pb;
      if (io != nullptr && io->error < 0)
        FailAfterMapping(
            ErrorToText(Format("Could not write header for output file #%d", file), io->error));
      FailAfterMapping(Format(
          "Could not write header for output file #%d (incorrect codec parameters ?)", file));
    }
    output.headerWritten = true;
  }
}

}  // namespace qiro
