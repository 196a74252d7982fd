#pragma once
// Material icons from the app's resources, drawn through QtSvg in one colour.
#include <QColor>
#include <QIcon>
#include <QString>

namespace koravel {

enum class IconStyle { Outlined, Filled };

// The icon `name` (a Material icon name such as "cloud_off") tinted with `color`, sharp at every
// size and device pixel ratio. The disabled mode is drawn at 38 % opacity. A filled style that is
// not bundled falls back to the outlined one; an unknown name gives a null icon.
QIcon appIcon(const QString& name, const QColor& color, IconStyle style = IconStyle::Outlined);

// True when the icon is bundled (in either style).
bool hasAppIcon(const QString& name);

}  // namespace koravel
