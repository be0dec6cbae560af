/*
 * Shows the flat rows of TFormatListModel in a list that pops up over the window, and turns raw
 * mouse presses and keys into header toggles and entry choices. Popup installs the list as an
 * application-wide event filter, so presses on any widget pass through eventFilter and can close
 * it; HideList removes that filter again. A toggle goes to the model first, then reselects the row
 * and emits rowsToggled so the owner can resize the list. A choice only emits entryChosen, leaving
 * the storing and hiding to the owner.
 */
#include "gui/format_drop_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "gui/format_list_model.h"
#include "gui/format_picker_delegate.h"

namespace qiro {

TFormatDropList::TFormatDropList(TFormatListModel& model, QWidget* parent)
    : QListView(parent), model_(model) {
  setModel(&model_);
  setItemDelegate(new TFormatPickerDelegate(this));
  setUniformItemSizes(true);
  // Needed for the entered signal, so hovering moves the selected row.
  setMouseTracking(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::Box);
  // The light background of the output lines.
  QPalette light = palette();
  light.setColor(QPalette::Base, QColor(0xF6, 0xF7, 0xF8));
  setPalette(light);
  // Presses on the rows reach eventFilter before QListView's own mouse handling.
  viewport()->installEventFilter(this);
  hide();
  connect(this, &QAbstractItemView::entered, this,
          [this](const QModelIndex& index) { SelectRow(index.row()); });
}

void TFormatDropList::SetOpeners(std::vector<QWidget*> openers) {
  // Held as QPointer, so a destroyed opener turns null and IsOpener skips it.
  openers_.assign(openers.begin(), openers.end());
}

bool TFormatDropList::IsOpener(const QWidget* widget) const {
  for (const QPointer<QWidget>& opener : openers_) {
    if (opener != nullptr && widget == opener)
      return true;
  }
  return false;
}

void TFormatDropList::Popup() {
  show();
  raise();
  setFocus(Qt::PopupFocusReason);
  if (currentIndex().isValid())
    scrollTo(currentIndex());
  // From here on, every event in the application also passes through eventFilter.
  qApp->installEventFilter(this);
}

void TFormatDropList::HideList() {
  qApp->removeEventFilter(this);
  hide();
}

void TFormatDropList::SelectRow(int row) {
  if (row < 0 || row >= model_.rowCount()) {
    // Clearing the selection model drops both the selection and the current index, so -1 (no
    // stored format found) leaves nothing highlighted.
    selectionModel()->clear();
    return;
  }
  setCurrentIndex(model_.index(row));
}

void TFormatDropList::Toggle(int row) {
  model_.Toggle(row);
  SelectRow(row);
  emit rowsToggled();
}

void TFormatDropList::PressRow(int row, int x) {
  if (row < 0 || row >= model_.rowCount())
    return;
  if (!model_.Item(row).IsGroup)
    emit entryChosen(row);
  else if (x < kExpanderWidth)
    Toggle(row);
}

void TFormatDropList::DoubleClickRow(int row) {
  if (row >= 0 && row < model_.rowCount() && model_.Item(row).IsGroup)
    Toggle(row);
}

void TFormatDropList::keyPressEvent(QKeyEvent* event) {
  const int row = currentIndex().row();
  // The row >= 0 test comes first, so Item is only called for a valid current row.
  const bool header = row >= 0 && model_.Item(row).IsGroup;
  switch (event->key()) {
    case Qt::Key_Escape:
      HideList();
      emit closedByKey();
      return event->accept();
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (header)
        Toggle(row);
      else if (row >= 0)
        emit entryChosen(row);
      return event->accept();
    // Right on a collapsed header compares true with true and opens it; Right on an open header
    // compares false with true and does nothing.
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Left closes an open group, Right opens a closed one.
      if (header && model_.Item(row).Collapsed == (event->key() == Qt::Key_Right))
        Toggle(row);
      return event->accept();
    default:
      QListView::keyPressEvent(event);
  }
}

// Losing the focus for the popup reason leaves the list open.
void TFormatDropList::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  // The focus going elsewhere closes the list, as a press elsewhere does; the openers decide
  // for themselves.
  if (isVisible() && event->reason() != Qt::PopupFocusReason &&
      !IsOpener(QApplication::focusWidget()))
    HideList();
}

bool TFormatDropList::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched == viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Other buttons are swallowed, so they neither select nor close anything.
    if (mouse->button() != Qt::LeftButton)
      return true;
    const QPoint at = mouse->position().toPoint();
    // A press below the last row gives row -1, which PressRow and DoubleClickRow ignore.
    const int row = indexAt(at).row();
    // The press of a double click has toggled a header at its expander already.
    if (type == QEvent::MouseButtonPress)
      PressRow(row, at.x());
    else if (at.x() >= kExpanderWidth)
      DoubleClickRow(row);
    // Returning true keeps QListView from selecting or activating rows on its own.
    return true;
  }
  if (type == QEvent::MouseButtonPress && isVisible()) {
    // A press anywhere else but on the list and its openers closes the list.
    auto* widget = qobject_cast<QWidget*>(watched);
    // isAncestorOf covers the viewport and the scroll bar, so presses inside the list keep it
    // open.
    if (widget != nullptr && widget != this && !isAncestorOf(widget) && !IsOpener(widget))
      HideList();
  } else if (type == QEvent::ApplicationStateChange &&
             QGuiApplication::applicationState() != Qt::ApplicationActive) {
    HideList();
  }
  // Other events, including a press that just closed the list, go on to their target.
  return false;
}

}  // namespace qiro
