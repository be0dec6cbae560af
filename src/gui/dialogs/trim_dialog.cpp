#include "gui/dialogs/trim_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/batch.h"
#include "app/preview_texts.h"
#include "gui/application.h"
#include "gui/widgets/marked_position_bar.h"
#include "gui/widgets/player_host.h"
#include "media/loader.h"

namespace qiro {
namespace {

constexpr const char* kTimePrefix = "Time:    ";
constexpr const char* kDurationPrefix = "Duration:    ";
constexpr const char* kZeroClock = "00:00:00";
// The libraries' seek flag for "any frame": the rewind at the end lands exactly on 0.
constexpr int kSeekAnyFrame = 4;

QString TimeText(std::int64_t microseconds) {
  return QString::fromStdString(FormatPosition(microseconds));
}

QToolButton* ImageButton(QWidget* parent, QStyle::StandardPixmap icon, const char* hint,
                         const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(16, 16));
  button->setToolTip(QString::fromLatin1(hint));
  return button;
}

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
  auto* button = new QPushButton(QString::fromLatin1(caption), parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

QLineEdit* TimeField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(QStringLiteral("0"), parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::ClickFocus);
  field->setAlignment(Qt::AlignCenter);
  return field;
}

}  // namespace

TfrmTrim::TfrmTrim(QWidget* parent)
    : QDialog(parent),
      player_(std::make_unique<DARAzorez>()),
      previewArea_(new QWidget(this)),
      imgPreview_(new TPlayerHost(previewArea_)),
      trcPreview_(new TMarkedPositionBar(this)),
      imgbtnPlay_(ImageButton(this, QStyle::SP_MediaPlay, "play", "imgbtnPlay")),
      imgbtnpause_(ImageButton(this, QStyle::SP_MediaPause, "pause", "imgbtnpause")),
      lblPTS_(new QLabel(QStringLiteral("Play Time"), this)),
      lblLength_(new QLabel(QStringLiteral("Length"), this)),
      btnSetStart_(Button(this, "<- &Set Start", "btnSetStart")),
      edtStart_(TimeField(this, "edtStart")),
      btnSetEnd_(Button(this, "Set &End ->", "btnSetEnd")),
      edtTrimLength_(TimeField(this, "edtTrimLength")),
      btnDefault_(Button(this, "&Reset", "btnDefault")),
      btnOk_(Button(this, "Ok", "btnOk")),
      btnCancel_(Button(this, "Cancel", "btnCancel")) {
  setObjectName(QStringLiteral("frmTrim"));
  setWindowTitle(QStringLiteral("Trim"));
  setModal(true);
  BuildLayout();
  setFixedSize(kWidth, kHeight);

  // Loaded once here; a show whose libraries are still missing tries again and says why.
  if (!player_->AVLibLoaded())
    player_->LoadAVLib(DefaultLibraryFolder());

  player_->SetOnFileOpen(
      [this](TCustomPlayer*, std::int64_t duration, int, int, int& screenWidth, int& screenHeight) {
        PlayerFileOpen(duration, screenWidth, screenHeight);
      });
  player_->SetOnPosition(
      [this](TCustomPlayer*, std::int64_t position) { PlayerPosition(position); });
  player_->SetOnState([this](TCustomPlayer*, TPlayState state) { PlayerState(state); });
  imgPreview_->onExpose = [this] {
    if (opened_ && imgPreview_->isVisible())
      player_->Redraw();
  };

  settle_.setSingleShot(true);
  settle_.setInterval(kSeekSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { SeekSettled(); });
  trcPreview_->installEventFilter(this);
  connect(trcPreview_, &TPositionBar::seekRequested, this,
          [this](int position) { trcPreviewSeek(position); });
  connect(imgbtnPlay_, &QToolButton::clicked, this, Guarded([this] { imgbtnPlayClick(); }));
  connect(imgbtnpause_, &QToolButton::clicked, this, Guarded([this] { imgbtnpauseClick(); }));
  connect(btnSetStart_, &QPushButton::clicked, this, [this] { btnSetStartClick(); });
  connect(btnSetEnd_, &QPushButton::clicked, this, [this] { btnSetEndClick(); });
  connect(btnDefault_, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
  connect(btnOk_, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTrim::~TfrmTrim() {
  // The handlers reach this dialog's controls: they go before the player closes.
  player_->SetOnFileOpen(nullptr);
  player_->SetOnPosition(nullptr);
  player_->SetOnState(nullptr);
  player_->Close(true);
}

void TfrmTrim::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(17, 12, 17, 12);
  layout->setSpacing(6);

  // Black while nothing plays; the player's window covers it while the file is open.
  previewArea_->setObjectName(QStringLiteral("imgPreviewArea"));
  previewArea_->setFixedSize(kPreviewWidth, kPreviewHeight);
  previewArea_->setAutoFillBackground(true);
  QPalette black = previewArea_->palette();
  black.setColor(QPalette::Window, Qt::black);
  previewArea_->setPalette(black);
  imgPreview_->setObjectName(QStringLiteral("imgPreview"));
  imgPreview_->setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
  imgPreview_->hide();
  layout->addWidget(previewArea_, 0, Qt::AlignHCenter);

  trcPreview_->setObjectName(QStringLiteral("trcPreview"));
  trcPreview_->setFixedWidth(kPreviewWidth);
  layout->addWidget(trcPreview_, 0, Qt::AlignHCenter);

  auto* playLine = new QHBoxLayout;
  playLine->setSpacing(3);
  playLine->addWidget(imgbtnPlay_);
  playLine->addWidget(imgbtnpause_);
  playLine->addSpacing(10);
  lblPTS_->setObjectName(QStringLiteral("lblPTS"));
  lblLength_->setObjectName(QStringLiteral("lblLength"));
  lblLength_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  playLine->addWidget(lblPTS_);
  playLine->addStretch(1);
  playLine->addWidget(lblLength_);
  layout->addLayout(playLine);
  layout->addSpacing(8);

  // The arrows point at the field each button fills.
  auto* markLine = new QHBoxLayout;
  markLine->setSpacing(6);
  for (QLineEdit* field : {edtStart_, edtTrimLength_})
    field->setFixedWidth(110);
  markLine->addWidget(edtStart_);
  markLine->addWidget(btnSetStart_);
  markLine->addStretch(1);
  markLine->addWidget(btnSetEnd_);
  markLine->addWidget(edtTrimLength_);
  layout->addLayout(markLine);
  layout->addStretch(1);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);

  auto* buttonLine = new QHBoxLayout;
  buttonLine->addWidget(btnDefault_);
  buttonLine->addStretch(1);
  btnOk_->setDefault(true);
  for (QPushButton* button : {btnDefault_, btnOk_, btnCancel_})
    button->setMinimumWidth(80);
  buttonLine->addWidget(btnOk_);
  buttonLine->addWidget(btnCancel_);
  layout->addLayout(buttonLine);
}

void TfrmTrim::SetSource(const std::string& file, std::int64_t trimStart, std::int64_t trimLength) {
  file_ = file;
  trimStart_ = trimStart;
  trimLength_ = trimLength;
}

void TfrmTrim::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous())
    Guarded([this] { FormShow(); })();
}

void TfrmTrim::FormShow() {
  // Nothing of an earlier show is left: no marks, no file, nothing to confirm.
  lblPTS_->clear();
  lblLength_->clear();
  marks_ = {};
  confirmation_ = {};
  opened_ = false;
  ended_ = false;
  dragging_ = false;
  settle_.stop();
  settledPosition_.reset();
  edtStart_->setText(QStringLiteral("0"));
  edtTrimLength_->setText(QStringLiteral("0"));
  trcPreview_->setValue(0);
  trcPreview_->ClearSelection();
  trcPreview_->SetThumbVisible(false);
  // Also when the file cannot be opened, the caption names it.
  setWindowTitle(QString::fromStdString(TrimCaption(file_)));
  for (QWidget* control : std::initializer_list<QWidget*>{
           imgbtnPlay_, imgbtnpause_, trcPreview_, btnSetStart_, btnSetEnd_, btnDefault_, btnOk_})
    control->setEnabled(false);

  if (!LoadLibraries())
    return;
  imgPreview_->show();
  if (!player_->Open(file_, imgPreview_->WindowId())) {
    imgPreview_->hide();
    Warn("Cannot play " + QString::fromStdString(file_) + ": " +
         QString::fromStdString(WithoutFilePrefix(file_, player_->LastError())));
    return;
  }
  opened_ = true;
  marks_ = MarksOfTrim(trimStart_, trimLength_, marks_.duration);
  imgbtnpause_->setEnabled(true);
  for (QWidget* control :
       std::initializer_list<QWidget*>{trcPreview_, btnSetStart_, btnSetEnd_, btnDefault_, btnOk_})
    control->setEnabled(true);
  edtStart_->setText(TimeText(marks_.start));
  edtTrimLength_->setText(TimeText(marks_.end));
  ShowMarksOnBar();
}

bool TfrmTrim::LoadLibraries() {
  if (player_->AVLibLoaded() || player_->LoadAVLib(DefaultLibraryFolder()))
    return true;
  Warn(QString::fromStdString(player_->LastError()));
  return false;
}

void TfrmTrim::PlayerFileOpen(std::int64_t duration, int& screenWidth, int& screenHeight) {
  screenWidth = imgPreview_->width();
  screenHeight = imgPreview_->height();
  marks_ = {0, 0, duration};
  edtStart_->setText(QStringLiteral("0"));
  edtTrimLength_->setText(QStringLiteral("0"));
  lblLength_->setText(kDurationPrefix + TimeText(duration));
  lblPTS_->setText(QStringLiteral("0.0"));
  trcPreview_->setMaximum(trcPreview_->width());
  trcPreview_->ClearSelection();
  trcPreview_->SetThumbVisible(duration > 0);
  trcPreview_->setValue(0);
}

void TfrmTrim::PlayerPosition(std::int64_t position) {
  lblPTS_->setText(kTimePrefix + TimeText(position));
  if (!dragging_)
    trcPreview_->setValue(BarPositionOfTime(position, marks_.duration, trcPreview_->maximum()));
  else if (settle_.isActive())
    settledPosition_ = position;
}

void TfrmTrim::PlayerState(TPlayState state) {
  if (state != psEnd || !opened_)
    return;
  // Played out: back to the start, paused, ready to play again.
  ended_ = true;
  // The bar goes off under a held mouse and never sees the release: the drag ends here.
  settle_.stop();
  settledPosition_.reset();
  dragging_ = false;
  trcPreview_->setValue(0);
  player_->Seek(kSeekAnyFrame, false, 0);
  player_->Pause();
  imgbtnPlay_->setEnabled(true);
  imgbtnpause_->setEnabled(false);
  trcPreview_->ClearSelection();
  trcPreview_->setEnabled(false);
  lblPTS_->setText(QString::fromLatin1(kZeroClock));
  lblLength_->setText(QString::fromLatin1(kZeroClock));
}

bool TfrmTrim::eventFilter(QObject* watched, QEvent* event) {
  // From the press on the bar until a moment after the seek on release, playback reports do not
  // move the thumb away from the user.
  if (watched == trcPreview_ && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && trcPreview_->isEnabled() &&
      trcPreview_->ThumbVisible()) {
    settle_.stop();
    settledPosition_.reset();
    dragging_ = true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmTrim::SeekSettled() {
  dragging_ = false;
  // A paused player reports where a seek landed (the key picture before the target) once, and
  // usually while the bar still waits: the thumb goes there, where a mark set now would be.
  if (settledPosition_)
    trcPreview_->setValue(
        BarPositionOfTime(*settledPosition_, marks_.duration, trcPreview_->maximum()));
  settledPosition_.reset();
}

void TfrmTrim::trcPreviewSeek(int position) {
  if (opened_)
    player_->Seek(0, false, TimeOfBarPosition(position, trcPreview_->maximum(), marks_.duration));
  settle_.start();
}

std::int64_t TfrmTrim::MarkablePosition() const {
  if (!opened_)
    return -1;
  const std::int64_t position = player_->CurrentPosition();
  // The player may report a little past the end; the end is as far as a mark goes.
  return marks_.duration > 0 ? std::min(position, marks_.duration) : position;
}

void TfrmTrim::btnSetStartClick() {
  const std::int64_t position = MarkablePosition();
  if (position <= 0)
    return;
  marks_.start = position;
  edtStart_->setText(TimeText(position));
  trcPreview_->SetSelectionStart(trcPreview_->value());
}

void TfrmTrim::btnSetEndClick() {
  const std::int64_t position = MarkablePosition();
  if (position <= 0)
    return;
  marks_.end = position;
  edtTrimLength_->setText(TimeText(position));
  trcPreview_->SetSelectionEnd(trcPreview_->value());
}

void TfrmTrim::btnDefaultClick() {
  marks_.start = 0;
  marks_.end = marks_.duration;
  edtStart_->setText(QString::fromLatin1(kZeroClock));
  edtTrimLength_->setText(TimeText(marks_.duration));
  trcPreview_->SetSelection(0, trcPreview_->maximum());
}

void TfrmTrim::btnOkClick() {
  // Without an opened file there is nothing to confirm: the button is off then, so that the
  // row's trim is never replaced by one made of nothing.
  if (!opened_)
    return;
  confirmation_ = ConfirmTrim(marks_);
  accept();
}

void TfrmTrim::imgbtnPlayClick() {
  player_->Resume();
  if (ended_) {
    // Playing again after the end: the duration and the marked span come back.
    ended_ = false;
    lblLength_->setText(kDurationPrefix + TimeText(marks_.duration));
    ShowMarksOnBar();
  }
  imgbtnPlay_->setEnabled(false);
  imgbtnpause_->setEnabled(true);
  trcPreview_->setEnabled(true);
}

void TfrmTrim::imgbtnpauseClick() {
  player_->Pause();
  imgbtnpause_->setEnabled(false);
  imgbtnPlay_->setEnabled(true);
}

void TfrmTrim::ShowMarksOnBar() {
  const int maximum = trcPreview_->maximum();
  trcPreview_->SetSelection(BarPositionOfTime(marks_.start, marks_.duration, maximum),
                            BarPositionOfTime(marks_.end, marks_.duration, maximum));
}

void TfrmTrim::done(int result) {
  // However the dialog closes, playback ends with it. Reports that arrive while the player
  // closes find nothing open.
  opened_ = false;
  player_->Close(true);
  imgPreview_->hide();
  settle_.stop();
  settledPosition_.reset();
  dragging_ = false;
  QDialog::done(result);
}

void TfrmTrim::Warn(const QString& text) {
  // After the dialog is on the screen, so that the message shows over it.
  QTimer::singleShot(0, this, [this, text] {
    if (warn)
      warn(text);
    else
      QMessageBox::warning(this, QStringLiteral("Warning"), text);
  });
}

}  // namespace qiro
