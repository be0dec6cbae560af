// The watermark editor's items: adding, deleting, ordering and editing them, and the controls
// that follow the selected one.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <memory>
#include <stdexcept>

#include "app/item_picture.h"
#include "app/preview_texts.h"
#include "app/text_box.h"
#include "app/watermark_edit.h"
#include "gui/dialogs/watermark_dialog.h"
#include "gui/dialogs/watermark_list_delegate.h"
#include "gui/widgets/color_box.h"
#include "gui/widgets/layered_view.h"
#include "gui/widgets/track_bar2.h"

namespace qiro {
namespace {

// Caption and text of each new text item; btnAddTextClick then opens the in-place edit on it, so
// the user can type over it.
constexpr const char* kNewText = "Add Text";
// The in-place editor's left edge and height in pixels, placed over the list row in lsboxDblClick.
constexpr int kEditLeft = 21;
constexpr int kEditHeight = 20;

// Rounds toward zero to whole seconds, with no negatives: 90,500,000 µs gives 90, and a duration
// of 0 or below gives 0.
int WholeSeconds(std::int64_t microseconds) {
  return microseconds > 0 ? int(microseconds / 1000000) : 0;
}

// Only spaces counts as no text: "  " is blank, " a " is not.
bool Blank(const QString& text) {
  return text.trimmed().isEmpty();
}

}  // namespace

// Appends the item and its row together, so items_ stays one entry per row in the same order. The
// row's kind is stored for the list delegate.
void TfrmWaterMark::AddRow(const QString& text, TWmItemRec item) {
  const int kind = item.item.Kind;
  items_.push_back(std::move(item));
  // The old flag is put back rather than cleared, because a caller may already be inside its own
  // syncing block.
  const bool wasSyncing = syncing_;
  syncing_ = true;
  lsbox->addItem(text);
  lsbox->item(lsbox->count() - 1)->setData(TWaterMarkListDelegate::kKindRole, kind);
  syncing_ = wasSyncing;
}

// The text image fixes the layer's size. With no corner given, the layer is centred in the view. A
// new layer takes the current opacity slider value.
TLayer* TfrmWaterMark::AddTextLayer(const TWmRec& item, const QPointF* topLeft) {
  const QImage image = TextLayerImage(item, palette());
  const QRectF rect = topLeft != nullptr ? QRectF(*topLeft, QSizeF(image.size()))
                                         : CenteredRect(ImgView->CentrePoint(), image.size());
  return ImgView->AddLayer(image, rect, trcTextTran->value(), wkText);
}

// Rebuilds the items from the file's record in record order. Entries that are neither a picture
// with a file name nor a text that is not blank are dropped, so OK will not write them back.
void TfrmWaterMark::BuildLayers() {
  for (const TWmRec& stored : record_.WaterMarks) {
    TWmItemRec entry;
    entry.item.Kind = stored.Kind;
    entry.item.StartSec = stored.StartSec;
    entry.item.EndSec = stored.EndSec;
    if (stored.Kind == wkImage && !stored.ImageFile.empty()) {
      entry.item.ImageFile = stored.ImageFile;
      QImage image;
      try {
        image = ItemPictureImage(*LoadItemPicture(stored.ImageFile));
      } catch (const std::exception& error) {
        // The item stays, so OK keeps it; an empty box shows where it is.
        Warn(QString::fromStdString(error.what()));
        // The placeholder keeps the stored size, but never less than 1×1, so a stored 0×0 still
        // gives a layer.
        image = QImage(std::max(stored.ImageWidth, 1), std::max(stored.ImageHeight, 1),
                       QImage::Format_ARGB32);
        image.fill(Qt::transparent);
      }
      // At the picture's own size, as the frames get it, also when the file was replaced by
      // one of another size since it was placed.
      entry.Layer = ImgView->AddLayer(
          image, QRectF(QPointF(stored.ImageLeft, stored.ImageTop), QSizeF(image.size())),
          stored.ImageOpacity, wkImage);
    } else if (stored.Kind == wkText && !Blank(QString::fromStdString(stored.Text))) {
      entry.item.Text = stored.Text;
      entry.item.Font = stored.Font;
      entry.item.BackColor = stored.BackColor;
      entry.item.HasBackColor = stored.HasBackColor;
      // The stored box, the text cut at its edges, as the frames get it; a box without a size
      // would show nothing and is made to hold the text.
      const QSize box(stored.TextWidth, stored.TextHeight);
      // Stored 0×0 (or any empty box) renders at the text's own size; a real box clips the text to
      // it.
      const QImage image = box.isEmpty() ? TextLayerImage(entry.item, palette())
                                         : TextLayerImage(entry.item, palette(), box);
      entry.Layer = ImgView->AddLayer(
          image, QRectF(QPointF(stored.TextLeft, stored.TextTop), QSizeF(image.size())),
          stored.TextOpacity, wkText);
    } else {
      continue;  // nothing to show or keep
    }
    // Each layer is selected as it is added, and then the last row is synced through lsboxClick.
    ImgView->Select(entry.Layer);
    const QString text =
        QString::fromStdString(entry.item.Kind == wkImage ? stored.ImageFile : stored.Text);
    AddRow(text, std::move(entry));
  }
  if (!items_.empty())
    lsboxClick(int(items_.size()) - 1);
}

// Ends any open edit first, so the previous row gets its text back before the new row shifts
// focus.
void TfrmWaterMark::btnAddTextClick() {
  EndTextEdit();
  TWmItemRec entry;
  // The new text takes the font, size, colour and style currently shown in the controls.
  entry.item = ControlFont(TWmRec{});
  entry.item.Text = kNewText;
  entry.item.Kind = wkText;
  // A new item has no background of its own until the user gives it one.
  entry.item.HasBackColor = 0;
  // The colour in the background box is copied anyway, so choosing "background" later uses the
  // colour the user already sees.
  entry.item.BackColor = suiColorBoxbackground->Color();
  entry.item.StartSec = 0;
  // The time window covers the whole file, for example 0 to 90 for a 90.5 s file.
  entry.item.EndSec = WholeSeconds(duration_);
  entry.Layer = AddTextLayer(entry.item, nullptr);
  ImgView->Select(entry.Layer);
  AddRow(QString::fromLatin1(kNewText), std::move(entry));
  const int row = int(items_.size()) - 1;
  lsboxClick(row);
  // Click then double-click: the controls follow the new row, and the in-place editor opens on its
  // text.
  lsboxDblClick(row);
}

void TfrmWaterMark::btnAddImageClick() {
  EndTextEdit();
  // With no chooser set, or an empty answer, nothing is added.
  const QString path = choosePicture_ ? choosePicture_() : QString();
  if (!path.isEmpty())
    AddImageFile(path);
}

bool TfrmWaterMark::AddImageFile(const QString& path) {
  EndTextEdit();
  QImage image;
  // A picture that cannot be loaded adds no row and no layer, only the warning.
  try {
    image = ItemPictureImage(*LoadItemPicture(path.toStdString()));
  } catch (const std::exception& error) {
    Warn(QString::fromStdString(error.what()));
    return false;
  }
  TWmItemRec entry;
  entry.item.Kind = wkImage;
  entry.item.ImageFile = path.toStdString();
  entry.item.StartSec = 0;
  entry.item.EndSec = WholeSeconds(duration_);
  // Centred like a new text. Its opacity is taken from the same slider that text items use.
  entry.Layer = ImgView->AddLayer(image, CenteredRect(ImgView->CentrePoint(), image.size()),
                                  trcTextTran->value(), wkImage);
  ImgView->Select(entry.Layer);
  AddRow(path, std::move(entry));
  lsboxClick(int(items_.size()) - 1);
  return true;
}

void TfrmWaterMark::btnDeleteClick() {
  EndTextEdit();
  const int row = lsbox->currentRow();
  // currentRow can stay set while nothing is selected, so both are checked before deleting.
  if (row < 0 || row >= int(items_.size()) || lsbox->selectedItems().isEmpty())
    return;
  // The layer is removed before the entry is erased, since the entry holds the only pointer to it
  // here.
  ImgView->RemoveLayer(items_[std::size_t(row)].Layer);
  items_.erase(items_.begin() + row);
  syncing_ = true;
  // takeItem hands the row to the caller, and the unique_ptr deletes it.
  std::unique_ptr<QListWidgetItem> removed(lsbox->takeItem(row));
  syncing_ = false;
  ImgView->Select(nullptr);
  // The row to select next comes from RowAfterDelete. A negative answer means no row is left to
  // select.
  const int next = RowAfterDelete(row, int(items_.size()));
  if (next >= 0) {
    lsboxClick(next);
  } else {
    // No row is left: the font controls stay usable for the next new text, but the position
    // sliders have no layer to move.
    lsbox->clearSelection();
    EnableTextControls(true);
    for (QSlider* slider : {trcTextHoriz, trcTextVert})
      slider->setEnabled(false);
  }
}

void TfrmWaterMark::btnUpClick() {
  // Row 0, or no selection (-1), cannot move up.
  const int row = SelectedRow();
  if (row <= 0)
    return;
  EndTextEdit();
  // The entries and the list rows are swapped together, keeping items_ parallel to the rows.
  std::swap(items_[std::size_t(row)], items_[std::size_t(row) - 1]);
  syncing_ = true;
  QListWidgetItem* moved = lsbox->takeItem(row);
  lsbox->insertItem(row - 1, moved);
  lsbox->setCurrentRow(row - 1);
  syncing_ = false;
  // The item that moved up in the list moves one step down in the view's layer order. btnDownClick
  // does the reverse, so the two orders keep in step.
  ImgView->MoveLayerDown(items_[std::size_t(row) - 1].Layer);
}

void TfrmWaterMark::btnDownClick() {
  const int row = SelectedRow();
  if (row < 0 || row + 1 >= int(items_.size()))
    return;
  EndTextEdit();
  std::swap(items_[std::size_t(row)], items_[std::size_t(row) + 1]);
  syncing_ = true;
  QListWidgetItem* moved = lsbox->takeItem(row);
  lsbox->insertItem(row + 1, moved);
  lsbox->setCurrentRow(row + 1);
  syncing_ = false;
  ImgView->MoveLayerUp(items_[std::size_t(row) + 1].Layer);
}

void TfrmWaterMark::lsboxClick(int row) {
  if (row < 0 || row >= int(items_.size()))
    return;
  // A click on the row being edited leaves its editor open; a click on any other row closes the
  // edit.
  if (editedRow_ != row)
    EndTextEdit();
  syncing_ = true;
  lsbox->setCurrentRow(row);
  syncing_ = false;
  ImgView->Select(items_[std::size_t(row)].Layer);
  SyncControls(row);
}

// Fills every control from the row's item and its layer. syncing_ stops their change handlers from
// writing back into the item.
void TfrmWaterMark::SyncControls(int row) {
  const TWmItemRec& entry = items_[std::size_t(row)];
  const TLayer& layer = *entry.Layer;
  syncing_ = true;
  ShowPositions(layer);
  trcTextTran->setValue(layer.Alpha());
  edtTextTran->setText(QString::number(layer.Alpha()));
  SyncTimeWindow(entry.item);
  for (QSlider* slider : {trcTextHoriz, trcTextVert})
    slider->setEnabled(true);
  if (entry.item.Kind == wkText) {
    const TWmFont& font = entry.item.Font;
    suiColorBoxcmb->SetColor(font.Color);
    suiColorBoxbackground->SetColor(entry.item.BackColor);
    const QString size = QString::number(font.Size);
    // A size missing from the list is added first; for example, 13 is added and then selected.
    if (suiFontSizeCmb->findText(size) < 0)
      suiFontSizeCmb->addItem(size);
    suiFontSizeCmb->setCurrentIndex(suiFontSizeCmb->findText(size));
    const QString family = QString::fromStdString(font.Name);
    // An empty font name leaves the font box as it was.
    if (!family.isEmpty() && suiFontCmb->findText(family) < 0)
      suiFontCmb->addItem(family);
    if (!family.isEmpty())
      suiFontCmb->setCurrentIndex(suiFontCmb->findText(family));
    suiChkBold->setChecked((font.Style & fsBold) != 0);
    suiChkItalic->setChecked((font.Style & fsItalic) != 0);
    suiChkUnderline->setChecked((font.Style & fsUnderline) != 0);
    suiChkStrikeOut->setChecked((font.Style & fsStrikeOut) != 0);
    (entry.item.HasBackColor != 0 ? rb1 : rb2)->setChecked(true);
    EnableTextControls(true);
    // EnableTextControls already ties the background box to rb1; this sets it from the item
    // directly.
    suiColorBoxbackground->setEnabled(entry.item.HasBackColor != 0);
  } else {
    EnableTextControls(false);
  }
  syncing_ = false;
}

void TfrmWaterMark::SyncTimeWindow(const TWmRec& item) {
  // The thumbs never pass each other: the one that makes room moves first.
  if (item.StartSec >= trcRange->PositionU()) {
    trcRange->SetPositionU(item.EndSec);
    trcRange->SetPositionL(item.StartSec);
  } else {
    trcRange->SetPositionL(item.StartSec);
    trcRange->SetPositionU(item.EndSec);
  }
  // The item's own window, also where the bar cannot show it (a single second).
  edtStart->setText(QString::fromStdString(FormatClock(item.StartSec)));
  edtEnd->setText(QString::fromStdString(FormatClock(item.EndSec)));
}

void TfrmWaterMark::EnableTextControls(bool enabled) {
  for (QWidget* control : std::initializer_list<QWidget*>{
           rb1, rb2, suiColorBoxcmb, suiColorBoxbackground, suiFontCmb, suiFontSizeCmb, suiChkBold,
           suiChkItalic, suiChkUnderline, suiChkStrikeOut})
    control->setEnabled(enabled);
  // When turned on, the background colour box stays usable only while "has a background" is
  // checked.
  if (enabled)
    suiColorBoxbackground->setEnabled(rb1->isChecked());
}

void TfrmWaterMark::ShowPositions(const TLayer& layer) {
  const bool wasSyncing = syncing_;
  syncing_ = true;
  // The layer's fractional corner is rounded to whole pixels for the sliders and their fields.
  trcTextHoriz->setValue(RoundToPixel(layer.Rect().left()));
  trcTextVert->setValue(RoundToPixel(layer.Rect().top()));
  edtTextHoriz->setText(QString::number(trcTextHoriz->value()));
  edtTextVert->setText(QString::number(trcTextVert->value()));
  syncing_ = wasSyncing;
}

// A click on a layer that belongs to no row (or on nothing) ends the edit and leaves no row
// selected.
void TfrmWaterMark::ViewLayerClicked(TLayer* layer) {
  const int row = RowOfLayer(layer);
  if (row >= 0) {
    lsboxClick(row);
    return;
  }
  EndTextEdit();
  syncing_ = true;
  lsbox->setCurrentRow(-1);
  lsbox->clearSelection();
  syncing_ = false;
}

void TfrmWaterMark::ViewPointerMoved() {
  // Dragging in the view updates the position fields live, but only while the first tab is shown
  // and a layer is selected.
  if (suiPageControl1->currentIndex() == 0 && ImgView->Selected() != nullptr)
    ShowPositions(*ImgView->Selected());
}

void TfrmWaterMark::trcTextHorizChange(int value) {
  // The number field follows the slider even during syncing; only the layer move is guarded.
  edtTextHoriz->setText(QString::number(value));
  TLayer* layer = ImgView->Selected();
  // The layer moves only when SliderMovesEdge accepts its current left edge against the slider's
  // range.
  if (syncing_ || layer == nullptr ||
      !SliderMovesEdge(layer->Rect().left(), trcTextHoriz->minimum(), trcTextHoriz->maximum()))
    return;
  // Only the horizontal coordinate changes; the top is kept.
  layer->MoveTo(QPointF(value, layer->Rect().top()));
  ImgView->SelectionChanged();
}

void TfrmWaterMark::trcTextVertChange(int value) {
  edtTextVert->setText(QString::number(value));
  TLayer* layer = ImgView->Selected();
  if (syncing_ || layer == nullptr ||
      !SliderMovesEdge(layer->Rect().top(), trcTextVert->minimum(), trcTextVert->maximum()))
    return;
  layer->MoveTo(QPointF(layer->Rect().left(), value));
  ImgView->SelectionChanged();
}

void TfrmWaterMark::trcTextTranChange(int value) {
  edtTextTran->setText(QString::number(value));
  if (!syncing_ && ImgView->Selected() != nullptr)
    ImgView->Selected()->SetAlpha(value);
}

// The clock fields always follow the thumbs. The selected item's window is rewritten only when the
// user moved them.
void TfrmWaterMark::trcRangeChange() {
  edtStart->setText(QString::fromStdString(FormatClock(trcRange->PositionL())));
  edtEnd->setText(QString::fromStdString(FormatClock(trcRange->PositionU())));
  const int row = SelectedRow();
  if (syncing_ || row < 0)
    return;
  TWmRec& item = items_[std::size_t(row)].item;
  item.StartSec = trcRange->PositionL();
  item.EndSec = trcRange->PositionU();
  // The preview shows the new window at once, also while paused.
  UpdateVisibility(shownPts_);
}

TWmRec TfrmWaterMark::ControlFont(TWmRec item) const {
  item.Font.Name = suiFontCmb->currentText().toStdString();
  // A size text that is not a number gives 0.
  item.Font.Size = suiFontSizeCmb->currentText().toInt();
  item.Font.Color = suiColorBoxcmb->Color();
  // Each checked box ORs its bit into one byte; for example, bold and italic give fsBold|fsItalic.
  item.Font.Style = std::uint8_t((suiChkBold->isChecked() ? fsBold : 0) |
                                 (suiChkItalic->isChecked() ? fsItalic : 0) |
                                 (suiChkUnderline->isChecked() ? fsUnderline : 0) |
                                 (suiChkStrikeOut->isChecked() ? fsStrikeOut : 0));
  return item;
}

// Picture rows ignore the font controls; a text row takes all of them, plus the background colour,
// and is redrawn.
void TfrmWaterMark::FontControlChanged() {
  const int row = SelectedRow();
  if (syncing_ || row < 0 || items_[std::size_t(row)].item.Kind != wkText)
    return;
  TWmRec& item = items_[std::size_t(row)].item;
  item = ControlFont(item);
  item.BackColor = suiColorBoxbackground->Color();
  Rerender(row);
}

void TfrmWaterMark::BackgroundChosen(bool hasBackColor) {
  // The colour box follows the radio buttons even during syncing or for picture rows.
  suiColorBoxbackground->setEnabled(hasBackColor);
  const int row = SelectedRow();
  if (syncing_ || row < 0 || items_[std::size_t(row)].item.Kind != wkText)
    return;
  items_[std::size_t(row)].item.HasBackColor = hasBackColor ? 1 : 0;
  Rerender(row);
}

void TfrmWaterMark::Rerender(int row) {
  TWmItemRec& entry = items_[std::size_t(row)];
  // The text comes from the list row, so an in-place edit flows into the item here. A blank row
  // leaves the item's last text and image as they were.
  const QString text = lsbox->item(row)->text();
  if (entry.item.Kind != wkText || Blank(text))
    return;
  entry.item.Text = text.toStdString();
  // In place: the item keeps its top-left corner, its opacity and its place in the order.
  entry.Layer->SetImage(TextLayerImage(entry.item, palette()));
  ImgView->Select(entry.Layer);
}

void TfrmWaterMark::lsboxDblClick(int row) {
  if (row < 0 || row >= int(items_.size()) || items_[std::size_t(row)].item.Kind != wkText)
    return;
  editedRow_ = row;
  const QRect rect = lsbox->visualItemRect(lsbox->item(row));
  // The editor is laid over the row: 2 px below its top and 25 px narrower than the list.
  edt1->setGeometry(kEditLeft, rect.top() + 2, lsbox->width() - 25, kEditHeight);
  edt1->setText(lsbox->item(row)->text());
  edt1->show();
  edt1->setFocus();
  edt1->selectAll();
}

void TfrmWaterMark::EditText(const QString& text) {
  if (editedRow_ < 0 || editedRow_ >= int(items_.size()))
    return;
  // Each keystroke renames the row and redraws its layer at once.
  lsbox->item(editedRow_)->setText(text);
  Rerender(editedRow_);
}

void TfrmWaterMark::EndTextEdit() {
  if (editedRow_ < 0)
    return;
  const int row = editedRow_;
  // The row is cleared before hiding, so any call that arrives while the editor hides returns at
  // once.
  editedRow_ = -1;
  // Ended from the keyboard: the keys go back to the list.
  const bool focused = edt1->hasFocus();
  edt1->hide();
  if (focused)
    lsbox->setFocus();
  // A text item keeps a text: a blank edit gives back the last one.
  if (row < int(items_.size()) && Blank(lsbox->item(row)->text()))
    lsbox->item(row)->setText(QString::fromStdString(items_[std::size_t(row)].item.Text));
}

int TfrmWaterMark::RowOfLayer(const TLayer* layer) const {
  if (layer == nullptr)
    return -1;
  for (std::size_t row = 0; row < items_.size(); ++row) {
    if (items_[row].Layer == layer)
      return int(row);
  }
  return -1;
}

void TfrmWaterMark::UpdateVisibility(std::int64_t pts) {
  if (pts < 0)
    return;
  for (const TWmItemRec& entry : items_)
    entry.Layer->setVisible(InTimeWindow(entry.item.StartSec, entry.item.EndSec, pts));
  ImgView->SelectionChanged();
}

}  // namespace qiro
