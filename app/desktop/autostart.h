#pragma once
// "Oturum açılınca başlat": the app started with the desktop session. On Linux an XDG autostart entry
// ($XDG_CONFIG_HOME/autostart/koravel.desktop, written or removed); on Windows the user's Run key
// (autostart_windows.cpp, built only there). The state is the system's own: the entry is there or not.
#include <QString>
#include <memory>
#include <optional>

namespace koravel {

class Autostart {
public:
    virtual ~Autostart() = default;
    virtual bool isOn() const = 0;
    // Turns it on or off; gives the reason (Turkish) when that failed.
    virtual std::optional<QString> setOn(bool on) = 0;
};

// The XDG autostart entry for `program`, under `configHome` (by default $XDG_CONFIG_HOME, or ~/.config
// when that is unset or empty).
class XdgAutostart : public Autostart {
public:
    explicit XdgAutostart(QString program, QString configHome = {});
    bool isOn() const override;
    std::optional<QString> setOn(bool on) override;
    QString entryPath() const { return _entry; }

private:
    QString _program, _entry;
};

// The Exec value of a desktop entry that runs `program` alone, quoted by the rules of desktop entry
// files: the argument quoted when it holds a reserved character, `"` `` ` `` `$` `\`
// escaped inside the quotes, `%` doubled, and then the string escapes of the file (`\` doubled).
QString desktopEntryExec(const QString& program);

// The command a Windows Run value holds for `program` (a native path): quoted, as paths hold spaces.
QString windowsRunCommand(const QString& program);

// The platform's own, for this program.
std::unique_ptr<Autostart> makeAutostart();

}  // namespace koravel
