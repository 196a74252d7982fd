#include "core/json/request_body.h"

#include <QRegularExpression>
#include <cmath>

namespace koravel {

std::optional<Body> typedNumber(const QString& typed)
{
    static const QRegularExpression shape(QStringLiteral(R"(^[+-]?(\d+([.,]\d*)?|[.,]\d+)$)"));
    const QString text = typed.trimmed();
    if (!shape.match(text).hasMatch()) return std::nullopt;
    QString normal = text;
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    if (!normal.contains(QLatin1Char('.'))) {
        bool ok = false;
        const qint64 whole = normal.toLongLong(&ok);
        if (ok) return Body(whole);
    }
    bool ok = false;
    const double value = normal.toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return Body(value);
}

}  // namespace koravel
