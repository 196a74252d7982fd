#include <QtTest>

#include <QCoro/QCoroTimer>

#include "core/api/errors.h"
#include "core/attempt.h"
#include "task_runner.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Suspends first, as an operation waiting for its answer does, then ends as told.
QCoro::Task<int> later(int value, QString failure, bool unknown)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (unknown) throw 42;
    if (!failure.isEmpty()) throw ApiError(failure);
    co_return value;
}

QCoro::Task<> laterVoid(QString failure)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!failure.isEmpty()) throw NetworkException(failure);
}

QCoro::Task<int> immediate(int value) { co_return value; }

struct Seen {
    bool ok = false;
    int value = 0;
    QString error;
    bool hasException = false;
};

// A screen-like caller: awaits outside any `try` and reads the outcome.
QCoro::Task<Seen> readInt(QCoro::Task<int> task)
{
    const Outcome<int> outcome = co_await attempt(std::move(task));
    Seen seen;
    seen.ok = static_cast<bool>(outcome);
    if (outcome) seen.value = *outcome;
    seen.error = outcome.error();
    seen.hasException = static_cast<bool>(outcome.exception());
    co_return seen;
}

QCoro::Task<Seen> readVoid(QString failure)
{
    QCoro::Task<> task = laterVoid(failure);
    const Outcome<void> outcome = co_await attempt(std::move(task));
    Seen seen;
    seen.ok = static_cast<bool>(outcome);
    seen.error = outcome.error();
    seen.hasException = static_cast<bool>(outcome.exception());
    co_return seen;
}

// As screens write it: the operation's task is a temporary of the awaited expression, or one of two.
QCoro::Task<QString> readTemporary(bool second)
{
    const Outcome<int> direct = co_await attempt(later(5, QString(), false));
    Outcome<void> chosen;
    if (second)
        chosen = co_await attempt(later(6, QStringLiteral("İkinci"), false));
    else
        chosen = co_await attempt(later(6, QString(), false));
    co_return QString::number(*direct) + QLatin1Char('/') + chosen.error();
}

QCoro::Task<> countAfter(int* count)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    ++*count;
}

}  // namespace

class TestAttempt : public QObject {
    Q_OBJECT

private slots:
    void valueOrTextForm_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("unknown");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("value") << "" << false << true << 7 << "";
        // The text form, exactly as the screens show it after their prefix.
        QTest::newRow("service error") << "Kayıt bulunamadı" << false << false << 0 << "Exception: Kayıt bulunamadı";
        QTest::newRow("not a failure of ours") << "" << true << false << 0 << "Bilinmeyen bir hata oluştu.";
    }
    void valueOrTextForm()
    {
        QFETCH(QString, failure);
        QFETCH(bool, unknown);
        QFETCH(bool, ok);
        QFETCH(int, value);
        QFETCH(QString, error);
        auto result = runTask(readInt(later(7, failure, unknown)));
        QVERIFY(result.finished);
        QVERIFY(!result.failed());  // nothing escapes an attempt
        QCOMPARE(result.value->ok, ok);
        QCOMPARE(result.value->value, value);
        QCOMPARE(result.value->error, error);
        QCOMPARE(result.value->hasException, !ok);
    }

    void voidTask_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("done") << "";
        QTest::newRow("failed") << "Sunucuya ulaşılamadı";
    }
    void voidTask()
    {
        QFETCH(QString, failure);
        auto result = runTask(readVoid(failure));
        QVERIFY(result.finished);
        QVERIFY(!result.failed());
        QCOMPARE(result.value->ok, failure.isEmpty());
        QCOMPARE(result.value->error, failure);
    }

    // A task that ends before it suspends is read at once.
    void finishedTask()
    {
        auto result = runTask(readInt(immediate(3)));
        QVERIFY(result.finished);
        QCOMPARE(result.value->value, 3);
    }

    // The temporary task of the awaited expression is read and released once (the sanitizers
    // report a frame destroyed while it still ran).
    void temporaryTask()
    {
        auto first = runTask(readTemporary(false));
        QCOMPARE(*first.value, QStringLiteral("5/"));
        auto second = runTask(readTemporary(true));
        QCOMPARE(*second.value, QStringLiteral("5/Exception: İkinci"));
    }

    // `start` runs the task to its end; its continuation runs only while the context lives.
    void startRunsToEndAndSkipsDeadContext()
    {
        int ran = 0;
        int continued = 0;
        auto* living = new QObject;
        auto* closed = new QObject;
        start(living, countAfter(&ran), [&continued] { ++continued; });
        start(closed, countAfter(&ran), [&continued] { continued += 100; });
        delete closed;
        QVERIFY(waitUntil([&] { return ran == 2; }));
        QVERIFY(waitUntil([&] { return continued != 0; }));
        QCoreApplication::processEvents();
        QCOMPARE(continued, 1);
        delete living;
    }
};

QTEST_GUILESS_MAIN(TestAttempt)
#include "test_attempt.moc"
