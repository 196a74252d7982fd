// The Windows side of "Oturum açılınca başlat": the program's value in the user's Run key, through
// QSettings' native (registry) format. Built only on Windows.
#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include "desktop/autostart.h"

namespace koravel {

namespace {

class WindowsRunAutostart : public Autostart {
public:
    explicit WindowsRunAutostart(QString program) : _program(std::move(program)) { }

    bool isOn() const override { return _run().contains(kName); }

    std::optional<QString> setOn(bool on) override
    {
        QSettings run = _run();
        if (on) run.setValue(kName, windowsRunCommand(QDir::toNativeSeparators(_program)));
        else run.remove(kName);
        run.sync();
        if (run.status() != QSettings::NoError) return QObject::tr("Windows başlangıç kaydı değiştirilemedi.");
        return std::nullopt;
    }

private:
    static inline const QString kName = QStringLiteral("Koravel");
    static QSettings _run()
    {
        return QSettings(QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
                         QSettings::NativeFormat);
    }
    QString _program;
};

}  // namespace

std::unique_ptr<Autostart> makeAutostart()
{
    return std::make_unique<WindowsRunAutostart>(QCoreApplication::applicationFilePath());
}

}  // namespace koravel
