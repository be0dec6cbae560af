#pragma once

#include <QAbstractTableModel>
#include <string>
#include <utility>
#include <vector>

#include "app/batch.h"
#include "app/trim_marks.h"

namespace qiro {

// The batch list as the windows show it: one row per file of the shared batch, five columns
// while it has rows and none while it is empty. Views never own the rows; every change goes
// through here so that the views follow.
class TBatchListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum TColumn { clSource, clLength, clTrimmedLength, clDestination, clProgress, kColumnCount };
  static constexpr int kColumnWidths[kColumnCount] = {140, 65, 90, 120, 60};
  // True for a row whose last conversion failed.
  static constexpr int kFailedRole = Qt::UserRole + 1;

  explicit TBatchListModel(TBatch& batch, QObject* parent = nullptr);

  TBatch& Batch() { return batch_; }
  bool Empty() const { return batch_.Rows().empty(); }

  // As TBatch::Add; the new rows are checked.
  int Add(const std::vector<std::string>& paths, const TWarningBox& warn,
          std::vector<std::pair<std::string, std::string>>* skipped);
  // Removes the rows (any order); returns the row to select next, or -1 when none is left.
  int Remove(std::vector<int> rows);
  void Clear();

  bool Checked(int row) const;
  void SetChecked(int row, bool checked);
  void CheckAll(bool checked);
  void ReverseCheck();

  // Writes a confirmed trim into the row's record and its "Trimmed Length" column.
  void SetTrim(int row, const TTrimConfirmation& trim);

  int PrepareStart(const TFrameSizeQuestion& ask, const TWarningBox& warn);
  int HandleProgress(const TProgressInfo& info);
  bool HandleTerminate(const TTerminateInfo& info);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 signals:
  // The rows were added, removed or cleared.
  void rowsChanged();

 private:
  void RowChanged(int row);
  QString Text(const TBatchRow& row, int column) const;

  TBatch& batch_;
};

}  // namespace qiro
