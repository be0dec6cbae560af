// The progress report: at the progress interval while the loop runs, and once at the end.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/custom_ffmpeg.h"
#include "engine/picture_quality.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {

// What the output is expected to hold: the inputs from where their reading began (one after
// another in join mode), from the output's start on, and no more than the recording time.
void TCustomFFmpeg::UpdateTotalDuration() {
  std::int64_t total = -1;
  for (const TInputFile& input : inputs_) {
    const std::int64_t duration = input.context->duration;
    if (duration == AV_NOPTS_VALUE)
      continue;
    const std::int64_t remaining = std::max<std::int64_t>(0, duration - input.startTime);
    total = joinMode_ ? std::max<std::int64_t>(total, 0) + remaining : std::max(total, remaining);
  }
  if (total >= 0)
    total = std::max<std::int64_t>(0, total - state_.startTime);
  if (state_.recordingTime != std::numeric_limits<std::int64_t>::max())
    total = total < 0 ? state_.recordingTime : std::min(total, state_.recordingTime);
  state_.totalDuration = total;
}

// Counts the quantiser of the picture just coded (none for a copied stream) and gives, for
// quantisers 0 to 31, the rounded log2 of their count + 1 as one hexadecimal digit each.
std::string TCustomFFmpeg::QuantiserHistogram(float quality) {
  const long quantiser = std::lrint(quality);
  if (quality >= 0 && quantiser < long(qpHistogram_.size()))
    ++qpHistogram_[std::size_t(quantiser)];
  std::string digits;
  for (std::size_t q = 0; q < 32; ++q)
    digits += Format("%X", int(std::lrint(std::log2(qpHistogram_[q] + 1.0))));
  return digits;
}

// Y, U, V and all together: of the last picture, or on the last report of every picture.
std::string TCustomFFmpeg::PsnrText(const TOutputStream& output, bool last) const {
  const AVCodecContext& encoder = *output.Codec();
  const double pictures = last ? std::max(output.frameNumber.load(), 1) : 1;
  std::string text = "PSNR=";
  double error = 0;
  double scale = 0;
  static constexpr char kPlanes[] = {'Y', 'U', 'V'};
  for (int plane = 0; plane < 3; ++plane) {
    const double planeError = double(last ? output.errorSum[std::size_t(plane)]
                                          : output.pictureError[std::size_t(plane)]);
    const double planeScale = PlaneScale(encoder, plane) * pictures;
    error += planeError;
    scale += planeScale;
    text += Format("%c:%2.2f ", kPlanes[plane], Psnr(planeError / planeScale));
  }
  return text + Format("*:%2.2f ", Psnr(error / scale));
}

void TCustomFFmpeg::Report(int fileIndex, bool last) {
  TProgressReport report;
  report.fileIndex = fileIndex;
  report.totalDuration = state_.totalDuration;
  double ti = 1e10;
  {
    // The reader may be writing audio meanwhile.
    std::lock_guard lock(muxMutex_);
    AVFormatContext* first = OutputCount() > 0 ? Output(0) : nullptr;
    if (first != nullptr && first->pb != nullptr) {
      report.currentSize = lib::avio_size(first->pb);
      if (report.currentSize < 0)
        report.currentSize = lib::avio_seek(first->pb, 0, SEEK_CUR);
    }
    for (const auto& output : run_.outputs) {
      if (output->muxTime > 0)
        ti = std::min(ti, output->muxTime);
    }
  }

  std::string line;
  bool firstVideo = true;
  const double elapsed = double(lib::av_gettime() - loopStart_) / 1000000.0;
  for (const auto& output : run_.outputs) {
    if (output->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
      continue;
    const float quality = output->spec->streamCopy ? -1.0f : output->quality / FF_QP2LAMBDA;
    if (!firstVideo) {
      line += Format("q=%2.1f ", quality);
      continue;
    }
    firstVideo = false;
    report.frameNumber = output->frameNumber;
    if (report.frameNumber < 1)
      return;  // nothing to tell before the first picture
    report.fps = elapsed > 1 ? int(report.frameNumber / elapsed + 0.5) : 0;
    report.quality = quality;
    line = Format("frame=%5d fps=%3d q=%3.1f ", report.frameNumber, report.fps, report.quality);
    if (last)
      line += "L";
    if (state_.qpHistogram)
      line += QuantiserHistogram(quality);
    if ((output->Codec()->flags & AV_CODEC_FLAG_PSNR) != 0)
      line += PsnrText(*output, last);
  }
  if (ti < 0.01)
    ti = 0.01;

  if (progress_ || state_.verbose > 0 || last) {
    report.bitRate = float(double(report.currentSize) * 8 / ti / 1000);
    line += Format("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s",
                   double(report.currentSize) / 1024, ti, double(report.bitRate));
    if (duplicated_ != 0 || dropped_ != 0)
      line += Format(" dup=%d drop=%d", duplicated_, dropped_);
    if (reportNeedsLog_ && state_.verbose >= 0 && progress_) {
      TFFLogger::Instance().Log(this, llVerbose, line);
      reportNeedsLog_ = false;
    }
    report.currentDuration = std::int64_t(ti * 1000000);
    // A run that reached its end has done all there was to do, whatever the estimate.
    if (last && !stopRequest_ && report.totalDuration > report.currentDuration)
      report.currentDuration = report.totalDuration;
    if (progress_)
      progress_(report);
    else if (state_.verbose >= 0)
      TFFLogger::Instance().Log(this, llVerbose, line);
  }
  if (last && state_.verbose >= 0) {
    const double payload = double(videoBytes_ + audioBytes_ + globalHeaderBytes_ + otherBytes_);
    TFFLogger::Instance().LogFmt(
        this, llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%",
        double(videoBytes_) / 1024, double(audioBytes_) / 1024,
        double(globalHeaderBytes_ + otherBytes_) / 1024,
        payload > 0 ? 100.0 * (double(report.currentSize) - payload) / payload : 0.0);
  }
}

}  // namespace qiro
