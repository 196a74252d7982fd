#pragma once
#include <QLayout>

namespace koravel {

// Deletes every item of `layout` (and the widgets they hold): a list drawn again from its data.
void clearLayout(QLayout* layout);

}  // namespace koravel
