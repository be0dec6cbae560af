/*
 * The main window ties the batch list model, the conversion session, the preview panel, the format
 * picker and the folder line to the commands that CreateMainActions builds. The constructor hands
 * *converter_ to batch_ and session_, so the converter must exist before them; then BuildLayout
 * creates the widgets that ConnectCommands and ConnectPreview connect, so those three run in that
 * order. Most commands run through Guarded, and UpdateCommands recomputes Add, Remove, Clear and
 * Start from whether a batch runs and whether the list has rows. Dialogs are made on first use and
 * kept, except the crop and water mark editors, which are made anew for each use.
 */
#include "gui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/platform.h"
#include "app/profile_install.h"
#include "app/settings_names.h"
#include "gui/application.h"
#include "gui/batch_list_panel.h"
#include "gui/color_schemes.h"
#include "gui/desktop_services.h"
#include "gui/dialogs/about_dialog.h"
#include "gui/dialogs/crop_dialog.h"
#include "gui/dialogs/file_info_dialog.h"
#include "gui/dialogs/folder_chooser.h"
#include "gui/dialogs/preferences_dialog.h"
#include "gui/dialogs/settings_dialog.h"
#include "gui/dialogs/trim_dialog.h"
#include "gui/dialogs/watermark_dialog.h"
#include "gui/file_adding.h"
#include "gui/folder_line.h"
#include "gui/format_picker.h"
#include "gui/icons.h"
#include "gui/preview_panel.h"
#include "media/loader.h"

namespace qiro {
namespace {

// The settings key, under kSettingsSection, that stores the chosen colour scheme's index.
constexpr std::string_view kSkinKey = "skinIndex";

// The support page is the home address with "support/" appended.
QString SupportUrl(const TGlobalObject& global) {
  return QString::fromStdString(global.HomeUrl()) + "support/";
}

}  // namespace

TMainWindow::TMainWindow(QWidget* parent)
    : QMainWindow(parent),
      converter_(std::make_unique<TFFmpegConverter>()),
      batch_(global_, *converter_),
      model_(batch_),
      session_(global_, *converter_, model_, this),
      actions_(CreateMainActions(*this)) {
  // log_ is created only later in BuildLayout, and AppendLog writes nothing while it is null.
  for (const std::string& problem : InstallDefaultFiles(global_).errors)
    AppendLog(QString::fromStdString(problem));
  TQiroApplication::SetTitle(QString::fromStdString(global_.AppTitle()));
  setWindowIcon(ApplicationIcon());
  // A missing key reads as scheme 0; SchemeOfSetting turns the stored integer into the scheme in
  // use. The list gets it in BuildLayout.
  scheme_ = SchemeOfSetting(global_.Settings().ReadInteger(kSettingsSection, kSkinKey, 0));
  ApplyColorScheme(scheme_);

  // The window's questions and warnings go through these two members; closeEvent and Warn call
  // them.
  question_ = [this](const QString& title, const QString& text) {
    return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  warning_ = [this](const QString& title, const QString& text) {
    QMessageBox::warning(this, title, text);
  };
  session_.SetEndActions({
      [this](const QString& folder) {
        // A folder text of two characters or fewer, such as an empty one, opens nothing.
        if (folder.size() > 2 && !OpenFolder(folder))
          AppendLog("Cannot open the folder " + folder);
      },
      [this] {
        std::string error;
        if (!PowerOffComputer(&error))
          Warn(QString::fromStdString(error));
      },
  });
  // Turns the commands that StartClick switched off on again.
  session_.onBatchEnded = [this] { UpdateCommands(); };

  BuildLayout();
  ConnectCommands();
  ConnectPreview();
  UpdateCommands();
  preview_->LoadLibraries();
}

TMainWindow::~TMainWindow() {
  // The preview stops and the session detaches before the converter is destroyed, and the
  // converter is destroyed before the remaining members.
  preview_->StopPreview();
  // The converter goes first: its workers and its delivery thread end before the objects its
  // handlers reach.
  session_.Detach();
  converter_.reset();
}

void TMainWindow::BuildLayout() {
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(8);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  // The list takes stretch 1, so it gets the width the preview panel leaves.
  list_ = new TBatchListPanel(model_, central);
  list_->SetScheme(scheme_);
  top->addWidget(list_, 1);
  auto* side = new QVBoxLayout;
  preview_ = new TPreviewPanel(global_, central);
  side->addWidget(preview_);
  top->addLayout(side);
  layout->addLayout(top, 1);

  auto* bottom = new QGridLayout;
  bottom->setHorizontalSpacing(10);
  bottom->setVerticalSpacing(6);
  picker_ = new TFormatPicker(global_, central, central);
  folderLine_ = new TFolderLine(global_, central);
  // The two lines' fields start at the same place.
  const int labelWidth =
      std::max(picker_->Label().sizeHint().width(), folderLine_->Label().sizeHint().width());
  picker_->Label().setFixedWidth(labelWidth);
  folderLine_->Label().setFixedWidth(labelWidth);
  bottom->addWidget(picker_, 0, 0);
  bottom->addWidget(folderLine_, 1, 0);
  startButton_ = new QPushButton(ToolIcon(TToolIcon::Start), QStringLiteral("&Start"), central);
  startButton_->setObjectName(QStringLiteral("startButton"));
  startButton_->setIconSize(QSize(24, 24));
  startButton_->setMinimumSize(120, 0);
  startButton_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // The Start button spans both grid rows of column 1 and grows to their joint height.
  bottom->addWidget(startButton_, 0, 1, 2, 1);
  layout->addLayout(bottom);

  log_ = new QPlainTextEdit(central);
  log_->setReadOnly(true);
  log_->hide();
}

void TMainWindow::ConnectCommands() {
  TMainActions& a = actions_;
  // Each command runs inside Guarded.
  const auto on = [this](QAction* action, std::function<void()> command) {
    connect(action, &QAction::triggered, this, Guarded(std::move(command)));
  };
  for (QAction* add : {a.add, a.popupAdd})
    on(add, [this] { AddClick(); });
  for (QAction* remove : {a.remove, a.popupRemove})
    on(remove, [this] { RemoveClick(); });
  for (QAction* clear : {a.clear, a.popupClear})
    on(clear, [this] { ClearClick(); });
  for (QAction* start : {a.start, a.popupStart})
    on(start, [this] { StartClick(); });
  connect(startButton_, &QPushButton::clicked, this, Guarded([this] { StartClick(); }));
  on(a.exit, [this] { close(); });
  // exec blocks until the pop-up closes; the point is the button's bottom-left corner.
  on(a.edit, [this] {
    actions_.popup->exec(
        actions_.editButton->mapToGlobal(QPoint(0, actions_.editButton->height())));
  });
  for (QAction* settings : {a.settings, a.fileSettings})
    on(settings, [this] { SaveGroupStatesAndOpenSettings(); });
  connect(picker_, &TFormatPicker::settingsRequested, this,
          Guarded([this] { SaveGroupStatesAndOpenSettings(); }));

  on(a.checkAll, [this] { model_.CheckAll(true); });
  on(a.uncheckAll, [this] { model_.CheckAll(false); });
  on(a.reverseCheck, [this] { model_.ReverseCheck(); });
  // The row is -1 when the list has no current index; the Edit menu turns these off without a
  // selection.
  on(a.check, [this] { model_.SetChecked(list_->currentIndex().row(), true); });
  on(a.uncheck, [this] { model_.SetChecked(list_->currentIndex().row(), false); });
  for (QAction* crop : {a.crop, a.popupCrop})
    on(crop, [this] { CropClick(); });
  for (QAction* trim : {a.trim, a.popupTrim})
    on(trim, [this] { TrimClick(); });
  for (QAction* effects : {a.effects, a.popupEffects})
    on(effects, [this] { OpenWaterMarkEditor(); });
  on(a.popupInfo, [this] {
    if (!model_.Empty())
      FileInfo().ShowFile(FocusedFile());
  });
  on(a.preference, [this] { Preferences().exec(); });

  // The states are worked out again each time the menu opens, from the rows and the selection at
  // that moment.
  connect(a.editMenu, &QMenu::aboutToShow, this, [this] {
    const TRowCommandStates states =
        EditMenuStates(!model_.Empty(), !list_->SelectedRows().empty());
    for (QAction* action : {actions_.crop, actions_.trim, actions_.effects})
      action->setEnabled(states.crop);
    actions_.effects->setVisible(true);
    for (QAction* action : {actions_.checkAll, actions_.uncheckAll, actions_.reverseCheck,
                            actions_.check, actions_.uncheck})
      action->setEnabled(states.checks);
  });
  connect(a.popup, &QMenu::aboutToShow, this, [this] {
    const TRowCommandStates states = PopupMenuStates(!list_->SelectedRows().empty());
    actions_.popupEffects->setVisible(true);
    actions_.popupCrop->setEnabled(states.crop);
    actions_.popupTrim->setEnabled(states.trim);
    actions_.popupEffects->setEnabled(states.effects);
    actions_.popupInfo->setEnabled(states.info);
    // Remove, Clear and Start also need the session to be idle.
    actions_.popupRemove->setEnabled(states.remove && !session_.Running());
    actions_.popupClear->setEnabled(states.clear && !session_.Running());
    actions_.popupStart->setEnabled(states.start && !session_.Running());
  });
  // ChooseScheme stores the scheme in use, so after a choice the stored index and the marked item
  // agree.
  connect(a.skinMenu, &QMenu::aboutToShow, this, [this] {
    // The scheme in use is marked (a stored index outside the schemes marks none).
    const int stored = global_.Settings().ReadInteger(kSettingsSection, kSkinKey, 0);
    for (int scheme = 0; scheme < kSchemeCount; ++scheme)
      actions_.skins[std::size_t(scheme)]->setChecked(scheme == stored);
  });
  for (QAction* item : a.skins) {
    // The index is the data that CreateMainActions set on the item.
    connect(item, &QAction::triggered, this, [this, item] { ChooseScheme(item->data().toInt()); });
  }
  on(a.help, [this] { OpenWebAddress(QString::fromStdString(global_.HelpUrl())); });
  on(a.webSite, [this] { OpenWebAddress(QString::fromStdString(global_.HomeUrl())); });
  on(a.support, [this] { OpenWebAddress(SupportUrl(global_)); });
  // The About dialog is made once and reused.
  on(a.about, [this] {
    if (!about_)
      about_ = std::make_unique<TAboutDialog>(global_, this);
    about_->exec();
  });

  connect(list_, &TBatchListPanel::filesDropped, this,
          [this](const QStringList& paths) { Guarded([this, paths] { AddFiles(paths); })(); });
  connect(list_, &TBatchListPanel::removeRequested, this, Guarded([this] { RemoveClick(); }));
  connect(list_, &TBatchListPanel::popupRequested, this,
          [this](const QPoint& at) { actions_.popup->exec(at); });
  // Any change to the rows enables or disables the commands again.
  connect(&model_, &TBatchListModel::rowsChanged, this, [this] { UpdateCommands(); });
}

// For example, an idle session with an empty list leaves only Add and no Start button.
void TMainWindow::UpdateCommands() {
  const bool idle = !session_.Running();
  const bool rows = !model_.Empty();
  actions_.add->setEnabled(idle);
  for (QAction* action : {actions_.remove, actions_.clear, actions_.start})
    action->setEnabled(idle && rows);
  startButton_->setEnabled(idle && rows);
}

// Spontaneous show events, such as a restore from minimised, and every later show return here; the
// first programmatic show fixes the size, reloads the panels, sets the title and builds the picker
// once.
void TMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (event->spontaneous() || shown_)
    return;
  shown_ = true;
  setFixedSize(kWidth, kHeight);
  preview_->Reload();
  AcceptedFolder(global_.Settings(), kSnapshotFolderKey);
  folderLine_->Reload();
  global_.SetVersionText(TGlobalObject::ReadVersionText());
  // The title is the application title followed by the version text just read.
  setWindowTitle(QString::fromStdString(global_.AppTitle() + global_.VersionText()));
  picker_->Build();
}

// closing_ makes a second close go through without asking or repeating the shutdown steps.
void TMainWindow::closeEvent(QCloseEvent* event) {
  if (closing_)
    return event->accept();
  if (!closeUnasked_ &&
      !question_(QStringLiteral("Warning"), QStringLiteral("Do you really want to exit?"))) {
    event->ignore();
    return;
  }
  // Group states are saved before the session shuts down and the preview stops.
  closing_ = true;
  picker_->SaveGroupStates();
  session_.Shutdown();
  preview_->StopPreview();
  event->accept();
}

// Any visible dialog is rejected first so its event loop ends, and the close itself waits for the
// next event loop pass.
void TMainWindow::CloseWithoutQuestion() {
  closeUnasked_ = true;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(widget); dialog != nullptr && dialog->isVisible())
      dialog->reject();
  }
  // After the dialogs' own event loops have returned.
  QTimer::singleShot(0, this, [this] { close(); });
}

void TMainWindow::Warn(const QString& text) {
  warning_(QStringLiteral("Warning"), text);
}

void TMainWindow::AppendLog(const QString& line) {
  if (log_ != nullptr)
    log_->appendPlainText(line);
}

// Loads the libraries only once; on failure the converter's last error is both logged and shown.
bool TMainWindow::LoadLibraries() {
  if (converter_->AVLibLoaded() || converter_->LoadAVLib(DefaultLibraryFolder()))
    return true;
  AppendLog(QString::fromStdString(converter_->LastError()));
  Warn(QString::fromStdString(converter_->LastError()));
  return false;
}

// Returns the number of files added, and 0 for an empty list of paths, a running batch or
// libraries that fail to load. Every skipped file is reported together in one message.
int TMainWindow::AddFiles(const QStringList& paths) {
  if (paths.isEmpty() || session_.Running() || !LoadLibraries())
    return 0;
  std::vector<std::pair<std::string, std::string>> skipped;
  const int added = model_.Add(
      PathsToAdd(paths), [this](const std::string& text) { Warn(QString::fromStdString(text)); },
      &skipped);
  list_->clearSelection();
  const QString message = SkippedFilesMessage(skipped);
  if (!message.isEmpty())
    Warn(message);
  return added;
}

// The file dialog opens only once the libraries have loaded.
void TMainWindow::AddClick() {
  if (!LoadLibraries())
    return;
  QFileDialog dialog(this, QStringLiteral("Open"));
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setNameFilters(OpenDialogFilters());
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setSizeGripEnabled(true);
  const bool chosen = dialog.exec() == QDialog::Accepted;
  if (chosen)
    AddFiles(dialog.selectedFiles());
  // Play on an empty list asked for files: the first one added plays now.
  if (preview_->TakePendingPlay() && chosen && !model_.Empty())
    preview_->Play();
}

// The row that Remove returns becomes the selection; the preview stops only once the list is
// empty.
void TMainWindow::RemoveClick() {
  const int next = model_.Remove(list_->SelectedRows());
  list_->SelectRow(next);
  if (model_.Empty())
    preview_->StopPreview();
}

void TMainWindow::ClearClick() {
  if (model_.Empty())
    return;
  preview_->StopPreview();
  model_.Clear();
}

// If Start throws, the commands are turned on again before the exception leaves; with zero tasks
// they are turned on here too.
void TMainWindow::StartClick() {
  if (session_.Running())
    return;
  // The commands stay off while the batch runs; its end turns them on again.
  for (QAction* action : {actions_.add, actions_.remove, actions_.clear, actions_.start})
    action->setEnabled(false);
  startButton_->setEnabled(false);
  // The preview stops only when at least one row is checked.
  if (AnyRowChecked())
    preview_->StopPreview();
  int tasks = 0;
  try {
    tasks = session_.Start();
  } catch (...) {
    UpdateCommands();
    throw;
  }
  if (tasks == 0)
    UpdateCommands();
}

// The dialog starts from the row's stored trim start and length; only an accepted dialog writes
// the trim back.
void TMainWindow::TrimClick() {
  if (model_.Empty() || session_.Running())
    return;
  preview_->StopPreview();
  const int row = RowToEdit();
  const TlvFilesRecord& record = model_.Batch().Rows()[std::size_t(row)].record;
  TfrmTrim& dialog = TrimDialog();
  dialog.SetSource(record.SourceFile, record.TrimStart, record.TrimLength);
  if (dialog.exec() == QDialog::Accepted)
    model_.SetTrim(row, dialog.Confirmation());
}

void TMainWindow::CropClick() {
  const int row = RowToEdit();
  if (row < 0 || session_.Running())
    return;
  preview_->StopPreview();
  // The dialog edits a copy: the list may change while its event loop runs.
  TlvFilesRecord edited = model_.Batch().Rows()[std::size_t(row)].record;
  // The dialog is made for this edit and destroyed as soon as its event loop returns.
  crop_ = std::make_unique<TfrmCrop>(edited, this);
  crop_->warn = [this](const QString& text) { Warn(text); };
  const bool confirmed = crop_->exec() == QDialog::Accepted;
  crop_.reset();
  if (!confirmed)
    return;
  // The crop applies to every row with the same source file; for example, a file added twice gets
  // it on both rows.
  for (TBatchRow& batchRow : model_.Batch().Rows()) {
    TlvFilesRecord& record = batchRow.record;
    if (record.SourceFile != edited.SourceFile)
      continue;
    record.ZoomMode = edited.ZoomMode;
    record.CropTop = edited.CropTop;
    record.CropLeft = edited.CropLeft;
    record.CropBottom = edited.CropBottom;
    record.CropRight = edited.CropRight;
    record.ViewCropUp = edited.ViewCropUp;
    record.ViewCropLeft = edited.ViewCropLeft;
    record.ViewCropDown = edited.ViewCropDown;
    record.ViewCropRight = edited.ViewCropRight;
  }
}

// Returns early only when the scheme is both the stored one and the one in use; otherwise the
// normalised scheme is applied, marked and stored.
void TMainWindow::ChooseScheme(int scheme) {
  const int stored = global_.Settings().ReadInteger(kSettingsSection, kSkinKey, 0);
  if (scheme == stored && scheme == scheme_)
    return;
  scheme_ = SchemeOfSetting(scheme);
  ApplyColorScheme(scheme_);
  list_->SetScheme(scheme_);
  for (int index = 0; index < kSchemeCount; ++index)
    actions_.skins[std::size_t(index)]->setChecked(index == scheme_);
  global_.Settings().WriteInteger(kSettingsSection, kSkinKey, scheme_);
}

void TMainWindow::ConnectPreview() {
  preview_->currentFile = [this] { return FocusedFile(); };
  preview_->addFiles = [this] { AddClick(); };
  preview_->log = [this](const QString& line) { AppendLog(line); };
  preview_->warn = [this](const QString& text) { Warn(text); };
  preview_->openFolder = [this](const QString& folder) {
    if (!OpenFolder(folder))
      AppendLog("Cannot open the folder " + folder);
  };
  // Rows outside 0..rowCount-1 play nothing.
  const auto playRow = [this](int row) {
    if (row >= 0 && row < model_.rowCount())
      Guarded([this, row] {
        preview_->PlayFile(model_.Batch().Rows()[std::size_t(row)].record.SourceFile);
      })();
  };
  connect(list_, &TBatchListPanel::previewRequested, this, playRow);
  // Enter on a row previews it, as a double click does.
  for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
    // WidgetShortcut: the keys act only while the list has focus.
    auto* enter = new QShortcut(QKeySequence(key), list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(enter, &QShortcut::activated, this, Guarded([this] {
              if (!model_.Empty())
                preview_->PlayFile(FocusedFile());
            }));
  }
  folderLine_->warn = [this](const QString& text) { Warn(text); };
  folderLine_->chooseFolder = [this](const QString& current) {
    return FolderChooser().Choose(current);
  };
}

// Returns an empty string for an empty list. With no current row, it clears the selection and
// makes row 0 current without selecting it.
std::string TMainWindow::FocusedFile() {
  if (model_.Empty())
    return {};
  QModelIndex focused = list_->currentIndex();
  if (!focused.isValid()) {
    list_->clearSelection();
    focused = model_.index(0, 0);
    list_->selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
  }
  return model_.Batch().Rows()[std::size_t(focused.row())].record.SourceFile;
}

// Returns -1 for an empty list; with no current row, row 0 is selected first.
int TMainWindow::RowToEdit() {
  if (model_.Empty())
    return -1;
  if (!list_->currentIndex().isValid())
    list_->SelectRow(0);
  // Of several selected rows, the first; the focused row only when none is selected.
  const std::vector<int> selected = list_->SelectedRows();
  return selected.empty() ? list_->currentIndex().row() : selected.front();
}

// Scans every row and stops at the first checked one.
bool TMainWindow::AnyRowChecked() const {
  for (int row = 0; row < model_.rowCount(); ++row) {
    if (model_.Checked(row))
      return true;
  }
  return false;
}

TFileInfoDialog& TMainWindow::FileInfo() {
  if (!fileInfo_)
    fileInfo_ = std::make_unique<TFileInfoDialog>(this);
  return *fileInfo_;
}

TPreferencesDialog& TMainWindow::Preferences() {
  if (!preferences_) {
    preferences_ = std::make_unique<TPreferencesDialog>(global_, this);
    preferences_->chooseFolder = [this](const QString& current) {
      return FolderChooser().Choose(current);
    };
    preferences_->openFolder = [this](const QString& folder) {
      if (!OpenFolder(folder))
        AppendLog("Cannot open the folder " + folder);
    };
  }
  return *preferences_;
}

TFolderChooser& TMainWindow::FolderChooser() {
  if (!folderChooser_)
    folderChooser_ = std::make_unique<TFolderChooser>(this);
  return *folderChooser_;
}

// The previous editor is destroyed before the new one is made.
void TMainWindow::OpenWaterMarkEditor() {
  if (model_.Empty() || session_.Running())
    return;
  const int row = RowToEdit();
  if (row < 0 || row >= model_.rowCount())
    return;
  // One player plays at a time: the editor has its own.
  preview_->StopPreview();
  waterMark_.reset();
  waterMark_ = std::make_unique<TfrmWaterMark>(
      global_, model_.Batch().Rows()[std::size_t(row)].record, this);
  waterMark_->exec();
}

void TMainWindow::NotAvailableYet() {
  QMessageBox::information(this, ApplicationTitle(),
                           QStringLiteral("This part of the program is not available yet."));
}

TSettingsDialog& TMainWindow::SettingsDialog() {
  if (!settings_)
    settings_ = std::make_unique<TSettingsDialog>(global_, this);
  return *settings_;
}

TfrmTrim& TMainWindow::TrimDialog() {
  if (!trim_)
    trim_ = std::make_unique<TfrmTrim>(this);
  return *trim_;
}

// An accepted dialog rebuilds the picker.
void TMainWindow::SaveGroupStatesAndOpenSettings() {
  // The dialog's format list starts with the groups as this window shows them.
  picker_->SaveGroupStates();
  if (SettingsDialog().exec() == QDialog::Accepted)
    picker_->Build();
}

}  // namespace qiro
