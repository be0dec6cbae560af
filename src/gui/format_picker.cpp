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
#include "gui/format_picker_delegate.h"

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
      list_(new QListView(popupHost)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(label_);
  layout->addSpacing(6);
  formatText_->setObjectName(QStringLiteral("formatText"));
  formatText_->setReadOnly(true);
  formatText_->setCursor(Qt::PointingHandCursor);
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
  list_->setModel(&model_);
  list_->setItemDelegate(new TFormatPickerDelegate(list_));
  list_->setUniformItemSizes(true);
  list_->setMouseTracking(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->setFrameShape(QFrame::Box);
  list_->setPalette(WithBackground(list_->palette()));
  list_->viewport()->installEventFilter(this);
  list_->hide();
  connect(list_, &QAbstractItemView::entered, this,
          [this](const QModelIndex& index) { SelectRow(index.row()); });
  connect(dropButton_, &QToolButton::clicked, this, [this] { Open(opDropButton); });
  connect(settingsButton_, &QPushButton::clicked, this, [this] { emit settingsRequested(); });
}

QString TFormatPicker::StoredName() const {
  return QString::fromStdString(
      global_.Settings().ReadString(kSettingsSection, kFormatNameKey, kDefaultFormatName));
}

void TFormatPicker::Build() {
  HideList();
  model_.Build(global_.Settings());
  LayOutList(BuiltListHeight(model_.rowCount()));
  formatText_->setText(StoredName());
  formatText_->setCursorPosition(0);
  SelectRow(model_.RowOfName(formatText_->text()));
}

void TFormatPicker::SaveGroupStates() const {
  model_.SaveGroupStates(global_.Settings());
}

void TFormatPicker::SelectRow(int row) {
  if (row < 0) {
    list_->selectionModel()->clear();
    return;
  }
  list_->setCurrentIndex(model_.index(row));
}

void TFormatPicker::LayOutList(int height) {
  // The list grows upwards from the format line, as wide as the text and its drop button.
  const QPoint textTop = formatText_->mapTo(popupHost_, QPoint(0, 0));
  const int width = formatText_->width() + dropButton_->width();
  const int top = std::max(0, textTop.y() - height);
  list_->setGeometry(textTop.x(), top, std::max(width, 200), textTop.y() - top);
}

void TFormatPicker::Open(TOpening how) {
  if (list_->isVisible()) {
    HideList();
    return;
  }
  const QString name = StoredName();
  if (how != opTextClick)
    formatText_->setText(name);
  SelectRow(model_.RowOfName(name));
  if (how != opTextDoubleClick)
    LayOutList(OpenedListHeight(model_.rowCount()));
  list_->show();
  list_->raise();
  list_->setFocus();
  if (list_->currentIndex().isValid())
    list_->scrollTo(list_->currentIndex());
  qApp->installEventFilter(this);
  if (how == opTextClick && list_->currentIndex().isValid())
    QCursor::setPos(
        list_->viewport()->mapToGlobal(list_->visualRect(list_->currentIndex()).center()));
}

void TFormatPicker::HideList() {
  qApp->removeEventFilter(this);
  list_->hide();
}

void TFormatPicker::PressRow(int row, int x) {
  if (row < 0 || row >= model_.rowCount())
    return;
  const TItemInfo& item = model_.Item(row);
  if (item.IsGroup) {
    if (x < kExpanderWidth) {
      model_.Toggle(row);
      // The list follows its rows, so that opening a group needs no scrolling.
      LayOutList(OpenedListHeight(model_.rowCount()));
    }
    return;
  }
  const QString name = model_.Pick(row, global_.Settings());
  formatText_->setText(name);
  formatText_->setCursorPosition(0);
  HideList();
}

void TFormatPicker::DoubleClickRow(int row) {
  if (row < 0 || row >= model_.rowCount() || !model_.Item(row).IsGroup)
    return;
  model_.Toggle(row);
  LayOutList(OpenedListHeight(model_.rowCount()));
}

bool TFormatPicker::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == formatText_) {
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
      return false;
    if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
      Open(type == QEvent::MouseButtonPress ? opTextClick : opTextDoubleClick);
    return true;
  }
  if (watched == list_->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
      return true;
    const QPoint at = mouse->position().toPoint();
    const int row = list_->indexAt(at).row();
    // The press of a double click has toggled a header at its expander already.
    if (type == QEvent::MouseButtonPress)
      PressRow(row, at.x());
    else if (at.x() >= kExpanderWidth)
      DoubleClickRow(row);
    return true;
  }
  if (type == QEvent::MouseButtonPress && list_->isVisible()) {
    // A press anywhere else but on the list and its two openers closes the list.
    auto* widget = qobject_cast<QWidget*>(watched);
    const bool own = widget != nullptr && (widget == list_ || list_->isAncestorOf(widget) ||
                                           widget == dropButton_ || widget == formatText_);
    if (widget != nullptr && !own)
      HideList();
  } else if (type == QEvent::ApplicationStateChange &&
             QGuiApplication::applicationState() != Qt::ApplicationActive) {
    HideList();
  }
  return false;
}

}  // namespace qiro
