/*
 * Builds the main window's commands and lays them into the menu bar, the toolbar and the list's
 * pop-up menu, and decides which row commands a menu enables when it opens. CreateMainActions
 * parents every action, group, menu and the toolbar to the window, so the window owns them all;
 * the window then connects the returned pointers. The toolbar and the File menu hold the same
 * QAction objects, so enabling or disabling one command changes both places at once.
 * EditMenuStates and PopupMenuStates are pure helpers the window calls from the menus' aboutToShow
 * handlers.
 */
#include "gui/main_actions.h"

#include <QActionGroup>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "gui/color_schemes.h"
#include "gui/icons.h"

namespace qiro {
namespace {

// The caption is read as Latin-1; an "&" marks the access key and "&&" shows a literal ampersand.
QAction* Command(QObject* owner, const char* caption) {
  return new QAction(QString::fromLatin1(caption), owner);
}

// A toolbar command: the caption, with its access key, also under the icon.
QAction* ToolCommand(QObject* owner, const char* caption, TToolIcon icon) {
  QAction* action = Command(owner, caption);
  action->setIcon(ToolIcon(icon));
  // The icon text keeps the access key, so the toolbar's text-under-icon buttons show the same
  // caption as the menus.
  action->setIconText(QString::fromLatin1(caption));
  return action;
}

}  // namespace

// Crop, trim, effects and the check commands are all on only when the list has rows and a selected
// row; for example, rows with no selection turns them all off. The other flags stay false because
// the Edit menu does not offer those commands.
TRowCommandStates EditMenuStates(bool hasRows, bool hasSelection) {
  const bool row = hasRows && hasSelection;
  TRowCommandStates states;
  states.crop = states.trim = states.effects = states.checks = row;
  return states;
}

// Every flag except checks follows hasSelection alone; the window still turns Remove, Clear and
// Start off while a batch runs.
TRowCommandStates PopupMenuStates(bool hasSelection) {
  TRowCommandStates states;
  // "&Trim" follows the Edit menu's rule here too: a selected row is all it needs.
  states.crop = states.trim = states.effects = states.info = hasSelection;
  states.remove = states.clear = states.start = hasSelection;
  return states;
}

TMainActions CreateMainActions(QMainWindow& window) {
  // The braces zero every pointer and the skins array before any member is set.
  TMainActions a{};
  a.add = ToolCommand(&window, "&Add", TToolIcon::Add);
  a.remove = ToolCommand(&window, "&Remove", TToolIcon::Remove);
  a.clear = ToolCommand(&window, "&Clear", TToolIcon::Clear);
  a.edit = ToolCommand(&window, "&Edit", TToolIcon::Edit);
  a.settings = ToolCommand(&window, "&Settings", TToolIcon::Settings);
  a.start = ToolCommand(&window, "&Start", TToolIcon::Start);
  a.exit = ToolCommand(&window, "&Exit", TToolIcon::Exit);
  // This item joins the File menu but stays hidden; the window connects it to the same handler as
  // the toolbar's Settings.
  a.fileSettings = Command(&window, "Se&ttings");
  a.fileSettings->setVisible(false);

  a.crop = Command(&window, "&Crop");
  a.trim = Command(&window, "&Trim");
  a.effects = Command(&window, "&Video Effect && Water Mark");
  a.checkAll = Command(&window, "&Check All");
  a.uncheckAll = Command(&window, "&Uncheck All");
  a.reverseCheck = Command(&window, "&Reverse Check");
  a.check = Command(&window, "C&heck");
  a.uncheck = Command(&window, "U&ncheck");

  a.preference = Command(&window, "&Preference");
  a.skinGroup = new QActionGroup(&window);
  a.skinGroup->setExclusive(true);
  // One checkable item for each colour scheme, holding its scheme index as data for ChooseScheme;
  // the exclusive group unchecks the others. kSchemeCount must not exceed the seven slots of
  // skins.
  for (int scheme = 0; scheme < kSchemeCount; ++scheme) {
    QAction* item = Command(&window, ColorSchemes()[std::size_t(scheme)].name);
    item->setCheckable(true);
    item->setData(scheme);
    a.skinGroup->addAction(item);
    a.skins[std::size_t(scheme)] = item;
  }
  a.help = Command(&window, "&Help");
  a.webSite = Command(&window, "&Web Site");
  a.support = Command(&window, "&Support and Contact");
  a.about = Command(&window, "&About");

  a.popupAdd = Command(&window, "Add");
  a.popupRemove = Command(&window, "Remove");
  a.popupClear = Command(&window, "Clear");
  a.popupStart = Command(&window, "Start");
  a.popupCrop = Command(&window, "&Crop");
  a.popupTrim = Command(&window, "&Trim");
  a.popupEffects = Command(&window, "&Video Effect && Water Mark");
  a.popupInfo = Command(&window, "Video Infomation");

  QMenuBar* bar = window.menuBar();
  a.fileMenu = bar->addMenu(QStringLiteral("&File"));
  a.fileMenu->addActions({a.add, a.remove, a.clear});
  a.fileMenu->addSeparator();
  a.fileMenu->addActions({a.start, a.fileSettings});
  a.fileMenu->addSeparator();
  a.fileMenu->addAction(a.exit);

  a.editMenu = bar->addMenu(QStringLiteral("E&dit"));
  a.editMenu->addActions({a.crop, a.trim, a.effects});
  a.editMenu->addSeparator();
  a.editMenu->addActions({a.checkAll, a.uncheckAll, a.reverseCheck});
  a.editMenu->addSeparator();
  a.editMenu->addActions({a.check, a.uncheck});

  a.toolsMenu = bar->addMenu(QStringLiteral("&Tools"));
  a.toolsMenu->addAction(a.preference);
  a.skinMenu = a.toolsMenu->addMenu(QStringLiteral("&Skin"));
  for (QAction* item : a.skins)
    a.skinMenu->addAction(item);

  a.helpMenu = bar->addMenu(QStringLiteral("&Help"));
  a.helpMenu->addActions({a.help, a.webSite, a.support});
  a.helpMenu->addSeparator();
  a.helpMenu->addAction(a.about);

  // The same pop-up opens below the toolbar's Edit button and at the list's right click.
  a.popup = new QMenu(&window);
  a.popup->addAction(a.popupAdd);
  a.popup->addActions({a.popupRemove, a.popupClear});
  a.popup->addSeparator();
  a.popup->addActions({a.popupInfo, a.popupCrop, a.popupTrim, a.popupEffects});
  a.popup->addSeparator();
  a.popup->addAction(a.popupStart);

  a.toolBar = new QToolBar(&window);
  a.toolBar->setObjectName(QStringLiteral("mainToolBar"));
  a.toolBar->setMovable(false);
  a.toolBar->setFloatable(false);
  // No context menu on the toolbar, so a right click cannot offer to hide it.
  a.toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  a.toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  a.toolBar->setIconSize(QSize(24, 24));
  a.toolBar->addActions({a.add, a.remove, a.clear, a.edit});
  a.toolBar->addSeparator();
  a.toolBar->addActions({a.settings, a.start});
  a.toolBar->addSeparator();
  a.toolBar->addAction(a.exit);
  // Only valid after the edit action is on the toolbar; the window drops the pop-up below this
  // button's bottom edge.
  a.editButton = qobject_cast<QToolButton*>(a.toolBar->widgetForAction(a.edit));
  window.addToolBar(Qt::TopToolBarArea, a.toolBar);
  return a;
}

}  // namespace qiro
