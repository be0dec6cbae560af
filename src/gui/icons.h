#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace qiro {

// The program's pictures, drawn in code so that they stay sharp at any screen scale.
enum class TToolIcon { Add, Remove, Clear, Edit, Settings, Start, Exit, Snapshot };

QIcon ToolIcon(TToolIcon icon);
// The program's own icon (the same picture the desktop entry installs).
QIcon ApplicationIcon();
// 20 x 20 picture of a format group of the picker, by group index 0..5.
QPixmap GroupIcon(int group);
// The picker's expander: the collapsed or the expanded glyph.
QPixmap ExpanderGlyph(bool expanded);
// The splash picture used when the program's folder holds none.
QPixmap BuiltInSplashPicture(const QString& versionText);

}  // namespace qiro
