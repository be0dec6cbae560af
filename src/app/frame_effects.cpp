/*
 * Decides whether a file's frames need per-frame work, and does that work. NeedsFrameHook tests
 * the record. TFrameEffects::Draw applies the colour adjustment and exposure, then paints the text
 * and picture watermarks into each frame. The adjustment object, the text painters and the picture
 * cache persist between calls and are guarded by one mutex.
 */
#include "app/frame_effects.h"

#include <QGuiApplication>

#include "app/pixel_effects.h"

namespace qiro {
namespace {

// 255, 0 and 255 are the neutral brightness, contrast and saturation; any other value means colour
// work.
bool HasColorAdjust(const TlvFilesRecord& record) {
  return record.Brightness != 255 || record.Contrast != 0 || record.Saturation != 255;
}

}  // namespace

bool NeedsFrameHook(const TlvFilesRecord& record) {
  if (HasColorAdjust(record) || record.Exposure != 0)
    return true;
  // Only the first watermark item is looked at here.
  return !record.WaterMarks.empty() &&
         (!record.WaterMarks[0].Text.empty() || !record.WaterMarks[0].ImageFile.empty());
}

TFrameEffects::TFrameEffects() {
  // Without a running application instance, the default-constructed palette is kept.
  if (QGuiApplication::instance() != nullptr)
    palette_ = QGuiApplication::palette();
}

void TFrameEffects::Draw(const TlvFilesRecord& record, TBitmap24& frame, std::int64_t pts) {
  std::lock_guard lock(mutex_);
  const bool adjustColor = HasColorAdjust(record);
  if (adjustColor || record.Exposure != 0) {
    // Made once for the file's frames: its tables cost more than a frame's look-ups.
    if (!colorAdjust_ || !colorAdjust_->Makes(adjustColor, record.Brightness, record.Contrast,
                                              record.Saturation, float(record.Exposure))) {
      colorAdjust_ = std::make_unique<TColorAdjust>(adjustColor, record.Brightness, record.Contrast,
                                                    record.Saturation, float(record.Exposure));
    }
    colorAdjust_->Apply(frame);
  }
  for (std::size_t index = 0; index < record.WaterMarks.size(); ++index) {
    const TWmRec& item = record.WaterMarks[index];
    if (!InTimeWindow(item.StartSec, item.EndSec, pts))
      continue;
    if (item.Kind == wkText && !item.Text.empty()) {
      // Painters are stored by the item's position in the record and grown on demand, so the
      // painter made for item 2 is reused for item 2 of later frames.
      if (textPainters_.size() <= index)
        textPainters_.resize(index + 1);
      if (!textPainters_[index])
        textPainters_[index] = std::make_unique<TTextBoxPainter>(palette_);
      textPainters_[index]->Draw(frame, item);
    } else if (item.Kind == wkImage && !item.ImageFile.empty()) {
      const std::shared_ptr<const TItemPicture> picture = pictures_.Get(item.ImageFile);
      // A picture without an alpha plane is blended with the item's opacity alone; one with alpha
      // also weighs each pixel by its alpha value.
      if (picture->alpha.empty())
        BlendBitmap(frame, picture->pixels, item.ImageLeft, item.ImageTop, item.ImageOpacity);
      else
        BlendBitmapAlpha(frame, picture->pixels, picture->alpha.data(), item.ImageLeft,
                         item.ImageTop, item.ImageOpacity);
    }
  }
}

}  // namespace qiro
