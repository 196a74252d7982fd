/*
 * Builds the widgets of a state screen inside a caller's widget: stretches above and below centre
 * the block vertically, and a row with side stretches centres it horizontally. The children belong
 * to the owner's widget tree, so the returned column and label pointers must not be used after the
 * owner is gone.
 */
#include "ui_kit/state_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui_kit/icon_disc.h"
#include "ui_kit/theme.h"

namespace koravel::detail {

QVBoxLayout* buildStateColumn(QWidget* owner, const QString& iconName, const QColor& color, const QString& title,
                              const QString& message, QLabel** titleLabel, QLabel** messageLabel)
{
    // Becomes the owner's layout, so the owner must not have one yet.
    auto* outer = new QVBoxLayout(owner);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->addStretch(1);

    // The texts wrap within a reading width; the side stretches take what is left, so the column
    // grows to that width before any space goes to the sides.
    auto* body = new QWidget(owner);
    body->setMaximumWidth(440);
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    // 1000 against 1 on each side: a pane 300 wide has 252 inside its margins and the column gets
    // nearly all of it; in a wide pane it stops at 440.
    centred->addWidget(body, 1000);
    centred->addStretch(1);

    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new IconDisc(iconName, color, 72, 32, body), 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto* t = new QLabel(title, body);
    t->setTextFormat(Qt::PlainText);
    t->setObjectName(QStringLiteral("stateTitle"));
    t->setFont(uiFont(16, QFont::Bold));
    t->setAlignment(Qt::AlignHCenter);
    t->setWordWrap(true);
    column->addWidget(t);
    column->addSpacing(6);

    auto* m = new QLabel(message, body);
    m->setTextFormat(Qt::PlainText);
    m->setObjectName(QStringLiteral("stateMessage"));
    m->setFont(uiFont(13));
    m->setAlignment(Qt::AlignHCenter);
    m->setWordWrap(true);
    m->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette pal = m->palette();
    pal.setColor(QPalette::WindowText, theme::mutedText);
    m->setPalette(pal);
    // An empty message takes no line; a caller that sets the text later must also show the label.
    m->setVisible(!message.isEmpty());
    column->addWidget(m);

    outer->addLayout(centred);
    outer->addStretch(1);
    *titleLabel = t;
    *messageLabel = m;
    return column;
}

}  // namespace koravel::detail
