/*
 * Builds the output-folder row: a read-only field showing the stored folder, a button that asks
 * chooseFolder for a new one, and a button that opens the stored folder. The field is how the
 * folder reaches the settings: each text change, whether from Reload or from a pick in Browse, is
 * written as the output folder. Callers set chooseFolder, and may replace warn, before relying on
 * Browse, and call Reload to fill the field.
 */
#include "gui/folder_line.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "app/folder_pick.h"
#include "app/platform.h"
#include "app/settings_names.h"
#include "gui/desktop_services.h"

namespace qiro {

TFolderLine::TFolderLine(const TGlobalObject& global, QWidget* parent)
    : QWidget(parent),
      global_(global),
      label_(new QLabel(QStringLiteral("Output Directory:"), this)),
      field_(new QLineEdit(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  layout->addWidget(label_);
  field_->setObjectName(QStringLiteral("outputFolder"));
  // Read-only, so the text changes only through Reload or Browse, and each such change still
  // reaches the settings through the textChanged handler below.
  field_->setReadOnly(true);
  QPalette palette = field_->palette();
  palette.setColor(QPalette::Base, QColor(0xF6, 0xF7, 0xF8));
  field_->setPalette(palette);
  layout->addWidget(field_, 1);
  auto* browse = new QPushButton(QStringLiteral("Brows"), this);
  auto* open = new QPushButton(QStringLiteral("Open"), this);
  layout->addWidget(browse);
  layout->addWidget(open);
  connect(browse, &QPushButton::clicked, this, &TFolderLine::Browse);
  // The field always holds the stored output folder.
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    global_.Settings().WriteString(kSettingsSection, kOutputFolderKey, text.toStdString());
  });
  warn = [this](const QString& text) {
    QMessageBox::warning(this, QStringLiteral("Warning"), text);
  };
  connect(open, &QPushButton::clicked, this, &TFolderLine::OpenOutputFolder);
}

void TFolderLine::Reload() {
  field_->setText(QString::fromStdString(AcceptedFolder(global_.Settings(), kOutputFolderKey)));
  // Puts the cursor at the start, so a long path shows its beginning.
  field_->setCursorPosition(0);
}

void TFolderLine::Browse() {
  // With no chooser set, Browse does nothing.
  if (!chooseFolder)
    return;
  const TFolderPick pick =
      AcceptPickedFolder(global_.Settings(), kOutputFolderKey,
                         chooseFolder(field_->text()).toStdString(), field_->text().toStdString());
  if (!pick.message.empty() && warn)
    warn(QString::fromStdString(pick.message));
  // Setting the text also writes the folder to the settings through the textChanged handler.
  if (pick.changed) {
    field_->setText(QString::fromStdString(pick.stored));
    field_->setCursorPosition(0);
  }
}

void TFolderLine::OpenOutputFolder() {
  // A text of two characters or fewer opens nothing; otherwise the folder opened is the one read
  // back from the settings, with DefaultOutputFolder when none is stored.
  if (field_->text().size() > 2)
    OpenFolder(QString::fromStdString(
        global_.Settings().ReadString(kSettingsSection, kOutputFolderKey, DefaultOutputFolder())));
}

}  // namespace qiro
