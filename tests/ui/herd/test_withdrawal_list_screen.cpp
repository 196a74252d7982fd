// The animals whose milk is in withdrawal: every page read, each row with its last day, the empty
// and failed states as the farmer reads them, and a row opening the animal.
#include <QListWidget>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "herd_fixtures.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/withdrawal_list_screen.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// Page `page` of `total` animals in milk withdrawal until `until`.
json withdrawalPage(int total, int page, QDate until)
{
    // An explicit array, because a default json is null and an empty page would then go out as
    // null instead of [].
    json data = json::array();
    // Pages count from 1 and hold 50 animals. With a total of 60, page 1 gives 1 to 50 and page 2
    // gives 51 to 60; a total of 0 runs the loop not once.
    for (int i = (page - 1) * 50 + 1; i <= std::min(total, page * 50); ++i) {
        json animal = animalJson(i);
        animal["milkWithdrawalUntil"] = formatApiDate(until).toStdString();
        data.push_back(animal);
    }
    return {{"data", data}, {"total", total}, {"page", page}, {"limit", 50}};
}

}  // namespace

class WithdrawalListScreenTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void listsEveryPageWithTheLastDay()
    {
        const QDate until = QDate::currentDate().addDays(3);
        HttpStub stub;
        stub.setHandler([&](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path != QLatin1String("/animals")) return std::nullopt;
            return StubResponse::json(200, withdrawalPage(60, pageOf(r), until));
        });
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new WithdrawalListScreen(api, {}));
        auto* list = findNamed<QListWidget>(screen, QStringLiteral("withdrawalList"));
        // 60 rows are there once the second page has been added to the first 50, so this wait also
        // covers the second request.
        QTRY_COMPARE(list->count(), 60);
        QCOMPARE(list->item(0)->text(), QStringLiteral("Hayvan No: 1 · TR-1 — Süt: ") + untilTrDate(until));
        // 60 animals at 50 a page make two requests, and each must carry the filter, not just the
        // first.
        const auto asked = stub.requests("GET", "/animals");
        QCOMPARE(asked.size(), 2);
        for (const StubRequest& r : asked)
            QCOMPARE(r.query().queryItemValue(QStringLiteral("withdrawal")), QStringLiteral("milk"));

        // A row opens the animal's detail over the list, once for a click and its activation.
        emit list->itemClicked(list->item(1));
        emit list->itemActivated(list->item(1));
        QTRY_COMPARE(host.stack->depth(), 2);
        // The depth is already 2 here. The pause gives a second push, caused by the other signal,
        // time to show up as a depth of 3.
        QTest::qWait(50);
        QCOMPARE(host.stack->depth(), 2);
        auto* detail = qobject_cast<AnimalDetailScreen*>(host.stack->top());
        QVERIFY(detail);
        // Row index 1 is the second animal, so a detail opened for the wrong row would show here
        // as another id.
        QCOMPARE(detail->animalId(), QStringLiteral("a2"));
    }

    void emptyAndFailedStates_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << 200 << "Bugün sütü arınma süresinde olan hayvan yok.";
        QTest::newRow("failed") << 500 << "Hata: Liste alınamadı: Exception: Sunucu hatası";
    }
    void emptyAndFailedStates()
    {
        QFETCH(int, status);
        QFETCH(QString, shown);
        HttpStub stub;
        // The 200 answer is a valid page with no animals, which must read differently from a
        // refused request. The date handed to it goes unused, as no animal is built.
        stub.on("GET", "/animals",
                status == 200 ? StubResponse::json(200, withdrawalPage(0, 1, QDate::currentDate()))
                              : serviceError(status, "Sunucu hatası"));
        ApiClient api(stub.origin(), QStringLiteral("tok"));
        ScreenHost host;
        auto* screen = host.open(new WithdrawalListScreen(api, {}));
        QTRY_COMPARE(shownStateText(screen), shown);
    }
};

QTEST_MAIN(WithdrawalListScreenTest)
#include "test_withdrawal_list_screen.moc"
