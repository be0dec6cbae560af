/*
 * Adapts a TBatch, held by reference, to Qt's table-model protocol and wraps every change in the
 * notifications the views need. Adding, removing the last row and clearing use full resets because
 * the column count drops to zero while the batch is empty; other removals go row by row. Progress
 * and end reports go to the batch first and are then announced as dataChanged on the affected row,
 * found through the batch's task-to-row map.
 */
#include "gui/batch_list_model.h"

#include <QFileInfo>
#include <algorithm>

namespace qiro {
namespace {

// Indexed by TColumn, so the captions must stay in enum order.
constexpr const char* kHeaders[TBatchListModel::kColumnCount] = {
    "Source", "Length", "Trimmed Length", "Destination File", "Progress"};
// Every column is left-aligned, its caption and its cells alike.
constexpr Qt::Alignment kColumnAlignment = Qt::AlignLeft | Qt::AlignVCenter;

}  // namespace

TBatchListModel::TBatchListModel(TBatch& batch, QObject* parent)
    : QAbstractTableModel(parent), batch_(batch) {}

int TBatchListModel::Add(const std::vector<std::string>& paths, const TWarningBox& warn,
                         std::vector<std::pair<std::string, std::string>>* skipped) {
  // Adding selects no row, and the first row brings the columns: the views start afresh.
  // Warnings wait until the views are consistent again: a message box repaints them.
  const int before = rowCount();
  std::vector<std::string> warnings;
  beginResetModel();
  const int added = batch_.Add(
      paths, [&warnings](const std::string& text) { warnings.push_back(text); }, skipped);
  endResetModel();
  for (const std::string& text : warnings) {
    if (warn)
      warn(text);
  }
  // rowsChanged is emitted only when the count moved, so a call that added nothing stays silent.
  if (rowCount() != before)
    emit rowsChanged();
  return added;
}

int TBatchListModel::Remove(std::vector<int> rows) {
  // Sorting, removing duplicates and dropping out-of-range rows lets callers pass selected rows in
  // any order, even repeated.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [this](int row) { return row < 0 || row >= rowCount(); }),
             rows.end());
  if (rows.empty())
    return -1;
  // Removing from the highest row down keeps the remaining indices valid: removing row 2 first
  // would shift row 5 to 4.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    // Removing the only remaining row empties the batch and drops columnCount to zero, which
    // row-removal signals cannot express, so a reset is used.
    if (rowCount() == 1) {
      beginResetModel();  // the last row takes the columns with it
      batch_.Remove(*row);
      endResetModel();
    } else {
      beginRemoveRows({}, *row, *row);
      batch_.Remove(*row);
      endRemoveRows();
    }
  }
  emit rowsChanged();
  // Selects the row now at the lowest removed index, clamped to the end: removing rows 3 and 4 of
  // 5 leaves 3 rows, so row 2 is returned.
  return Empty() ? -1 : std::min(rows.front(), rowCount() - 1);
}

void TBatchListModel::Clear() {
  if (Empty())
    return;
  beginResetModel();
  batch_.Clear();
  endResetModel();
  emit rowsChanged();
}

bool TBatchListModel::Checked(int row) const {
  return row >= 0 && row < rowCount() && batch_.Rows()[std::size_t(row)].checked;
}

void TBatchListModel::SetChecked(int row, bool checked) {
  if (row < 0 || row >= rowCount())
    return;
  batch_.Rows()[std::size_t(row)].checked = checked;
  RowChanged(row);
}

void TBatchListModel::CheckAll(bool checked) {
  for (int row = 0; row < rowCount(); ++row)
    SetChecked(row, checked);
}

void TBatchListModel::ReverseCheck() {
  for (int row = 0; row < rowCount(); ++row)
    SetChecked(row, !Checked(row));
}

int TBatchListModel::PrepareStart(const TFrameSizeQuestion& ask, const TWarningBox& warn) {
  // The whole table is marked changed after preparation, whether it returns or throws, so no row
  // is left showing old text.
  const auto refresh = [this] {
    if (!Empty())
      emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
  };
  try {
    const int tasks = batch_.PrepareStart(ask, warn);
    refresh();
    return tasks;
  } catch (...) {
    refresh();
    throw;
  }
}

int TBatchListModel::HandleProgress(const TProgressInfo& info) {
  const int percent = batch_.HandleProgress(info);
  if (info.TaskIndex >= 0 && info.TaskIndex < int(batch_.TaskToRow().size()))
    RowChanged(batch_.TaskToRow()[std::size_t(info.TaskIndex)]);
  return percent;
}

bool TBatchListModel::HandleTerminate(const TTerminateInfo& info) {
  const bool last = batch_.HandleTerminate(info);
  if (info.TaskIndex >= 0 && info.TaskIndex < int(batch_.TaskToRow().size()))
    RowChanged(batch_.TaskToRow()[std::size_t(info.TaskIndex)]);
  return last;
}

void TBatchListModel::SetTrim(int row, const TTrimConfirmation& trim) {
  if (row < 0 || row >= rowCount())
    return;
  TBatchRow& changed = batch_.Rows()[std::size_t(row)];
  changed.record.TrimStart = trim.trimStart;
  changed.record.TrimLength = trim.trimLength;
  // A negative shownSeconds leaves the displayed trimmed length unchanged.
  if (trim.shownSeconds >= 0)
    changed.trimmedSeconds = trim.shownSeconds;
  RowChanged(row);
}

void TBatchListModel::RowChanged(int row) {
  if (row >= 0 && row < rowCount())
    emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

int TBatchListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(batch_.Rows().size());
}

int TBatchListModel::columnCount(const QModelIndex& parent) const {
  // No columns while empty turns the view into a plain list without a header; the panel watches
  // for this.
  return parent.isValid() || Empty() ? 0 : kColumnCount;
}

QString TBatchListModel::Text(const TBatchRow& row, int column) const {
  const TlvFilesRecord& record = row.record;
  switch (column) {
    case clSource:
      return QString::fromStdString(record.SourceFile);
    case clLength:
      return QString::number(record.DurationSec);
    case clTrimmedLength:
      if (row.trimmedSeconds >= 0)
        return QString::number(row.trimmedSeconds);
      // TrimLength is in microseconds, as in the session's estimate: 90000000 shows as 90, and
      // zero or less falls back to the full duration.
      return QString::number(record.TrimLength > 0 ? int(record.TrimLength / 1000000)
                                                   : record.DurationSec);
    case clDestination:
      return QFileInfo(QString::fromStdString(record.DestFile)).fileName();
    case clProgress:
      if (!row.errorText.empty())
        return QStringLiteral("Failed");
      return row.warningText.empty() ? QString::fromStdString(row.progressText)
                                     : QStringLiteral("Warning");
    default:
      return {};
  }
}

QVariant TBatchListModel::data(const QModelIndex& index, int role) const {
  // Rows and columns past the current counts give an empty value, which also covers every index
  // while the batch is empty.
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
    return {};
  const TBatchRow& row = batch_.Rows()[std::size_t(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return Text(row, index.column());
    case Qt::CheckStateRole:
      if (index.column() == clSource)
        return row.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case kFailedRole:
      return !row.errorText.empty();
    case Qt::ToolTipRole:
      if (!row.errorText.empty())
        return QStringLiteral("Conversion failed: ") + QString::fromStdString(row.errorText);
      if (!row.warningText.empty())
        return QStringLiteral("Converted, but the ") + QString::fromStdString(row.warningText);
      // With no error or warning, the destination cell's tip shows the full path although the cell
      // shows only the file name; other cells show the source path.
      return index.column() == clDestination ? QString::fromStdString(row.record.DestFile)
                                             : QString::fromStdString(row.record.SourceFile);
    case Qt::TextAlignmentRole:
      return int(kColumnAlignment);
    default:
      return {};
  }
}

bool TBatchListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  // Only the source column's check state is writable; the delegate's click reaches the batch
  // through here.
  if (!index.isValid() || role != Qt::CheckStateRole || index.column() != clSource)
    return false;
  SetChecked(index.row(), value.toInt() == Qt::Checked);
  return true;
}

QVariant TBatchListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
    return {};
  if (role == Qt::DisplayRole)
    return QString::fromLatin1(kHeaders[section]);
  if (role == Qt::TextAlignmentRole)
    return int(kColumnAlignment);
  return {};
}

Qt::ItemFlags TBatchListModel::flags(const QModelIndex& index) const {
  // The invalid root index is what an empty list, or the space below the rows, resolves to, so
  // drops are accepted there.
  if (!index.isValid())
    return Qt::ItemIsDropEnabled;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == clSource)
    flags |= Qt::ItemIsUserCheckable;
  return flags;
}

}  // namespace qiro
