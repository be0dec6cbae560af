// The watermark editor's controls: where they are, what they show first, the tab chain.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/dialogs/watermark_dialog.h"
#include "gui/dialogs/watermark_list_delegate.h"
#include "gui/widgets/color_box.h"
#include "gui/widgets/layered_view.h"
#include "gui/widgets/player_host.h"
#include "gui/widgets/position_bar.h"
#include "gui/widgets/track_bar2.h"

namespace qiro {
namespace {

// The preview stack is fixed at this size, and the player host and position bar reuse it, so the
// native player window fills the stack and the seek bar is as wide as the picture.
constexpr int kPreviewWidth = 440;
constexpr int kPreviewHeight = 330;
// PlayerFileOpen replaces this range with the frame's width and height, but only when both are
// above zero, so a file reporting no size keeps 0 to 100.
constexpr int kPositionRange = 100;  // until the file tells its picture size

// Returns the same pointer with its own type, so a widget can be created, named and stored in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The field never takes keyboard focus, by click or by Tab, and its fixed width keeps the value
// column steady as the numbers change.
QLineEdit* ValueEdit(QWidget* parent, const char* name, int width) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setFixedWidth(width);
  edit->setAlignment(Qt::AlignRight);
  // Shows a value; the control beside it sets it.
  QPalette shown = edit->palette();
  // Painting the base in the window colour makes the field read like a label rather than a box to
  // type into.
  shown.setColor(QPalette::Base, shown.color(QPalette::Window));
  edit->setPalette(shown);
  return edit;
}

// With a page step of 10, PageUp and PageDown move the value by 10, so the 0 to 255 transparency
// slider crosses its range in about 26 steps.
QSlider* Slider(QWidget* parent, const char* name, int minimum, int maximum) {
  auto* slider = Named(new QSlider(Qt::Horizontal, parent), name);
  slider->setRange(minimum, maximum);
  slider->setPageStep(10);
  return slider;
}

QToolButton* ArrowButton(QWidget* parent, const char* name, Qt::ArrowType arrow, const char* hint) {
  auto* button = Named(new QToolButton(parent), name);
  button->setArrowType(arrow);
  button->setToolTip(QString::fromLatin1(hint));
  button->setFixedSize(20, 20);
  return button;
}

QLabel* Caption(const char* text, QWidget* parent) {
  return new QLabel(QString::fromLatin1(text), parent);
}

}  // namespace

// Creates every widget and stores it in a member that SetTabOrder and the player code use, so this
// has to run before either of them.
void TfrmWaterMark::BuildLayout() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);
  root->setSpacing(6);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  root->addLayout(top, 1);

  // The preview, its playback controls and the list of items.
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  top->addLayout(left);
  // Page 0 is the layered picture view and page 1 is the player's black area.
  // ShowEffectsOnStoredFrame switches back to page 0 to show a paused frame with effects applied.
  previewStack_ = Named(new QStackedWidget(this), "previewStack");
  previewStack_->setFixedSize(kPreviewWidth, kPreviewHeight);
  ImgView = Named(new TLayeredView(previewStack_), "ImgView");
  previewStack_->addWidget(ImgView);
  // The player draws into a native window; black until it does.
  auto* playerArea = new QWidget(previewStack_);
  // Without automatic fill, the palette's window colour is never painted, so the black set below
  // would not appear.
  playerArea->setAutoFillBackground(true);
  QPalette black = playerArea->palette();
  black.setColor(QPalette::Window, Qt::black);
  playerArea->setPalette(black);
  // The host has no layout and gets the preview size by hand. OpenFile passes its window id to the
  // player, and PlayerFileOpen reports its width and height as the screen size.
  imgPreview = Named(new TPlayerHost(playerArea), "imgPreview");
  imgPreview->setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
  // Each expose asks the player to repaint. Because player_ is dereferenced here, it must be set
  // before the host can be exposed.
  imgPreview->onExpose = [this] { player_->Redraw(); };
  previewStack_->addWidget(playerArea);
  left->addWidget(previewStack_);

  trcPreview = Named(new TPositionBar(this), "trcPreview");
  // PlayerFileOpen sets the maximum to this width, one step per pixel. SeekTo scales a position by
  // maximum to the duration, so 110 of 440 on a duration of 8,000,000 seeks to 2,000,000.
  trcPreview->setFixedWidth(kPreviewWidth);
  left->addWidget(trcPreview);
  auto* playback = new QHBoxLayout;
  playback->setSpacing(3);
  // OpenFile starts with both buttons disabled and enables only pause once the file opens. Each
  // click handler then enables the other button and disables its own.
  spdBtnPlay = Named(new QToolButton(this), "spdBtnPlay");
  spdBtnPlay->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  spdBtnPlay->setToolTip(QStringLiteral("play"));
  spdBtnPause = Named(new QToolButton(this), "spdBtnPause");
  spdBtnPause->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  spdBtnPause->setToolTip(QStringLiteral("pause"));
  lblPTS = Named(new QLabel(this), "lblPTS");
  lblLength = Named(new QLabel(this), "lblLength");
  lblLength->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  playback->addWidget(spdBtnPlay);
  playback->addWidget(spdBtnPause);
  playback->addSpacing(8);
  playback->addWidget(lblPTS);
  playback->addStretch(1);
  playback->addWidget(lblLength);
  left->addLayout(playback);

  auto* listGroup = new QGroupBox(QStringLiteral("Water Mark List"), this);
  auto* listLine = new QHBoxLayout(listGroup);
  listLine->setContentsMargins(6, 4, 6, 6);
  lsbox = Named(new QListWidget(listGroup), "lsbox");
  // The delegate paints every row at kRowHeight, so uniform sizes are exact and the view can use
  // one row's size for all of them.
  lsbox->setItemDelegate(new TWaterMarkListDelegate(kRowHeight, lsbox));
  lsbox->setUniformItemSizes(true);
  // Adjust lays the rows out again on resize, so the delegate's width, which comes from the
  // viewport, follows the list.
  lsbox->setResizeMode(QListView::Adjust);
  lsbox->setSelectionMode(QAbstractItemView::SingleSelection);
  lsbox->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lsbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A hidden edit on the viewport, so its geometry is in viewport coordinates. installEventFilter
  // sends its events through this dialog's eventFilter first.
  edt1 = Named(new QLineEdit(lsbox->viewport()), "edt1");
  edt1->hide();
  edt1->installEventFilter(this);
  QFont editFont = edt1->font();
  editFont.setPointSize(11);
  edt1->setFont(editFont);
  listLine->addWidget(lsbox, 1);
  auto* listButtons = new QVBoxLayout;
  listButtons->setSpacing(4);
  btnAddText = Named(new QPushButton(QStringLiteral("Add Text"), listGroup), "btnAddText");
  btnAddImage = Named(new QPushButton(QStringLiteral("Add Image"), listGroup), "btnAddImage");
  btnDelete = Named(new QPushButton(QStringLiteral("Delete"), listGroup), "btnDelete");
  btnUp = Named(new QPushButton(QStringLiteral("Up"), listGroup), "btnUp");
  btnDown = Named(new QPushButton(QStringLiteral("Down"), listGroup), "btnDown");
  // In a dialog, an auto-default button becomes the default while focused and Enter presses it.
  // Turning this off keeps Enter from triggering these commands.
  for (QPushButton* button : {btnAddText, btnAddImage, btnDelete, btnUp, btnDown}) {
    button->setAutoDefault(false);
    listButtons->addWidget(button);
  }
  listButtons->addStretch(1);
  listLine->addLayout(listButtons);
  left->addWidget(listGroup, 1);

  suiPageControl1 = Named(new QTabWidget(this), "suiPageControl1");
  // Tab 0 is the watermark page and tab 1 is the effect page. addTab adopts the unparented pages
  // that the builders return.
  suiPageControl1->addTab(BuildWatermarkPage(), QStringLiteral("Watermark"));
  suiPageControl1->addTab(BuildEffectPage(), QStringLiteral("Effect"));
  top->addWidget(suiPageControl1, 1);

  auto* buttons = new QHBoxLayout;
  btnHelp = Named(new QPushButton(QStringLiteral("&Help"), this), "btnHelp");
  btnOk = Named(new QPushButton(QStringLiteral("&Ok"), this), "btnOk");
  btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
  // The stretch separates Help on the left from Ok and Cancel on the right.
  for (QPushButton* button : {btnHelp, btnOk, btnCancel}) {
    button->setAutoDefault(false);
    button->setMinimumWidth(80);
  }
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  root->addLayout(buttons);
}

// Builds the page without a parent so addTab can adopt it. Four groups (font, background,
// position, time) stack over a final stretch, and column 1 of each grid takes the spare width.
QWidget* TfrmWaterMark::BuildWatermarkPage() {
  auto* page = Named(new QWidget, "tsWatermark");
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* font = new QGroupBox(QStringLiteral("Font"), page);
  auto* fontGrid = new QGridLayout(font);
  fontGrid->setContentsMargins(6, 4, 6, 6);
  fontGrid->setVerticalSpacing(4);
  suiFontCmb = Named(new QComboBox(font), "suiFontCmb");
  // Families that Qt marks private are left out, so the list holds only fonts meant to be shown to
  // users, in the order QFontDatabase gives them.
  for (const QString& family : QFontDatabase::families()) {
    if (!QFontDatabase::isPrivateFamily(family))
      suiFontCmb->addItem(family);
  }
  // The width is sized for 10 characters plus the icon rather than the longest family name, so a
  // long name cannot widen the page.
  suiFontCmb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  suiFontCmb->setMinimumContentsLength(10);
  suiFontSizeCmb = Named(new QComboBox(font), "suiFontSizeCmb");
  suiColorBoxcmb = Named(new TColorBox(font), "suiColorBoxcmb");
  suiColorBoxcmb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  suiColorBoxcmb->setMinimumContentsLength(8);
  fontGrid->addWidget(Caption("Font:", font), 0, 0);
  fontGrid->addWidget(suiFontCmb, 0, 1);
  fontGrid->addWidget(Caption("Font Size:", font), 1, 0);
  fontGrid->addWidget(suiFontSizeCmb, 1, 1);
  fontGrid->addWidget(Caption("Font Color:", font), 2, 0);
  fontGrid->addWidget(suiColorBoxcmb, 2, 1);
  fontGrid->addWidget(Caption("Font Style:", font), 3, 0);
  auto* styles = new QHBoxLayout;
  suiChkBold = Named(new QCheckBox(QStringLiteral("Bold"), font), "suiChkBold");
  suiChkItalic = Named(new QCheckBox(QStringLiteral("Italic"), font), "suiChkItalic");
  suiChkUnderline = Named(new QCheckBox(QStringLiteral("Underline"), font), "suiChkUnderline");
  suiChkStrikeOut = Named(new QCheckBox(QStringLiteral("Strike Out"), font), "suiChkStrikeOut");
  for (QCheckBox* box : {suiChkBold, suiChkItalic, suiChkUnderline, suiChkStrikeOut})
    styles->addWidget(box);
  styles->addStretch(1);
  fontGrid->addLayout(styles, 4, 0, 1, 2);
  fontGrid->setColumnStretch(1, 1);
  layout->addWidget(font);

  auto* background = new QGroupBox(QStringLiteral("Font background color"), page);
  auto* backgroundGrid = new QGridLayout(background);
  backgroundGrid->setContentsMargins(6, 4, 6, 6);
  backgroundGrid->setVerticalSpacing(4);
  // Both radio buttons have the background group as parent, so Qt keeps them mutually exclusive.
  rb1 = Named(new QRadioButton(QStringLiteral("Background color"), background), "rb1");
  rb2 = Named(new QRadioButton(QStringLiteral("Transparent"), background), "rb2");
  suiColorBoxbackground = Named(new TColorBox(background), "suiColorBoxbackground");
  suiColorBoxbackground->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  suiColorBoxbackground->setMinimumContentsLength(8);
  backgroundGrid->addWidget(rb1, 0, 0);
  backgroundGrid->addWidget(suiColorBoxbackground, 0, 1);
  backgroundGrid->addWidget(rb2, 1, 0);
  backgroundGrid->setColumnStretch(1, 1);
  layout->addWidget(background);

  auto* place = new QGroupBox(QStringLiteral("Position"), page);
  auto* placeGrid = new QGridLayout(place);
  placeGrid->setContentsMargins(6, 4, 6, 6);
  placeGrid->setVerticalSpacing(4);
  // Transparency runs from 0 to 255, and each value field beside a slider is 44 pixels wide.
  trcTextHoriz = Slider(place, "trcTextHoriz", 0, kPositionRange);
  edtTextHoriz = ValueEdit(place, "edtTextHoriz", 44);
  trcTextVert = Slider(place, "trcTextVert", 0, kPositionRange);
  edtTextVert = ValueEdit(place, "edtTextVert", 44);
  trcTextTran = Slider(place, "trcTextTran", 0, 255);
  edtTextTran = ValueEdit(place, "edtTextTran", 44);
  placeGrid->addWidget(Caption("Horizontal Position:", place), 0, 0);
  placeGrid->addWidget(trcTextHoriz, 0, 1);
  placeGrid->addWidget(edtTextHoriz, 0, 2);
  placeGrid->addWidget(Caption("Vertical Position:", place), 1, 0);
  placeGrid->addWidget(trcTextVert, 1, 1);
  placeGrid->addWidget(edtTextVert, 1, 2);
  placeGrid->addWidget(Caption("Transparency:", place), 2, 0);
  placeGrid->addWidget(trcTextTran, 2, 1);
  placeGrid->addWidget(edtTextTran, 2, 2);
  placeGrid->setColumnStretch(1, 1);
  layout->addWidget(place);

  auto* time = new QGroupBox(QStringLiteral("Time"), page);
  auto* timeGrid = new QGridLayout(time);
  timeGrid->setContentsMargins(6, 4, 6, 6);
  timeGrid->setVerticalSpacing(4);
  edtStart = ValueEdit(time, "edtStart", 64);
  edtEnd = ValueEdit(time, "edtEnd", 64);
  btnStartDown = ArrowButton(time, "btnStartDown", Qt::LeftArrow, "start one second earlier");
  btnStartUp = ArrowButton(time, "btnStartUp", Qt::RightArrow, "start one second later");
  btnEndDown = ArrowButton(time, "btnEndDown", Qt::LeftArrow, "end one second earlier");
  btnEndUp = ArrowButton(time, "btnEndUp", Qt::RightArrow, "end one second later");
  timeGrid->addWidget(Caption("Start time:", time), 0, 0);
  timeGrid->addWidget(edtStart, 0, 1);
  timeGrid->addWidget(btnStartDown, 0, 2);
  timeGrid->addWidget(btnStartUp, 0, 3);
  timeGrid->addWidget(Caption("End Time:", time), 1, 0);
  timeGrid->addWidget(edtEnd, 1, 1);
  timeGrid->addWidget(btnEndDown, 1, 2);
  timeGrid->addWidget(btnEndUp, 1, 3);
  // Column 4 is empty and takes all the spare width, so the fields and arrow buttons keep their
  // natural sizes at the left.
  timeGrid->setColumnStretch(4, 1);
  trcRange = Named(new TTrackBar2(time), "trcRange");
  // The second thumb gives the bar a lower and an upper position. PlayerFileOpen sets the range to
  // 0 up to the duration divided by 1,000,000 and truncated (90,500,000 gives 90), with the thumbs
  // at the two ends.
  trcRange->SetSecondThumb(true);
  trcRange->SetOrientation(TTrackOrientation::toHorizontal);
  trcRange->SetTrackSize(6);
  trcRange->SetTrackColor(QColor(0xC0, 0xDC, 0xC0));  // money green
  trcRange->SetTickStyle(TTickStyle::tiUserDrawn);
  trcRange->SetTickColor(QColor(0xA6, 0xCA, 0xF0));  // sky blue
  trcRange->SetThumbSize(12);
  trcRange->SetThumbStyle(TThumbStyle::tsRectangle);
  trcRange->SetThumbColor(QColor(0xD7, 0xE4, 0xF2));  // the inactive caption's gradient
  trcRange->setFixedSize(237, 21);
  timeGrid->addWidget(trcRange, 2, 0, 1, 5, Qt::AlignHCenter);
  layout->addWidget(time);
  layout->addStretch(1);
  return page;
}

// Builds the effect page, also kept in effectPage_, with one grid row of caption, slider and spin
// box per effect, followed by Reset and two hidden check boxes.
QWidget* TfrmWaterMark::BuildEffectPage() {
  effectPage_ = Named(new QWidget, "tsEffect");
  auto* layout = new QVBoxLayout(effectPage_);
  layout->setContentsMargins(6, 6, 6, 6);
  auto* grid = new QGridLayout;
  grid->setVerticalSpacing(10);
  // Each row holds the addresses of the members to fill, so one loop creates, names and stores
  // both controls of every effect.
  struct TRow {
    const char* caption;
    QSlider** slider;
    QSpinBox** spin;
    const char* sliderName;
    const char* spinName;
    int minimum, maximum;
  };
  // The slider and spin box of a row share its range, and btnResetClick's values of 255, 0, 255
  // and 0 each fall inside these ranges.
  const TRow rows[] = {
      {"Brightness:", &trcBrightness, &spnBrightness, "trcBrightness", "spnBrightness", 0, 512},
      {"Contrast:", &trcContrast, &spnContrast, "trcContrast", "spnContrast", -100, 100},
      {"Saturation:", &trcSaturation, &spnSaturation, "trcSaturation", "spnSaturation", 0, 512},
      {"Exposure:", &trcExposure, &spnExposure, "trcExposure", "spnExposure", -255, 512},
  };
  int line = 0;
  for (const TRow& row : rows) {
    *row.slider = Slider(effectPage_, row.sliderName, row.minimum, row.maximum);
    *row.spin = Named(new QSpinBox(effectPage_), row.spinName);
    (*row.spin)->setRange(row.minimum, row.maximum);
    grid->addWidget(Caption(row.caption, effectPage_), line, 0);
    grid->addWidget(*row.slider, line, 1);
    grid->addWidget(*row.spin, line, 2);
    ++line;
  }
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);
  auto* reset = new QHBoxLayout;
  btnReset = Named(new QPushButton(QStringLiteral("Reset"), effectPage_), "btnReset");
  btnReset->setAutoDefault(false);
  reset->addStretch(1);
  reset->addWidget(btnReset);
  layout->addLayout(reset);
  // These check boxes are created hidden and kept out of the layout, and btnResetClick still
  // clears them.
  chkProcessText = Named(new QCheckBox(effectPage_), "chkProcessText");
  chkProcessImage = Named(new QCheckBox(effectPage_), "chkProcessImage");
  chkProcessText->hide();
  chkProcessImage->hide();
  layout->addStretch(1);
  // Shown with the file's values, never enabled.
  effectPage_->setEnabled(false);
  return effectPage_;
}

// Every entry is a member set by BuildLayout and its page builders, so this runs after
// BuildLayout. The read-only value fields and the hidden edit are not in the chain.
void TfrmWaterMark::SetTabOrder() {
  // The list and its commands, the item's properties, the dialog's buttons, then playback.
  const std::vector<QWidget*> chain = {lsbox,
                                       btnAddText,
                                       btnAddImage,
                                       btnDelete,
                                       btnUp,
                                       btnDown,
                                       suiPageControl1,
                                       suiFontCmb,
                                       suiFontSizeCmb,
                                       suiColorBoxcmb,
                                       suiChkBold,
                                       suiChkItalic,
                                       suiChkUnderline,
                                       suiChkStrikeOut,
                                       rb1,
                                       rb2,
                                       suiColorBoxbackground,
                                       trcTextHoriz,
                                       trcTextVert,
                                       trcTextTran,
                                       btnStartDown,
                                       btnStartUp,
                                       btnEndDown,
                                       btnEndUp,
                                       trcRange,
                                       trcBrightness,
                                       spnBrightness,
                                       trcContrast,
                                       spnContrast,
                                       trcSaturation,
                                       spnSaturation,
                                       trcExposure,
                                       spnExposure,
                                       btnReset,
                                       btnOk,
                                       btnCancel,
                                       btnHelp,
                                       trcPreview,
                                       spdBtnPlay,
                                       spdBtnPause};
  // Each call links a widget to the next one, so the 40 entries give 39 calls.
  for (std::size_t index = 1; index < chain.size(); ++index)
    setTabOrder(chain[index - 1], chain[index]);
  // The picture takes clicks, not keys.
  ImgView->setFocusPolicy(Qt::ClickFocus);
}

}  // namespace qiro
