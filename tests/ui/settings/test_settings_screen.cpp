// "Ayarlar": the desktop notifications switch, as the announcer reads it.
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>

#include "core/prefs.h"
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
};

QTEST_MAIN(SettingsScreenTest)
#include "test_settings_screen.moc"
