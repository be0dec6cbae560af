#pragma once

#include <QWidget>

#include "app/global_object.h"
#include "gui/format_drop_list.h"
#include "gui/format_list_model.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qiro {

// The "Output Format:" line: the chosen format's name, a drop button that opens the grouped
// format list over the window, and the "Settings" button.
class TFormatPicker : public QWidget {
  Q_OBJECT

 public:
  // The list pops up inside `popupHost`, above the format line.
  TFormatPicker(const TGlobalObject& global, QWidget* popupHost, QWidget* parent = nullptr);

  // Fills the list from the groups and their stored states and shows the stored format's name.
  void Build();
  void SaveGroupStates() const;

  // The opening actions: a click on the format text, a double click on it, the drop button.
  enum TOpening { opTextClick, opTextDoubleClick, opDropButton };
  void Open(TOpening how);
  void HideList();

  // The list's rows as the user acts on them: a press at `x` pixels from the list's left edge,
  // and a double click.
  void PressRow(int row, int x);
  void DoubleClickRow(int row);

  TFormatListModel& Model() { return model_; }
  TFormatDropList& List() { return *list_; }
  QLineEdit& FormatText() { return *formatText_; }
  QToolButton& DropButton() { return *dropButton_; }
  QPushButton& SettingsButton() { return *settingsButton_; }
  QLabel& Label() { return *label_; }

 signals:
  void settingsRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayOutList(int height);
  QString StoredName() const;
  void Pick(int row);

  const TGlobalObject& global_;
  QWidget* popupHost_;
  TFormatListModel model_;
  QLabel* label_;
  QLineEdit* formatText_;
  QToolButton* dropButton_;
  QPushButton* settingsButton_;
  TFormatDropList* list_;
};

}  // namespace qiro
