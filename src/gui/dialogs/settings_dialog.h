#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <array>
#include <functional>

#include "app/global_object.h"
#include "app/output_settings.h"
#include "gui/format_list_model.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qiro {

class TFormatDropList;

// "Settings": the output format and its video and audio parameters. Every show reloads them from
// the settings and the format profile file; nothing is stored before OK, which stores the
// format's choices and makes it the chosen format.
class TSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kWidth = 475;
  static constexpr int kHeight = 370;
  static constexpr int kMaxListHeight = 247;

  explicit TSettingsDialog(const TGlobalObject& global, QWidget* parent = nullptr);

  // How the dialog shows a message and sounds the beep; tests listen instead.
  using TMessage =
      std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)>;
  void SetMessage(TMessage message) { message_ = std::move(message); }
  void SetBeep(std::function<void()> beep) { beep_ = std::move(beep); }

  int FormatCode() const { return code_; }
  const QString& FormatName() const { return name_; }

  // The format picker: the read-only format text, its drop button and the drop-down list.
  QLineEdit& FormatText() { return *formatText_; }
  QToolButton& DropButton() { return *dropButton_; }
  TFormatDropList& FormatList() { return *formatList_; }
  TFormatListModel& FormatModel() { return formats_; }
  QComboBox& Combo(TProfileList list) { return *combos_[std::size_t(list)]; }
  QComboBox& ZoomCombo() { return *zoom_; }
  QPushButton& DefaultButton() { return *defaultButton_; }
  QPushButton& OkButton() { return *okButton_; }
  QPushButton& CancelButton() { return *cancelButton_; }

  // Opens the format list below the format text, or closes it when it is open.
  void ToggleFormatList();
  // Makes the entry of the list's row the current format and loads its lists.
  void ChooseFormat(int row);
  // The check a typed box gets when it loses the focus; true when it showed a message.
  bool CheckTypedBox(TProfileList list);
  // The check of the typed box that has the focus, when its text changed since it was checked;
  // true when it showed a message.
  bool CheckFocusedTypedBox();

  void btnDefaultClick();
  void btnOkClick();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void LoadLists();
  void ShowChoices(const TOutputChoices& choices);
  TListChoices ShownChoices() const;
  void LayOutFormatList();
  bool FilterKey(TProfileList list, QKeyEvent* event);
  void Message(QMessageBox::Icon icon, const QString& title, const QString& text);
  int TypedListOf(const QObject* object) const;

  const TGlobalObject& global_;
  TFormatListModel formats_;
  int code_ = kDefaultFormatCode;
  QString name_;
  TOutputChoices choices_;
  TMessage message_;
  std::function<void()> beep_;
  // The text each typed box last had checked, so that OK checks only what the focus has not
  // left yet.
  std::array<QString, plCount> checkedTexts_;
  // A message shown while the focus moved to a pressed control: the press is not carried out.
  bool swallowPress_ = false;

  QLineEdit* formatText_;
  QToolButton* dropButton_;
  TFormatDropList* formatList_;
  std::array<QComboBox*, plCount> combos_{};
  QComboBox* zoom_;
  // Each list's caption goes grey with it.
  std::array<QLabel*, plCount> captions_{};
  QLabel* zoomCaption_;
  QPushButton* defaultButton_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

}  // namespace qiro
