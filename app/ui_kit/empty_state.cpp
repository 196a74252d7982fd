/*
 * Passes the icon, the accent colour and both texts to the shared column builder, which hands back
 * the two labels the getters read.
 */
#include "ui_kit/empty_state.h"

#include <QLabel>

#include "ui_kit/state_layout.h"
#include "ui_kit/theme.h"

namespace koravel {

EmptyState::EmptyState(const QString& iconName, const QString& title, const QString& message, QWidget* parent) :
    QWidget(parent)
{
    detail::buildStateColumn(this, iconName, theme::accent, title, message, &_title, &_message);
}

QString EmptyState::title() const { return _title->text(); }

QString EmptyState::message() const { return _message->text(); }

}  // namespace koravel
