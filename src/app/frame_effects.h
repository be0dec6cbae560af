#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "app/files_record.h"
#include "app/item_picture.h"
#include "app/pixel_effects.h"
#include "app/text_box.h"
#include "media/bitmap24.h"

namespace qiro {

// True when the file's frames must pass through the frame hook: an effect off its neutral value,
// or a first watermark item with a text or a picture.
bool NeedsFrameHook(const TlvFilesRecord& record);

// Draws a file's effects and watermarks into its decoded frames.
class TFrameEffects {
 public:
  // System colours come from the palette at hand when the batch is made.
  TFrameEffects();

  // Colour adjustment, then exposure, then every item whose window holds the frame's time (µs,
  // counted in whole seconds), in the record's order. Throws when a picture cannot be read; the
  // frame is then partly drawn and is to be dropped by the caller.
  void Draw(const TlvFilesRecord& record, TBitmap24& frame, std::int64_t pts);

 private:
  std::mutex mutex_;                           // one frame at a time
  std::unique_ptr<TColorAdjust> colorAdjust_;  // the last file's
  TPictureCache pictures_;
  QPalette palette_;
  std::vector<std::unique_ptr<TTextBoxPainter>> textPainters_;  // one per item position
};

}  // namespace qiro
