#include "ui_kit/form_field_list.h"

#include <QVBoxLayout>
#include <QWidget>

namespace koravel::FormFieldList {

QVBoxLayout* spaced(const QList<QWidget*>& elements, int gap)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);  // the gaps are the only space between elements
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0) column->addSpacing(gap);
        column->addWidget(elements[i]);
    }
    return column;
}

}  // namespace koravel::FormFieldList
