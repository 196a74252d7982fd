/*
 * Runs startApp on a real MainWindow with small hand-written entries that stand for the ways an
 * app start can go: a slow success, no root widget, and three kinds of exception. startInto is a
 * coroutine that is not awaited, so a test goes on at its first suspension and watches the
 * optional answer while the event loop turns. An empty answer means startApp has not finished;
 * true goes with a visible window holding the root, false with a hidden window and no central
 * widget. For a thrown error the answer comes only after the message box has been closed.
 */
#include <QtTest>

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QCoro/QCoroTimer>
#include <stdexcept>

#include "core/local/local_service.h"
#include "core/settings.h"
#include "host_start.h"
#include "main_window.h"

using namespace koravel;

namespace {

// Runs startApp and keeps its answer; the test goes on while the entry is still working.
QCoro::Task<> startInto(MainWindow* window, AppEntry entry, QStringList args, std::optional<bool>* answer)
{
    *answer = co_await startApp(window, std::move(entry), std::move(args));
}

// An entry that takes a while, like restoring a session, before giving its root.
AppEntry slowEntry(QStringList* received, int delayMs)
{
    // The captures live in the closure, not in the coroutine's frame, so the closure and the list
    // behind `received` must stay alive until the root is returned.
    return [received, delayMs](QStringList args, QWidget* parent) -> QCoro::Task<QWidget*> {
        *received = args;
        QTimer timer;
        timer.setSingleShot(true);
        // Started before the wait, because awaiting a timer that is not active does not suspend.
        timer.start(delayMs);
        co_await timer;
        auto* root = new QLabel(QStringLiteral("Giriş"), parent);
        root->setObjectName(QStringLiteral("appRoot"));
        co_return root;
    };
}

QCoro::Task<QWidget*> noRoot(QStringList, QWidget*) { co_return nullptr; }

// The tests hold no pointer to the box, so it is looked up among the top-level widgets; a dialog
// is one even when it has a parent. Null means not shown yet, which lets the caller poll.
QMessageBox* shownMessageBox()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible()) return box;
    }
    return nullptr;
}

QCoro::Task<QWidget*> badSetting(QStringList, QWidget*)
{
    throw SettingsError("KORAVEL_API_ORIGIN ayarı kullanılamıyor (\"ftp://x\"): adres http:// ya da https:// ile "
                        "başlamalı. <b>x</b>");
    // Never reached, but the co_return makes this function a coroutine: the exception is then kept
    // in the task and thrown at the co_await, not at the call.
    co_return nullptr;
}

QCoro::Task<QWidget*> foreignProgram(QStringList, QWidget*)
{
    throw LocalServiceError(foreignProgramMessage(QStringLiteral("http://127.0.0.1:8787")));
    co_return nullptr;
}

QCoro::Task<QWidget*> crashes(QStringList, QWidget*)
{
    // Not one of the program's own error types, so the box must show the general text and not
    // "boom".
    throw std::runtime_error("boom");
    co_return nullptr;
}

}  // namespace

class TestHostWindow : public QObject {
    Q_OBJECT

private slots:
    void titleAndPlace()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("KRVL — Koravel"));
        QCOMPARE(window.pos(), QPoint(10, 10));
        QCOMPARE(window.size(), QSize(1100, 800));
        QVERIFY(!window.isVisible());
    }

    void shownOnlyOnceTheRootIsReady()
    {
        MainWindow window;
        // Attached before the start, so that no early signal is missed.
        QSignalSpy firstFrame(&window, &MainWindow::firstFramePainted);
        QStringList received;
        std::optional<bool> answer;
        startInto(&window, slowEntry(&received, 80),
                  {QStringLiteral("--api-origin"), QStringLiteral("http://127.0.0.1:9")}, &answer);

        // The entry is still working: nothing on screen yet.
        QVERIFY(!answer.has_value());
        QVERIFY(!window.isVisible());
        // 30 ms into the entry's 80 ms delay: the event loop has run, but the root does not exist
        // yet.
        QTest::qWait(30);
        QVERIFY(!window.isVisible());

        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, true);
        QVERIFY(window.isVisible());
        QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("appRoot"));
        QCOMPARE(window.pos(), QPoint(10, 10));
        QCOMPARE(window.size(), QSize(1100, 800));
        // Painting may come after the answer, so the count is polled; the update() below then asks
        // for another paint, which must not signal again.
        QTRY_COMPARE(firstFrame.count(), 1);
        window.update();
        QTest::qWait(20);
        QCOMPARE(firstFrame.count(), 1);  // once only
    }

    void argumentsReachTheAppUnchanged()
    {
        MainWindow window;
        QStringList received;
        std::optional<bool> answer;
        const QStringList commandLine{QStringLiteral("/opt/koravel/bin/koravel"), QStringLiteral("--api-origin"),
                                      QStringLiteral("Çiftlik Ağılı İnek")};
        startInto(&window, slowEntry(&received, 0), hostArguments(commandLine), &answer);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(received, (QStringList{QStringLiteral("--api-origin"), QStringLiteral("Çiftlik Ağılı İnek")}));
        // With the program name alone, or with no arguments at all, nothing is left to pass on.
        QCOMPARE(hostArguments({QStringLiteral("koravel")}), QStringList());
        QCOMPARE(hostArguments({}), QStringList());
    }

    void failureLeavesTheWindowHidden_data()
    {
        // `kind` is the index into the `entries` array of the test below, so rows and array must
        // keep the same order: 2 is `crashes`, 3 is `foreignProgram`.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");  // what the box says; empty: no box
        QTest::newRow("no root") << 0 << QString();
        QTest::newRow("unusable setting")
            << 1
            << QStringLiteral("KORAVEL_API_ORIGIN ayarı kullanılamıyor (\"ftp://x\"): adres http:// ya da https:// "
                              "ile başlamalı. <b>x</b>");
        QTest::newRow("unexpected failure") << 2 << unexpectedStartFailureText();
        QTest::newRow("another program on the local service's port")
            << 3
            << QStringLiteral("http://127.0.0.1:8787 adresinde Koravel yerel sunucusu yerine başka bir program "
                              "çalışıyor. Bu programı kapatın ya da --api-origin ile başka bir adres verin, sonra "
                              "Koravel'i yeniden açın.");
    }
    void failureLeavesTheWindowHidden()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const AppEntry entries[] = {noRoot, badSetting, crashes, foreignProgram};
        MainWindow window;
        std::optional<bool> answer;
        startInto(&window, entries[kind], {}, &answer);
        if (!message.isEmpty()) {
            // Started without a console the user still reads why, and the program ends once read.
            QMessageBox* box = nullptr;
            // The assignment sits inside the polled condition, so `box` holds the result of the
            // last look once the check passes.
            QTRY_VERIFY((box = shownMessageBox()) != nullptr);
            QCOMPARE(box->objectName(), QStringLiteral("startFailure"));
            QCOMPARE(box->text(), message);
            // The setting's message contains <b>x</b>; as plain text the user sees the tags as
            // typed.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QVERIFY(!answer.has_value());
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(box);
            QVERIFY(access);
            QVERIFY(access->text(QAccessible::Name).contains(message) ||
                    access->text(QAccessible::Description).contains(message));
            // The click closes the box and lets the waiting startApp go on to its answer.
            box->button(QMessageBox::Ok)->click();
        }
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, false);  // the program ends with exit code 1
        QVERIFY(!window.isVisible());
        QVERIFY(!window.centralWidget());
    }
};

QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
