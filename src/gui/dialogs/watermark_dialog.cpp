// The watermark editor: its wiring, showing, OK and closing.
#include "gui/dialogs/watermark_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "app/watermark_edit.h"
#include "gui/application.h"
#include "gui/desktop_services.h"
#include "gui/widgets/color_box.h"
#include "gui/widgets/layered_view.h"
#include "gui/widgets/position_bar.h"
#include "gui/widgets/track_bar2.h"

namespace qiro {
namespace {

// FormShow fills the size box from 7 to 70, 64 entries, so index 19 is the twentieth entry: 7 + 19
// = 26.
constexpr int kSmallestFontSize = 7;
constexpr int kLargestFontSize = 70;
constexpr int kDefaultSizeIndex = 19;  // "26"
constexpr int kDefaultTransparency = 125;
constexpr int kPositionRange = 100;  // until the file tells its picture size
// The refresh timer's interval: at 20 ms the view takes up to 50 hooked frames a second.
constexpr int kRefreshMs = 20;

}  // namespace

// The crop values are copied from the record once, here; the record itself is held by reference
// and is written only in btnOkClick.
TfrmWaterMark::TfrmWaterMark(const TGlobalObject& global, TlvFilesRecord& record, QWidget* parent)
    : QDialog(parent),
      global_(global),
      record_(record),
      player_(std::make_unique<DARAzorez>()),
      cropTop_(record.CropTop),
      cropLeft_(record.CropLeft),
      cropBottom_(record.CropBottom),
      cropRight_(record.CropRight) {
  setObjectName(QStringLiteral("frmWaterMark"));
  setModal(true);
  setFixedSize(kWidth, kHeight);
  setWindowTitle(QStringLiteral("Water Mark  "));
  // The default message, warning box and web opener sit in members, and Warn, the picture choice
  // and btnHelpClick go through them.
  warn_ = [this](const QString& text) {
    QMessageBox::warning(this, QStringLiteral("Warning"), text);
  };
  // QFileDialog::getOpenFileName returns an empty string when the user cancels.
  choosePicture_ = [this] {
    return QFileDialog::getOpenFileName(
        this, QStringLiteral("Open"), QString(),
        QStringLiteral("Pictures (*.bmp *.png);;Bitmap files (*.bmp);;PNG pictures (*.png)"));
  };
  openWeb_ = [](const QString& address) { OpenWebAddress(address); };
  // SetTabOrder and ConnectControls use the control pointers, so they run after BuildLayout.
  BuildLayout();
  SetTabOrder();
  ConnectControls();
  // The hook's frames reach the view at the timer's pace: nothing waits on the main thread.
  refreshTimer_ = new QTimer(this);
  refreshTimer_->setInterval(kRefreshMs);
  connect(refreshTimer_, &QTimer::timeout, this, [this] { ShowHookedFrame(); });

  // The player passes the frame size and lets PlayerFileOpen fill the screen size through the two
  // references.
  player_->SetOnFileOpen([this](TCustomPlayer*, std::int64_t duration, int frameWidth,
                                int frameHeight, int& screenWidth, int& screenHeight) {
    PlayerFileOpen(duration, frameWidth, frameHeight, screenWidth, screenHeight);
  });
  player_->SetOnPosition([this](TCustomPlayer*, std::int64_t pts) { PlayerPosition(pts); });
  player_->SetOnState([this](TCustomPlayer*, TPlayState state) { PlayerState(state); });
  // Each decoded frame reaches PlayerHook with its time stamp, on whatever thread the player calls
  // it.
  player_->SetOnHook(
      [this](TCustomPlayer*, TBitmap24& frame, std::int64_t pts) { PlayerHook(frame, pts); });
}

TfrmWaterMark::~TfrmWaterMark() {
  // The handlers reach this dialog: they go before the player closes.
  player_->SetHook(false);
  player_->SetOnFileOpen(nullptr);
  player_->SetOnPosition(nullptr);
  player_->SetOnState(nullptr);
  player_->SetOnHook(nullptr);
  player_->Close(true);
}

void TfrmWaterMark::ConnectControls() {
  // Keys for the list's commands, in their tips.
  const auto key = [this](QKeySequence sequence, QWidget* scope, Qt::ShortcutContext context,
                          void (TfrmWaterMark::*command)()) {
    // Each shortcut is parented to its scope; WindowShortcut acts anywhere in the dialog,
    // WidgetShortcut only while that widget has the focus.
    auto* shortcut = new QShortcut(sequence, scope, nullptr, nullptr, context);
    connect(shortcut, &QShortcut::activated, this,
            Guarded([this, command] { (this->*command)(); }));
  };
  key(QKeySequence(Qt::CTRL | Qt::Key_T), this, Qt::WindowShortcut,
      &TfrmWaterMark::btnAddTextClick);
  key(QKeySequence(Qt::CTRL | Qt::Key_I), this, Qt::WindowShortcut,
      &TfrmWaterMark::btnAddImageClick);
  // Delete deletes an item only from the list or the view, so the key still edits text in the
  // dialog's fields.
  key(QKeySequence(Qt::Key_Delete), lsbox, Qt::WidgetShortcut, &TfrmWaterMark::btnDeleteClick);
  key(QKeySequence(Qt::Key_Delete), ImgView, Qt::WidgetShortcut, &TfrmWaterMark::btnDeleteClick);
  btnAddText->setToolTip(QStringLiteral("Adds a text (Ctrl+T)"));
  btnAddImage->setToolTip(QStringLiteral("Adds a picture (Ctrl+I)"));
  btnDelete->setToolTip(QStringLiteral("Deletes the selected item (Del)"));
  btnUp->setToolTip(QStringLiteral("Draws the selected item earlier, under the others"));
  btnDown->setToolTip(QStringLiteral("Draws the selected item later, over the others"));

  // Every button command goes through Guarded, like the shortcuts above.
  const auto click = [this](QAbstractButton* button, void (TfrmWaterMark::*command)()) {
    connect(button, &QAbstractButton::clicked, this,
            Guarded([this, command] { (this->*command)(); }));
  };
  click(btnAddText, &TfrmWaterMark::btnAddTextClick);
  click(btnAddImage, &TfrmWaterMark::btnAddImageClick);
  click(btnDelete, &TfrmWaterMark::btnDeleteClick);
  click(btnUp, &TfrmWaterMark::btnUpClick);
  click(btnDown, &TfrmWaterMark::btnDownClick);
  click(btnOk, &TfrmWaterMark::btnOkClick);
  click(btnCancel, &TfrmWaterMark::btnCancelClick);
  click(btnHelp, &TfrmWaterMark::btnHelpClick);
  click(btnReset, &TfrmWaterMark::btnResetClick);
  click(spdBtnPlay, &TfrmWaterMark::spdBtnPlayClick);
  click(spdBtnPause, &TfrmWaterMark::spdBtnPauseClick);
  // The four arrow buttons nudge the range's lower or upper position by one step.
  connect(btnStartDown, &QToolButton::clicked, this,
          [this] { trcRange->SetPositionL(trcRange->PositionL() - 1); });
  connect(btnStartUp, &QToolButton::clicked, this,
          [this] { trcRange->SetPositionL(trcRange->PositionL() + 1); });
  connect(btnEndDown, &QToolButton::clicked, this,
          [this] { trcRange->SetPositionU(trcRange->PositionU() - 1); });
  connect(btnEndUp, &QToolButton::clicked, this,
          [this] { trcRange->SetPositionU(trcRange->PositionU() + 1); });

  // itemPressed covers the mouse, even on the row that is already current; currentRowChanged
  // covers the keys.
  connect(lsbox, &QListWidget::itemPressed, this,
          [this](QListWidgetItem* item) { lsboxClick(lsbox->row(item)); });
  // items_ is indexed by list row, so the list rows and items_ must stay in the same order;
  // syncing_ keeps rows set by the code from coming back here.
  connect(lsbox, &QListWidget::currentRowChanged, this, [this](int row) {
    // Keys move the current row too.
    if (!syncing_ && row >= 0 && ImgView->Selected() != items_[std::size_t(row)].Layer)
      lsboxClick(row);
  });
  connect(lsbox, &QListWidget::itemSelectionChanged, this, [this] {
    // A click below the rows leaves no row selected: nor is an item in the picture.
    if (!syncing_ && lsbox->selectedItems().isEmpty() && ImgView->Selected() != nullptr) {
      EndTextEdit();
      ImgView->Select(nullptr);
    }
  });
  connect(lsbox, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { lsboxDblClick(lsbox->row(item)); });
  // textEdited fires only for the user's typing, not for setText, so filling the field from an
  // item does not edit the item.
  connect(edt1, &QLineEdit::textEdited, this, Guarded([this] { EditText(edt1->text()); }));
  connect(edt1, &QLineEdit::returnPressed, this, [this] { EndTextEdit(); });

  connect(ImgView, &TLayeredView::layerClicked, this,
          [this](TLayer* layer) { ViewLayerClicked(layer); });
  connect(ImgView, &TLayeredView::layerDragged, this, [this] { ViewPointerMoved(); });
  connect(ImgView, &TLayeredView::pointerMoved, this, [this] { ViewPointerMoved(); });

  connect(trcTextHoriz, &QSlider::valueChanged, this,
          [this](int value) { trcTextHorizChange(value); });
  connect(trcTextVert, &QSlider::valueChanged, this,
          [this](int value) { trcTextVertChange(value); });
  connect(trcTextTran, &QSlider::valueChanged, this,
          [this](int value) { trcTextTranChange(value); });
  connect(trcRange, &TTrackBar2::changed, this, [this] { trcRangeChange(); });

  connect(suiFontCmb, &QComboBox::currentIndexChanged, this,
          Guarded([this] { FontControlChanged(); }));
  // The size changes the text's extent, so the horizontal slider places it again;
  // FontControlChanged runs before that.
  connect(suiFontSizeCmb, &QComboBox::currentIndexChanged, this, Guarded([this] {
            FontControlChanged();
            // The new size is placed by the slider again.
            if (!syncing_)
              trcTextHorizChange(trcTextHoriz->value());
          }));
  connect(suiColorBoxcmb, &QComboBox::currentIndexChanged, this,
          Guarded([this] { FontControlChanged(); }));
  for (QCheckBox* box : {suiChkBold, suiChkItalic, suiChkUnderline, suiChkStrikeOut})
    connect(box, &QCheckBox::toggled, this, Guarded([this] { FontControlChanged(); }));
  connect(suiColorBoxbackground, &QComboBox::currentIndexChanged, this,
          Guarded([this] { FontControlChanged(); }));
  // toggled fires for the button going off as well as the one going on; the isChecked test lets
  // only the newly checked one call BackgroundChosen.
  connect(rb1, &QRadioButton::toggled, this, Guarded([this] {
            if (rb1->isChecked())
              BackgroundChosen(true);
          }));
  connect(rb2, &QRadioButton::toggled, this, Guarded([this] {
            if (rb2->isChecked())
              BackgroundChosen(false);
          }));

  // Each slider and its spin box mirror each other; setValue emits only on a change, so the two
  // stop after one round.
  const std::pair<QSlider*, QSpinBox*> effects[] = {{trcBrightness, spnBrightness},
                                                    {trcContrast, spnContrast},
                                                    {trcSaturation, spnSaturation},
                                                    {trcExposure, spnExposure}};
  for (const auto& [slider, spin] : effects) {
    connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
    connect(spin, &QSpinBox::valueChanged, slider, &QSlider::setValue);
    // Only the slider reports to EffectChanged; a typed spin value reaches it through the slider.
    connect(slider, &QSlider::valueChanged, this, Guarded([this] { EffectChanged(); }));
  }

  connect(suiPageControl1, &QTabWidget::currentChanged, this,
          [this](int page) { pgcChange(page); });
  connect(trcPreview, &TPositionBar::seekRequested, this,
          [this](int position) { SeekTo(position); });
}

// Spontaneous shows come from the window system, such as a restore; they, and any show while
// shown_ is set, skip FormShow.
void TfrmWaterMark::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous() || shown_)
    return;
  shown_ = true;
  FormShow();
}

// FormShow runs in order: first page, empty view, ranges before the file's size is known, the
// record's effects, defaults for an empty list, the file, and last the record's items when the
// file gave no picture.
void TfrmWaterMark::FormShow() {
  suiPageControl1->setCurrentIndex(0);
  pgcChange(0);
  ImgView->RemoveAllLayers();
  ImgView->Select(nullptr);
  trcTextHoriz->setRange(0, kPositionRange);
  trcTextVert->setRange(0, kPositionRange);
  for (QSlider* slider : {trcTextHoriz, trcTextVert})
    slider->setEnabled(false);
  edtTextHoriz->setText(QStringLiteral("0"));
  edtTextVert->setText(QStringLiteral("0"));

  // Refilled on each FormShow, giving 64 sizes.
  suiFontSizeCmb->clear();
  for (int size = kSmallestFontSize; size <= kLargestFontSize; ++size)
    suiFontSizeCmb->addItem(QString::number(size));
  trcBrightness->setValue(record_.Brightness);
  trcContrast->setValue(record_.Contrast);
  trcSaturation->setValue(record_.Saturation);
  trcExposure->setValue(record_.Exposure);
  chkProcessText->setChecked(record_.ProcessText != 0);
  chkProcessImage->setChecked(record_.ProcessImage != 0);
  // A value the slider already held moved nothing: the preview takes all four now.
  EffectChanged();
  // Defaults only when the list has no items yet, so the items' own fonts are not overwritten.
  if (lsbox->count() == 0)
    ShowDefaults();
  setWindowTitle(QString::fromStdString(WaterMarkCaption(record_.SourceFile)));

  lsbox->setFocus();
  // The timer starts before OpenFile, so frames hooked from the opened file are shown as they
  // come.
  refreshTimer_->start();
  OpenFile();
  // Without a picture the items are still the file's: OK must not drop them.
  if (lsbox->count() == 0 && !record_.WaterMarks.empty())
    BuildLayers();
}

void TfrmWaterMark::ShowDefaults() {
  // The blockers keep FontControlChanged from running for each default; all four boxes report
  // again when the blockers leave scope.
  const QSignalBlocker fontQuiet(suiFontCmb), sizeQuiet(suiFontSizeCmb), colorQuiet(suiColorBoxcmb),
      backQuiet(suiColorBoxbackground);
  // The desktop's own family: the first of the list may well be a symbol font.
  const int family = suiFontCmb->findText(QApplication::font().family());
  suiFontCmb->setCurrentIndex(family >= 0 ? family : 0);
  suiFontSizeCmb->setCurrentIndex(kDefaultSizeIndex);
  suiColorBoxcmb->setCurrentIndex(TColorBox::kBlueIndex);
  suiColorBoxbackground->setCurrentIndex(TColorBox::kGreenIndex);
  trcTextTran->setValue(kDefaultTransparency);
  edtTextTran->setText(QString::number(kDefaultTransparency));
  rb1->setChecked(true);
  suiColorBoxbackground->setEnabled(true);
}

void TfrmWaterMark::pgcChange(int page) {
  // The first page shows the first preview; every other page shares the second.
  previewStack_->setCurrentIndex(page == 0 ? 0 : 1);
}

void TfrmWaterMark::btnOkClick() {
  // A text still being edited is ended first, so its last text is in the list row stored below.
  EndTextEdit();
  // Nothing reads the record any more while it is written.
  ClosePlayer();
  std::vector<TWmRec> items;
  items.reserve(items_.size());
  // Each row pairs the items_ entry with the list's text at the same row, plus its layer's
  // rectangle and alpha.
  for (std::size_t row = 0; row < items_.size(); ++row) {
    const TWmItemRec& entry = items_[row];
    items.push_back(StoredItem(entry.item, lsbox->item(int(row))->text().toStdString(),
                               entry.Layer->Rect(), entry.Layer->Alpha()));
  }
  record_.WaterMarks = std::move(items);
  record_.Brightness = trcBrightness->value();
  record_.Contrast = trcContrast->value();
  record_.Saturation = trcSaturation->value();
  record_.Exposure = trcExposure->value();
  // Stored as 1 or 0; FormShow reads any nonzero value as checked.
  record_.ProcessText = chkProcessText->isChecked() ? 1 : 0;
  record_.ProcessImage = chkProcessImage->isChecked() ? 1 : 0;
  // accept goes through done, which ends the edit and closes the player again.
  accept();
}

void TfrmWaterMark::btnCancelClick() {
  reject();
}

void TfrmWaterMark::btnHelpClick() {
  // The help address is the home address with kHelpPath appended.
  openWeb_(QString::fromStdString(global_.HomeUrl()) + QString::fromLatin1(kHelpPath));
}

void TfrmWaterMark::done(int result) {
  // By any path: the player lets go of the file and the items go with the dialog's view.
  EndTextEdit();
  ClosePlayer();
  // Stopping the timer keeps ShowHookedFrame from running while the dialog is hidden.
  refreshTimer_->stop();
  ImgView->Select(nullptr);
  QDialog::done(result);
}

bool TfrmWaterMark::eventFilter(QObject* watched, QEvent* event) {
  // Only the in-place text field is watched here; everything else goes on to QDialog.
  if (watched == edt1) {
    if (event->type() == QEvent::FocusOut) {
      EndTextEdit();
    } else if (event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Escape ends the edit, not the dialog.
      EndTextEdit();
      // Returning true consumes the Escape, so QDialog never sees it and does not reject.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmWaterMark::Warn(const QString& text) {
  // With warn_ empty the message is dropped without a box.
  if (warn_)
    warn_(text);
}

int TfrmWaterMark::SelectedRow() const {
  return RowOfLayer(ImgView->Selected());
}

}  // namespace qiro
