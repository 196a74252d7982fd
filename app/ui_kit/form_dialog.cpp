/*
 * Builds a modal dialog of fixed width with a heading, room for one layout of fields and a row
 * with a cancel and an action button. The object names are all formed from the one name passed in.
 * The buttons go straight to reject and accept, so nothing here looks at the fields before
 * closing.
 */
#include "ui_kit/form_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui_kit/theme.h"

namespace koravel {

FormDialog::FormDialog(const QString& title, const QString& name, const QString& actionLabel, int width,
                       QWidget* parent) :
    QDialog(parent)
{
    setObjectName(name + QStringLiteral("Dialog"));
    setWindowTitle(title);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(16);
    auto* heading = new QLabel(title, this);
    heading->setObjectName(name + QStringLiteral("Title"));
    heading->setTextFormat(Qt::PlainText);  // a debt's name is the farmer's text
    heading->setWordWrap(true);
    heading->setFont(uiFont(18, QFont::Bold));
    column->addWidget(heading);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr("Vazgeç"), this);
    cancel->setObjectName(name + QStringLiteral("Cancel"));
    setButtonKind(cancel, ButtonKind::Text);
    _action = new QPushButton(actionLabel, this);
    _action->setObjectName(name + QStringLiteral("Add"));
    setButtonKind(_action, ButtonKind::Filled);
    // Enter in a line edit presses this button.
    _action->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(_action);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_action, &QPushButton::clicked, this, &QDialog::accept);
    setFixedWidth(width);
}

void FormDialog::setFields(QLayout* fields)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Index 1 is just below the heading, which pushes the button row down to 2. The cast relies on
    // the QVBoxLayout installed by the constructor.
    column->insertLayout(1, fields);
}

}  // namespace koravel
