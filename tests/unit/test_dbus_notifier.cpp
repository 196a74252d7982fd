// The desktop notifier over D-Bus, against a notification server of the test's own on a private
// session bus: what one Notify carries, an invoked action coming back as the reminder's id, and the
// factory choosing it only while the bus offers the notification service.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "desktop_bus/dbus_system_notifier.h"
#include "desktop_bus/system_notifier_factory.h"

using namespace koravel;

namespace {

// Runs DbusSystemNotifier against a small notification server in the same process, over a
// dbus-daemon that the test starts itself. initTestCase has to succeed first: it fills _address,
// which the tests connect to, and points the session bus variable at that daemon for the factory,
// which is handed no connection. In a test, one connection exports a NotificationServer and owns
// the service name; Notify calls arrive there and are kept as NotifyCall records, and
// ActionInvoked signals go back the other way. Both tests give the name and the object up at their
// end, since the factory test has to begin on a bus without the service.
struct NotifyCall {
    QString appName, icon, summary, body;
    uint replaces = 0;
    QStringList actions;
    QVariantMap hints;
    int timeout = 0;
};

// org.freedesktop.Notifications as a desktop offers it, recording what it is asked to show.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Has to be filled before the notifier shows something: whether "body-markup" is in it decides
    // if the body arrives escaped.
    QStringList capabilities;
    QList<NotifyCall> calls;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        // The values follow the order of the struct's members, not of the parameters: the four
        // strings are declared together, so icon, summary and body come before replaces.
        calls.append({appName, icon, summary, body, replaces, actions, hints, timeout});
        // The record is appended before the id is computed, so the first notification gets 101 and
        // the second 102.
        return uint(100 + calls.size());  // the server's own ids
    }
};

}  // namespace

class DbusNotifierTest : public QObject {
    Q_OBJECT
    QProcess _daemon;
    QString _address;

    // Sends ActionInvoked from the server's connection, with no addressee, so a listener has to
    // pick out its own ids. A failing QVERIFY leaves just this helper; the calling test runs on.
    void _invoke(QDBusConnection& server, uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(DbusSystemNotifier::kPath, DbusSystemNotifier::kService,
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        QVERIFY(server.send(signal));
    }

private slots:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A skip in initTestCase skips the test functions too, so none of them runs with an empty
        // _address.
        if (daemon.isEmpty()) QSKIP("no dbus-daemon here (scripts/install-deps installs the dbus package)");
        // Without forking, the daemon stays the direct child that cleanupTestCase terminates. Its
        // address goes to descriptor 1, the standard output read below.
        _daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QVERIFY(_daemon.waitForStarted());
        // A started process has not necessarily printed its address yet, so this waits until a
        // whole line is there.
        QTRY_VERIFY(_daemon.canReadLine());
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        QVERIFY(!_address.isEmpty());
        // Has to happen before the first use of the session bus in this process, because Qt opens
        // that connection once and keeps it.
        qputenv("DBUS_SESSION_BUS_ADDRESS", _address.toUtf8());  // the app's session bus is this one
    }

    void cleanupTestCase()
    {
        _daemon.terminate();
        _daemon.waitForFinished();
    }

    void oneNotifyPerReminderAndItsActionComesBack_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::addColumn<QString>("sentBody");
        QTest::newRow("plain server") << false << QStringLiteral("Hayvan No: <12> / Küpe No: A&B — Şap aşısı");
        // The same body as in the row above: where markup is understood, <, > and & must arrive as
        // entities, while the Turkish letters and the dash stay as they are.
        QTest::newRow("markup server") << true << QStringLiteral("Hayvan No: &lt;12&gt; / Küpe No: A&amp;B — Şap aşısı");
    }
    void oneNotifyPerReminderAndItsActionComesBack()
    {
        QFETCH(bool, markup);
        QFETCH(QString, sentBody);
        static int round = 0;  // each row on connections of its own
        const QString tag = QString::number(++round);
        // Qt finds connections by name, and a name in use would return the existing connection.
        // Separate ones for server and client make the messages really pass through the daemon.
        QDBusConnection server = QDBusConnection::connectToBus(_address, QStringLiteral("server-") + tag);
        QDBusConnection client = QDBusConnection::connectToBus(_address, QStringLiteral("client-") + tag);
        QVERIFY(server.isConnected() && client.isConnected());
        NotificationServer desktop;
        desktop.capabilities = markup ? QStringList{"body", "actions", "body-markup"} : QStringList{"body", "actions"};
        // The object is exported before the name is taken, so whoever sees the service finds it
        // able to answer.
        QVERIFY(server.registerObject(DbusSystemNotifier::kPath, &desktop, QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(DbusSystemNotifier::kService));

        {
            DbusSystemNotifier notifier(client);
            QSignalSpy activated(&notifier, &SystemNotifier::activated);
            notifier.show(QStringLiteral("r1"), QStringLiteral("Aşı zamanı: Şap — Hayvan 12"),
                          QStringLiteral("Hayvan No: <12> / Küpe No: A&B — Şap aşısı"));
            notifier.show(QStringLiteral("r2"), QStringLiteral("Doğum yaklaşıyor — Hayvan 31"),
                          QStringLiteral("Hayvan No: 31 / Küpe No: TR-31"));
            // The server object lives in this thread, so its slots run only while the event loop
            // does; the retrying comparison keeps it turning.
            QTRY_COMPARE(desktop.calls.size(), 2);
            const NotifyCall& first = desktop.calls.at(0);
            QCOMPARE(first.appName, QStringLiteral("Koravel"));
            QCOMPARE(first.replaces, 0u);
            QCOMPARE(first.summary, QStringLiteral("Aşı zamanı: Şap — Hayvan 12"));
            QCOMPARE(first.body, sentBody);
            // Actions alternate key and label: "default" is the key that comes back in
            // ActionInvoked, "Aç" the text shown.
            QCOMPARE(first.actions, QStringList({"default", "Aç"}));
            QCOMPARE(first.timeout, -1);
            QCOMPARE(desktop.calls.at(1).summary, QStringLiteral("Doğum yaklaşıyor — Hayvan 31"));

            // Another program's notification, then ours (the server gave r2 the id 102).
            _invoke(server, 7, QStringLiteral("default"));
            _invoke(server, 102, QStringLiteral("default"));
            // Messages from one connection keep their order, so a wrongly accepted id 7 would be
            // the first entry in the spy and fail the check for "r2".
            QTRY_COMPARE(activated.size(), 1);
            QCOMPARE(activated.at(0).at(0).toString(), QStringLiteral("r2"));
        }
        // Given up explicitly: `server` still holds the connection, and disconnectFromBus closes
        // it only once the last such object is gone.
        server.unregisterService(DbusSystemNotifier::kService);
        server.unregisterObject(DbusSystemNotifier::kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("server-") + tag);
        QDBusConnection::disconnectFromBus(QStringLiteral("client-") + tag);
    }

    // Without the notification service on the bus the fallback (the tray's messages) is used; with it,
    // the bus; without a fallback, the bus whatever it offers.
    void theFactoryUsesTheBusOnlyWhereItsServiceIs()
    {
        // The object name marks what this function made, so the checks can tell the fallback from
        // a notifier the factory created itself.
        const auto fallback = []() -> std::unique_ptr<SystemNotifier> {
            auto made = std::make_unique<SilentSystemNotifier>();
            made->setObjectName(QStringLiteral("fallback"));
            return made;
        };
        QCOMPARE(makeSystemNotifier(fallback)->objectName(), QStringLiteral("fallback"));
        QVERIFY(qobject_cast<DbusSystemNotifier*>(makeSystemNotifier().get()));

        QDBusConnection server = QDBusConnection::connectToBus(_address, QStringLiteral("factory-server"));
        NotificationServer desktop;
        QVERIFY(server.registerObject(DbusSystemNotifier::kPath, &desktop, QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(DbusSystemNotifier::kService));
        // The same call as the first one in this test; only the owned service name has changed,
        // and with it the choice.
        QVERIFY(qobject_cast<DbusSystemNotifier*>(makeSystemNotifier(fallback).get()));
        server.unregisterService(DbusSystemNotifier::kService);
        server.unregisterObject(DbusSystemNotifier::kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("factory-server"));
    }
};

QTEST_GUILESS_MAIN(DbusNotifierTest)
#include "test_dbus_notifier.moc"
