/*
 * Ties the format line's widgets to a TFormatListModel and to a TFormatDropList that lives in
 * popupHost, so the list can cover other parts of the window. Presses on the read-only text,
 * caught by eventFilter, and clicks on the drop button both go to Open. Open toggles the list,
 * selects the stored format's row and places the list above the line. Choosing an entry stores it
 * through the model, shows its name and hides the list. Build fills the rows and shows the stored
 * name, and SaveGroupStates writes the groups' open or closed states back to the settings.
 */
#include "gui/format_picker.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "app/settings_names.h"
#include "gui/format_drop_list.h"

namespace qiro {
namespace {

// The list and the format text share the light background of the output lines.
QPalette WithBackground(QPalette palette) {
  palette.setColor(QPalette::Base, QColor(0xF6, 0xF7, 0xF8));
  return palette;
}

}  // namespace

TFormatPicker::TFormatPicker(const TGlobalObject& global, QWidget* popupHost, QWidget* parent)
    : QWidget(parent),
      global_(global),
      popupHost_(popupHost),
      model_(this),
      label_(new QLabel(QStringLiteral("Output Format:"), this)),
      formatText_(new QLineEdit(this)),
      dropButton_(new QToolButton(this)),
      settingsButton_(new QPushButton(QStringLiteral("Settings"), this)),
      list_(new TFormatDropList(model_, popupHost)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(label_);
  layout->addSpacing(6);
  formatText_->setObjectName(QStringLiteral("formatText"));
  formatText_->setReadOnly(true);
  formatText_->setCursor(Qt::PointingHandCursor);
  // With no focus on the text and the drop button, pressing them leaves the focus with the list,
  // so its focusOutEvent does not close it.
  formatText_->setFocusPolicy(Qt::NoFocus);
  formatText_->setPalette(WithBackground(formatText_->palette()));
  formatText_->installEventFilter(this);
  layout->addWidget(formatText_, 1);
  dropButton_->setObjectName(QStringLiteral("formatDropButton"));
  dropButton_->setArrowType(Qt::DownArrow);
  dropButton_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(dropButton_);
  layout->addSpacing(6);
  settingsButton_->setObjectName(QStringLiteral("formatSettingsButton"));
  layout->addWidget(settingsButton_);

  list_->setObjectName(QStringLiteral("formatList"));
  // Without this, the list's application filter would hide the list on the press and Open would
  // then reopen it, so a second press could never close it.
  list_->SetOpeners({formatText_, dropButton_});
  connect(list_, &TFormatDropList::entryChosen, this, [this](int row) { Pick(row); });
  // The list follows its rows, so that opening a group needs no scrolling.
  connect(list_, &TFormatDropList::rowsToggled, this,
          [this] { LayOutList(OpenedListHeight(model_.rowCount())); });
  connect(dropButton_, &QToolButton::clicked, this, [this] { Open(opDropButton); });
  connect(settingsButton_, &QPushButton::clicked, this, [this] { emit settingsRequested(); });
}

QString TFormatPicker::StoredName() const {
  return QString::fromStdString(
      global_.Settings().ReadString(kSettingsSection, kFormatNameKey, kDefaultFormatName));
}

void TFormatPicker::Build() {
  // The list is hidden before the model is reset beneath it.
  HideList();
  model_.Build(global_.Settings());
  LayOutList(BuiltListHeight(model_.rowCount()));
  formatText_->setText(StoredName());
  formatText_->setCursorPosition(0);
  list_->SelectRow(model_.RowOfName(formatText_->text()));
}

void TFormatPicker::SaveGroupStates() const {
  model_.SaveGroupStates(global_.Settings());
}

void TFormatPicker::LayOutList(int height) {
  // The list grows upwards from the format line, as wide as the text and its drop button.
  const QPoint textTop = formatText_->mapTo(popupHost_, QPoint(0, 0));
  const int width = formatText_->width() + dropButton_->width();
  // Example: a text top at y = 300 with a height of 358 gives top 0, so the list gets only 300
  // pixels.
  const int top = std::max(0, textTop.y() - height);
  // The list is never narrower than 200 pixels.
  list_->setGeometry(textTop.x(), top, std::max(width, 200), textTop.y() - top);
}

void TFormatPicker::Open(TOpening how) {
  // A second opening action closes the list.
  if (list_->isVisible()) {
    HideList();
    return;
  }
  const QString name = StoredName();
  // A click on the text keeps the shown name; the other actions reset it to the stored one.
  if (how != opTextClick)
    formatText_->setText(name);
  list_->SelectRow(model_.RowOfName(name));
  // A double click keeps the list's last geometry.
  if (how != opTextDoubleClick)
    LayOutList(OpenedListHeight(model_.rowCount()));
  list_->Popup();
  // After Popup, so the list is shown; puts the pointer on the centre of the selected row.
  if (how == opTextClick && list_->currentIndex().isValid())
    QCursor::setPos(
        list_->viewport()->mapToGlobal(list_->visualRect(list_->currentIndex()).center()));
}

void TFormatPicker::HideList() {
  list_->HideList();
}

void TFormatPicker::PressRow(int row, int x) {
  list_->PressRow(row, x);
}

void TFormatPicker::DoubleClickRow(int row) {
  list_->DoubleClickRow(row);
}

void TFormatPicker::Pick(int row) {
  const QString name = model_.Pick(row, global_.Settings());
  formatText_->setText(name);
  formatText_->setCursorPosition(0);
  HideList();
}

bool TFormatPicker::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != formatText_ ||
      (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick))
    return false;
  if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    Open(type == QEvent::MouseButtonPress ? opTextClick : opTextDoubleClick);
  // Every press on the text is consumed, left button or not, so the read-only field never places a
  // cursor or selects text.
  return true;
}

}  // namespace qiro
