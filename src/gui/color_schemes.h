#pragma once

#include <QColor>
#include <QPalette>
#include <QString>
#include <span>

namespace qiro {

// One colour scheme of the Skin menu: the colours its palette and style sheet are made of.
struct TColorScheme {
  const char* name;  // the Skin menu's caption
  QRgb window;       // windows and panels
  QRgb toolbarTop;   // the toolbar's gradient
  QRgb toolbarBottom;
  QRgb accent;    // frames and hovered buttons
  QRgb listTint;  // odd rows of the batch list
};

inline constexpr int kSchemeCount = 7;

std::span<const TColorScheme> ColorSchemes();

// The scheme a stored "skinIndex" selects: 0..6 as stored, anything else the designed scheme 0.
int SchemeOfSetting(int stored);

// The tint of the batch list's odd rows; #EBEBEB for an index that names no scheme.
QColor ListTint(int scheme);

QPalette SchemePalette(int scheme);
QString SchemeStyleSheet(int scheme);

// Gives every window of the application the scheme, those shown later included.
void ApplyColorScheme(int scheme);

}  // namespace qiro
