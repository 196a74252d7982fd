/*
 * Switches starting with the desktop session on and off by writing or removing one desktop entry
 * file. Nothing is cached: isOn() looks at the disk on each call. The program's path goes through
 * desktopEntryExec() before it lands in the file.
 */
#include "desktop/autostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace koravel {

namespace {

QString configHome(QString given)
{
    if (!given.isEmpty()) return given;
    const QString fromEnvironment = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    return QDir::homePath() + QStringLiteral("/.config");
}

}  // namespace

// Works in two passes, first quoting the argument, then escaping the result for the file. The path
// /opt/a b/$x holds a space and a dollar sign, so the first pass gives "/opt/a b/\$x" with its
// quotes, and the second doubles the backslash: "/opt/a b/\\$x".
QString desktopEntryExec(const QString& program)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote = std::any_of(program.cbegin(), program.cend(), [](QChar c) { return reserved.contains(c); });
    QString argument;
    if (quote) argument += QLatin1Char('"');
    for (const QChar c : program) {
        // These four are in the reserved set themselves, so a path holding one of them is always
        // quoted.
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')))
            argument += QLatin1Char('\\');
        argument += c;
        if (c == QLatin1Char('%')) argument += c;  // a field code otherwise
    }
    if (quote) argument += QLatin1Char('"');
    // The file's string escapes come on top of the quoting.
    QString value;
    // Runs over the finished argument, including the backslashes just added, so one backslash in
    // the path ends up as four.
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) value += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n')) value += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t')) value += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r')) value += QStringLiteral("\\r");
        else value += c;
    }
    return value;
}

// Nothing is escaped inside the quotes, as a Windows file name cannot contain a double quote.
QString windowsRunCommand(const QString& program) { return QLatin1Char('"') + program + QLatin1Char('"'); }

XdgAutostart::XdgAutostart(QString program, QString home) :
    _program(std::move(program)), _entry(configHome(std::move(home)) + QStringLiteral("/autostart/koravel.desktop"))
{
}

bool XdgAutostart::isOn() const { return QFile::exists(_entry); }

std::optional<QString> XdgAutostart::setOn(bool on)
{
    if (!on) {
        // An entry that is already gone counts as switched off, so repeating the call succeeds.
        if (!QFile::exists(_entry) || QFile::remove(_entry)) return std::nullopt;
        return QObject::tr("Başlangıç kaydı silinemedi (%1).").arg(QDir::toNativeSeparators(_entry));
    }
    const QString folder = QFileInfo(_entry).absolutePath();
    // QSaveFile replaces the entry only in commit(), so a failed write leaves an earlier entry as
    // it was. The folder must exist before open(), hence mkpath() comes first in the condition.
    QSaveFile file(_entry);
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly))
        return QObject::tr("Başlangıç kaydı yazılamadı (%1).").arg(QDir::toNativeSeparators(_entry));
    // Keep this to a single arg() call: a second one chained on would also scan the inserted path,
    // where a "%1" may occur.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Koravel\n"
                                         "Comment=Sürü takibi\n"
                                         "Exec=%1\n"
                                         "Icon=koravel\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(desktopEntryExec(_program));
    file.write(entry.toUtf8());
    if (!file.commit()) return QObject::tr("Başlangıç kaydı yazılamadı (%1).").arg(QDir::toNativeSeparators(_entry));
    return std::nullopt;
}

#ifndef Q_OS_WIN
std::unique_ptr<Autostart> makeAutostart()
{
    return std::make_unique<XdgAutostart>(QCoreApplication::applicationFilePath());
}
#endif

}  // namespace koravel
