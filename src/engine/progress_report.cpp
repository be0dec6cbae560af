// The progress report: at the progress interval while the loop runs, and once at the end.
#include <cmath>

#include "engine/custom_ffmpeg.h"
#include "media/entry_points.h"
#include "media/logger.h"
#include "media/media_text.h"

namespace qiro {

void TCustomFFmpeg::Report(int fileIndex, bool last) {
  TProgressReport report;
  report.fileIndex = fileIndex;
  report.totalDuration = state_.totalDuration;
  AVFormatContext* first = OutputCount() > 0 ? Output(0) : nullptr;
  if (first != nullptr && first->pb != nullptr) {
    report.currentSize = lib::avio_size(first->pb);
    if (report.currentSize < 0)
      report.currentSize = lib::avio_seek(first->pb, 0, SEEK_CUR);
  }

  std::string line;
  bool firstVideo = true;
  double ti = 1e10;
  const double elapsed = double(lib::av_gettime() - loopStart_) / 1000000.0;
  for (const auto& output : run_.outputs) {
    if (output->muxTime > 0)
      ti = std::min(ti, output->muxTime);
    if (output->stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
      continue;
    const float quality = output->spec->streamCopy ? -1.0f : output->quality / FF_QP2LAMBDA;
    if (!firstVideo) {
      line += Format("q=%2.1f ", quality);
      continue;
    }
    firstVideo = false;
    if (output->frameNumber < 1)
      return;  // nothing to tell before the first picture
    report.frameNumber = output->frameNumber;
    report.fps = elapsed > 1 ? int(output->frameNumber / elapsed + 0.5) : 0;
    report.quality = quality;
    line = Format("frame=%5d fps=%3d q=%3.1f ", report.frameNumber, report.fps, report.quality);
    if (last)
      line += "L";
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
