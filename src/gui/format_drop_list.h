#pragma once

#include <QListView>
#include <QPointer>
#include <vector>

namespace qiro {

class TFormatListModel;

// The grouped format list that pops up from a format text: headers open and close at their
// expander (or on a double click anywhere in them), an entry is chosen with a press, and the
// list hides itself on a press anywhere else in the application, when the application loses
// the focus, and on Escape. The keyboard works it too: the arrows move, Left and Right close and
// open a group, Enter or Space open or close a header and choose an entry.
class TFormatDropList : public QListView {
  Q_OBJECT

 public:
  TFormatDropList(TFormatListModel& model, QWidget* parent);

  // Presses on these (the format text and its drop button) leave the opening and hiding to them.
  void SetOpeners(std::vector<QWidget*> openers);

  void Popup();
  void HideList();
  // Selects the row, or nothing for -1.
  void SelectRow(int row);

  // The rows as the user acts on them: a press at `x` pixels from the list's left edge, and a
  // double click.
  void PressRow(int row, int x);
  void DoubleClickRow(int row);

 signals:
  void entryChosen(int row);
  void rowsToggled();
  void closedByKey();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool IsOpener(const QWidget* widget) const;
  void Toggle(int row);

  TFormatListModel& model_;
  std::vector<QPointer<QWidget>> openers_;
};

}  // namespace qiro
