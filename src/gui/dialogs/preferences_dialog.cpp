/*
 * Edits the snapshot and work-priority settings in a fixed-size modal dialog. Each non-spontaneous
 * showing reloads every control from the settings through Reload. The Brows button passes the
 * chooser's folder to AcceptPickedFolder, and Ok writes every control back and accepts. Each of
 * two pairs of check boxes keeps at least one box checked, the JPEG box enables the quality
 * controls, and the spin box and slider mirror each other. The chooser, the folder opener and the
 * warning are function members that can be replaced.
 */
#include "gui/dialogs/preferences_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/folder_pick.h"
#include "app/platform.h"
#include "app/settings_names.h"

namespace qiro {
namespace {

// Key of the stored priority, whose value is an index into priority_ and kPriorityNames.
constexpr std::string_view kPriorityKey = "priority";
// Quality read when the settings hold none; the Default button sets kDefaultButtonQuality instead,
// so the two defaults differ.
constexpr int kDefaultQuality = 30;
constexpr int kDefaultButtonQuality = 20;
constexpr int kNormalPriority = 1;
// One name per priority_ button, in index order; index 1 is kNormalPriority.
constexpr const char* kPriorityNames[] = {"Idle", "Normal", "Lower", "Lowest"};

}  // namespace

TPreferencesDialog::TPreferencesDialog(const TGlobalObject& global, QWidget* parent)
    : QDialog(parent),
      global_(global),
      folder_(new QLineEdit(this)),
      small_(new QCheckBox(QStringLiteral("Small Size"), this)),
      full_(new QCheckBox(QStringLiteral("Full Size"), this)),
      bmp_(new QCheckBox(QStringLiteral("BMP"), this)),
      jpg_(new QCheckBox(QStringLiteral("JPG"), this)),
      qualityBox_(new QSpinBox(this)),
      qualitySlider_(new QSlider(Qt::Horizontal, this)) {
  setWindowTitle(QStringLiteral("Preference"));
  setModal(true);
  setFixedSize(kWidth, kHeight);
  // The default warning is a modal message box over this dialog; the member can be replaced before
  // use.
  warn = [this](const QString& text) {
    QMessageBox::warning(this, QStringLiteral("Warning"), text);
  };
  BuildLayout();

  // Each box gets the rule once as the box and once as the other, so unchecking either box of a
  // pair while its partner is unchecked is undone.
  KeepOneOfPair(full_, small_);
  KeepOneOfPair(small_, full_);
  KeepOneOfPair(bmp_, jpg_);
  KeepOneOfPair(jpg_, bmp_);
  // Connected after the pair rule, so that it sees the box as the rule left it.
  connect(jpg_, &QCheckBox::toggled, this, [this] {
    qualityBox_->setEnabled(jpg_->isChecked());
    qualitySlider_->setEnabled(jpg_->isChecked());
  });
  // The two controls mirror each other; the loop ends because setting a control to the value it
  // already holds emits no valueChanged.
  connect(qualitySlider_, &QSlider::valueChanged, this, [this](int value) {
    if (value >= 1 && value <= 100)
      qualityBox_->setValue(value);
  });
  connect(qualityBox_, &QSpinBox::valueChanged, this, [this](int value) {
    if (value >= 1 && value <= 100)
      qualitySlider_->setValue(value);
  });
}

void TPreferencesDialog::BuildLayout() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 12, 14, 12);
  layout->setSpacing(10);

  auto* snapshot = new QGroupBox(QStringLiteral("Snapshot"), this);
  auto* snapshotLayout = new QVBoxLayout(snapshot);
  snapshotLayout->setSpacing(8);
  // The folder has a line of its own, so that a long path stays readable.
  snapshotLayout->addWidget(new QLabel(QStringLiteral("Snapshot folder:"), snapshot));
  // The object name lets the field be found by name.
  folder_->setObjectName(QStringLiteral("snapshotFolder"));
  // Read-only: the field changes only through Brows, Default or Reload.
  folder_->setReadOnly(true);
  auto* folderLine = new QHBoxLayout;
  folderLine->addWidget(folder_, 1);
  auto* browse = new QPushButton(QStringLiteral("&Brows"), snapshot);
  auto* open = new QPushButton(QStringLiteral("&Open"), snapshot);
  folderLine->addWidget(browse);
  folderLine->addWidget(open);
  snapshotLayout->addLayout(folderLine);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(8);
  snapshotLayout->addLayout(grid);
  // Rows start at 1; row 0 of the grid stays empty.
  grid->addWidget(new QLabel(QStringLiteral("Snapshot size:"), snapshot), 1, 0);
  auto* sizes = new QHBoxLayout;
  sizes->addWidget(small_);
  sizes->addWidget(full_);
  sizes->addStretch(1);
  grid->addLayout(sizes, 1, 1);

  grid->addWidget(new QLabel(QStringLiteral("Snapshot format:"), snapshot), 2, 0);
  auto* formats = new QHBoxLayout;
  formats->addWidget(bmp_);
  formats->addWidget(jpg_);
  formats->addStretch(1);
  grid->addLayout(formats, 2, 1);

  grid->addWidget(new QLabel(QStringLiteral("Jpg Compression Quality:"), snapshot), 3, 0);
  auto* quality = new QHBoxLayout;
  // Both controls share the 1 to 100 range, so a value set on one is valid for the other.
  qualityBox_->setRange(1, 100);
  qualitySlider_->setRange(1, 100);
  qualityBox_->setObjectName(QStringLiteral("qualityBox"));
  qualitySlider_->setObjectName(QStringLiteral("qualitySlider"));
  quality->addWidget(qualityBox_);
  quality->addWidget(qualitySlider_, 1);
  grid->addLayout(quality, 3, 1);
  auto* note =
      new QLabel(QStringLiteral("(The higher the value, the better the image quality.)"), snapshot);
  note->setEnabled(false);
  note->setWordWrap(true);
  // The note spans both columns under the quality row.
  grid->addWidget(note, 4, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  layout->addWidget(snapshot);

  auto* priority = new QGroupBox(QStringLiteral("Work priority"), this);
  auto* priorities = new QHBoxLayout(priority);
  // Radio buttons in the same group box are exclusive, so at most one is checked; the index order
  // matches the stored priority value.
  for (std::size_t index = 0; index < priority_.size(); ++index) {
    priority_[index] = new QRadioButton(QString::fromLatin1(kPriorityNames[index]), priority);
    priorities->addWidget(priority_[index]);
  }
  layout->addWidget(priority);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout;
  auto* defaults = new QPushButton(QStringLiteral("&Default"), this);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  ok->setDefault(true);
  buttons->addWidget(defaults);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(browse, &QPushButton::clicked, this, &TPreferencesDialog::BrowseClick);
  connect(open, &QPushButton::clicked, this, &TPreferencesDialog::OpenClick);
  connect(defaults, &QPushButton::clicked, this, &TPreferencesDialog::DefaultClick);
  connect(ok, &QPushButton::clicked, this, &TPreferencesDialog::OkClick);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPreferencesDialog::KeepOneOfPair(QCheckBox* box, QCheckBox* other) {
  // The lambda captures the two raw pointers; both boxes and the connection's context are children
  // of this dialog.
  connect(box, &QCheckBox::toggled, this, [box, other](bool checked) {
    if (!checked && !other->isChecked())
      box->setChecked(true);
  });
}

void TPreferencesDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, such as restoring the window, and keeps the
  // edits made since the dialog opened.
  if (!event->spontaneous())
    Reload();
}

void TPreferencesDialog::Reload() {
  const TIniFile settings = global_.Settings();
  folder_->setText(QString::fromStdString(AcceptedFolder(settings, kSnapshotFolderKey)));
  folder_->setCursorPosition(0);
  // All checked first, then the unchecked ones: the pair rule keeps one of each pair even when
  // the settings hold neither.
  const std::pair<QCheckBox*, std::string_view> boxes[] = {
      {full_, kFullSizeKey}, {small_, kSmallSizeKey}, {bmp_, kBmpKey}, {jpg_, kJpgKey}};
  for (const auto& [box, key] : boxes)
    box->setChecked(true);
  for (const auto& [box, key] : boxes) {
    // Any stored value other than 1 unchecks the box; a missing key reads as 1 and leaves it
    // checked. Example: with full and small both 0, full is unchecked, then the pair rule refuses
    // to uncheck small, so small stays checked.
    if (settings.ReadInteger(kSettingsSection, key, 1) != 1)
      box->setChecked(false);
  }
  // Set here explicitly: if the JPEG box was already checked from an earlier showing,
  // setChecked(true) emits no toggled and the connected lambda does not run.
  qualityBox_->setEnabled(jpg_->isChecked());
  qualitySlider_->setEnabled(jpg_->isChecked());
  const int quality = settings.ReadInteger(kSettingsSection, kJpgQualityKey, kDefaultQuality);
  // Both controls are set; values outside 1 to 100 are clamped by their ranges.
  qualityBox_->setValue(quality);
  qualitySlider_->setValue(quality);
  // SetPriority replaces an out-of-range stored index.
  SetPriority(settings.ReadInteger(kSettingsSection, kPriorityKey, kNormalPriority));
}

void TPreferencesDialog::BrowseClick() {
  // Without a chooser the button does nothing.
  if (!chooseFolder)
    return;
  // The chosen folder and the folder now shown are both passed; an empty choice arrives as an
  // empty string.
  const TFolderPick pick = AcceptPickedFolder(global_.Settings(), kSnapshotFolderKey,
                                              chooseFolder(folder_->text()).toStdString(),
                                              folder_->text().toStdString());
  // The message and the change are handled separately, so either can happen without the other.
  if (!pick.message.empty() && warn)
    warn(QString::fromStdString(pick.message));
  if (pick.changed) {
    folder_->setText(QString::fromStdString(pick.stored));
    folder_->setCursorPosition(0);
  }
}

void TPreferencesDialog::OpenClick() {
  // Runs only when the field holds more than two characters and an opener is set. It opens the
  // folder stored in the settings, or the default output folder, rather than the field's text.
  if (folder_->text().size() > 2 && openFolder) {
    openFolder(QString::fromStdString(global_.Settings().ReadString(
        kSettingsSection, kSnapshotFolderKey, DefaultOutputFolder())));
  }
}

void TPreferencesDialog::DefaultClick() {
  // Sets only the controls; nothing is stored until Ok.
  folder_->setText(QString::fromStdString(DefaultOutputFolder()));
  folder_->setCursorPosition(0);
  // Checking BMP before unchecking JPEG, and full before small, keeps the pair rule from undoing
  // the unchecks; unchecking JPEG also disables the quality controls.
  bmp_->setChecked(true);
  jpg_->setChecked(false);
  full_->setChecked(true);
  small_->setChecked(false);
  SetPriority(kNormalPriority);
  // Only the spin box is set; its valueChanged moves the slider.
  qualityBox_->setValue(kDefaultButtonQuality);
}

void TPreferencesDialog::OkClick() {
  const TIniFile settings = global_.Settings();
  const std::string folder = folder_->text().toStdString();
  // An empty field stores the default output folder.
  settings.WriteString(kSettingsSection, kSnapshotFolderKey,
                       folder.empty() ? DefaultOutputFolder() : folder);
  settings.WriteBool(kSettingsSection, kBmpKey, bmp_->isChecked());
  settings.WriteBool(kSettingsSection, kJpgKey, jpg_->isChecked());
  settings.WriteBool(kSettingsSection, kFullSizeKey, full_->isChecked());
  settings.WriteBool(kSettingsSection, kSmallSizeKey, small_->isChecked());
  if (qualityBox_->value() > 0)
    settings.WriteInteger(kSettingsSection, kJpgQualityKey, qualityBox_->value());
  settings.WriteInteger(kSettingsSection, kPriorityKey, Priority());
  accept();
}

int TPreferencesDialog::Priority() const {
  for (std::size_t index = 0; index < priority_.size(); ++index) {
    // The first checked button wins; with none checked, the normal priority is returned.
    if (priority_[index]->isChecked())
      return int(index);
  }
  return kNormalPriority;
}

void TPreferencesDialog::SetPriority(int index) {
  // A stored index the dialog does not offer shows the normal priority.
  if (index < 0 || index >= int(priority_.size()))
    index = kNormalPriority;
  // Checking one radio button unchecks the others through their exclusivity.
  priority_[std::size_t(index)]->setChecked(true);
}

}  // namespace qiro
