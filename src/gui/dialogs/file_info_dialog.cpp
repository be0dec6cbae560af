/*
 * Shows a source file's technical details in read-only fields laid out as three forms: the file
 * rows, a Video group and an Audio group. The dialog owns its own converter. `Fill` loads the
 * converter's library on first need, reads the file's information through it and writes every
 * field, revealing the error line only when reading failed. `ShowFile` fills the dialog and then
 * runs it modally. On showing, the file rows are indented to match the groups' fields; on any
 * close, the converter's tasks are cleared.
 */
#include "gui/dialogs/file_info_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "media/loader.h"

namespace qiro {
namespace {

// Builds a named, read-only value field with a fixed base colour and black text. Click focus still
// lets the user select and copy its text.
QLineEdit* ValueField(QWidget* parent, const char* name) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::ClickFocus);
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));
  palette.setColor(QPalette::Text, Qt::black);
  field->setPalette(palette);
  return field;
}

// Builds a form with right-aligned labels whose fields stretch to the available width.
QFormLayout* FormOf(QWidget* parent) {
  auto* form = new QFormLayout(parent);
  form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
  form->setHorizontalSpacing(10);
  form->setVerticalSpacing(6);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  return form;
}

}  // namespace

TFileInfoDialog::TFileInfoDialog(QWidget* parent)
    : QDialog(parent),
      converter_(std::make_unique<TFFmpegConverter>()),
      fileName_(ValueField(this, "fileName")),
      duration_(ValueField(this, "duration")),
      format_(ValueField(this, "format")),
      resolution_(ValueField(this, "resolution")),
      videoBitRate_(ValueField(this, "videoBitRate")),
      frameRate_(ValueField(this, "frameRate")),
      totalFrames_(ValueField(this, "totalFrames")),
      audioFormat_(ValueField(this, "audioFormat")),
      sampleRate_(ValueField(this, "sampleRate")),
      channels_(ValueField(this, "channels")),
      audioBitRate_(ValueField(this, "audioBitRate")),
      error_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("File infomation"));
  setModal(true);
  setFixedSize(kWidth, kHeight);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 12);
  layout->setSpacing(10);

  // The form has no parent widget because it is added as a nested layout below; its side margins
  // are set later by `AlignFileRows`.
  auto* file = FormOf(nullptr);
  fileForm_ = file;
  file->addRow(QStringLiteral("File Name:"), fileName_);
  file->addRow(QStringLiteral("Duration:"), duration_);
  layout->addLayout(file);

  auto* video = new QGroupBox(QStringLiteral("Video "), this);
  videoGroup_ = video;
  QFormLayout* videoForm = FormOf(video);
  videoForm->addRow(QStringLiteral("Format:"), format_);
  videoForm->addRow(QStringLiteral("Resloution:"), resolution_);
  videoForm->addRow(QStringLiteral("Bit Rate:"), videoBitRate_);
  videoForm->addRow(QStringLiteral("Frame Rate:"), frameRate_);
  videoForm->addRow(QStringLiteral("Total Frame:"), totalFrames_);
  layout->addWidget(video);

  auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
  QFormLayout* audioForm = FormOf(audio);
  audioForm->addRow(QStringLiteral("Format:"), audioFormat_);
  audioForm->addRow(QStringLiteral("Sample Rate:"), sampleRate_);
  audioForm->addRow(QStringLiteral("Channel:"), channels_);
  audioForm->addRow(QStringLiteral("Bit Rate:"), audioBitRate_);
  layout->addWidget(audio);

  error_->setObjectName(QStringLiteral("error"));
  error_->setWordWrap(true);
  error_->hide();
  layout->addWidget(error_);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setDefault(true);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  // The labels of both groups line up with the file's.
  int labelWidth = 0;
  // The first pass finds the widest label hint across all three forms. The second pass gives every
  // label that width as its minimum, so all field columns start at the same x. For example, if
  // "Sample Rate:" is widest at 80 pixels, "Format:" is also held at 80.
  for (QFormLayout* form : {file, videoForm, audioForm}) {
    for (int row = 0; row < form->rowCount(); ++row) {
      if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
        labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
    }
  }
  for (QFormLayout* form : {file, videoForm, audioForm}) {
    for (int row = 0; row < form->rowCount(); ++row) {
      if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole))
        item->widget()->setMinimumWidth(labelWidth);
    }
  }
}

TFileInfoDialog::~TFileInfoDialog() = default;

// The alignment runs before the base class handles the event, so the margins are final when the
// dialog first appears.
void TFileInfoDialog::showEvent(QShowEvent* event) {
  AlignFileRows();
  QDialog::showEvent(event);
}

void TFileInfoDialog::AlignFileRows() {
  // The file's two lines start and end where the groups' fields do: inside the group's frame
  // (which the colour scheme's style decides) and its form's margins.
  videoGroup_->ensurePolished();
  // The group's frame margins are only known once the style has polished the widget, which is why
  // `ensurePolished` comes first.
  const QMargins frame = videoGroup_->contentsMargins();
  const QMargins inner = videoGroup_->layout()->contentsMargins();
  // For example, a frame inset of 9 on the left plus a form margin of 9 gives the file rows a left
  // margin of 18. Top and bottom stay at 0.
  fileForm_->setContentsMargins(frame.left() + inner.left(), 0, frame.right() + inner.right(), 0);
}

void TFileInfoDialog::Fill(const std::string& path) {
  TFileInformation info;
  // The library is loaded only once; later calls see it already loaded. If loading fails, the
  // converter's last error is reported in the same way as a read error.
  if (converter_->AVLibLoaded() || converter_->LoadAVLib(DefaultLibraryFolder()))
    info = ReadFileInformation(*converter_, path);
  else
    info.error = converter_->LastError();
  const auto show = [](QLineEdit* field, const std::string& text) {
    field->setText(QString::fromStdString(text));
    field->setCursorPosition(0);
  };
  // When reading failed, the field falls back to the path that was passed in, because the file
  // name in the information may be empty.
  show(fileName_, info.error.empty() ? info.fileName : path);
  fileName_->setToolTip(QString::fromStdString(path));
  show(duration_, info.duration);
  show(format_, info.format);
  show(resolution_, info.resolution);
  show(videoBitRate_, info.videoBitRate);
  show(frameRate_, info.frameRate);
  show(totalFrames_, info.totalFrames);
  show(audioFormat_, info.audioFormat);
  show(sampleRate_, info.sampleRate);
  show(channels_, info.channels);
  show(audioBitRate_, info.audioBitRate);
  // The text is always set, but the label is shown only when there is an error.
  error_->setText(QString::fromStdString("The file cannot be read: " + info.error));
  error_->setVisible(!info.error.empty());
}

// `exec` blocks until the dialog closes.
void TFileInfoDialog::ShowFile(const std::string& path) {
  Fill(path);
  exec();
}

// Runs on OK, Escape and the window's close button alike, so no probe work is left pending on the
// converter.
void TFileInfoDialog::done(int result) {
  converter_->ClearTasks();
  QDialog::done(result);
}

}  // namespace qiro
