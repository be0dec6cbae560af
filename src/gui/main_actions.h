#pragma once

#include <array>

class QAction;
class QActionGroup;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;

namespace qiro {

// Which row commands a menu offers when it opens.
struct TRowCommandStates {
  bool crop = false;
  bool trim = false;
  bool effects = false;
  bool info = false;
  bool remove = false;
  bool clear = false;
  bool start = false;
  bool checks = false;  // the five check commands
};

// The Edit menu: the row commands and the check commands need rows and a selected row.
TRowCommandStates EditMenuStates(bool hasRows, bool hasSelection);
// The list's pop-up: with no selected row, every entry that needs one is off.
TRowCommandStates PopupMenuStates(bool hasSelection);

// The main window's commands, its menus, its toolbar and the list's pop-up menu. The toolbar and
// the File menu share their commands.
struct TMainActions {
  QAction* add;
  QAction* remove;
  QAction* clear;
  QAction* start;
  QAction* exit;
  QAction* edit;          // toolbar only: opens the pop-up below the button
  QAction* settings;      // toolbar "&Settings"
  QAction* fileSettings;  // the hidden File menu item "Se&ttings"

  QAction* crop;
  QAction* trim;
  QAction* effects;
  QAction* checkAll;
  QAction* uncheckAll;
  QAction* reverseCheck;
  QAction* check;
  QAction* uncheck;

  QAction* preference;
  std::array<QAction*, 7> skins;
  QActionGroup* skinGroup;
  QAction* help;
  QAction* webSite;
  QAction* support;
  QAction* about;

  QAction* popupAdd;
  QAction* popupRemove;
  QAction* popupClear;
  QAction* popupStart;
  QAction* popupCrop;
  QAction* popupTrim;
  QAction* popupEffects;
  QAction* popupInfo;

  QMenu* fileMenu;
  QMenu* editMenu;
  QMenu* toolsMenu;
  QMenu* skinMenu;
  QMenu* helpMenu;
  QMenu* popup;
  QToolBar* toolBar;
  QToolButton* editButton;
};

// Creates the commands with their exact captions and builds the menus and the toolbar of
// `window`; the window connects them.
TMainActions CreateMainActions(QMainWindow& window);

}  // namespace qiro
