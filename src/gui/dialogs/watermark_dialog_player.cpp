// The watermark editor's preview: the player, its frame hook, playback and the effects.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <cstring>

#include "app/preview_texts.h"
#include "app/watermark_edit.h"
#include "gui/dialogs/watermark_dialog.h"
#include "gui/widgets/layered_view.h"
#include "gui/widgets/player_host.h"
#include "gui/widgets/position_bar.h"
#include "gui/widgets/track_bar2.h"
#include "media/loader.h"

namespace qiro {
namespace {

// The libraries' seek flag for "any frame": the rewind at the end lands exactly on 0.
constexpr int kSeekAnyFrame = 4;

// Keeps the memory of `to` when the size stays, so frames after the first allocate nothing.
void CopyBitmap(const TBitmap24& from, TBitmap24& to) {
  to.SetSize(from.Width(), from.Height());
  if (from.Height() > 0)
    std::memcpy(to.Bits(), from.Bits(), std::size_t(from.Stride()) * std::size_t(from.Height()));
}

}  // namespace

void TfrmWaterMark::OpenFile() {
  spdBtnPlay->setEnabled(false);
  spdBtnPause->setEnabled(false);
  trcPreview->setEnabled(false);
  if (!player_->AVLibLoaded() && !player_->LoadAVLib(DefaultLibraryFolder())) {
    Warn(QString::fromStdString(player_->LastError()));
    return;
  }
  player_->SetHook(true);
  if (!player_->Open(record_.SourceFile, imgPreview->WindowId())) {
    Warn("Cannot play " + QString::fromStdString(record_.SourceFile) + ": " +
         QString::fromStdString(player_->LastError()));
    return;
  }
  spdBtnPause->setEnabled(true);
  trcPreview->setEnabled(duration_ > 0);
}

void TfrmWaterMark::PlayerFileOpen(std::int64_t duration, int frameWidth, int frameHeight,
                                   int& screenWidth, int& screenHeight) {
  screenWidth = imgPreview->width();
  screenHeight = imgPreview->height();
  player_->SetHook(false);
  duration_ = duration;
  lblLength->setText("Duration:    " + QString::fromStdString(FormatPosition(duration)));
  lblPTS->setText(QStringLiteral("0.0"));

  syncing_ = true;
  trcRange->SetMin(0);
  trcRange->SetMax(duration > 0 ? int(duration / 1000000) : 0);
  trcRange->SetPositionL(0);
  trcRange->SetPositionU(trcRange->Max());
  syncing_ = false;
  // The window a new item gets, also where the bar's limits moved its thumbs without a change.
  edtStart->setText(QString::fromStdString(FormatClock(trcRange->PositionL())));
  edtEnd->setText(QString::fromStdString(FormatClock(trcRange->PositionU())));

  trcPreview->setMaximum(trcPreview->width());
  trcPreview->SetThumbVisible(duration > 0);
  trcPreview->setValue(0);
  if (frameWidth > 0 && frameHeight > 0) {
    trcTextHoriz->setRange(0, frameWidth);
    trcTextVert->setRange(0, frameHeight);
    // The player's frames are of its picture slot: the size rounded down to even numbers.
    ImgView->SetPictureSize(QSize(frameWidth & ~1, frameHeight & ~1));
  }
  BuildLayers();
  player_->SetHook(true);
}

void TfrmWaterMark::PlayerPosition(std::int64_t pts) {
  lblPTS->setText("Time:    " + QString::fromStdString(FormatPosition(pts)));
}

void TfrmWaterMark::PlayerState(TPlayState state) {
  if (state != psEnd)
    return;
  // Played out: back to the first picture, paused. The item being edited stays selected.
  trcPreview->setValue(0);
  player_->Seek(kSeekAnyFrame, false, 0);
  player_->Pause();
  spdBtnPlay->setEnabled(true);
  spdBtnPause->setEnabled(false);
  trcPreview->setEnabled(false);
  std::lock_guard lock(frameMutex_);
  hasStoredFrame_ = false;
}

void TfrmWaterMark::PlayerHook(TBitmap24& frame, std::int64_t pts) {
  {
    std::lock_guard lock(frameMutex_);
    CopyBitmap(frame, storedFrame_);
    hasStoredFrame_ = true;
  }
  DrawCropOutline(frame, cropTop_, cropLeft_, cropBottom_, cropRight_);
  // The player shows the frame as drawn here too.
  ApplyPreviewEffects(frame, brightness_, contrast_, saturation_, exposure_);
  {
    std::lock_guard lock(frameMutex_);
    CopyBitmap(frame, shownFrame_);
    hookedPts_ = pts;
  }
  // The refresh timer shows the newest one.
  frameReady_ = true;
}

void TfrmWaterMark::ShowHookedFrame() {
  if (!frameReady_.exchange(false))
    return;
  std::int64_t pts = 0;
  {
    std::lock_guard lock(frameMutex_);
    ImgView->SetPicture(shownFrame_);
    pts = hookedPts_;
  }
  shownPts_ = pts;
  UpdateVisibility(pts);
}

bool TfrmWaterMark::HasStoredFrame() {
  std::lock_guard lock(frameMutex_);
  return hasStoredFrame_;
}

void TfrmWaterMark::EffectChanged() {
  brightness_ = trcBrightness->value();
  contrast_ = trcContrast->value();
  saturation_ = trcSaturation->value();
  exposure_ = trcExposure->value();
  // While playing, the hook draws them into every frame.
  if (player_->IsPaused())
    ShowEffectsOnStoredFrame();
}

void TfrmWaterMark::ShowEffectsOnStoredFrame() {
  if (EffectsNeutral(brightness_, contrast_, saturation_, exposure_))
    return;
  {
    std::lock_guard lock(frameMutex_);
    if (!hasStoredFrame_)
      return;
    CopyBitmap(storedFrame_, effectFrame_);
  }
  ApplyPreviewEffects(effectFrame_, brightness_, contrast_, saturation_, exposure_);
  ImgView->SetPicture(effectFrame_);
  previewStack_->setCurrentIndex(0);
}

void TfrmWaterMark::btnResetClick() {
  trcBrightness->setValue(255);
  trcContrast->setValue(0);
  trcSaturation->setValue(255);
  trcExposure->setValue(0);
  chkProcessText->setChecked(false);
  chkProcessImage->setChecked(false);
}

void TfrmWaterMark::spdBtnPlayClick() {
  player_->Resume();
  spdBtnPlay->setEnabled(false);
  spdBtnPause->setEnabled(true);
  trcPreview->setEnabled(duration_ > 0);
}

void TfrmWaterMark::spdBtnPauseClick() {
  player_->Pause();
  spdBtnPause->setEnabled(false);
  spdBtnPlay->setEnabled(true);
}

void TfrmWaterMark::SeekTo(int position) {
  if (duration_ <= 0 || trcPreview->maximum() <= 0)
    return;
  player_->Seek(0, false,
                std::int64_t(double(position) / trcPreview->maximum() * double(duration_)));
}

void TfrmWaterMark::ClosePlayer() {
  player_->SetHook(false);
  player_->Close(true);
  std::lock_guard lock(frameMutex_);
  hasStoredFrame_ = false;
}

}  // namespace qiro
