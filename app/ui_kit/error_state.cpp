#include "ui_kit/error_state.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/load_ticket.h"
#include "ui_kit/icons.h"
#include "ui_kit/state_layout.h"
#include "ui_kit/theme.h"

namespace koravel {

QString ErrorState::messageFor(const QString& errorText)
{
    static const QString prefix = QStringLiteral("Exception: ");
    return errorText.startsWith(prefix) ? errorText.mid(prefix.size()) : errorText;
}

ErrorState::ErrorState(const QString& errorText, std::function<void()> retry, QWidget* parent) : QWidget(parent)
{
    QLabel* title = nullptr;
    QVBoxLayout* column = detail::buildStateColumn(this, QStringLiteral("cloud_off"), theme::error,
                                                   tr("Bir sorun oluştu"), messageFor(errorText), &title, &_message);
    column->addSpacing(20);
    _retry = new QPushButton(appIcon(QStringLiteral("refresh"), theme::accent), tr("Yeniden dene"));
    _retry->setObjectName(QStringLiteral("errorStateRetry"));
    _retry->setIconSize(QSize(18, 18));
    setButtonKind(_retry, ButtonKind::Outlined);
    column->addWidget(_retry, 0, Qt::AlignHCenter);

    connect(_retry, &QPushButton::clicked, this, [this, retry = std::move(retry)] {
        // The action usually replaces this state with a loading view: keep what is needed first.
        const LoadTicket t(this);
        const auto action = retry;
        if (action) action();
        if (t) emit retryRequested();
    });
}

ErrorState::ErrorState(Style style, QWidget* parent) : QWidget(parent), _style(style)
{
    if (style == Style::Picture) {
        // The picture without a way to try again: the caller sets the text when the load fails.
        QLabel* title = nullptr;
        detail::buildStateColumn(this, QStringLiteral("cloud_off"), theme::error, tr("Bir sorun oluştu"), QString(),
                                 &title, &_message);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("loadError"));
    _message->setTextFormat(Qt::PlainText);  // the service's words, never markup
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    setTextRole(_message, TextRole::Error);
    column->addWidget(_message);
}

void ErrorState::setErrorText(const QString& errorText)
{
    // The line keeps the whole text form after "Hata: ", as the pages that use it always showed it.
    _message->setText(_style == Style::Line ? tr("Hata: ") + errorText : messageFor(errorText));
}

QString ErrorState::message() const { return _message->text(); }

}  // namespace koravel
