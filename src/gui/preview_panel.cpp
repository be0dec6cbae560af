/*
 * Runs the main window's preview: a DARAzorez player draws into a host widget inside a fixed grey
 * area, with play, pause, stop and capture buttons, a position bar, time labels, mute and volume.
 * The panel's own state (Stopped, Playing, Paused) decides which controls are enabled through
 * PreviewControlsOf, and SetState is the one place that applies it. The player calls back on file
 * open, on position and on state changes, and FileOpened and StateReported update the labels and
 * the bar from those calls. What the panel needs from the window comes through std::function
 * members that may be empty and are checked before each use. Reload reads volume and mute from the
 * settings, and they are written back as the user changes them.
 */
#include "gui/preview_panel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>

#include "app/preview_texts.h"
#include "app/settings_names.h"
#include "gui/application.h"
#include "gui/icons.h"
#include "gui/widgets/player_host.h"
#include "gui/widgets/position_bar.h"
#include "media/loader.h"

namespace qiro {
namespace {

constexpr std::string_view kVolumeKey = "volume";
constexpr std::string_view kMuteKey = "mute";
// The volume Reload uses when the stored value lies outside 0..kMaxVolume.
constexpr int kOutOfRangeVolume = 64;
constexpr const char* kZeroTime = "00:00:00";
// The libraries' seek flag for "any frame": the rewind at the end lands exactly on 0.
constexpr int kSeekAnyFrame = 4;

// With autoRaise off, the button frame is drawn at all times, not only under the mouse.
QToolButton* SmallButton(QWidget* parent, const QIcon& icon, const char* hint, const char* name) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(icon);
  button->setIconSize(QSize(16, 16));
  button->setToolTip(QString::fromLatin1(hint));
  button->setAutoRaise(false);
  return button;
}

}  // namespace

// Stopped enables only Play, Playing enables everything but Play, and Paused enables everything
// but Pause. The braces follow the field order play, pause, stop, capture, positionBar.
TPreviewControls PreviewControlsOf(TPreviewState state) {
  switch (state) {
    case TPreviewState::Stopped:
      return {true, false, false, false, false};
    case TPreviewState::Playing:
      return {false, true, true, true, true};
    case TPreviewState::Paused:
      return {true, false, true, true, true};
  }
  // Reached only for a value outside the enum, and every control is then disabled.
  return {};
}

// Copies row by row into a QImage that owns its pixels, because QImage pads each line to a
// multiple of four bytes: a 255-pixel row copies 765 bytes into a 768-byte line. An empty bitmap
// gives a null image, which Capture takes as nothing to save.
QImage ImageOf(const TBitmap24& bitmap) {
  if (bitmap.Width() <= 0 || bitmap.Height() <= 0)
    return {};
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_BGR888);
  for (int row = 0; row < bitmap.Height(); ++row)
    std::memcpy(image.scanLine(row), bitmap.ScanLine(row), std::size_t(bitmap.Width()) * 3);
  return image;
}

TPreviewPanel::TPreviewPanel(const TGlobalObject& global, QWidget* parent)
    : QWidget(parent),
      global_(global),
      player_(std::make_unique<DARAzorez>()),
      videoArea_(new QWidget(this)),
      host_(new TPlayerHost(videoArea_)),
      bar_(new TPositionBar(this)),
      elapsed_(new QLabel(QString::fromLatin1(kZeroTime), this)),
      durationLabel_(new QLabel(QString::fromLatin1(kZeroTime), this)),
      play_(SmallButton(this, style()->standardIcon(QStyle::SP_MediaPlay), "play", "play")),
      pause_(SmallButton(this, style()->standardIcon(QStyle::SP_MediaPause), "pause", "pause")),
      stop_(SmallButton(this, style()->standardIcon(QStyle::SP_MediaStop), "stop", "stop")),
      capture_(SmallButton(this, ToolIcon(TToolIcon::Snapshot), "capture image", "capture")),
      mute_(new QCheckBox(QStringLiteral("Mute"), this)),
      volume_(new QSlider(Qt::Horizontal, this)) {
  setObjectName(QStringLiteral("previewPanel"));
  BuildLayout();

  // The player asks for its drawing size through the two out parameters, and FileOpened fills them
  // in.
  player_->SetOnFileOpen([this](TCustomPlayer*, std::int64_t duration, int frameWidth,
                                int frameHeight, int& screenWidth, int& screenHeight) {
    FileOpened(duration, frameWidth, frameHeight, screenWidth, screenHeight);
  });
  // Position reports that arrive while Stopped are ignored, so the elapsed label stays at zero
  // after a stop or after the rewind at the end of a file.
  player_->SetOnPosition([this](TCustomPlayer*, std::int64_t position) {
    if (state_ != TPreviewState::Stopped)
      elapsed_->setText(QString::fromStdString(FormatPosition(position)));
  });
  player_->SetOnState([this](TCustomPlayer*, TPlayState state) { StateReported(state); });
  // Repaints the player's picture when the host is exposed, but only while the host is shown,
  // since it is hidden when stopped.
  host_->onExpose = [this] {
    if (host_->isVisible())
      player_->Redraw();
  };

  connect(play_, &QToolButton::clicked, this, Guarded([this] { Play(); }));
  connect(pause_, &QToolButton::clicked, this, Guarded([this] { Pause(); }));
  connect(stop_, &QToolButton::clicked, this, Guarded([this] { Stop(); }));
  // A snapshot that cannot be written reaches the error handler.
  connect(capture_, &QToolButton::clicked, this, Guarded([this] { Capture(); }));
  // The bar reports a bar position, and Seek turns it into media time.
  connect(bar_, &TPositionBar::seekRequested, this, [this](int position) { Seek(position); });
  // Mute and volume take effect at once and are stored in the settings, where Reload finds them
  // again.
  connect(mute_, &QCheckBox::toggled, this, [this](bool muted) {
    player_->SetMute(muted);
    global_.Settings().WriteBool(kSettingsSection, kMuteKey, muted);
  });
  connect(volume_, &QSlider::valueChanged, this, [this](int volume) {
    player_->SetAudioVolume(volume);
    // A drag is saved when the mouse lets go; keys and wheel save at once.
    if (!volume_->isSliderDown())
      global_.Settings().WriteInteger(kSettingsSection, kVolumeKey, volume);
  });
  // Stores the final value of a drag, which valueChanged skipped while the slider was down.
  connect(volume_, &QSlider::sliderReleased, this, [this] {
    global_.Settings().WriteInteger(kSettingsSection, kVolumeKey, volume_->value());
  });
  // Starts with the stopped look: the host is hidden, the times read zero and only Play is
  // enabled.
  ShowStopped();
}

TPreviewPanel::~TPreviewPanel() {
  // The handlers reach this panel's controls: they go before the player closes.
  player_->SetOnFileOpen(nullptr);
  player_->SetOnPosition(nullptr);
  player_->SetOnState(nullptr);
  player_->Close(true);
}

// Stacks the video area, the position bar, the time line, the button line and the volume line
// vertically at the fixed width of 256. A bottom stretch takes any height that is left over.
void TPreviewPanel::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  // Grey while nothing plays; the player's window covers it while a file is open.
  videoArea_->setObjectName(QStringLiteral("videoArea"));
  videoArea_->setFixedSize(kWidth, kHeight);
  videoArea_->setAutoFillBackground(true);
  QPalette grey = videoArea_->palette();
  grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
  videoArea_->setPalette(grey);
  host_->setObjectName(QStringLiteral("videoPanel"));
  // The host is placed over the whole video area by geometry rather than by a layout, so hiding it
  // shows the grey beneath.
  host_->setGeometry(0, 0, kWidth, kHeight);
  layout->addWidget(videoArea_);

  bar_->setObjectName(QStringLiteral("positionBar"));
  bar_->setFixedWidth(kWidth);
  layout->addWidget(bar_);

  auto* times = new QHBoxLayout;
  times->setContentsMargins(2, 0, 2, 0);
  elapsed_->setObjectName(QStringLiteral("elapsedTime"));
  durationLabel_->setObjectName(QStringLiteral("durationTime"));
  durationLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  times->addWidget(elapsed_);
  times->addStretch(1);
  times->addWidget(durationLabel_);
  layout->addLayout(times);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(3);
  for (QToolButton* button : {play_, pause_, stop_, capture_})
    controls->addWidget(button);
  controls->addSpacing(8);
  mute_->setObjectName(QStringLiteral("mute"));
  controls->addWidget(mute_);
  controls->addStretch(1);
  layout->addLayout(controls);

  auto* volumeLine = new QHBoxLayout;
  volumeLine->addWidget(new QLabel(QStringLiteral("Volume:"), this));
  volume_->setObjectName(QStringLiteral("volume"));
  // The range is 0..128, and the page step of 16 moves one eighth of it per Page key or track
  // click.
  volume_->setRange(0, kMaxVolume);
  volume_->setPageStep(16);
  volumeLine->addWidget(volume_, 1);
  layout->addLayout(volumeLine);
  layout->addStretch(1);
  setFixedWidth(kWidth);
}

// Once AVLibLoaded reports the libraries as loaded, later calls return true without loading again.
// On failure the player's last error is logged, and Play and PlayFile return without playing.
bool TPreviewPanel::LoadLibraries() {
  if (player_->AVLibLoaded() || player_->LoadAVLib(DefaultLibraryFolder()))
    return true;
  Log(QString::fromStdString(player_->LastError()));
  return false;
}

// Stops anything playing and drops a pending Play. It then sets the slider and the check box from
// the settings with their signals blocked, so restoring them writes nothing back, and tells the
// player directly.
void TPreviewPanel::Reload() {
  StopPreview();
  pendingPlay_ = false;
  const TIniFile settings = global_.Settings();
  // A missing volume reads as 0, and a stored 200 or -5 falls back to kOutOfRangeVolume.
  int volume = settings.ReadInteger(kSettingsSection, kVolumeKey, 0);
  if (volume < 0 || volume > kMaxVolume)
    volume = kOutOfRangeVolume;
  {
    const QSignalBlocker quiet(volume_);
    volume_->setValue(volume);
  }
  player_->SetAudioVolume(volume);
  // Mute is on only for a stored 1; any other value, or none at all, means sound on.
  const bool muted = settings.ReadInteger(kSettingsSection, kMuteKey, 0) == 1;
  {
    const QSignalBlocker quiet(mute_);
    mute_->setChecked(muted);
  }
  player_->SetMute(muted);
}

// A paused file resumes without being reopened; otherwise the window's current file opens from its
// start. With no file, pendingPlay_ is set and the window is asked to add files, and the window
// later reads the flag through TakePendingPlay.
void TPreviewPanel::Play() {
  if (state_ == TPreviewState::Paused) {
    player_->Resume();
    SetState(TPreviewState::Playing);
    return;
  }
  if (!LoadLibraries())
    return;
  // currentFile may be unset, and the empty name then leads to the add-files path.
  const std::string file = currentFile ? currentFile() : std::string();
  if (!file.empty()) {
    PlayFile(file);
    return;
  }
  pendingPlay_ = true;
  if (addFiles)
    addFiles();
}

void TPreviewPanel::PlayFile(const std::string& file) {
  if (!LoadLibraries())
    return;
  // Closes any earlier file, then shows the host so the player has a window to open the file into.
  StopPreview();
  host_->show();
  // opening_ is raised around Open so that StateReported ignores a psStop reported while the file
  // opens.
  opening_ = true;
  const bool opened = player_->Open(file, host_->WindowId());
  opening_ = false;
  if (!opened) {
    const QString reason = QString::fromStdString(player_->LastError());
    Log(reason);
    ShowStopped();
    if (warn)
      warn("Cannot play " + QString::fromStdString(file) + ": " + reason);
    return;
  }
  SetState(TPreviewState::Playing);
}

// Reads and clears the flag, so a second call returns false until Play sets it again.
bool TPreviewPanel::TakePendingPlay() {
  const bool pending = pendingPlay_;
  pendingPlay_ = false;
  return pending;
}

// Only a playing file can be paused, and a click in any other state does nothing.
void TPreviewPanel::Pause() {
  if (state_ != TPreviewState::Playing)
    return;
  player_->Pause();
  SetState(TPreviewState::Paused);
}

// A Stop while already Stopped is skipped, unlike StopPreview, which always closes the player.
void TPreviewPanel::Stop() {
  if (state_ == TPreviewState::Stopped)
    return;
  StopPreview();
}

void TPreviewPanel::StopPreview() {
  // The end of a file leaves the player open (rewound and paused) in the Stopped state: closed
  // here too, so that nothing holds the file or the player's window.
  player_->Close(true);
  ShowStopped();
}

// Resets the bar and both times to zero and hides the host; update repaints the grey area that the
// player's picture covered.
void TPreviewPanel::ShowStopped() {
  SetState(TPreviewState::Stopped);
  bar_->setValue(0);
  elapsed_->setText(QString::fromLatin1(kZeroTime));
  durationLabel_->setText(QString::fromLatin1(kZeroTime));
  host_->hide();
  videoArea_->update();
}

void TPreviewPanel::SetState(TPreviewState state) {
  state_ = state;
  const TPreviewControls controls = PreviewControlsOf(state);
  play_->setEnabled(controls.play);
  pause_->setEnabled(controls.pause);
  stop_->setEnabled(controls.stop);
  capture_->setEnabled(controls.capture);
  bar_->setEnabled(controls.positionBar);
}

// Turns a bar position into media time by proportion: with a bar maximum of 256 and a 60 000 000
// µs file, position 64 seeks to 15 000 000. It is skipped while Stopped or before the bar and
// duration are known, which also keeps it from dividing by zero. The flag argument is 0 here, not
// the any-frame flag of the end-of-file rewind.
void TPreviewPanel::Seek(int position) {
  if (state_ == TPreviewState::Stopped || bar_->maximum() <= 0 || duration_ <= 0)
    return;
  player_->Seek(0, false, std::int64_t(double(position) / bar_->maximum() * double(duration_)));
}

void TPreviewPanel::Capture() {
  // Saves the full-size frame together with a copy scaled to exactly 256 x 183, with the aspect
  // ratio ignored. The warn and openFolder handlers are wrapped from std::string to QString and
  // skipped when unset.
  const QImage full = ImageOf(player_->CurrentFrame());
  if (full.isNull())
    return;
  const QImage small =
      full.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  TSnapshotActions actions;
  actions.warn = [this](const std::string& text) {
    if (warn)
      warn(QString::fromStdString(text));
  };
  actions.openFolder = [this](const std::string& folder) {
    if (openFolder)
      openFolder(QString::fromStdString(folder));
  };
  SaveSnapshots(global_.Settings(), full, small, true, actions);
}

// The duration arrives in microseconds and is logged in seconds, so 90 500 000 logs as 90.500000.
// The bar's maximum becomes its own width in pixels, so one bar step is one pixel, and a duration
// of 0 hides the thumb.
void TPreviewPanel::FileOpened(std::int64_t duration, int frameWidth, int frameHeight,
                               int& screenWidth, int& screenHeight) {
  Log(QString::fromStdString(player_->Probe().GetInfoText()));
  Log(QString::asprintf("duration: %f, frame size: %dx%d", double(duration) / 1e6, frameWidth,
                        frameHeight));
  // The player draws at the host's size, not at the frame's size.
  screenWidth = host_->width();
  screenHeight = host_->height();
  duration_ = duration;
  durationLabel_->setText(QString::fromStdString(FormatClock(RoundedSeconds(duration))));
  bar_->setMaximum(bar_->width());
  bar_->SetThumbVisible(duration > 0);
  bar_->setValue(0);
}

// At the end of a file the player stays open, rewound to 0 and paused, and the host stays shown
// while the panel reports Stopped. The next Play therefore goes through PlayFile, which closes
// this file before reopening it. Reports that come while opening or while already Stopped are
// ignored.
void TPreviewPanel::StateReported(TPlayState state) {
  if (state == psEnd && state_ != TPreviewState::Stopped) {
    // Played out: back to the start, paused, ready to play again.
    bar_->setValue(0);
    player_->Seek(kSeekAnyFrame, false, 0);
    player_->Pause();
    SetState(TPreviewState::Stopped);
    elapsed_->setText(QString::fromLatin1(kZeroTime));
    durationLabel_->setText(QString::fromLatin1(kZeroTime));
  } else if (state == psStop && !opening_ && state_ != TPreviewState::Stopped) {
    // The player ended on its own (a fatal error): nothing plays any more.
    ShowStopped();
  }
}

// The line is trimmed before it is passed on, and nothing is logged when no log handler is set.
void TPreviewPanel::Log(const QString& line) {
  if (log)
    log(line.trimmed());
}

}  // namespace qiro
