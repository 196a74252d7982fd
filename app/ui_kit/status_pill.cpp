/*
 * Turns a status code into a pill's text and colour; the match is exact, so "sold" in lower case
 * falls through to the alive look.
 */
#include "ui_kit/status_pill.h"

#include "ui_kit/theme.h"

namespace koravel {

StatusPill::StatusPill(const QString& statusCode, QWidget* parent) :
    Pill(labelFor(statusCode), colorFor(statusCode), 12, parent)
{
}

QString StatusPill::labelFor(const QString& statusCode)
{
    if (statusCode == QLatin1String("SOLD")) return tr("Satıldı");
    if (statusCode == QLatin1String("DEAD")) return tr("Öldü");
    return tr("Sağ");
}

QColor StatusPill::colorFor(const QString& statusCode)
{
    // Same cases as labelFor(), so text and colour agree.
    if (statusCode == QLatin1String("SOLD")) return theme::amber;
    if (statusCode == QLatin1String("DEAD")) return theme::error;
    return theme::accent;
}

}  // namespace koravel
