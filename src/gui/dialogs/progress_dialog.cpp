/*
 * Shows a running batch in a fixed-size modal dialog that drives the converter. Each
 * non-spontaneous show resets the controls, starts a 100 ms repaint timer and tells the converter
 * to start. ShowProgress and ShowTimeLeft then fill the labels and the bar from the caller's
 * updates. Pause and Resume call the converter and swap which of the two buttons is enabled.
 * Cancel, or any other reject, stops the timer and the tasks, while EndBatch closes through accept
 * without touching the converter.
 */
#include "gui/dialogs/progress_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/icons.h"
#include "gui/progress_texts.h"
#include "gui/widgets/fitted_picture.h"

namespace qiro {
namespace {

constexpr int kRefreshMilliseconds = 100;

// Value labels can be selected with the mouse so their text can be copied, and each carries an
// object name for lookup.
QLabel* ValueLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

TProgressDialog::TProgressDialog(TFFmpegConverter& converter, QWidget* parent)
    : QDialog(parent),
      converter_(converter),
      picture_(new TFittedPicture(this)),
      currentTime_(ValueLabel(this, "currentTimeValue")),
      length_(ValueLabel(this, "lengthValue")),
      fileSize_(ValueLabel(this, "fileSizeValue")),
      progress_(ValueLabel(this, "progressValue")),
      file_(ValueLabel(this, "fileValue")),
      timeLeft_(ValueLabel(this, "timeLeftValue")),
      bar_(new QProgressBar(this)),
      shutDown_(new QCheckBox(QStringLiteral("Shut down computer after conversion"), this)),
      openFolder_(new QCheckBox(QStringLiteral("Open the output folder after conversion"), this)),
      snapshot_(new QToolButton(this)),
      pause_(new QPushButton(QStringLiteral("Pause"), this)),
      resume_(new QPushButton(QStringLiteral("Resume"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Progress"));
  setModal(true);
  setFixedSize(420, 460);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 14, 22, 12);
  layout->setSpacing(8);
  picture_->setFixedSize(372, 210);
  layout->addWidget(picture_, 0, Qt::AlignHCenter);

  auto* facts = new QGridLayout;
  facts->setHorizontalSpacing(8);
  facts->setVerticalSpacing(4);
  const auto caption = [this](const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return label;
  };
  facts->addWidget(caption("Current Time:"), 0, 0);
  facts->addWidget(currentTime_, 0, 1);
  facts->addWidget(caption("Length:"), 0, 2);
  facts->addWidget(length_, 0, 3);
  facts->addWidget(caption("File Size:"), 1, 0);
  facts->addWidget(fileSize_, 1, 1);
  facts->addWidget(caption("Progress:"), 1, 2);
  facts->addWidget(progress_, 1, 3);
  facts->setColumnStretch(1, 1);
  facts->setColumnStretch(3, 1);
  layout->addLayout(facts);
  // The file has a line of its own, as wide as the picture: its text is shortened to fit.
  auto* fileLine = new QHBoxLayout;
  fileLine->addWidget(caption("File:"));
  // The Ignored horizontal policy keeps a long file name from widening the layout of the
  // fixed-size dialog.
  file_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  fileLine->addWidget(file_, 1);
  layout->addLayout(fileLine);

  auto* barLine = new QHBoxLayout;
  bar_->setRange(0, 100);
  bar_->setTextVisible(true);
  barLine->addWidget(bar_, 1);
  // The minimum width keeps the bar's width steady as the time-left text appears and clears.
  timeLeft_->setMinimumWidth(96);
  timeLeft_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  barLine->addWidget(timeLeft_);
  layout->addLayout(barLine);

  layout->addWidget(shutDown_);
  layout->addWidget(openFolder_);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  snapshot_->setIcon(ToolIcon(TToolIcon::Snapshot));
  snapshot_->setIconSize(QSize(24, 24));
  snapshot_->setToolTip(QStringLiteral("Save snapshot picture"));
  buttons->addWidget(snapshot_);
  buttons->addStretch(1);
  buttons->addWidget(pause_);
  buttons->addWidget(resume_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);

  refresh_.setInterval(kRefreshMilliseconds);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    // Repaints only while a non-null frame is set; the frame belongs to the caller, so each tick
    // draws whatever it holds at that moment.
    if (picture_->Frame() != nullptr && !picture_->Frame()->isNull())
      picture_->update();
  });
  connect(pause_, &QPushButton::clicked, this, [this] {
    // The converter is paused first, then the buttons swap so only Resume is enabled, then the
    // listener is told.
    converter_.PauseTasks();
    pause_->setEnabled(false);
    resume_->setEnabled(true);
    if (onPausedChanged)
      onPausedChanged(true);
  });
  connect(resume_, &QPushButton::clicked, this, [this] {
    converter_.ResumeTasks();
    pause_->setEnabled(true);
    resume_->setEnabled(false);
    if (onPausedChanged)
      onPausedChanged(false);
  });
  // Cancel goes through the reject override, so it also stops the tasks.
  connect(cancel_, &QPushButton::clicked, this, &TProgressDialog::reject);
  Reset();
}

void TProgressDialog::SetFrame(const QImage* frame) {
  picture_->SetFrame(frame);
}

void TProgressDialog::Reset() {
  // Each batch starts with empty values, an empty bar and the open-folder box checked; the
  // shut-down box keeps its last state.
  for (QLabel* value : {currentTime_, length_, fileSize_, progress_, file_, timeLeft_})
    value->clear();
  openFolder_->setChecked(true);
  pause_->setEnabled(true);
  resume_->setEnabled(false);
  bar_->setValue(0);
  picture_->update();
}

void TProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous())
    return;  // shown again by the window system, not a new batch
  Reset();
  refresh_.start();
  // Called after Reset and the timer start, so the first progress update lands on cleared
  // controls.
  converter_.StartTask(1);
}

void TProgressDialog::ShowProgress(const TProgressInfo& info, int taskCount,
                                   const QString& source) {
  const TProgressTexts texts = ProgressTextsOf(info, taskCount, source);
  // Without a percent, the bar keeps its last value.
  if (texts.percent)
    bar_->setValue(*texts.percent);
  currentTime_->setText(texts.currentTime);
  length_->setText(texts.length);
  fileSize_->setText(texts.fileSize);
  progress_->setText(texts.progress);
  file_->setText(texts.file);
  // The tooltip holds the full source, because the shown text is shortened.
  file_->setToolTip(source);
}

void TProgressDialog::ShowTimeLeft(std::optional<double> seconds) {
  // An empty optional clears the label.
  timeLeft_->setText(seconds ? QStringLiteral("Time left: ") + ClockText(*seconds) : QString());
}

void TProgressDialog::EndBatch() {
  refresh_.stop();
  // Accepts only while visible, so a batch that ends after the dialog has closed does nothing
  // more; the converter is not stopped here.
  if (isVisible())
    QDialog::accept();
}

QImage TProgressDialog::ShownPicture() const {
  // Renders the picture widget as it is drawn now, at its current size.
  return picture_->grab().toImage();
}

bool TProgressDialog::OpenFolderChecked() const {
  return openFolder_->isChecked();
}

bool TProgressDialog::ShutDownChecked() const {
  return shutDown_->isChecked();
}

// Runs for Cancel, Escape and closing the window, since QDialog routes all three through reject;
// the tasks are stopped before the dialog closes.
void TProgressDialog::reject() {
  refresh_.stop();
  converter_.StopTasks(true);
  QDialog::reject();
}

}  // namespace qiro
