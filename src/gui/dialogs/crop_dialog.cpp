/*
 * A modal dialog that plays the record's source file in a hidden player window. The player's frame
 * hook copies frames into a locked buffer, and a timer draws the newest one into the preview.
 * Margins are edited with the arrow spin edits or by dragging the rectangle tracker, both through
 * TCropEditor, and updating_ blocks feedback while the code sets spin values. Auto runs border
 * detection on a worker thread and posts the result back, guarded by the shared alive flag. OK
 * writes the margins and zoom mode into the record. FormClose tears everything down once.
 */
#include "gui/dialogs/crop_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <climits>
#include <cstring>

#include "app/preview_texts.h"
#include "gui/application.h"
#include "gui/widgets/picture_canvas.h"
#include "gui/widgets/player_host.h"
#include "gui/widgets/position_bar.h"
#include "gui/widgets/rect_tracker.h"
#include "media/loader.h"
#include "media/main_thread.h"

namespace qiro {
namespace {

// The preview's colour before the file opens (0x00F0CAA6 as blue, green, red).
const QColor kPreviewBlue(0xA6, 0xCA, 0xF0);
// The libraries' seek flag for "any frame": the rewind at the end lands exactly on 0.
constexpr int kSeekAnyFrame = 4;

// Spin edits that step with their arrows (buttons, keys, wheel) but take no typing.
class TArrowSpinBox : public QSpinBox {
 public:
  explicit TArrowSpinBox(QWidget* parent) : QSpinBox(parent) {
    // The read-only line edit keeps typing out, while arrow steps still reach stepBy. The full int
    // range leaves every limit to TCropEditor::SpinChanged, which answers the value to show.
    lineEdit()->setReadOnly(true);
    setRange(INT_MIN, INT_MAX);
    setSingleStep(1);
    setAlignment(Qt::AlignRight);
  }
};

// The hook's picture as a QImage over its own pixels.
QImage ImageOver(const TBitmap24& bitmap) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
    return {};
  // A QImage built over a data pointer does not copy the pixels: the image is only valid while the
  // bitmap keeps that memory. The bitmap's stride is passed for each row's length.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.Stride(),
                QImage::Format_BGR888);
}

int ZoomIndex(const std::string& zoom) {
  // Example: "lbox" selects Letterbox. "orig" or "cent" give -1, which leaves the box with no
  // selection. Any other text selects Full screen.
  if (zoom == "lbox")
    return 1;
  // Two modes this two-item box does not offer select nothing.
  if (zoom == "orig" || zoom == "cent")
    return -1;
  return 0;
}

}  // namespace

QString CropLengthText(std::int64_t microseconds) {
  // %.3lld pads the milliseconds to three digits. Example: 5,007,000 microseconds gives "5.007
  // Second".
  return QString::asprintf("%lld.%.3lld Second", static_cast<long long>(microseconds / 1000000),
                           static_cast<long long>((microseconds / 1000) % 1000));
}

QString CropSourceCaption(const QString& path) {
  // Paths of up to 50 characters are shown whole. Longer ones keep their first 44 characters, then
  // "..", the dot and suffix if any, and two spaces.
  if (path.size() < 51)
    return path;
  const QString suffix = QFileInfo(path).suffix();
  return path.left(44) + ".." + (suffix.isEmpty() ? QString() : "." + suffix) + "  ";
}

// rectTracker_ is a child of the preview canvas, so its geometry is in the canvas's coordinates,
// the same as the box built from imgPreview_->rect().
TfrmCrop::TfrmCrop(TlvFilesRecord& record, QWidget* parent)
    : QDialog(parent),
      record_(record),
      player_(std::make_unique<DARAzorez>()),
      imgPreview_(new TPictureCanvas(QSize(kPreviewWidth, kPreviewHeight), this)),
      rectTracker_(new TRectTracker(imgPreview_)),
      pan1_(new TPlayerHost(this)),
      spedUp_(MarginEdit("spedUp", TCropSide::csUp)),
      spedDown_(MarginEdit("spedDown", TCropSide::csDown)),
      spedLeft_(MarginEdit("spedLeft", TCropSide::csLeft)),
      spedRight_(MarginEdit("spedRight", TCropSide::csRight)),
      btnReset_(new QPushButton(QStringLiteral("Reset"), this)),
      btnDefault_(new QPushButton(QStringLiteral("&Default"), this)),
      btnAuto_(new QPushButton(QStringLiteral("&Auto"), this)),
      btnOk_(new QPushButton(QStringLiteral("OK"), this)),
      btnCancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      trcPreview_(new TPositionBar(this)),
      imgbtnPlay_(new QToolButton(this)),
      imgbtnpause_(new QToolButton(this)),
      lblSourceName_(new QLabel(this)),
      lblPTS_(new QLabel(this)),
      lblLength_(new QLabel(this)),
      lblAutoResult_(new QLabel(this)),
      cmbZoom_(new QComboBox(this)),
      timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Crop"));
  setModal(true);
  setFixedSize(kWidth, kHeight);
  BuildLayout();

  player_->SetHook(true);
  // The player's callbacks capture this; FormClose clears all four before the dialog goes. Of the
  // open report, only the duration is used.
  player_->SetOnFileOpen([this](TCustomPlayer*, std::int64_t duration, int, int, int&, int&) {
    PlayerFileOpen(duration);
  });
  player_->SetOnHook(
      [this](TCustomPlayer*, TBitmap24& bitmap, std::int64_t) { PlayerHook(bitmap); });
  player_->SetOnPosition(
      [this](TCustomPlayer*, std::int64_t position) { PlayerPosition(position); });
  player_->SetOnState([this](TCustomPlayer*, TPlayState state) { PlayerState(state); });

  connect(rectTracker_, &TRectTracker::mousePressed, this, [this] { RectTrackerMouseDown(); });
  connect(rectTracker_, &TRectTracker::mouseMoved, this, [this] { RectTrackerMouseMove(); });
  connect(btnReset_, &QPushButton::clicked, this, [this] { btnResetClick(); });
  // Default and Reset do the same thing: all margins go back to 0.
  connect(btnDefault_, &QPushButton::clicked, this, [this] { btnResetClick(); });
  connect(btnAuto_, &QPushButton::clicked, this, Guarded([this] { btnAutoClick(); }));
  connect(btnOk_, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel_, &QPushButton::clicked, this, [this] { reject(); });
  // Both a value change and the bar's own seek request go to trcPreviewChange, which ignores
  // changes while a drag is in progress.
  connect(trcPreview_, &TPositionBar::valueChanged, this,
          [this](int position) { trcPreviewChange(position); });
  connect(trcPreview_, &TPositionBar::seekRequested, this,
          [this](int position) { trcPreviewChange(position); });
  connect(imgbtnPlay_, &QToolButton::clicked, this, Guarded([this] { imgbtnPlayClick(); }));
  connect(imgbtnpause_, &QToolButton::clicked, this, [this] { imgbtnpauseClick(); });
  connect(timer_, &QTimer::timeout, this, [this] { TimerTimer(); });
  // The timer paces preview redraws from the hook's buffer, apart from the rate at which the
  // player delivers frames.
  timer_->start(kTimerInterval);
}

TfrmCrop::~TfrmCrop() {
  // FormClose returns at once if done() already ran it. Setting the flag to false makes any
  // detection result still queued skip this object.
  FormClose();
  *alive_ = false;
}

QSpinBox* TfrmCrop::MarginEdit(const char* name, TCropSide side) {
  auto* edit = new TArrowSpinBox(this);
  edit->setObjectName(QString::fromLatin1(name));
  // updating_ tells the user's steps apart from the code's own setValue calls, which would
  // otherwise come back into spedChange.
  connect(edit, &QSpinBox::valueChanged, this, [this, side](int value) {
    if (!updating_)
      spedChange(side, value);
  });
  return edit;
}

void TfrmCrop::BuildLayout() {
  imgPreview_->setObjectName(QStringLiteral("imgPreview"));
  rectTracker_->setObjectName(QStringLiteral("RectTracker"));
  rectTracker_->hide();
  // The player draws into a window of its own that nobody sees; the preview shows its frames.
  pan1_->setObjectName(QStringLiteral("pan1"));
  pan1_->setGeometry(0, 0, 16, 12);
  pan1_->hide();
  btnReset_->setObjectName(QStringLiteral("btnReset"));
  btnDefault_->setObjectName(QStringLiteral("btnDefault"));
  btnAuto_->setObjectName(QStringLiteral("btnAuto"));
  btnAuto_->setToolTip(QStringLiteral("Find the black bars around the picture"));
  btnOk_->setObjectName(QStringLiteral("btnOk"));
  btnOk_->setDefault(true);
  btnCancel_->setObjectName(QStringLiteral("btnCancel"));
  trcPreview_->setObjectName(QStringLiteral("trcPreview"));
  trcPreview_->setFixedWidth(kPreviewWidth);
  imgbtnPlay_->setObjectName(QStringLiteral("imgbtnPlay"));
  imgbtnPlay_->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  imgbtnPlay_->setToolTip(QStringLiteral("play"));
  imgbtnpause_->setObjectName(QStringLiteral("imgbtnpause"));
  imgbtnpause_->setIcon(style()->standardIcon(QStyle::SP_MediaPause));
  imgbtnpause_->setToolTip(QStringLiteral("pause"));
  lblSourceName_->setObjectName(QStringLiteral("lblSourceName"));
  lblPTS_->setObjectName(QStringLiteral("lblPTS"));
  lblLength_->setObjectName(QStringLiteral("lblLength"));
  lblAutoResult_->setObjectName(QStringLiteral("lblAutoResult"));
  lblAutoResult_->setWordWrap(true);
  lblAutoResult_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  cmbZoom_->setObjectName(QStringLiteral("cmbZoom"));
  cmbZoom_->addItems({QStringLiteral("Full screen"), QStringLiteral("Letterbox")});
  // The zoom box is hidden, yet OK still reads its index.
  cmbZoom_->hide();
  timer_->setObjectName(QStringLiteral("Timer"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(12);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  left->addWidget(imgPreview_);
  left->addWidget(trcPreview_);
  auto* playLine = new QHBoxLayout;
  playLine->setSpacing(3);
  playLine->addWidget(imgbtnPlay_);
  playLine->addWidget(imgbtnpause_);
  playLine->addSpacing(12);
  playLine->addWidget(new QLabel(QStringLiteral("Time:"), this));
  playLine->addWidget(lblPTS_);
  playLine->addStretch(1);
  playLine->addWidget(new QLabel(QStringLiteral("Length:"), this));
  playLine->addWidget(lblLength_);
  left->addLayout(playLine);
  top->addLayout(left);

  auto* right = new QVBoxLayout;
  right->setSpacing(8);
  auto* margins = new QGroupBox(QStringLiteral("Margins"), this);
  auto* grid = new QGridLayout(margins);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  const std::pair<const char*, QSpinBox*> edits[] = {
      {"Up", spedUp_}, {"Down", spedDown_}, {"Left", spedLeft_}, {"Right", spedRight_}};
  int row = 0;
  for (const auto& [caption, edit] : edits) {
    auto* label = new QLabel(QString::fromLatin1(caption), margins);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    ++row;
  }
  grid->setColumnStretch(1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addWidget(btnAuto_);
  buttons->addWidget(btnReset_);
  grid->addLayout(buttons, row++, 0, 1, 2);
  grid->addWidget(lblAutoResult_, row, 0, 1, 2);
  right->addWidget(margins);
  auto* hint = new QLabel(
      QStringLiteral("Drag the frame or its handles over the picture, or step the margins with "
                     "the arrows. Auto looks for black bars around the picture."),
      this);
  hint->setWordWrap(true);
  hint->setEnabled(false);  // drawn in the muted text colour
  right->addWidget(hint);
  right->addStretch(1);
  right->addWidget(cmbZoom_);
  top->addLayout(right, 1);
  layout->addLayout(top);

  auto* source = new QHBoxLayout;
  source->addWidget(new QLabel(QStringLiteral("Source File:"), this));
  source->addWidget(lblSourceName_, 1);
  layout->addLayout(source);
  layout->addStretch(1);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnDefault_);
  bottom->addStretch(1);
  bottom->addWidget(btnOk_);
  bottom->addWidget(btnCancel_);
  layout->addLayout(bottom);

  // The margin controls and both play buttons start disabled; FormShow enables them once a file
  // with a usable video stream is open.
  SetMarginsEnabled(false);
  imgbtnPlay_->setEnabled(false);
  imgbtnpause_->setEnabled(false);
}

void TfrmCrop::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow runs only on the first show that is not spontaneous. A restore from the taskbar comes
  // as a spontaneous show and must not open the file again.
  if (shown_ || event->spontaneous())
    return;
  shown_ = true;
  Guarded([this] { FormShow(); })();
}

void TfrmCrop::FormShow() {
  lblSourceName_->clear();
  lblPTS_->clear();
  lblLength_->clear();
  paused_ = true;
  stopped_ = true;
  cmbZoom_->setCurrentIndex(ZoomIndex(record_.ZoomMode));

  imgPreview_->Fill(kPreviewBlue);
  {
    std::lock_guard lock(frameLock_);
    // A fresh frame buffer is made under frameLock_, the lock that the hook and the timer also
    // take.
    previewFrame_ = std::make_unique<TBitmap24>();
  }
  // On failure opened_ stays false, so OK leaves the record's margins as they were.
  if (!OpenSelectedFile()) {
    imgbtnPlay_->setEnabled(false);
    imgbtnpause_->setEnabled(false);
    return;
  }
  opened_ = true;
  TAVProbe& probe = player_->Probe();
  TVideoStreamInfo video;
  // Without a usable video stream, the editor gets an empty box, so Reset does nothing, and Auto
  // returns early because videoSize_ stays empty.
  if (probe.VideoStreamCount < 1 || !probe.GetVideoStreamInfo(probe.FirstVideoStream, video) ||
      video.Width <= 0 || video.Height <= 0) {
    rectTracker_->hide();
    editor_ = TCropEditor();
    ShowMargins();
    SetMarginsEnabled(false);
  } else {
    videoSize_ = QSize(video.Width, video.Height);
    // The frame the player holds right now is drawn at once, so the picture is shown before the
    // timer's first redraw.
    imgPreview_->DrawFitted(ImageOver(player_->CurrentFrame()));
    const QRect box = CropPictureBox(videoSize_, imgPreview_->rect());
    const TCropMargins storedView{record_.ViewCropUp, record_.ViewCropDown, record_.ViewCropLeft,
                                  record_.ViewCropRight};
    editor_.Load(box, storedView);
    // Margins stored exactly (by Auto) survive an OK that leaves their spin values alone.
    const TCropMargins storedVideo{record_.CropTop, record_.CropBottom, record_.CropLeft,
                                   record_.CropRight};
    // Example: a stored video up of 37 on a video 1080 high, with a box 270 high, shows as 9.25,
    // which rounds to 9. If all four stored preview margins match like this, the exact values are
    // kept.
    if (ScaleMarginsToView(storedVideo, box.size(), videoSize_) == storedView)
      detected_ = TDetectedCrop{storedView, storedVideo};
    // The spin edits show the values as they were confirmed, even where this box cannot hold
    // them all.
    updating_ = true;
    spedUp_->setValue(record_.ViewCropUp);
    spedDown_->setValue(record_.ViewCropDown);
    spedLeft_->setValue(record_.ViewCropLeft);
    spedRight_->setValue(record_.ViewCropRight);
    updating_ = false;
    ShowRectangle();
    rectTracker_->show();
    SetMarginsEnabled(true);
  }

  const QString path = QString::fromStdString(record_.SourceFile);
  lblSourceName_->setText(CropSourceCaption(path));
  lblSourceName_->setToolTip(path);
  TFileStreamInfo file;
  // PlayerFileOpen also writes the length label, in its own clock format.
  probe.GetFileStreamInfo(file);
  lblLength_->setText(CropLengthText(file.Duration));
  rectTracker_->update();
}

bool TfrmCrop::OpenSelectedFile() {
  // The libraries are loaded once. A failure is reported and leaves the dialog with no file.
  if (!player_->AVLibLoaded() && !player_->LoadAVLib(DefaultLibraryFolder())) {
    Warn(QString::fromStdString(player_->LastError()));
    return false;
  }
  // The player draws into pan1_'s hidden native window.
  if (!player_->Open(record_.SourceFile, pan1_->WindowId())) {
    Warn("Cannot play " + QString::fromStdString(record_.SourceFile) + ": " +
         QString::fromStdString(player_->LastError()));
    return false;
  }
  // A successful open leaves the file playing: play is disabled and pause enabled.
  paused_ = false;
  stopped_ = false;
  imgbtnPlay_->setEnabled(false);
  imgbtnpause_->setEnabled(true);
  return true;
}

void TfrmCrop::SetMarginsEnabled(bool enabled) {
  // The tracker and Auto are switched together; after a detection, Auto takes the tracker's
  // enabled state again.
  for (QWidget* control : {static_cast<QWidget*>(rectTracker_), static_cast<QWidget*>(spedUp_),
                           static_cast<QWidget*>(spedDown_), static_cast<QWidget*>(spedLeft_),
                           static_cast<QWidget*>(spedRight_), static_cast<QWidget*>(btnAuto_)}) {
    control->setEnabled(enabled);
  }
}

void TfrmCrop::ShowMargins() {
  const TCropMargins& margins = editor_.Margins();
  updating_ = true;
  spedUp_->setValue(margins.up);
  spedDown_->setValue(margins.down);
  spedLeft_->setValue(margins.left);
  spedRight_->setValue(margins.right);
  updating_ = false;
}

void TfrmCrop::ShowRectangle() {
  rectTracker_->setGeometry(editor_.Rect());
  imgPreview_->SetDimmed(editor_.Box(), editor_.Rect());
}

void TfrmCrop::spedChange(TCropSide side, int value) {
  QSpinBox* edits[] = {spedUp_, spedDown_, spedLeft_, spedRight_};
  // The array follows TCropSide's order (up, down, left, right), so the enum value picks the edit.
  QSpinBox* edit = edits[int(side)];
  const int shown = editor_.SpinChanged(side, value);
  // When the editor refused or clamped the value, the spin edit is set back without coming into
  // here again.
  if (shown != value) {
    updating_ = true;
    edit->setValue(shown);
    updating_ = false;
  }
  ShowRectangle();
}

void TfrmCrop::RectTrackerMouseDown() {
  rectTracker_->update();
  editor_.MouseDown(rectTracker_->geometry());
}

void TfrmCrop::RectTrackerMouseMove() {
  // EdgesOf tells which edges the drag is moving. The clamped rectangle then goes to the tracker,
  // and its margins to the spin edits.
  editor_.RectangleMoved(rectTracker_->geometry(), EdgesOf(rectTracker_->DragZone()));
  ShowRectangle();
  ShowMargins();
}

void TfrmCrop::btnResetClick() {
  // The box is empty when there is no video stream, so Reset and Default then do nothing.
  if (editor_.Box().isEmpty())
    return;
  editor_.Reset();
  ShowMargins();
  ShowRectangle();
}

void TfrmCrop::btnAutoClick() {
  if (detecting_ || videoSize_.isEmpty())
    return;
  // Joins any earlier worker before the std::thread is assigned again; assigning to a joinable
  // std::thread calls std::terminate. The cancel flag is then cleared for the new run.
  StopDetection();
  detecting_ = true;
  cancelDetection_ = false;
  btnAuto_->setEnabled(false);
  lblAutoResult_->setText(QStringLiteral("Looking for black borders..."));
  setCursor(Qt::BusyCursor);
  // The file name is copied into the worker, so it never reads the record. alive is a copy of the
  // shared flag, which outlives the dialog.
  detection_ = std::thread([this, alive = alive_, file = record_.SourceFile] {
    const TBorderDetection detection = DetectBlackBorders(file, cancelDetection_);
    // Served by the main thread's event loop, perhaps after the dialog has gone.
    PostToMainThread([this, alive, detection] {
      if (*alive)
        AutoDetected(detection);
    });
  });
}

void TfrmCrop::AutoDetected(const TBorderDetection& detection) {
  detecting_ = false;
  // After the dialog has closed, the result is dropped; only the busy state is cleared.
  if (closed_)
    return;
  unsetCursor();
  btnAuto_->setEnabled(rectTracker_->isEnabled());
  if (!detection.error.empty()) {
    lblAutoResult_->clear();
    Warn("The black borders cannot be found: " + QString::fromStdString(detection.error));
    return;
  }
  if (detection.pictures == 0) {
    lblAutoResult_->setText(QStringLiteral("The pictures looked at are all dark."));
    return;
  }
  const TBorders& b = detection.borders;
  const TCropMargins video{b.top, b.bottom, b.left, b.right};
  const QSize detectedSize(detection.width, detection.height);
  // The margins are scaled with the detector's own frame size, which need not equal the probed
  // one.
  const TCropMargins view = ScaleMarginsToView(video, editor_.Box().size(), detectedSize);
  editor_.SetMargins(view);
  detected_.reset();
  // The exact values are kept only when the detector's size matches the probe's and the editor
  // took the margins as given. SetMargins changes them only where a margin was negative.
  if (detectedSize == videoSize_ && editor_.Margins() == view)
    detected_ = TDetectedCrop{view, video};
  ShowMargins();
  ShowRectangle();
  lblAutoResult_->setText(
      video == TCropMargins{}
          ? QStringLiteral("No black borders found.")
          : QString::asprintf("Black borders found:\nabove %d, below %d,\nleft %d, right %d.",
                              video.up, video.down, video.left, video.right));
}

void TfrmCrop::btnOkClick() {
  // Without an opened file the margins could not be seen or set: the record keeps its own.
  if (opened_) {
    // The record takes the spin values, not editor_.Margins(). They can differ where FormShow
    // showed stored values that the box could not hold.
    const TCropMargins view{spedUp_->value(), spedDown_->value(), spedLeft_->value(),
                            spedRight_->value()};
    record_.ViewCropUp = view.up;
    record_.ViewCropLeft = view.left;
    record_.ViewCropDown = view.down;
    record_.ViewCropRight = view.right;
    const TCropMargins video =
        ConfirmedVideoMargins(view, editor_.Box().size(), videoSize_, detected_);
    record_.CropTop = video.up;
    record_.CropBottom = video.down;
    record_.CropLeft = video.left;
    record_.CropRight = video.right;
  }
  // Index -1, set for "orig" or "cent", leaves ZoomMode as it was.
  if (cmbZoom_->currentIndex() == 0)
    record_.ZoomMode = "full";
  else if (cmbZoom_->currentIndex() == 1)
    record_.ZoomMode = "lbox";
  accept();
}

void TfrmCrop::TimerTimer() {
  std::lock_guard lock(frameLock_);
  // previewFrame_ is null after FormClose, and frameFresh_ is false until the hook has copied a
  // frame.
  if (!frameFresh_ || !previewFrame_)
    return;
  frameFresh_ = false;
  imgPreview_->DrawFitted(ImageOver(*previewFrame_));
}

void TfrmCrop::PlayerHook(const TBitmap24& bitmap) {
  // Frames that arrive while paused or stopped are dropped, so the preview keeps the last one
  // shown.
  if (paused_ || stopped_)
    return;
  std::lock_guard lock(frameLock_);
  if (!previewFrame_)
    return;
  // The picture keeps its memory from frame to frame.
  previewFrame_->SetSize(bitmap.Width(), bitmap.Height());
  for (int row = 0; row < bitmap.Height(); ++row) {
    // The copy goes row by row because the two bitmaps may have different strides. Only width * 3
    // bytes are copied (5,760 for width 1920), never the padding.
    std::memcpy(previewFrame_->ScanLine(row), bitmap.ScanLine(row),
                std::size_t(bitmap.Width()) * 3);
  }
  frameFresh_ = true;
}

void TfrmCrop::PlayerFileOpen(std::int64_t duration) {
  duration_ = duration;
  lblLength_->setText(QString::fromStdString(FormatClock(RoundedSeconds(duration))));
  lblPTS_->setText(QStringLiteral("0.0"));
  // settingPosition_ keeps the reset of the bar to 0 from seeking.
  settingPosition_ = true;
  // The bar's range equals its width in pixels, so one step is one pixel; trcPreviewChange turns
  // position / maximum into time.
  trcPreview_->setMaximum(trcPreview_->width());
  trcPreview_->SetThumbVisible(duration > 0);
  trcPreview_->setValue(0);
  settingPosition_ = false;
}

void TfrmCrop::PlayerPosition(std::int64_t position) {
  lblPTS_->setText(QString::fromStdString(FormatClock(RoundedSeconds(position))));
}

void TfrmCrop::PlayerState(TPlayState state) {
  if (closed_)
    return;
  if (state == psPause) {
    paused_ = true;
    imgbtnPlay_->setEnabled(true);
    imgbtnpause_->setEnabled(false);
  } else if (state == psEnd) {
    imgbtnPlay_->setEnabled(true);
    imgbtnpause_->setEnabled(false);
    stopped_ = true;
    // Rewinds to 0 and pauses, with stopped_ set. imgbtnPlayClick then resumes if paused_ is set,
    // and otherwise opens the file again.
    player_->Seek(kSeekAnyFrame, false, 0);
    player_->Pause();
  }
}

void TfrmCrop::trcPreviewChange(int position) {
  // A drag seeks once, when the button lets go (the bar reports that itself).
  if (settingPosition_ || trcPreview_->isSliderDown() ||
      (QApplication::mouseButtons() & Qt::LeftButton) != 0)
    return;
  const int max = trcPreview_->maximum();
  // Example: maximum 400, duration 60,000,000 µs, position 100 gives a seek to 15,000,000.
  // Position 0 gives 0 and is skipped.
  if (max <= 0 || duration_ * position / max <= 0)
    return;
  player_->Seek(0, false, std::int64_t(double(position) / max * double(duration_)));
}

void TfrmCrop::imgbtnPlayClick() {
  // Play resumes a paused player. A player that is stopped but not paused is opened again from the
  // file.
  if (paused_) {
    player_->Resume();
    paused_ = false;
    stopped_ = false;
    imgbtnPlay_->setEnabled(false);
    imgbtnpause_->setEnabled(true);
  } else if (stopped_ && !OpenSelectedFile()) {
    imgbtnPlay_->setEnabled(false);
    imgbtnpause_->setEnabled(false);
  }
}

void TfrmCrop::imgbtnpauseClick() {
  paused_ = true;
  player_->Pause();
  imgbtnPlay_->setEnabled(true);
  imgbtnpause_->setEnabled(false);
}

void TfrmCrop::Warn(const QString& text) {
  // When the warn callback is set, it takes the message instead of the message box.
  if (warn)
    warn(text);
  else
    QMessageBox::warning(this, QStringLiteral("Warning"), text);
}

void TfrmCrop::StopDetection() {
  // The cancel flag is set before the join so the worker can stop early. The join blocks this
  // thread until the worker returns; a result it already posted is dropped through the alive flag.
  cancelDetection_ = true;
  if (detection_.joinable())
    detection_.join();
}

void TfrmCrop::done(int result) {
  // done covers accept, reject and Escape alike. FormClose runs first, so the player stops before
  // the dialog closes.
  FormClose();
  QDialog::done(result);
}

void TfrmCrop::FormClose() {
  // done() and the destructor both call this; the flag makes the second call do nothing.
  if (closed_)
    return;
  closed_ = true;
  timer_->stop();
  StopDetection();
  stopped_ = true;
  // The player is closed and its callbacks cleared. The frame buffer is then reset under the lock,
  // so a hook still copying finishes first, and any later hook finds no buffer.
  player_->Close(true);
  player_->SetOnPosition(nullptr);
  player_->SetOnState(nullptr);
  player_->SetOnHook(nullptr);
  player_->SetOnFileOpen(nullptr);
  std::lock_guard lock(frameLock_);
  previewFrame_.reset();
}

}  // namespace qiro
