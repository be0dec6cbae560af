/*
 * Builds a fixed-size About box holding the application icon, a bold word-wrapped title and a
 * clickable link, with an OK button that accepts. The title and link are filled in each time the
 * box is shown, from the global object.
 */
#include "gui/dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/icons.h"

namespace qiro {

TAboutDialog::TAboutDialog(const TGlobalObject& global, QWidget* parent)
    : QDialog(parent), global_(global), title_(new QLabel(this)), link_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("About"));
  setFixedSize(330, 177);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  icon->setPixmap(ApplicationIcon().pixmap(48, 48));
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  title_->setWordWrap(true);
  texts->addWidget(title_);
  link_->setTextFormat(Qt::RichText);
  // With external links on, a click on the address hands it to the desktop's browser instead of
  // emitting a signal.
  link_->setOpenExternalLinks(true);
  link_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  texts->addWidget(link_);
  texts->addStretch(1);
  top->addLayout(texts, 1);
  layout->addLayout(top, 1);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutDialog::showEvent(QShowEvent* event) {
  // The texts are set when the box is shown, not when it is built, so each showing reads the
  // global object's current values.
  title_->setText(QString::fromStdString(global_.AppTitle() + global_.VersionText()));
  // The label is rich text, and the address appears both in href and as visible text, so it is
  // escaped so that none of its characters are read as markup.
  const QString home = QString::fromStdString(global_.HomeUrl()).toHtmlEscaped();
  link_->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(home));
  QDialog::showEvent(event);
}

}  // namespace qiro
