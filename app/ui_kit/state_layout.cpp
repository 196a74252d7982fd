#include "ui_kit/state_layout.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui_kit/icon_disc.h"
#include "ui_kit/theme.h"

namespace koravel::detail {

QVBoxLayout* buildStateColumn(QWidget* owner, const QString& iconName, const QColor& color, const QString& title,
                              const QString& message, QLabel** titleLabel, QLabel** messageLabel)
{
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(new IconDisc(iconName, color, 72, 32, owner), 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* t = new QLabel(title, owner);
    t->setObjectName(QStringLiteral("stateTitle"));
    t->setFont(uiFont(16, QFont::Bold));
    t->setAlignment(Qt::AlignHCenter);
    t->setWordWrap(true);
    column->addWidget(t);
    column->addSpacing(6);

    auto* m = new QLabel(message, owner);
    m->setObjectName(QStringLiteral("stateMessage"));
    m->setFont(uiFont(13));
    m->setAlignment(Qt::AlignHCenter);
    m->setWordWrap(true);
    m->setMaximumWidth(440);
    m->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = m->palette();
    pal.setColor(QPalette::WindowText, theme::mutedText);
    m->setPalette(pal);
    m->setVisible(!message.isEmpty());
    column->addWidget(m, 0, Qt::AlignHCenter);

    outer->addLayout(column);
    outer->addStretch(1);
    *titleLabel = t;
    *messageLabel = m;
    return column;
}

}  // namespace koravel::detail
