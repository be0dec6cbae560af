/*
 * Offers a modal tree of folders and drives for picking an output directory. `Choose` selects the
 * starting folder, runs the dialog and returns whatever `result_` holds when it closes. `OkClick`
 * fills `result_` only when `IsOnCdRom` rejects the folder's path for the current mount table;
 * otherwise it calls `inform` and keeps the dialog open. `mountTable` and `inform` are replaceable
 * function members.
 */
#include "gui/dialogs/folder_chooser.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/platform.h"
#include "gui/application.h"

namespace qiro {

TFolderChooser::TFolderChooser(QWidget* parent)
    : QDialog(parent),
      model_(new QFileSystemModel(this)),
      tree_(new QTreeView(this)),
      ok_(new QPushButton(QStringLiteral("Ok"), this)) {
  setWindowTitle(QStringLiteral("Brows"));
  setModal(true);
  resize(kWidth, kHeight);
  mountTable = [] { return MountTable(); };
  inform = [this](const QString& text) {
    QMessageBox::information(this, ApplicationTitle(), text);
  };

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(6);
  layout->addWidget(new QLabel(QStringLiteral("Please select an output directory:"), this));

  // Only directories and drives are listed, without the "." and ".." entries.
  model_->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
  model_->setReadOnly(true);
  model_->setRootPath(QDir::rootPath());
  tree_->setObjectName(QStringLiteral("folderTree"));
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  // Every column except the name column is hidden.
  for (int column = 1; column < model_->columnCount(); ++column)
    tree_->hideColumn(column);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(tree_, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);

  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { UpdateOk(); });
  // The folders are read in the background: the selection is brought into view again as the
  // folders above it arrive.
  connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
    if (tree_->currentIndex().isValid())
      tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  connect(ok_, &QPushButton::clicked, this, &TFolderChooser::OkClick);
  connect(cancel, &QPushButton::clicked, this, [this] {
    result_.clear();
    reject();
  });
  UpdateOk();
}

QString TFolderChooser::Choose(const QString& start) {
  result_.clear();
  // A start path that is not an existing directory falls back to the home folder.
  SelectFolder(QFileInfo(start).isDir() ? start : QDir::homePath());
  exec();
  return result_;
}

void TFolderChooser::SelectFolder(const QString& folder) {
  const QModelIndex index = model_->index(QDir::cleanPath(folder));
  // A path the model cannot resolve leaves the selection unchanged.
  if (!index.isValid())
    return;
  // Each ancestor is expanded so the selected row can be shown.
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
    tree_->expand(parent);
  tree_->setCurrentIndex(index);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  UpdateOk();
}

QString TFolderChooser::SelectedFolder() const {
  const QModelIndex index = tree_->currentIndex();
  return index.isValid() ? model_->filePath(index) : QString();
}

void TFolderChooser::OkClick() {
  const QString folder = SelectedFolder();
  if (folder.isEmpty())
    return;
  // With no `mountTable` set, an empty table is passed to the check.
  if (IsOnCdRom(folder.toStdString(), mountTable ? mountTable() : std::string())) {
    // A refused folder is never returned, and the dialog stays open so the user can choose
    // another.
    result_.clear();
    if (inform)
      inform(QString::fromLatin1(kCdRomMessage));
    return;
  }
  result_ = folder;
  accept();
}

void TFolderChooser::UpdateOk() {
  // OK is enabled only while some folder is current.
  ok_->setEnabled(tree_->currentIndex().isValid());
}

}  // namespace qiro
