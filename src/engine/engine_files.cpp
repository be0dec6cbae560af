#include "engine/engine_files.h"

#include "media/entry_points.h"

namespace qiro {

void TOutputContextFree::operator()(AVFormatContext* context) const {
  if (context->oformat != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0)
    CloseOutputIO(&context->pb);
  lib::avformat_free_context(context);
}

}  // namespace qiro
