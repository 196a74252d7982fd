#pragma once
// The toolkit's own texts (dialog buttons, a text field's context menu, "Tümünü Seç") in Turkish,
// from Qt's translations: the system's folder, or "translations" beside the program where a
// package brings its own.
#include <QStringList>

class QCoreApplication;

namespace koravel {

// Installs the Turkish translation of the toolkit into `app`, from the first of `folders` (by
// default the two above) that holds one. Without one the toolkit stays in English and nothing else
// changes; gives whether one was installed.
bool installToolkitTranslations(QCoreApplication& app, QStringList folders = {});

}  // namespace koravel
