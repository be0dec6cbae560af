#pragma once

#include <memory>

#include "media/entry_points.h"

namespace qiro {

// An opened input's demuxer context, closed when the owner lets it go.
struct TInputContextClose {
  void operator()(AVFormatContext* context) const { lib::avformat_close_input(&context); }
};
using TInputContextPtr = std::unique_ptr<AVFormatContext, TInputContextClose>;

}  // namespace qiro
