// "Ayarlar": the desktop notifications switch, as the announcer reads it; keeping on in the tray;
// starting with the desktop session through its autostart entry; the calendar file of the dates ahead.
#include <QCheckBox>
#include <QLabel>
#include <QFile>
#include <QTemporaryDir>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <libical/ical.h>
#include <set>

#include "core/api/api_client.h"
#include "core/desktop_preferences.h"
#include "core/prefs.h"
#include "desktop/autostart.h"
#include "ui_kit/error_line.h"
#include "notifications/reminder_announcer.h"
#include "screens/settings/settings_screen.h"
#include "http_stub.h"
#include "screen_host.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Three dates ahead as the service gives them: a Turkish title, a date in summer time where the zone
// has one, one without a notice.
nlohmann::json upcomingAnswer()
{
    // The animal's id is made from its number ("12" gives "a-12"), so one argument fills both
    // fields.
    auto item = [](const char* key, const char* type, const char* date, const char* title, const char* no,
                   int notice) {
        return nlohmann::json{{"key", key},   {"type", type},       {"date", date}, {"title", title},
                              {"animalId", "a-" + std::string(no)}, {"animalNo", no}, {"noticeDays", notice}};
    };
    // The stub sends this answer whatever range is asked for. The dates are deliberately out of
    // order, July before January, and the export test expects its events in this same order.
    return {{"today", "2026-12-18"},
            {"days", 90},
            {"reminders",
             {item("CARE:a1:t1", "VACCINE_DUE", "2026-12-20", "Aşı zamanı: Şap — Hayvan No: ÇĞ-İş 7", "ÇĞ-İş 7", 5),
              item("DRY_OFF:a2:e2", "DRY_OFF", "2027-07-02", "Kuruya çıkarma zamanı — Hayvan No: 12", "12", 7),
              item("BREEDING_CHECK:a3", "BREEDING_CHECK", "2027-01-05", "Kızgınlık kontrolü — Hayvan No: 3", "3",
                   0)}}};
}

// What one exported event says once parsed, in a form the tests can compare directly.
struct ReadEvent {
    QString uid, summary;
    QDateTime start;         // in the zone asked for
    std::optional<int> notice;  // the alarm's days before the start
};

// The events of an iCalendar text, read by libical.
QList<ReadEvent> readCalendar(const QByteArray& text, const QTimeZone& zone)
{
    QList<ReadEvent> events;
    // Text that does not parse, empty text included, gives a null component and so an empty list;
    // the caller's count check then fails instead of a crash.
    icalcomponent* calendar = icalparser_parse_string(text.constData());
    if (!calendar) return events;
    // libical keeps the position of this walk inside the calendar component. Looking for an alarm
    // inside an event moves only that event's own position, so the outer walk is not disturbed.
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        ReadEvent read;
        read.uid = QString::fromUtf8(icalcomponent_get_uid(e));
        read.summary = QString::fromUtf8(icalcomponent_get_summary(e));
        // The start's clock fields are read as UTC and only then shown in the zone asked for. For
        // Berlin, 05:30 on 2 July becomes 07:30, while 20 December needs 06:30 for the same local
        // hour.
        const icaltimetype start = icalcomponent_get_dtstart(e);
        read.start = QDateTime::fromSecsSinceEpoch(
                         icaltime_as_timet_with_zone(start, icaltimezone_get_utc_timezone()), QTimeZone::utc())
                         .toTimeZone(zone);
        // An event without an alarm leaves the notice empty, which differs from a notice of zero
        // days.
        if (icalcomponent* alarm = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT)) {
            // The trigger is read as a duration relative to the start; its hours and minutes are
            // not looked at.
            const icaltriggertype trigger =
                icalproperty_get_trigger(icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY));
            // A week may be written as days or as one week, and both count: 0 + 7 * 1 = 7. A
            // negative duration lies before the start and gives a positive notice, so five days
            // before reads as 5; an alarm after the start would come out negative.
            read.notice = static_cast<int>(trigger.duration.days + 7 * trigger.duration.weeks) *
                (trigger.duration.is_neg ? 1 : -1);
        }
        events.append(read);
    }
    // This frees the whole tree, events and alarms included. The list stays valid because its
    // strings were copied by fromUtf8.
    icalcomponent_free(calendar);
    return events;
}

// A settings page wired to a stub service and a temporary home. The order of the members matters:
// api needs the stub's origin, and as members are destroyed in reverse, host goes before the api,
// folder and stub that its page was given.
struct CalendarFixture {
    HttpStub stub;
    ApiClient api{stub.origin(), QStringLiteral("tok")};
    QTemporaryDir home;
    QStringList revealed;
    ScreenHost host;
    SettingsScreen* screen = nullptr;
    // Read by the handler at each request, so a test can replace it after the page is open and
    // before it starts an export.
    StubResponse answer = StubResponse::json(200, upcomingAnswer());

    // The handler and the reveal callback both hold this fixture's address, so it must stay where
    // it was built.
    explicit CalendarFixture(const QTimeZone& zone)
    {
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == "/reminders/upcoming") return answer;
            return StubResponse::json(404, {{"message", "Bulunamadı."}});
        });
        // The braces end this store before the page opens its own on the same file. The values
        // come back in the tests: 7 and 30 as "07:30" and the events' hour, 120 as the query
        // "days=120".
        const QString ini = home.filePath(QStringLiteral("prefs.ini"));
        {
            PreferencesStore prefs(ini);
            prefs.setInteger(QStringLiteral("sync_alarm_hour"), 7);
            prefs.setInteger(QStringLiteral("sync_alarm_minute"), 30);
            prefs.setInteger(QStringLiteral("sync_days_ahead"), 120);
        }
        SettingsScreen::Options options;
        // The path is captured by value because the page may call this after the constructor has
        // returned.
        options.preferences = [ini] { return std::make_unique<PreferencesStore>(ini); };
        options.trayAvailable = false;
        options.api = &api;
        // Only paths are handed over: the fixture creates neither folder. The tests look for the
        // exported file in the first one.
        options.folders = ExportFolders{downloads(), home.filePath(QStringLiteral("Documents"))};
        options.reveal = [this](const QString& folder) { revealed << folder; };
        // Given explicitly, so the expected hours do not hang on the time zone of the machine
        // running the test.
        options.zone = zone;
        screen = host.open(new SettingsScreen(std::move(options)));
    }
    QString downloads() const { return home.filePath(QStringLiteral("Downloads")); }
    // Empty while no message is showing, so a test can poll it until the expected text appears.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    // Presses the export button and returns the bytes of the file called name. The name is only
    // what the caller expects; the page is not told it. A missing button, a timeout or an
    // unreadable file gives an empty result, because QVERIFY cannot be used in a function that
    // returns a value.
    QByteArray exportOnce(const QString& name)
    {
        auto* button = findNamed<QPushButton>(screen, QStringLiteral("calendarExportButton"));
        if (!button) return {};
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);  // by keyboard, as without a mouse
        const QString path = QDir(downloads()).filePath(name);
        // Both conditions are needed: the file can exist while it is still being written, and only
        // the end of the export means its content is complete.
        if (!QTest::qWaitFor([&] { return QFile::exists(path) && !screen->isExporting(); })) return {};
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one it is named after. The tests that touch settings work in their own temporary folder, so none
// sees what another kept.
class SettingsScreenTest : public QObject {
    Q_OBJECT
private slots:
    // Turned with the mouse, or with Space once it has the focus, as a farmer without a mouse does.
    void theSwitchIsKeptAtOnce_data()
    {
        // The column's name and type must match the QFETCH in the test, otherwise the run stops
        // there.
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void theSwitchIsKeptAtOnce()
    {
        QFETCH(bool, byKeyboard);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        // Each call opens a fresh store on the same file, so the two pages below share nothing but
        // what was written to it.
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
                // A widget has focus only in the active window, so the window is activated first.
                screen.activateWindow();
                toggle->setFocus(Qt::TabFocusReason);
                QVERIFY(toggle->hasFocus());
                QTest::keyClick(toggle, Qt::Key_Space);
            } else {
                QTest::mouseClick(toggle, Qt::LeftButton);
            }
            QVERIFY(!toggle->isChecked());
            // A second store reads the file while the page is still open, which shows that the
            // change does not wait for the page to close.
            QVERIFY(!systemNotificationsEnabled(PreferencesStore(ini)));  // kept without a save
        }
        // Opened again, it shows what is kept; turned on again, the announcer shows reminders again.
        SettingsScreen again(open);
        auto* toggle = findNamed<QCheckBox>(&again, QStringLiteral("systemNotificationsSwitch"));
        QVERIFY(!toggle->isChecked());
        // click() works on a page that was never shown, as long as the button is enabled.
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
        // The second argument of XdgAutostart puts the entry under the temporary folder rather
        // than the user's own configuration. The lambdas refer to locals declared before the page,
        // which therefore outlive it.
        SettingsScreen screen({.preferences = [ini] { return std::make_unique<PreferencesStore>(ini); },
                               .autostart = [&] { return std::make_unique<XdgAutostart>("/bin/koravel", dir.path()); },
                               .trayAvailable = tray});
        auto* toggle = findNamed<QCheckBox>(&screen, QStringLiteral("keepRunningSwitch"));
        QVERIFY(toggle);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Pencere kapatılınca arka planda çalışmaya devam et"));
        QVERIFY(!toggle->isChecked());
        QCOMPARE(toggle->isEnabled(), tray);
        // The note explains the switch in either state: how to really quit when there is a tray,
        // why it cannot be used when there is none.
        const QString note = findNamed<QLabel>(&screen, QStringLiteral("keepRunningNote"))->text();
        QVERIFY2(note.contains(tray ? QStringLiteral("\"Çıkış\"") : QStringLiteral("sistem tepsisi olmadığı")),
                 qPrintable(note));
        // The rest needs an enabled switch, since click() does nothing on a disabled one.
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
        // Kept to be put back at the end, because the environment is shared by every test in this
        // process.
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        // Set before any page exists: here XdgAutostart gets no folder of its own, and the entry
        // is expected under this one.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        // Only the path text matters, so no such program has to exist.
        const QString program = dir.filePath(QStringLiteral("Koravel Uygulaması/bin/koravel"));
        const SettingsScreen::Options options{.preferences = [ini] { return std::make_unique<PreferencesStore>(ini); },
                                              .autostart = [program] { return std::make_unique<XdgAutostart>(program); },
                                              .trayAvailable = true};
        const QString entry = config + QStringLiteral("/autostart/koravel.desktop");
        {
            SettingsScreen screen(options);
            auto* toggle = findNamed<QCheckBox>(&screen, QStringLiteral("startWithSessionSwitch"));
            QCOMPARE(toggle->accessibleName(), QStringLiteral("Oturum açılınca başlat"));
            // Nothing has been written under the fresh folder yet, so the switch starts off.
            QVERIFY(!toggle->isChecked());
            screen.show();
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            screen.activateWindow();
            toggle->setFocus(Qt::TabFocusReason);
            QTest::keyClick(toggle, Qt::Key_Space);
            QVERIFY(toggle->isChecked());
            QFile file(entry);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Whole lines are compared, so an Exec value with missing quotes or extra text after
            // the path would not match.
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
        // Turning off must undo both halves: the entry on disk and the kept preference.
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
        // A regular file cannot hold a subfolder, so making the autostart folder fails even for a
        // user whom permission bits would not stop.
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
        // The preference must not say on when the entry could not be written.
        QVERIFY(!startWithSession(PreferencesStore(dir.filePath("p.ini"))));
    }

    // The Exec value as a desktop entry reader reads it back: quoted where reserved
    // characters are, with the quoting's and the file's own escapes.
    void execValueIsQuoted_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/koravel" << "/usr/bin/koravel";
        QTest::newRow("space") << "/opt/Koravel Çiftlik/koravel" << "\"/opt/Koravel Çiftlik/koravel\"";
        // Two layers of escaping: quoting puts one backslash before the quote and the dollar, then
        // the file's own escaping doubles it, so each ends up behind two backslashes.
        QTest::newRow("quote and dollar") << "/a\"b$c/k" << "\"/a\\\\\"b\\\\$c/k\"";
        // The single backslash becomes two by quoting and four by the file's escaping.
        QTest::newRow("backslash") << "/a\\b/k" << "\"/a\\\\\\\\b/k\"";
        // A lone percent sign would start a field code in an Exec value, so it is doubled; it does
        // not call for quotes.
        QTest::newRow("percent") << "/100%/k" << "/100%%/k";
    }
    void execValueIsQuoted()
    {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        QCOMPARE(desktopEntryExec(program), exec);
        // The Windows form is only wrapped in quotes, its backslashes left single. It does not
        // depend on the row.
        QCOMPARE(windowsRunCommand(QStringLiteral("C:\\Program Files\\Koravel\\koravel.exe")),
                 QStringLiteral("\"C:\\Program Files\\Koravel\\koravel.exe\""));
    }

    // The file holds every date at the reminder hour in the farm's zone (also across summer time),
    // the Turkish titles, an alarm where the rule has a notice; a second export carries the same UIDs,
    // so a calendar updates its events.
    void theCalendarFileHoldsTheDatesAhead_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Istanbul") << QByteArray("Europe/Istanbul");
        QTest::newRow("Berlin, summer time in July") << QByteArray("Europe/Berlin");
    }
    void theCalendarFileHoldsTheDatesAhead()
    {
        QFETCH(QByteArray, zone);
        const QTimeZone farm(zone);
        // Fails early where the system has no data for this zone, before any hour is compared.
        QVERIFY(farm.isValid());
        CalendarFixture f(farm);
        auto* button = findNamed<QPushButton>(f.screen, QStringLiteral("calendarExportButton"));
        QVERIFY(button);
        QCOMPARE(button->accessibleName(), QStringLiteral("Takvime Aktar"));
        QVERIFY(findNamed<QLabel>(f.screen, QStringLiteral("calendarExportNote"))->text().contains("07:30"));

        // The date in the name is the answer's "today", not the machine's clock.
        const QByteArray first = f.exportOnce(QStringLiteral("koravel-takvim-2026-12-18.ics"));
        QVERIFY(!first.isEmpty());
        const QList<StubRequest> asked = f.stub.requests("GET", QStringLiteral("/reminders/upcoming"));
        QCOMPARE(asked.size(), 1);
        // The range comes from the kept preference, not from the 90 days named in the answer.
        QCOMPARE(asked.first().rawQuery, QByteArray("days=120"));
        QTRY_VERIFY(f.message().startsWith(QStringLiteral("Kaydedildi: ")));

        const QList<ReadEvent> events = readCalendar(first, farm);
        // Checked before the loop, which indexes events by the expected list's positions.
        QCOMPARE(events.size(), 3);
        // A UID is the reminder's key with "@takvim.koravel" added, which keeps it the same from
        // one export to the next. The reminder with 0 notice days must have no alarm at all.
        const QList<std::tuple<QString, QString, QDate, std::optional<int>>> expected{
            {"CARE:a1:t1@takvim.koravel", "Aşı zamanı: Şap — Hayvan No: ÇĞ-İş 7", QDate(2026, 12, 20), 5},
            {"DRY_OFF:a2:e2@takvim.koravel", "Kuruya çıkarma zamanı — Hayvan No: 12", QDate(2027, 7, 2), 7},
            {"BREEDING_CHECK:a3@takvim.koravel", "Kızgınlık kontrolü — Hayvan No: 3", QDate(2027, 1, 5), std::nullopt},
        };
        for (qsizetype i = 0; i < expected.size(); ++i) {
            const auto& [uid, summary, date, notice] = expected[i];
            QCOMPARE(events[i].uid, uid);
            QCOMPARE(events[i].summary, summary);
            QCOMPARE(events[i].start.date(), date);
            QCOMPARE(events[i].start.time(), QTime(7, 30));
            QCOMPARE(events[i].notice, notice);
        }
        QVERIFY(first.contains("Z\r\n") || first.contains("Z\n"));  // starts in UTC: no zone of our own needed

        // The first file is still there, so the second export has to take a numbered name and
        // leave it untouched.
        const QByteArray second = f.exportOnce(QStringLiteral("koravel-takvim-2026-12-18 (2).ics"));
        const QList<ReadEvent> again = readCalendar(second, farm);
        QCOMPARE(again.size(), events.size());
        for (qsizetype i = 0; i < events.size(); ++i) QCOMPARE(again[i].uid, events[i].uid);
    }

    void aFailedCalendarFileSaysWhy()
    {
        CalendarFixture f(QTimeZone("Europe/Istanbul"));
        // Set before the click, as the handler copies the answer when the request arrives.
        f.answer = StubResponse::json(500, {{"message", "Veritabanına ulaşılamadı."}});
        clickNamed(f.screen, QStringLiteral("calendarExportButton"));
        QTRY_COMPARE(f.message(),
                     QStringLiteral("Takvim dosyası kaydedilemedi: Exception: Veritabanına ulaşılamadı."));
        // Polled separately, because the message can appear before the export counts as finished.
        QTRY_VERIFY(!f.screen->isExporting());
        QVERIFY(findNamed<QPushButton>(f.screen, QStringLiteral("calendarExportButton"))->isEnabled());
        // A folder that was never made also lists as empty, so this holds whether or not the
        // export got as far as creating it.
        QVERIFY(QDir(f.downloads()).entryList(QDir::Files).isEmpty());
    }

    // Without a session (the page opened before sign-in) there is nothing to export.
    void noSessionNoCalendar()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("prefs.ini"));
        // Only the preferences are handed over and no api, which is how the page looks without a
        // session.
        SettingsScreen screen([ini] { return std::make_unique<PreferencesStore>(ini); });
        QVERIFY(!findNamed<QPushButton>(&screen, QStringLiteral("calendarExportButton")));
    }
};

// Supplies main with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(SettingsScreenTest)
#include "test_settings_screen.moc"
