/*
 * Turns the seven fixed colour schemes into the application's palette and style sheet. Stored
 * indices go through SchemeOfSetting, so the palette and style-sheet builders never read outside
 * the table, while ListTint has its own grey fallback instead. ApplyColorScheme installs both on
 * the whole application.
 */
#include "gui/color_schemes.h"

#include <QApplication>

namespace qiro {
namespace {

// The array's length is kSchemeCount: an extra row fails to compile, and a missing row would be
// left zero-filled. A row's position is the number a setting stores.
constexpr TColorScheme kSchemes[kSchemeCount] = {
    {"Default", 0xECEFF7, 0xFAFBFE, 0xD3DBF0, 0x7AA0DA, 0xE2E6F6},
    {"Gray", 0xEEEEEE, 0xFBFBFB, 0xD2D2D2, 0x8E8E8E, 0xECECEC},
    {"Orange", 0xFBF5E9, 0xFFFAF0, 0xF2D6A2, 0xD98F32, 0xF8F2E0},
    {"Purple", 0xF6EEF4, 0xFDF8FC, 0xE3C8DD, 0xA4629D, 0xF6E6F1},
    {"Red", 0xF9EEEE, 0xFFF8F8, 0xEEC3C3, 0xC25050, 0xF7E1E1},
    {"Green", 0xEEF7EE, 0xF8FDF8, 0xC6E6C4, 0x4E9E4B, 0xE2F7E1},
    {"Light blue", 0xEBF5FA, 0xF7FCFF, 0xC3E1F1, 0x3F98C8, 0xE1F0F7},
};

const QColor kDisabledText(0x8A, 0x8A, 0x8A);

// QColor::name gives the "#rrggbb" form, which the style sheet accepts as a colour value.
QString Hex(QRgb colour) {
  return QColor(colour).name();
}

}  // namespace

std::span<const TColorScheme> ColorSchemes() {
  return kSchemes;
}

// Example: a stored 3 stays 3, while -1 or 7 become 0.
int SchemeOfSetting(int stored) {
  return stored >= 0 && stored < kSchemeCount ? stored : 0;
}

QColor ListTint(int scheme) {
  return scheme >= 0 && scheme < kSchemeCount ? QColor(kSchemes[scheme].listTint)
                                              : QColor(0xEB, 0xEB, 0xEB);
}

QPalette SchemePalette(int scheme) {
  const TColorScheme& s = kSchemes[SchemeOfSetting(scheme)];
  // This QPalette constructor takes the button colour and the window colour and derives the other
  // roles from them. The button colour is the window colour made 3% lighter. The calls below then
  // override the roles that must be fixed.
  QPalette palette(QColor(s.window).lighter(103), QColor(s.window));
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, QColor(s.listTint));
  palette.setColor(QPalette::Highlight, QColor(0xB9, 0xCC, 0xEC));
  palette.setColor(QPalette::HighlightedText, Qt::black);
  // Text is black where it can be used and grey where it cannot.
  for (const QPalette::ColorRole role :
       {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      palette.setColor(group, role, Qt::black);
    palette.setColor(QPalette::Disabled, role, kDisabledText);
  }
  palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  // Links use the scheme's accent, darkened so they stand out against the window colour.
  palette.setColor(QPalette::Link, QColor(s.accent).darker(130));
  return palette;
}

QString SchemeStyleSheet(int scheme) {
  const TColorScheme& s = kSchemes[SchemeOfSetting(scheme)];
  // The placeholders are %1 toolbar top, %2 toolbar bottom, %3 accent and %4 a darker accent. The
  // multi-argument arg fills every occurrence of a placeholder, so %2 and %3, which appear several
  // times, always get the same colour.
  return QStringLiteral(
             "QToolBar#mainToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
             "stop:0 %1, stop:1 %2); border: none; border-bottom: 1px solid %3; "
             "padding: 2px; spacing: 2px; }"
             "QToolBar#mainToolBar QToolButton { border: 1px solid transparent; "
             "border-radius: 4px; padding: 2px 4px; min-width: 50px; }"
             "QToolBar#mainToolBar QToolButton:hover { border-color: %3; "
             "background: rgba(255, 255, 255, 150); }"
             "QToolBar#mainToolBar QToolButton:pressed { background: %2; }"
             "QMenuBar { background: %1; border-bottom: 1px solid %2; }"
             "QPushButton#startButton { font-weight: bold; font-size: 11pt; "
             "border: 1px solid %4; border-radius: 5px; padding: 4px 14px; "
             "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2); }"
             "QPushButton#startButton:hover { border-color: %3; }"
             "QPushButton#startButton:pressed { background: %2; }"
             "QPushButton#startButton:disabled { color: #8a8a8a; border-color: #b0b0b0; }"
             "QFrame#previewFrame { background: #000000; border: 1px solid %4; }")
      .arg(Hex(s.toolbarTop), Hex(s.toolbarBottom), Hex(s.accent),
           QColor(s.accent).darker(115).name());
}

void ApplyColorScheme(int scheme) {
  QApplication::setPalette(SchemePalette(scheme));
  qApp->setStyleSheet(SchemeStyleSheet(scheme));
}

}  // namespace qiro
