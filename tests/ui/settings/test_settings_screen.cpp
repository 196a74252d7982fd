// "Ayarlar": the desktop notifications switch, as the announcer reads it; keeping on in the tray;
// starting with the desktop session through its autostart entry.
#include <QCheckBox>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/desktop_preferences.h"
#include "core/prefs.h"
#include "desktop/autostart.h"
#include "ui_kit/error_line.h"
#include "notifications/reminder_announcer.h"
#include "screens/settings/settings_screen.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

class SettingsScreenTest : public QObject {
    Q_OBJECT
private slots:
    // Turned with the mouse, or with Space once it has the focus, as a farmer without a mouse does.
    void theSwitchIsKeptAtOnce_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void theSwitchIsKeptAtOnce()
    {
        QFETCH(bool, byKeyboard);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        auto open = [ini] { return std::make_unique<PreferencesStore>(ini); };
        {
            SettingsScreen screen(open);
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            auto* toggle = findNamed<QCheckBox>(&screen, QStringLiteral("systemNotificationsSwitch"));
            QVERIFY(toggle);
            QCOMPARE(toggle->accessibleName(), QStringLiteral("Sistem bildirimleri"));
            QCOMPARE(toggle->text(), QStringLiteral("Sistem bildirimleri"));
            QVERIFY(toggle->isChecked());  // on for a new install
            if (byKeyboard) {
                screen.activateWindow();
                toggle->setFocus(Qt::TabFocusReason);
                QVERIFY(toggle->hasFocus());
                QTest::keyClick(toggle, Qt::Key_Space);
            } else {
                QTest::mouseClick(toggle, Qt::LeftButton);
            }
            QVERIFY(!toggle->isChecked());
            QVERIFY(!systemNotificationsEnabled(PreferencesStore(ini)));  // kept without a save
        }
        // Opened again, it shows what is kept; turned on again, the announcer shows reminders again.
        SettingsScreen again(open);
        auto* toggle = findNamed<QCheckBox>(&again, QStringLiteral("systemNotificationsSwitch"));
        QVERIFY(!toggle->isChecked());
        toggle->click();
        QVERIFY(systemNotificationsEnabled(PreferencesStore(ini)));
    }

    // Off for a new install; kept at once; offered only where the desktop has a tray.
    void keepRunningInTheTray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("with a tray") << true;
        QTest::newRow("without a tray") << false;
    }
    void keepRunningInTheTray()
    {
        QFETCH(bool, tray);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        SettingsScreen screen({.preferences = [ini] { return std::make_unique<PreferencesStore>(ini); },
                               .autostart = [&] { return std::make_unique<XdgAutostart>("/bin/koravel", dir.path()); },
                               .trayAvailable = tray});
        auto* toggle = findNamed<QCheckBox>(&screen, QStringLiteral("keepRunningSwitch"));
        QVERIFY(toggle);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Pencere kapatılınca arka planda çalışmaya devam et"));
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toggle->isEnabled(), tray);
        const QString note = findNamed<QLabel>(&screen, QStringLiteral("keepRunningNote"))->text();
        QVERIFY2(note.contains(tray ? QStringLiteral("\"Çıkış\"") : QStringLiteral("sistem tepsisi olmadığı")),
                 qPrintable(note));
        if (!tray) return;
        toggle->click();
        QVERIFY(keepRunningOnClose(PreferencesStore(ini)));
        SettingsScreen again({.preferences = [ini] { return std::make_unique<PreferencesStore>(ini); },
                              .autostart = [&] { return std::make_unique<XdgAutostart>("/bin/koravel", dir.path()); },
                              .trayAvailable = true});
        QVERIFY(findNamed<QCheckBox>(&again, QStringLiteral("keepRunningSwitch"))->isChecked());
    }

    // The entry under $XDG_CONFIG_HOME/autostart: written with the program's path quoted (it holds a
    // space), removed when turned off, and the switch shows what is there when the page opens again.
    void startWithTheSession()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        const QString config = dir.filePath(QStringLiteral("config home"));
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        const QString program = dir.filePath(QStringLiteral("Koravel Uygulaması/bin/koravel"));
        const SettingsScreen::Options options{.preferences = [ini] { return std::make_unique<PreferencesStore>(ini); },
                                              .autostart = [program] { return std::make_unique<XdgAutostart>(program); },
                                              .trayAvailable = true};
        const QString entry = config + QStringLiteral("/autostart/koravel.desktop");
        {
            SettingsScreen screen(options);
            auto* toggle = findNamed<QCheckBox>(&screen, QStringLiteral("startWithSessionSwitch"));
            QCOMPARE(toggle->accessibleName(), QStringLiteral("Oturum açılınca başlat"));
            QVERIFY(!toggle->isChecked());
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            screen.activateWindow();
            toggle->setFocus(Qt::TabFocusReason);
            QTest::keyClick(toggle, Qt::Key_Space);
            QVERIFY(toggle->isChecked());
            QFile file(entry);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
            QVERIFY(lines.contains(QStringLiteral("Type=Application")));
            QVERIFY2(lines.contains(QStringLiteral("Exec=\"") + program + QStringLiteral("\"")), qPrintable(lines.join("|")));
            QVERIFY(startWithSession(PreferencesStore(ini)));
        }
        SettingsScreen again(options);
        auto* toggle = findNamed<QCheckBox>(&again, QStringLiteral("startWithSessionSwitch"));
        QVERIFY(toggle->isChecked());
        toggle->click();
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!startWithSession(PreferencesStore(ini)));
        qputenv("XDG_CONFIG_HOME", before);
    }

    // The system refuses (the autostart folder cannot be made): the farmer reads why, and the switch
    // shows what really holds.
    void aRefusedEntryIsSaid()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("config")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
        blocker.close();
        SettingsScreen screen({.preferences = [&] { return std::make_unique<PreferencesStore>(dir.filePath("p.ini")); },
                               .autostart = [&] { return std::make_unique<XdgAutostart>("/bin/koravel", blocker.fileName()); },
                               .trayAvailable = true});
        auto* toggle = findNamed<QCheckBox>(&screen, QStringLiteral("startWithSessionSwitch"));
        toggle->click();
        QVERIFY(!toggle->isChecked());
        auto* error = findNamed<ErrorLine>(&screen, QStringLiteral("startWithSessionError"));
        QCOMPARE(error->text(), QStringLiteral("Otomatik başlatma açılamadı: Başlangıç kaydı yazılamadı (%1).")
                                    .arg(blocker.fileName() + QStringLiteral("/autostart/koravel.desktop")));
        QVERIFY(!startWithSession(PreferencesStore(dir.filePath("p.ini"))));
    }

    // The Exec value as the Desktop Entry Specification reads it back: quoted where reserved
    // characters are, with the quoting's and the file's own escapes.
    void execValueIsQuoted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/koravel" << "/usr/bin/koravel";
        QTest::newRow("space") << "/opt/Koravel Çiftlik/koravel" << "\"/opt/Koravel Çiftlik/koravel\"";
        QTest::newRow("quote and dollar") << "/a\"b$c/k" << "\"/a\\\\\"b\\\\$c/k\"";
        QTest::newRow("backslash") << "/a\\b/k" << "\"/a\\\\\\\\b/k\"";
        QTest::newRow("percent") << "/100%/k" << "/100%%/k";
    }
    void execValueIsQuoted()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktopEntryExec(program), exec);
        QCOMPARE(windowsRunCommand(QStringLiteral("C:\\Program Files\\Koravel\\koravel.exe")),
                 QStringLiteral("\"C:\\Program Files\\Koravel\\koravel.exe\""));
    }
};

QTEST_MAIN(SettingsScreenTest)
#include "test_settings_screen.moc"
