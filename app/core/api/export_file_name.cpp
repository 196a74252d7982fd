#include "core/api/export_file_name.h"

#include <QRegularExpression>
#include <QStringList>

namespace koravel {

namespace {

bool forbidden(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0) ||
        QStringLiteral("<>:\"/\\|?*").contains(c);
}

// Windows opens the device for these whatever extension follows ("CON.pdf", "nul.tar.gz").
bool reservedDeviceName(const QString& name)
{
    const QString stem = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList plain{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                   QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (plain.contains(stem)) return true;
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))))
        return false;
    const QChar digit = stem.at(3);
    return (digit >= QLatin1Char('1') && digit <= QLatin1Char('9')) || digit == QChar(0xB9) || digit == QChar(0xB2) ||
        digit == QChar(0xB3);
}

}  // namespace

QString bareFileName(const QString& proposed)
{
    const qsizetype cut = qMax(proposed.lastIndexOf(QLatin1Char('/')), proposed.lastIndexOf(QLatin1Char('\\')));
    QString name = proposed.mid(cut + 1);
    // Windows drops trailing dots and spaces itself; leading spaces only hide the name.
    while (!name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace())) name.chop(1);
    while (!name.isEmpty() && name.front().isSpace()) name.remove(0, 1);
    if (name.isEmpty()) return {};
    for (const QChar c : name) {
        if (forbidden(c)) return {};
    }
    if (reservedDeviceName(name)) return {};
    if (name.toUtf8().size() > 255) return {};
    return name;
}

QString exportFileName(const QByteArray& contentDisposition, const QString& fallback)
{
    static const QRegularExpression pattern(QStringLiteral("filename=\"([^\"]+)\""));
    const auto match = pattern.match(QString::fromUtf8(contentDisposition));
    if (!match.hasMatch()) return fallback;
    // The name becomes a file on disk: a bare name valid on every platform, never a path.
    const QString name = bareFileName(match.captured(1));
    return name.isEmpty() ? fallback : name;
}

}  // namespace koravel
