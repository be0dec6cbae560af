/*
 * Sets up a QTreeView as a flat report with whole-row selection over TBatchListModel and turns
 * user input into signals for the window. Delete, the context menu, a double-click and dropped
 * local files each emit one, while Space toggles the current row's check directly in the model.
 * ColumnsChanged follows model resets and row removals, hiding the header while the list is empty
 * and restoring column widths when the columns come back.
 */
#include "gui/batch_list_panel.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>

#include "gui/batch_list_delegate.h"
#include "gui/batch_list_model.h"

namespace qiro {
namespace {

QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr)
    return paths;
  for (const QUrl& url : data->urls()) {
    // Only URLs that name local files are kept; a drag carrying none is refused by the drag
    // handlers below.
    if (url.isLocalFile())
      paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

TBatchListPanel::TBatchListPanel(TBatchListModel& model, QWidget* parent)
    : QTreeView(parent), model_(model), delegate_(new TBatchListDelegate(this)) {
  setObjectName(QStringLiteral("batchList"));
  setModel(&model_);
  setItemDelegate(delegate_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTextElideMode(Qt::ElideRight);
  setAcceptDrops(true);
  // Drops land on the viewport rather than on the view itself, so both accept them.
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setHighlightSections(false);
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { emit popupRequested(viewport()->mapToGlobal(at)); });
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { emit previewRequested(index.row()); });
  // The model's Add, Remove and Clear report through these two signals only, so each change that
  // can flip the column count is seen here.
  connect(&model_, &QAbstractItemModel::modelReset, this, &TBatchListPanel::ColumnsChanged);
  connect(&model_, &QAbstractItemModel::rowsRemoved, this, &TBatchListPanel::ColumnsChanged);
  ColumnsChanged();
}

void TBatchListPanel::SetScheme(int scheme) {
  delegate_->SetScheme(scheme);
  viewport()->update();
}

void TBatchListPanel::ColumnsChanged() {
  // An empty list is a plain list: no columns, no header.
  const bool columns = model_.columnCount() > 0;
  header()->setVisible(columns);
  // The columns come back with their widths; widths the user set stay while they are there.
  if (columns && !hadColumns_) {
    // A caption wider than its column in the desktop's font widens the column.
    for (int column = 0; column < TBatchListModel::kColumnCount; ++column) {
      // sectionSizeHint follows the caption, so a 65-pixel column whose caption needs 80 pixels
      // opens at 80.
      header()->resizeSection(column, std::max(TBatchListModel::kColumnWidths[column],
                                               header()->sectionSizeHint(column)));
    }
  }
  // Remembering the last state makes widths reset only on the change from empty to filled, not on
  // every reset while rows exist.
  hadColumns_ = columns;
}

std::vector<int> TBatchListPanel::SelectedRows() const {
  std::vector<int> rows;
  if (selectionModel() == nullptr)
    return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows())
    rows.push_back(index.row());
  // Sorted here so callers get ascending rows whatever order the selection model reports them in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TBatchListPanel::SelectRow(int row) {
  if (row < 0 || row >= model_.rowCount()) {
    clearSelection();
    return;
  }
  const QModelIndex index = model_.index(row, 0);
  setCurrentIndex(index);
  // Under extended selection other rows could stay selected; ClearAndSelect with Rows leaves this
  // row as the only selection.
  selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TBatchListPanel::keyPressEvent(QKeyEvent* event) {
  // Delete with a modifier held falls through to the tree view's own handling.
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    emit removeRequested();
    return;
  }
  // Space is handled before the tree view sees it, so it toggles the check instead of changing the
  // selection.
  if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
    const int row = currentIndex().row();
    model_.SetChecked(row, !model_.Checked(row));
    return;
  }
  QTreeView::keyPressEvent(event);
}

void TBatchListPanel::dragEnterEvent(QDragEnterEvent* event) {
  if (LocalPaths(event->mimeData()).isEmpty())
    return event->ignore();
  event->acceptProposedAction();
}

void TBatchListPanel::dragMoveEvent(QDragMoveEvent* event) {
  if (LocalPaths(event->mimeData()).isEmpty())
    return event->ignore();
  event->acceptProposedAction();
}

void TBatchListPanel::dropEvent(QDropEvent* event) {
  const QStringList paths = LocalPaths(event->mimeData());
  if (paths.isEmpty())
    return event->ignore();
  event->acceptProposedAction();
  emit filesDropped(paths);
}

void TBatchListPanel::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  viewport()->update();  // the selection's colours follow the focus
}

void TBatchListPanel::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  viewport()->update();
}

}  // namespace qiro
