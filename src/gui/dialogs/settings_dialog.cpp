/*
 * Edits the output format and its video and audio options. Each non-spontaneous show rebuilds the
 * format list from the settings, reads the stored format code and name, and fills every option
 * list through LoadLists. Choosing a format from the drop-down list reloads the option lists for
 * that format's code. Editable lists take typed values: eventFilter refuses keys through
 * FilterKey, and CheckTypedBox checks the whole text when the focus leaves the box, before the
 * format list opens and before Ok saves. Default reapplies the profile defaults to the loaded
 * choices, and Ok stores the group states and choices, staying open when saving fails.
 */
#include "gui/dialogs/settings_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <span>

#include "app/output_settings_tables.h"
#include "app/settings_names.h"
#include "gui/application.h"
#include "gui/choice_item_delegate.h"
#include "gui/format_drop_list.h"

namespace qiro {
namespace {

// One option list: its TProfileList value indexes combos_, captions_ and checkedTexts_, name is
// the object name, and label is the caption above the list.
struct TComboSpec {
  TProfileList list;
  const char* name;
  const char* label;
};

// The lists in their groups, in the order of the tab chain; the zoom list follows the video
// lists.
constexpr TComboSpec kVideoCombos[] = {
    {plVideoSize, "cmbVideoSize", "Frame Size:"},
    {plVideoBitRate, "cmbVideoBitRate", "BitRate (Kbps):"},
    {plVideoEncoder, "cmbVideoEncoder", "Encoder:"},
    {plFrameRate, "cmbFrameRate", "FrameRate (Fps):"},
};
constexpr TComboSpec kAudioCombos[] = {
    {plSampleRate, "cmbSamplerate", "SampleRate (Hz):"},
    {plAudioBitRate, "cmbAudioBitRate", "BitRate (Kbps):"},
    {plAudioEncoder, "cmbAudioEncoder", "Encoder:"},
    {plChannel, "cmbChannel", "Channel:"},
    {plVolume, "cmbVolume", "Volume:"},
};

// Every list gets the choice delegate and expands to its group's width; editable is true only for
// lists that take typed values.
QComboBox* NewCombo(const char* name, bool editable, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setItemDelegate(new TChoiceItemDelegate(combo));
  combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  combo->setMinimumContentsLength(8);
  if (editable) {
    combo->setEditable(true);
    // Typed values are the user's own: no completion, and Enter adds no item to the list.
    combo->setCompleter(nullptr);
    combo->setInsertPolicy(QComboBox::NoInsert);
  }
  return combo;
}

// Uses the view's length, since a string_view need not end with a null character.
QString FromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A key that types a character: control keys and shortcuts move, delete and paste, and are
// left to the box.
bool TypesCharacter(const QKeyEvent& event, char32_t& character) {
  // Empty text, as for arrow or function keys, and any Control, Alt or Meta chord count as not
  // typing, so the box handles them itself.
  if (event.text().isEmpty() ||
      (event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
    return false;
  // Only the first code point is judged. Backspace passes, as do printable characters from space
  // upward except DEL; Enter gives a carriage return, which is below 0x20, so it is not typing.
  character = event.text().toUcs4().value(0);
  return character == U'\b' || (character >= 0x20 && character != 0x7F);
}

}  // namespace

TSettingsDialog::TSettingsDialog(const TGlobalObject& global, QWidget* parent)
    : QDialog(parent),
      global_(global),
      formats_(this),
      name_(QString::fromLatin1(kDialogDefaultFormatName)) {
  setObjectName(QStringLiteral("frmSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  // The default message and beep; both are members so they can be replaced.
  message_ = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, this);
    box.exec();
  };
  beep_ = [] { QApplication::beep(); };
  BuildLayout();
  // The fixed size is set after the layout is built.
  setFixedSize(kWidth, kHeight);
}

void TSettingsDialog::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(8);

  auto* formatLine = new QHBoxLayout;
  formatLine->setSpacing(0);
  auto* formatLabel = new QLabel(QStringLiteral("Output Format:"), this);
  formatLine->addWidget(formatLabel);
  formatLine->addSpacing(6);
  formatText_ = new QLineEdit(this);
  formatText_->setObjectName(QStringLiteral("edt1"));
  formatText_->setReadOnly(true);
  // The read-only text acts as a button: its clicks and keys are handled in eventFilter.
  formatText_->setCursor(Qt::PointingHandCursor);
  QPalette light = formatText_->palette();
  light.setColor(QPalette::Base, QColor(0xF6, 0xF7, 0xF8));
  formatText_->setPalette(light);
  formatText_->installEventFilter(this);
  formatLabel->setBuddy(formatText_);
  formatLine->addWidget(formatText_, 1);
  dropButton_ = new QToolButton(this);
  dropButton_->setObjectName(QStringLiteral("imgbtn1"));
  dropButton_->setArrowType(Qt::DownArrow);
  // No focus, so clicking the arrow leaves the focus where it was, such as in a typed box whose
  // check ToggleFormatList then runs first.
  dropButton_->setFocusPolicy(Qt::NoFocus);
  formatLine->addWidget(dropButton_);
  layout->addLayout(formatLine);

  // Two groups side by side, each label above its list, so that the lists are wide enough for
  // items such as "stereo 2 channels" and "Pan and Scan".
  auto* groups = new QHBoxLayout;
  groups->setSpacing(10);
  const auto addGroup = [&](const QString& title, std::span<const TComboSpec> specs,
                            bool withZoom) {
    auto* box = new QGroupBox(title, this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(1);
    const auto addRow = [&](const char* label, QComboBox* combo) {
      // Spacing goes only between rows, not above the first caption.
      if (column->count() > 0)
        column->addSpacing(9);
      auto* caption = new QLabel(QString::fromLatin1(label), box);
      caption->setBuddy(combo);
      column->addWidget(caption);
      column->addWidget(combo);
      return caption;
    };
    for (const TComboSpec& spec : specs) {
      // Each list's widget is stored at its enum index, so later loops from 0 to plCount reach
      // every list; the filter sees its keys and focus changes.
      QComboBox* combo = NewCombo(spec.name, TakesTypedValue(spec.list), box);
      combos_[std::size_t(spec.list)] = combo;
      combo->installEventFilter(this);
      captions_[std::size_t(spec.list)] = addRow(spec.label, combo);
    }
    if (withZoom) {
      zoom_ = NewCombo("cmbZoom", false, box);
      // Zoom items come from ZoomItems, not from the loaded choices; ShowChoices changes only the
      // zoom list's index and enabling.
      for (const TItemValue& item : ZoomItems())
        zoom_->addItem(FromStd(item.item));
      zoom_->installEventFilter(this);
      zoomCaption_ = addRow("Zoom:", zoom_);
    }
    column->addStretch(1);
    groups->addWidget(box, 1);
  };
  addGroup(QStringLiteral("Video"), kVideoCombos, true);
  addGroup(QStringLiteral("Audio"), kAudioCombos, false);
  layout->addLayout(groups, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  defaultButton_ = new QPushButton(QStringLiteral("&Default"), this);
  defaultButton_->setObjectName(QStringLiteral("btnDefault"));
  okButton_ = new QPushButton(QStringLiteral("&Ok"), this);
  okButton_->setObjectName(QStringLiteral("btnOk"));
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), this);
  cancelButton_->setObjectName(QStringLiteral("btnCancel"));
  for (QPushButton* button : {defaultButton_, okButton_, cancelButton_}) {
    button->setMinimumWidth(80);
    button->installEventFilter(this);
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);

  // The drop-down list lies over the groups, below the format text.
  formatList_ = new TFormatDropList(formats_, this);
  formatList_->setObjectName(QStringLiteral("lst1"));
  formatList_->setFocusPolicy(Qt::ClickFocus);
  formatList_->SetOpeners({formatText_, dropButton_});

  QWidget* previous = formatText_;
  // Places each widget after the previous one in the tab order, starting at the format text.
  const auto chain = [&previous, this](QWidget* next) {
    setTabOrder(previous, next);
    previous = next;
  };
  for (const TComboSpec& spec : kVideoCombos)
    chain(combos_[std::size_t(spec.list)]);
  chain(zoom_);
  for (const TComboSpec& spec : kAudioCombos)
    chain(combos_[std::size_t(spec.list)]);
  for (QPushButton* button : {defaultButton_, okButton_, cancelButton_})
    chain(button);

  connect(dropButton_, &QToolButton::clicked, this, [this] { ToggleFormatList(); });
  connect(formatList_, &TFormatDropList::entryChosen, this, [this](int row) { ChooseFormat(row); });
  // The number of rows shown changes the list's height, so the list is placed again.
  connect(formatList_, &TFormatDropList::rowsToggled, this, [this] { LayOutFormatList(); });
  connect(formatList_, &TFormatDropList::closedByKey, this, [this] { formatText_->setFocus(); });
  connect(defaultButton_, &QPushButton::clicked, this, Guarded([this] { btnDefaultClick(); }));
  connect(okButton_, &QPushButton::clicked, this, Guarded([this] { btnOkClick(); }));
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
}

void TSettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system and keeps the current edits.
  if (event->spontaneous())
    return;
  const TIniFile settings = global_.Settings();
  // A list left open from an earlier showing is closed before its rows are rebuilt.
  formatList_->HideList();
  formats_.Build(settings);
  code_ = settings.ReadInteger(kSettingsSection, kFormatCodeKey, kDefaultFormatCode);
  name_ = QString::fromStdString(
      settings.ReadString(kSettingsSection, kFormatNameKey, kDialogDefaultFormatName));
  formatText_->setText(name_);
  formatText_->setCursorPosition(0);
  LoadLists();
  formatText_->setFocus();
}

void TSettingsDialog::LoadLists() {
  // choices_ keeps the loaded choices for the Default button.
  choices_ = LoadOutputChoices(global_.Formats().Read(), global_.Settings().Read(), code_);
  ShowChoices(choices_);
}

void TSettingsDialog::ShowChoices(const TOutputChoices& choices) {
  for (int index = 0; index < plCount; ++index) {
    const TChoiceList& shown = choices.lists[std::size_t(index)];
    QComboBox& combo = *combos_[std::size_t(index)];
    // Each list is emptied and refilled on every call.
    combo.clear();
    for (const std::string& item : shown.values.items)
      combo.addItem(QString::fromStdString(item));
    // The drop-down shows every item at once.
    combo.setMaxVisibleItems(std::max(1, combo.count()));
    combo.setEnabled(shown.enabled);
    captions_[std::size_t(index)]->setEnabled(shown.enabled);
    // A position of -1 selects nothing; an editable box then shows the stored typed text.
    combo.setCurrentIndex(shown.choice.position);
    if (shown.choice.position < 0 && combo.isEditable())
      combo.setEditText(QString::fromStdString(shown.choice.text));
    // Records the shown text as checked, so CheckFocusedTypedBox checks only text the user has
    // changed since.
    checkedTexts_[std::size_t(index)] = combo.currentText();
  }
  zoom_->setEnabled(choices.videoEnabled);
  zoomCaption_->setEnabled(choices.videoEnabled);
  // The zoom list is enabled together with the video lists.
  zoom_->setCurrentIndex(choices.zoom);
}

TListChoices TSettingsDialog::ShownChoices() const {
  TListChoices lists;
  for (int index = 0; index < plCount; ++index) {
    const QComboBox& combo = *combos_[std::size_t(index)];
    const QString text = combo.currentText();
    int position = combo.currentIndex();
    // A text that is not the selected item's was typed.
    if (combo.isEditable() && position >= 0 && combo.itemText(position) != text)
      position = -1;
    // Example: with item "640x480" selected and "800x600" typed over it, the entry has position -1
    // and text "800x600".
    lists[std::size_t(index)] = {position, text.toStdString()};
  }
  return lists;
}

void TSettingsDialog::LayOutFormatList() {
  const QPoint below = formatText_->mapTo(this, QPoint(0, formatText_->height()));
  // Allows one row more than the model holds, capped at kMaxListHeight: three rows give four times
  // kFormatRowHeight.
  const int height = std::min((formats_.rowCount() + 1) * kFormatRowHeight, kMaxListHeight);
  // Spans the text and the drop button, starting just below the text, in dialog coordinates.
  formatList_->setGeometry(below.x(), below.y(), formatText_->width() + dropButton_->width(),
                           height);
}

void TSettingsDialog::ToggleFormatList() {
  if (formatList_->isVisible()) {
    formatList_->HideList();
    return;
  }
  // The list takes the focus without the box losing it to another control: the box's check
  // comes first, and its message keeps the list closed.
  if (CheckFocusedTypedBox())
    return;
  formatList_->SelectRow(formats_.RowOfName(name_));
  LayOutFormatList();
  formatList_->Popup();
}

void TSettingsDialog::ChooseFormat(int row) {
  // Rows out of range, and rows whose item is not a format, are ignored and leave the list open.
  if (row < 0 || row >= formats_.rowCount() || !formats_.Item(row).IsFormat)
    return;
  const TItemInfo& entry = formats_.Item(row);
  name_ = entry.Text;
  code_ = entry.Code;
  formatList_->HideList();
  formatText_->setText(name_);
  formatText_->setCursorPosition(0);
  formatText_->setFocus();
  // The lists are reloaded for the new code, replacing what was shown for the old format.
  LoadLists();
}

void TSettingsDialog::Message(QMessageBox::Icon icon, const QString& title, const QString& text) {
  // An empty title becomes the application title.
  message_(icon, title.isEmpty() ? ApplicationTitle() : title, text);
}

bool TSettingsDialog::CheckTypedBox(TProfileList list) {
  QComboBox& combo = *combos_[std::size_t(list)];
  const QString text = combo.currentText();
  // Recorded before the check, so an accepted text is not checked again.
  checkedTexts_[std::size_t(list)] = text;
  const TTypedCheck check = CheckTypedValue(list, text.toStdString());
  switch (check.verdict) {
    // An accepted value shows no message and returns false, so the caller carries on.
    case TTypedCheck::tcAccepted:
      return false;
    case TTypedCheck::tcCorrected:
      combo.setEditText(QString::fromStdString(check.corrected));
      break;
    case TTypedCheck::tcInvalid:
      // The typed value stays when there is no other item to fall back to.
      if (combo.count() > 1) {
        // Falls back to the second item, index 1, not the first.
        combo.setCurrentIndex(1);
        combo.setEditText(combo.itemText(1));
      }
      break;
  }
  // The text left in the box is recorded as checked, so the same value is not checked again on the
  // next focus change.
  checkedTexts_[std::size_t(list)] = combo.currentText();
  // The box shows what it now holds behind the message.
  Message(
      check.verdict == TTypedCheck::tcCorrected ? QMessageBox::Warning : QMessageBox::Information,
      QString::fromStdString(check.title), QString::fromStdString(check.message));
  // True means a message was shown, and the caller drops its own action.
  return true;
}

int TSettingsDialog::TypedListOf(const QObject* object) const {
  for (int index = 0; index < plCount; ++index) {
    const QComboBox* combo = combos_[std::size_t(index)];
    // Only editable lists count, matched by either the combo or its line edit; the null check
    // skips lists not yet created.
    if (combo != nullptr && combo->isEditable() && (object == combo || object == combo->lineEdit()))
      return index;
  }
  return -1;
}

bool TSettingsDialog::FilterKey(TProfileList list, QKeyEvent* event) {
  char32_t character = 0;
  if (!TypesCharacter(*event, character))
    return false;
  const QLineEdit& edit = *combos_[std::size_t(list)]->lineEdit();
  // The key replaces the selected text.
  QString rest = edit.text();
  if (edit.hasSelectedText())
    rest.remove(edit.selectionStart(), edit.selectedText().size());
  // Frame-size keys are judged against the rest of the text; the other lists judge the character
  // alone.
  const TKeyVerdict verdict = list == plVideoSize
                                  ? FrameSizeKeyVerdict(rest.toStdString(), character)
                                  : NumberKeyVerdict(character);
  if (verdict == kvAccept)
    return false;
  // A refused key beeps and is consumed; returning true keeps the box from inserting it.
  beep_();
  if (verdict == kvRefuseWithMessage)
    Message(QMessageBox::Information, {}, QString::fromLatin1(kNumbersOnlyMessage));
  return true;
}

bool TSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  // Checked before any widget match, so the press is dropped whichever filtered widget it reaches.
  if (type == QEvent::MouseButtonPress && swallowPress_) {
    // The message of the box the focus has just left came first; the press is dropped.
    swallowPress_ = false;
    return true;
  }
  if (watched == formatText_) {
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
      // Presses of other buttons pass on to the text.
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
      // A double click opens the list whatever its first click did.
      if (type == QEvent::MouseButtonPress || !formatList_->isVisible())
        ToggleFormatList();
      return true;
    }
    if (type == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool altDown = key->key() == Qt::Key_Down && (key->modifiers() & Qt::AltModifier);
      // Alt+Down, F4 and Space toggle the list; other keys pass to the read-only text.
      if (altDown || key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space) {
        ToggleFormatList();
        return true;
      }
    }
    return false;
  }
  const int typed = TypedListOf(watched);
  if (typed < 0)
    return false;
  // Keys are judged one by one; a returned true consumes the key.
  if (type == QEvent::KeyPress)
    return FilterKey(TProfileList(typed), static_cast<QKeyEvent*>(event));
  // Only the combo's own focus-out is checked, not its line edit's.
  if (type == QEvent::FocusOut && watched == combos_[std::size_t(typed)]) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The box's own drop-down, another window and Cancel are no reasons to check.
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || !isVisible() ||
        QApplication::focusWidget() == cancelButton_)
      return false;
    // A held mouse button tells a focus move by click from a move by key.
    const bool pressing = QGuiApplication::mouseButtons() != Qt::NoButton;
    if (CheckTypedBox(TProfileList(typed)) && pressing) {
      // Only the press that moved the focus; it is delivered before the timer runs.
      swallowPress_ = true;
      // Cleared on the next turn of the event loop if no press has arrived to consume it.
      QTimer::singleShot(0, this, [this] { swallowPress_ = false; });
    }
  }
  return false;
}

void TSettingsDialog::btnDefaultClick() {
  // Defaults are applied to the choices loaded for the current format and then shown; nothing is
  // stored.
  ApplyProfileDefaults(choices_);
  ShowChoices(choices_);
}

bool TSettingsDialog::CheckFocusedTypedBox() {
  const QWidget* focus = QApplication::focusWidget();
  for (int index = 0; index < plCount; ++index) {
    const QComboBox& combo = *combos_[std::size_t(index)];
    // A box holds the focus when it or a child, such as its line edit, has it. Only text changed
    // since the last check is checked, and the first such box ends the loop.
    if (combo.isEditable() && focus != nullptr && (focus == &combo || combo.isAncestorOf(focus)) &&
        combo.currentText() != checkedTexts_[std::size_t(index)])
      return CheckTypedBox(TProfileList(index));
  }
  return false;
}

void TSettingsDialog::btnOkClick() {
  // Enter or Alt+O leave the focus in a typed box: its check comes first, as leaving it would.
  if (CheckFocusedTypedBox())
    return;
  const TIniFile settings = global_.Settings();
  // Group states are stored before the choices, and they stay stored even when saving the choices
  // fails.
  formats_.SaveGroupStates(settings);
  if (!SaveOutputChoices(settings, global_.Formats().Read(), code_, name_.toStdString(),
                         ShownChoices(), zoom_->currentIndex())) {
    // On failure, the dialog stays open and the warning names the settings file.
    Message(QMessageBox::Warning, QStringLiteral("Warning"),
            QStringLiteral("The settings could not be saved in %1.")
                .arg(QString::fromStdString(settings.FileName())));
    return;
  }
  accept();
}

}  // namespace qiro
