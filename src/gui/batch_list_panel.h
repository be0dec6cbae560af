#pragma once

#include <QStringList>
#include <QTreeView>
#include <vector>

namespace qiro {

class TBatchListModel;
class TBatchListDelegate;

// The batch list of the main window: a report view over the batch model that shows a plain list
// while it is empty, takes dropped files and folders, and asks for the pop-up menu.
class TBatchListPanel : public QTreeView {
  Q_OBJECT

 public:
  TBatchListPanel(TBatchListModel& model, QWidget* parent = nullptr);

  void SetScheme(int scheme);
  // The selected rows in ascending order.
  std::vector<int> SelectedRows() const;
  void SelectRow(int row);

 signals:
  void filesDropped(const QStringList& paths);
  void removeRequested();
  void popupRequested(const QPoint& globalPosition);
  void previewRequested(int row);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ColumnsChanged();

  TBatchListModel& model_;
  TBatchListDelegate* delegate_;
  bool hadColumns_ = false;
};

}  // namespace qiro
