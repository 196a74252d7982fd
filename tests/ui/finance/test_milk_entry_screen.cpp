// The milk entry screen: the debounced preview and its sequence, the price pre-fill, the form's
// checks, saving and the reload after it, editing, deleting, and the month's states.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/finance/finance_format.h"
#include "screens/finance/milk_economics_card.h"
#include "screens/finance/milk_entry_screen.h"
#include "task_runner.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/bottom_sheet.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/labeled_field.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// The amounts are not meant to add up. Tests pass a distinct income to tell which answer is on
// screen. Without perAnimal the key is absent altogether, so the answer describes the herd only.
json economics(const char* income, const char* net = "10.00", bool perAnimal = false)
{
    json e{{"incomeTotal", income},
           {"feedShareTotal", "3.00"},
           {"otherShareTotal", "2.00"},
           {"overheadTotal", "5.00"},
           {"netTotal", net}};
    if (perAnimal)
        e["perAnimal"] = {{"liters", "20.00"},    {"income", "400.00"},    {"feedCost", "100.00"},
                          {"otherCost", "50.00"}, {"totalCost", "150.00"}, {"net", "250.00"}};
    return e;
}

// The smallest record: the nested pairs become a JSON object, with numbers as dotted strings.
// Tests add optional keys such as fatPct, note or economics to the returned value.
json record(const char* id, const char* date, const char* liters, const char* price)
{
    return {{"id", id}, {"date", date}, {"liters", liters}, {"pricePerLiter", price}};
}

// A milk service: the month's total and list, previews and saves as scripted.
struct MilkService {
    HttpStub stub;
    // By default the month has no last price and no economics, so the price field starts empty and
    // no month section shows. Tests add those keys before the load that should see them.
    json total{{"year", 2026}, {"month", 3}, {"totalLiters", "0.00"}, {"totalIncome", "0.00"}};
    json records = json::array();
    // A function and not a fixed answer, because tests need replies that depend on the litres
    // asked for or on how many calls came before.
    std::function<StubResponse(const StubRequest&)> preview = [](const StubRequest&) {
        return StubResponse::json(200, economics("100.00"));
    };
    // One answer serves both creating and updating. The handler does not tell them apart, so a
    // test has to check the recorded requests to know which method and path were used.
    StubResponse save = StubResponse::json(200, record("m9", "2026-03-02", "600.00", "21.50"));
    StubResponse remove = StubResponse::text(204, "");
    // When set, it replaces the monthly total's normal answer, which lets a test make the month's
    // load fail.
    std::optional<StubResponse> totalAnswer;
    // The herd's figures, of which the milk entry reads the animals in milk withdrawal.
    StubResponse stats = StubResponse::json(200, {{"total", 10}, {"milkWithdrawal", 0}});

    MilkService()
    {
        // The handler reads the members through the captured pointer at each request, so a script
        // changed while the screen is open applies to the next answer. The pointer also ties the
        // handler to this object's place in memory, so the service must not be copied or moved.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.path == "/animals/stats") return stats;
            if (r.path == "/finance/milk-yield/monthly-total")
                return totalAnswer ? *totalAnswer : StubResponse::json(200, total);
            if (r.path == "/finance/milk-yield/economics-preview") return preview(r);
            if (r.method == "GET" && r.path == "/finance/milk-yield") return StubResponse::json(200, records);
            if (r.method == "POST" || r.method == "PATCH") return save;
            if (r.method == "DELETE") return remove;
            return std::nullopt;
        });
    }
    QList<StubRequest> previews() const { return stub.requests("GET", "/finance/milk-yield/economics-preview"); }
    // A load of the month asks for the total, so this count tells tests whether a reload has
    // happened.
    int totals() const { return int(stub.requests("GET", "/finance/milk-yield/monthly-total").size()); }
};

// The member order matters: the client takes its address from the running stub, and destruction
// runs in reverse, so the host goes before the client and the client before the stub. Tests change
// the scripts between building the fixture and start(), counting on the first load not having been
// answered by then.
struct Fixture {
    MilkService service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    MilkEntryScreen* screen = nullptr;

    // The short default keeps the debounced previews quick. The test that measures the real delay
    // passes its own value.
    explicit Fixture(std::chrono::milliseconds delay = std::chrono::milliseconds(40))
    {
        screen = host.open(new MilkEntryScreen(api, nullptr, delay));
    }
    // Waits for a load that ends without a failure text, so a test that expects a failed load must
    // not call it. It returns at once if the screen is not busy. When the wait times out, the
    // macro leaves only this function and the calling test runs on, already marked as failed.
    void start() { QTRY_VERIFY(!screen->isBusy() && screen->loadFailureText().isEmpty()); }
    QLineEdit* field(const char* name) const { return findNamed<QLineEdit>(screen, QLatin1String(name)); }
    // An empty string stands for no message showing, which lets tests check for silence as well as
    // for a text.
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    // The helper text belongs to the LabeledField that is the direct parent of the line edit.
    // Errors and the field's reading of the number arrive through this same text, so one accessor
    // serves both kinds of check.
    QString helper(const char* fieldName) const
    {
        auto* labeled = qobject_cast<LabeledField*>(field(fieldName)->parentWidget());
        return labeled ? labeled->helperText() : QString();
    }
};

}  // namespace

// Each test builds its own Fixture, so no records, scripts or recorded requests pass from one to
// the next. A slot ending in _data feeds its rows to the slot of the same name, and both names
// must change together.
class MilkEntryScreenTest : public QObject {
    Q_OBJECT

private slots:
    void numbersReadAsAFarmerWritesThem();
    void numbersThatCannotBeKeptAreRefused_data();
    void numbersThatCannotBeKeptAreRefused();
    void quickTypingSendsOnePreviewAfterTheLastKeystroke();
    void aLateAnswerNeverOverwritesANewerOne();
    void clearingLitresWhileAPreviewRunsRemovesTheCard();
    void previewLeavesOutACountBelowOne();
    void aFailedPreviewRemovesTheCardWithoutAMessage();
    void priceIsPrefilledOnlyUntilTheFarmerChoosesOne();
    void savingSendsTheDayClearsLitresAndNoteAndReloads();
    void formChecksShowTheirMessages();
    void failuresShowTheirMessages();
    void editingFillsTheFormAndCancelClearsIt();
    void anEditedRecordIsRewrittenByItsIdSoANewDayMovesIt();
    void deletingAsksThenReloads();
    void monthShowsTotalsRowsAndTheDaySheet();
    void monthEconomicsHiddenWithoutRecords();
    void milkInWithdrawalIsSaidWithItsListOneClickAway_data();
    void milkInWithdrawalIsSaidWithItsListOneClickAway();
};

void MilkEntryScreenTest::numbersReadAsAFarmerWritesThem()
{
    // "1.500" litres at "20,75": each field says what it understood, and that is what is sent.
    Fixture f;
    // Set before start() so that the first load already carries the price to pre-fill.
    f.service.total["lastPricePerLiter"] = "21.50";
    f.start();
    f.screen->findChild<AppDateField*>()->setText(QStringLiteral("02.03.2026"));
    QCOMPARE(f.field("milkPrice")->text(), QStringLiteral("21,50"));  // pre-filled the Turkish way
    // A dot followed by a group of three digits separates thousands, so this is fifteen hundred
    // litres and not one and a half. The helper text below shows that reading before anything is
    // sent.
    f.field("milkLiters")->setText(QStringLiteral("1.500"));
    replaceText(f.screen, QStringLiteral("milkPrice"), QStringLiteral("20,75"));
    QCOMPARE(f.helper("milkLiters"), QStringLiteral("= 1.500,00 L"));
    QCOMPARE(f.helper("milkPrice"),
             QStringLiteral("= 20,75 ₺ · Son kayıttan ön-dolduruldu; değiştirebilirsiniz."));
    clickNamed(f.screen, QStringLiteral("milkSave"));
    QTRY_COMPARE(f.service.stub.requests("POST", "/finance/milk-yield").size(), 1);
    const json sent = f.service.stub.requests("POST", "/finance/milk-yield").first().json();
    // The JSON library compares numbers by value across integer and floating types, so this holds
    // whether the body says 1500 or 1500.0. A string "1500" would fail.
    QCOMPARE(sent["liters"], json(1500));
    QCOMPARE(sent["pricePerLiter"], json(20.75));
}

// An empty error column means that nothing is checked for that field, not that its helper text
// must be empty. The limits differ: litres may have three decimals and the price two, so "12,1255"
// and "20,755" are each one digit too long.
void MilkEntryScreenTest::numbersThatCannotBeKeptAreRefused_data()
{
    QTest::addColumn<QString>("liters");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("litersError");
    QTest::addColumn<QString>("priceError");
    QTest::newRow("exponent") << "1e3" << "20" << "Geçerli litre girin" << "";
    QTest::newRow("dots that are no groups") << "1.2.3" << "20" << "Geçerli litre girin" << "";
    QTest::newRow("four litre decimals") << "12,1255" << "20" << "En fazla 3 ondalık basamak girin" << "";
    QTest::newRow("three price decimals") << "10" << "20,755" << "" << "En fazla 2 ondalık basamak girin";
    QTest::newRow("negative price") << "10" << "-5" << "" << "Eksi değer girilemez";
}

void MilkEntryScreenTest::numbersThatCannotBeKeptAreRefused()
{
    QFETCH(QString, liters);
    QFETCH(QString, price);
    QFETCH(QString, litersError);
    QFETCH(QString, priceError);
    Fixture f;
    f.start();
    f.field("milkLiters")->setText(liters);
    f.field("milkPrice")->setText(price);
    // The helper texts are compared right after the click with no waiting, so the checks have to
    // run within the click itself.
    clickNamed(f.screen, QStringLiteral("milkSave"));
    if (!litersError.isEmpty()) QCOMPARE(f.helper("milkLiters"), litersError);
    if (!priceError.isEmpty()) QCOMPARE(f.helper("milkPrice"), priceError);
    // A request would need a moment to reach the stub. Without this pause the empty list below
    // would prove nothing.
    QTest::qWait(50);
    QVERIFY(f.service.stub.requests("POST", "/finance/milk-yield").isEmpty());
}

void MilkEntryScreenTest::quickTypingSendsOnePreviewAfterTheLastKeystroke()
{
    // Pins the delay that the app uses. The timings further down are chosen around these 400 ms.
    QCOMPARE(MilkEntryScreen::defaultPreviewDelay, std::chrono::milliseconds(400));
    Fixture f(MilkEntryScreen::defaultPreviewDelay);
    f.start();
    // The price is filled first. On its own it starts no preview, so the litres typed next are
    // what start one.
    f.field("milkPrice")->setText(QStringLiteral("21,5"));
    QElapsedTimer clock;
    clock.start();
    typeInto(f.screen, QStringLiteral("milkLiters"), QStringLiteral("6"));
    // Each gap is shorter than the delay, so each key has to restart the timer. A timer left
    // running from the first key would fire after 400 ms, only about 100 ms after the last key,
    // and fail the check on elapsed time.
    QTest::qWait(150);
    typeInto(f.screen, QStringLiteral("milkLiters"), QStringLiteral("60"));
    QTest::qWait(150);
    typeInto(f.screen, QStringLiteral("milkLiters"), QStringLiteral("600"));
    const qint64 lastKey = clock.elapsed();
    QTRY_COMPARE(f.service.previews().size(), 1);
    // The limit is 10 ms below the delay to allow for timer rounding.
    QVERIFY(clock.elapsed() - lastKey >= 390);
    // Longer than a whole delay, so a second preview started by one of the earlier keys would have
    // been sent by now.
    QTest::qWait(500);
    QCOMPARE(f.service.previews().size(), 1);
    const QUrlQuery q = f.service.previews().first().query();
    QCOMPARE(q.queryItemValue("liters"), QStringLiteral("600"));
    // The price was typed with a comma and has to leave with a dot. The date was not touched and
    // goes out as today.
    QCOMPARE(q.queryItemValue("pricePerLiter"), QStringLiteral("21.5"));
    QCOMPARE(q.queryItemValue("date"), formatApiDate(todayDateOnly()));
    // The count field is empty, so the parameter is left out and not sent as an empty value.
    QVERIFY(!q.hasQueryItem("milkingAnimalCount"));
    QTRY_VERIFY(f.screen->findChild<MilkEconomicsCard*>());
    QCOMPARE(textOf(f.screen, QStringLiteral("economicsTitle")), QStringLiteral("Hayvan başı kazanç (önizleme)"));
    QCOMPARE(textOf(f.screen, QStringLiteral("econIncome")), QStringLiteral("100,00 ₺"));
}

void MilkEntryScreenTest::aLateAnswerNeverOverwritesANewerOne()
{
    Fixture f;
    f.service.preview = [](const StubRequest& r) {
        // Only the first request is held back. The answers therefore arrive in reverse order: 20
        // litres at once, 10 litres after 600 ms.
        if (r.query().queryItemValue("liters") == "10") return StubResponse::json(200, economics("10.00")).delayed(600);
        return StubResponse::json(200, economics("20.00"));
    };
    f.start();
    f.field("milkPrice")->setText(QStringLiteral("1"));
    f.field("milkLiters")->setText(QStringLiteral("10"));
    QTRY_COMPARE(f.service.previews().size(), 1);
    QVERIFY(f.screen->previewBusy());
    f.field("milkLiters")->setText(QStringLiteral("20"));
    QTRY_COMPARE(f.service.previews().size(), 2);
    QTRY_VERIFY(f.screen->preview().has_value());
    QCOMPARE(f.screen->preview()->incomeTotal, QStringLiteral("20.00"));
    // The busy state follows the newest request alone. The delayed first one is still open here
    // and must not keep the mark on.
    QVERIFY(!f.screen->previewBusy());
    QTest::qWait(800);  // the first answer arrives now and is dropped
    QCOMPARE(f.screen->preview()->incomeTotal, QStringLiteral("20.00"));
    QCOMPARE(textOf(f.screen, QStringLiteral("econIncome")), QStringLiteral("20,00 ₺"));
    QVERIFY(!f.screen->findChild<QWidget*>(QStringLiteral("economicsBusy")));
}

void MilkEntryScreenTest::clearingLitresWhileAPreviewRunsRemovesTheCard()
{
    Fixture f;
    // Each answer takes 400 ms, long enough for the test to act while the second preview is still
    // on its way.
    f.service.preview = [](const StubRequest&) { return StubResponse::json(200, economics("50.00")).delayed(400); };
    f.start();
    f.field("milkPrice")->setText(QStringLiteral("20"));
    f.field("milkLiters")->setText(QStringLiteral("10"));
    QTRY_VERIFY(f.screen->preview().has_value());  // a first preview shows
    f.field("milkLiters")->setText(QStringLiteral("11"));
    QTRY_COMPARE(f.service.previews().size(), 2);
    // The card stays while the next answer is on its way, with the busy mark beside its title.
    QTRY_VERIFY(f.screen->findChild<QWidget*>(QStringLiteral("economicsBusy")));
    // Emptying the field has to do two things: remove the card that is showing and make the answer
    // still under way worthless.
    replaceText(f.screen, QStringLiteral("milkLiters"), QString());
    QTRY_VERIFY(!f.screen->preview().has_value());
    // Waits past the 400 ms of the second answer, which would bring the card back if it were still
    // accepted.
    QTest::qWait(600);
    QVERIFY(!f.screen->preview().has_value());
    QVERIFY(!f.screen->findChild<MilkEconomicsCard*>());
    // Still two: the emptied field sent no third request.
    QCOMPARE(f.service.previews().size(), 2);
}

void MilkEntryScreenTest::previewLeavesOutACountBelowOne()
{
    Fixture f;
    f.start();
    f.field("milkPrice")->setText(QStringLiteral("20"));
    f.field("milkLiters")->setText(QStringLiteral("10"));
    f.field("milkCount")->setText(QStringLiteral("0"));
    // A count of zero is not sent with a preview, yet the preview itself still goes out. Saving
    // differs: there a zero is part of the body.
    QTRY_COMPARE(f.service.previews().size(), 1);
    QVERIFY(!f.service.previews().first().query().hasQueryItem("milkingAnimalCount"));
    f.field("milkCount")->setText(QStringLiteral(" 12 "));
    QTRY_COMPARE(f.service.previews().size(), 2);
    // The spaces around the number are dropped before it is sent.
    QCOMPARE(f.service.previews().last().query().queryItemValue("milkingAnimalCount"), QStringLiteral("12"));
    // A negative price sends nothing and leaves no card.
    f.field("milkPrice")->setText(QStringLiteral("-1"));
    QTRY_VERIFY(!f.screen->preview().has_value());
    // More than twice the fixture's 40 ms delay, so a preview for the negative price would have
    // been counted by now.
    QTest::qWait(100);
    QCOMPARE(f.service.previews().size(), 2);
}

void MilkEntryScreenTest::aFailedPreviewRemovesTheCardWithoutAMessage()
{
    Fixture f;
    int calls = 0;
    // The first call succeeds so that there is a card to lose. The second, after the litres
    // change, fails.
    f.service.preview = [&calls](const StubRequest&) {
        return ++calls == 1 ? StubResponse::json(200, economics("5.00"))
                            : StubResponse::json(500, {{"message", "Hesaplanamadı"}});
    };
    f.start();
    f.field("milkPrice")->setText(QStringLiteral("20"));
    f.field("milkLiters")->setText(QStringLiteral("10"));
    QTRY_VERIFY(f.screen->preview().has_value());
    f.field("milkLiters")->setText(QStringLiteral("12"));
    QTRY_VERIFY(!f.screen->preview().has_value());
    // The failed answer has to end the busy state as well as remove the figures, or the screen
    // would seem to go on calculating.
    QVERIFY(!f.screen->previewBusy());
    QCOMPARE(f.message(), QString());
}

// The pre-fill needs two things at once: an empty field and a price the farmer has not chosen.
// Each block breaks one of them, then loads a month that offers 25.00 and checks that the field
// stays as it was.
void MilkEntryScreenTest::priceIsPrefilledOnlyUntilTheFarmerChoosesOne()
{
    {
        Fixture f;
        f.service.total["lastPricePerLiter"] = "21.50";
        f.start();
        QCOMPARE(f.field("milkPrice")->text(), QStringLiteral("21,50"));
        // Text that the screen put in itself does not count as the farmer's choice. Only the edit
        // that follows sets the flag.
        QVERIFY(!f.screen->priceTouched());
        // Emptied by hand: another month's price never comes back into it.
        replaceText(f.screen, QStringLiteral("milkPrice"), QString());
        QVERIFY(f.screen->priceTouched());
        f.service.total["lastPricePerLiter"] = "25.00";
        // Picks January, or February when January is already shown, so that the month always
        // changes and stays valid.
        f.screen->selectMonth(f.screen->shownYear(), f.screen->shownMonth() == 1 ? 2 : 1);
        f.start();
        QCOMPARE(f.field("milkPrice")->text(), QString());
    }
    {
        // A price the screen filled itself is not replaced by another month's either (it is not empty).
        Fixture f;
        f.service.total["lastPricePerLiter"] = "21.50";
        f.start();
        f.service.total["lastPricePerLiter"] = "25.00";
        f.screen->selectMonth(f.screen->shownYear() - 1, 5);
        f.start();
        QCOMPARE(f.field("milkPrice")->text(), QStringLiteral("21,50"));
    }
    {
        // Taking a record into the form counts as choosing a price.
        Fixture f;
        f.service.records = json::array({record("m1", "2026-03-02", "500.00", "19.00")});
        f.start();
        QTest::mouseClick(findNamed<QAbstractButton>(f.screen, QStringLiteral("editMilk_m1")), Qt::LeftButton);
        // Checked before the field is emptied, because replacing the text would set the flag by
        // itself and hide whether taking the record did.
        QVERIFY(f.screen->priceTouched());
        replaceText(f.screen, QStringLiteral("milkPrice"), QString());
        f.service.total["lastPricePerLiter"] = "25.00";
        // Choosing the month that is already shown loads it again, now with a price on offer.
        f.screen->selectMonth(f.screen->shownYear(), f.screen->shownMonth());
        f.start();
        QCOMPARE(f.field("milkPrice")->text(), QString());
    }
}

void MilkEntryScreenTest::savingSendsTheDayClearsLitresAndNoteAndReloads()
{
    Fixture f;
    f.start();
    // The count is taken after the first load, so the reload after saving shows as exactly one
    // more.
    const int loadsBefore = f.service.totals();
    f.screen->findChild<AppDateField*>()->setText(QStringLiteral("02.03.2026"));
    f.field("milkLiters")->setText(QStringLiteral("600,5"));
    f.field("milkPrice")->setText(QStringLiteral("21.50"));
    f.field("milkFat")->setText(QStringLiteral("3,8"));
    f.field("milkProtein")->setText(QStringLiteral(""));
    // Zero is kept when saving, while the empty protein field is left out of the body.
    f.field("milkCount")->setText(QStringLiteral("0"));
    f.field("milkNote")->setText(QStringLiteral(" sabah <b>sağım</b> "));
    clickNamed(f.screen, QStringLiteral("milkSave"));
    QTRY_COMPARE(f.service.stub.requests("POST", "/finance/milk-yield").size(), 1);
    // The raw text is compared, not the parsed JSON, because parsing would sort the keys and lose
    // the number format. This pins the key order, the unquoted numbers and a note sent exactly as
    // typed, with its spaces and tags.
    QCOMPARE(QString::fromUtf8(f.service.stub.requests("POST", "/finance/milk-yield").first().body),
             QStringLiteral("{\"date\":\"2026-03-02\",\"liters\":600.5,\"pricePerLiter\":21.5,\"fatPct\":3.8,"
                            "\"milkingAnimalCount\":0,\"note\":\" sabah <b>sağım</b> \"}"));
    QTRY_COMPARE(f.message(), QStringLiteral("Süt kaydı kaydedildi"));
    QTRY_COMPARE(f.service.totals(), loadsBefore + 1);
    f.start();
    // Litres and note belong to one day and are cleared. Price, fat, count and date stay for the
    // next entry, and the price keeps its typed form "21.50" without being reformatted.
    QCOMPARE(f.field("milkLiters")->text(), QString());
    QCOMPARE(f.field("milkNote")->text(), QString());
    QCOMPARE(f.field("milkPrice")->text(), QStringLiteral("21.50"));
    QCOMPARE(f.field("milkFat")->text(), QStringLiteral("3,8"));
    QCOMPARE(f.field("milkCount")->text(), QStringLiteral("0"));
    QCOMPARE(f.screen->findChild<AppDateField*>()->text(), QStringLiteral("02.03.2026"));
    // With the litres gone there is nothing to calculate, so the preview must not outlive the
    // save.
    QVERIFY(!f.screen->preview().has_value());
    QVERIFY(findNamed<QPushButton>(f.screen, QStringLiteral("milkSave"))->isEnabled());
}

void MilkEntryScreenTest::formChecksShowTheirMessages()
{
    Fixture f;
    f.start();
    f.field("milkLiters")->setText(QStringLiteral("çok"));
    f.field("milkPrice")->setText(QString());
    // Just past the upper limit of 100, as "-0,1" is just below the lower one. The count of "2,5"
    // is a readable number but not a whole one.
    f.field("milkFat")->setText(QStringLiteral("101"));
    f.field("milkProtein")->setText(QStringLiteral("-0,1"));
    f.field("milkCount")->setText(QStringLiteral("2,5"));
    clickNamed(f.screen, QStringLiteral("milkSave"));
    // One click reports all five fields. The checks do not stop at the first error.
    QCOMPARE(f.helper("milkLiters"), QStringLiteral("Geçerli litre girin"));
    QCOMPARE(f.helper("milkPrice"), QStringLiteral("Geçerli fiyat girin"));
    QCOMPARE(f.helper("milkFat"), QStringLiteral("0-100 arası girin"));
    QCOMPARE(f.helper("milkProtein"), QStringLiteral("0-100 arası girin"));
    QCOMPARE(f.helper("milkCount"), QStringLiteral("Geçerli sayı girin"));
    QTest::qWait(50);
    QVERIFY(f.service.stub.requests("POST", "/finance/milk-yield").isEmpty());
    // A future day is refused by the date field.
    f.screen->findChild<AppDateField*>()->setText(formatTrDate(todayDateOnly().addDays(1)));
    // Each number is now acceptable, with fat and protein exactly on the limits of 100 and 0 and
    // the count left empty. Only the date can hold this save back.
    f.field("milkLiters")->setText(QStringLiteral("10"));
    f.field("milkPrice")->setText(QStringLiteral("20"));
    f.field("milkFat")->setText(QStringLiteral("100"));
    f.field("milkProtein")->setText(QStringLiteral("0"));
    f.field("milkCount")->setText(QString());
    clickNamed(f.screen, QStringLiteral("milkSave"));
    QVERIFY(f.screen->findChild<AppDateField*>()->errorText().has_value());
    QCOMPARE(f.helper("milkFat"), QStringLiteral("= %100,00"));  // no error: what it understood
    QTest::qWait(50);
    QVERIFY(f.service.stub.requests("POST", "/finance/milk-yield").isEmpty());
}

void MilkEntryScreenTest::failuresShowTheirMessages()
{
    {
        Fixture f;
        f.service.save = StubResponse::json(400, {{"message", "Geçersiz gün"}});
        f.start();
        f.field("milkLiters")->setText(QStringLiteral("10"));
        f.field("milkPrice")->setText(QStringLiteral("20"));
        clickNamed(f.screen, QStringLiteral("milkSave"));
        // The message is built from the action's own prefix and the text the service sent.
        QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: Geçersiz gün"));
        // A refused save keeps the entry and enables the button again, so the farmer can correct
        // it and retry without typing it anew.
        QCOMPARE(f.field("milkLiters")->text(), QStringLiteral("10"));
        QVERIFY(findNamed<QPushButton>(f.screen, QStringLiteral("milkSave"))->isEnabled());
    }
    {
        // The service's wire key is said with the field's own label, and that field is focused.
        Fixture f;
        // The answer names the field twice: quoted inside the message, which is swapped for the
        // label, and in the "field" key, which is matched to the input that gets the focus.
        f.service.save = StubResponse::json(
            400, {{"message", "\"pricePerLiter\" alanı en fazla 2 ondalık basamak içerebilir."}, {"field", "pricePerLiter"}});
        f.start();
        f.field("milkLiters")->setText(QStringLiteral("10"));
        f.field("milkPrice")->setText(QStringLiteral("20"));
        clickNamed(f.screen, QStringLiteral("milkSave"));
        QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: \"Fiyat / Litre (₺)\" alanı en fazla 2 ondalık "
                                                 "basamak içerebilir."));
        QCOMPARE(f.screen->focusWidget(), f.field("milkPrice"));
    }
    {
        Fixture f;
        f.service.totalAnswer = StubResponse::json(500, {{"message", "Veritabanı kilitli"}});
        // start() cannot be used here because it waits for an empty failure text. The form stays
        // hidden while this text stands in its place.
        QTRY_COMPARE(f.screen->loadFailureText(), QStringLiteral("Hata: Exception: Veritabanı kilitli"));
        QVERIFY(!f.field("milkLiters")->isVisible());
        // The list is asked for only after the total has arrived, so a failed total leaves no list
        // request behind.
        QVERIFY(f.service.stub.requests("GET", "/finance/milk-yield").isEmpty());  // one after the other
    }
    {
        Fixture f;
        f.service.records = json::array({record("m1", "2026-03-02", "500.00", "19.00")});
        f.service.remove = StubResponse::json(404, {{"message", "Kayıt yok"}});
        f.start();
        const int loads = f.service.totals();
        clickNamed(f.screen, QStringLiteral("deleteMilk_m1"));
        ConfirmDialog* dialog = nullptr;
        // The assignment sits inside the condition so that each retry looks for the dialog afresh.
        // Being visible is part of it, so a dialog not yet shown or already closed does not count.
        QTRY_VERIFY((dialog = f.screen->findChild<ConfirmDialog*>()) && dialog->isVisible());
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        QTRY_COMPARE(f.message(), QStringLiteral("Silinemedi: Exception: Kayıt yok"));
        // Nothing was deleted, so the month is not loaded again.
        QCOMPARE(f.service.totals(), loads);
    }
}

void MilkEntryScreenTest::editingFillsTheFormAndCancelClearsIt()
{
    Fixture f;
    // The record has no protein value, which has to leave that field empty and not fill it with
    // zero.
    json r = record("m1", "2026-03-02", "500.00", "19.00");
    r["fatPct"] = "3.9";
    r["milkingAnimalCount"] = 25;
    r["note"] = "akşam";
    f.service.records = json::array({r});
    f.start();
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("editBanner"))->isVisible());
    clickNamed(f.screen, QStringLiteral("editMilk_m1"));
    QCOMPARE(f.screen->findChild<AppDateField*>()->text(), QStringLiteral("02.03.2026"));
    // Litres lose their trailing zeros, so "500.00" becomes "500", while the price keeps two
    // decimals as "19,00". Both come back in the form that the same fields accept as input.
    QCOMPARE(f.field("milkLiters")->text(), QStringLiteral("500"));
    QCOMPARE(f.field("milkPrice")->text(), QStringLiteral("19,00"));
    QCOMPARE(f.field("milkFat")->text(), QStringLiteral("3,9"));
    QCOMPARE(f.field("milkProtein")->text(), QString());
    QCOMPARE(f.field("milkCount")->text(), QStringLiteral("25"));
    QCOMPARE(f.field("milkNote")->text(), QStringLiteral("akşam"));
    QVERIFY(findNamed<QWidget>(f.screen, QStringLiteral("editBanner"))->isVisible());
    QCOMPARE(textOf(f.screen, QStringLiteral("editBannerTitle")),
             QStringLiteral("02.03.2026 tarihli kayıt düzenleniyor"));
    QCOMPARE(textOf(f.screen, QStringLiteral("milkSave")), QStringLiteral("Güncelle"));
    QTRY_COMPARE(f.service.previews().size(), 1);  // the filled fields start a preview
    clickNamed(f.screen, QStringLiteral("cancelEdit"));
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("editBanner"))->isVisible());
    QCOMPARE(textOf(f.screen, QStringLiteral("milkSave")), QStringLiteral("Kaydet"));
    // Cancelling clears what described the record but leaves its price and date in the form, as
    // the two checks after this loop show. The screen does not return to the state before the
    // edit.
    for (const char* name : {"milkLiters", "milkFat", "milkProtein", "milkCount", "milkNote"})
        QCOMPARE(f.field(name)->text(), QString());
    QCOMPARE(f.field("milkPrice")->text(), QStringLiteral("19,00"));
    QCOMPARE(f.screen->findChild<AppDateField*>()->text(), QStringLiteral("02.03.2026"));
}

void MilkEntryScreenTest::anEditedRecordIsRewrittenByItsIdSoANewDayMovesIt()
{
    Fixture f;
    f.service.records = json::array({record("m1", "2026-03-02", "500.00", "19.00")});
    // The first attempt is refused because the new day is taken. The "field" key names the date,
    // which is why the focus has to land in the date input.
    f.service.save = StubResponse::json(
        409, {{"message", "Bu tarihte zaten bir süt kaydı var. O günün kaydını düzenleyin ya da silin."}, {"field", "date"}});
    f.start();
    clickNamed(f.screen, QStringLiteral("editMilk_m1"));
    f.screen->findChild<AppDateField*>()->setText(QStringLiteral("03.03.2026"));
    clickNamed(f.screen, QStringLiteral("milkSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: Bu tarihte zaten bir süt kaydı var. O günün "
                                             "kaydını düzenleyin ya da silin."));
    QCOMPARE(f.screen->focusWidget(), f.screen->findChild<AppDateField*>()->input());
    // A record under edit must not be posted even when its date has changed, since that would
    // create a second record beside the old one.
    QVERIFY(f.service.stub.requests("POST", "/finance/milk-yield").isEmpty());

    // The day is free: the same record is sent to its own address with the new date.
    f.service.save = StubResponse::json(200, record("m1", "2026-03-03", "500.00", "19.00"));
    // The second click works with no further input, so the refused save has to leave the edit and
    // its new date in place.
    clickNamed(f.screen, QStringLiteral("milkSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Süt kaydı kaydedildi"));
    const QList<StubRequest> patches = f.service.stub.requests("PATCH", "/finance/milk-yield/m1");
    // Both attempts went to the same record: the refused one and the accepted one.
    QCOMPARE(patches.size(), 2);
    // The default value makes a body without a date fail the comparison and not throw.
    QCOMPARE(json::parse(patches.last().body.toStdString()).value("date", std::string()), std::string("2026-03-03"));
    QVERIFY(f.service.stub.requests("POST", "/finance/milk-yield").isEmpty());
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("editBanner"))->isVisible());

    // Once the edit is over, a save is a new day's entry again.
    f.start();
    // Only litres are needed. Saving cleared them and left the price and date filled, so the form
    // is complete again.
    f.field("milkLiters")->setText(QStringLiteral("10"));
    clickNamed(f.screen, QStringLiteral("milkSave"));
    QTRY_COMPARE(f.service.stub.requests("POST", "/finance/milk-yield").size(), 1);
}

void MilkEntryScreenTest::deletingAsksThenReloads()
{
    Fixture f;
    f.service.records = json::array({record("m1", "2026-03-02", "500.00", "19.00")});
    f.start();
    const int loads = f.service.totals();
    clickNamed(f.screen, QStringLiteral("deleteMilk_m1"));
    ConfirmDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = f.screen->findChild<ConfirmDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Süt kaydını sil"));
    // The first round cancels, and the pause after it gives a wrongly sent DELETE time to show up
    // before the list is checked. The second round confirms.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(f.service.stub.requests("DELETE", "/finance/milk-yield/m1").isEmpty());
    clickNamed(f.screen, QStringLiteral("deleteMilk_m1"));
    QTRY_VERIFY((dialog = f.screen->findChild<ConfirmDialog*>()) && dialog->isVisible());
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(f.service.stub.requests("DELETE", "/finance/milk-yield/m1").size(), 1);
    QTRY_COMPARE(f.message(), QStringLiteral("Süt kaydı silindi"));
    // The reload follows the deletion, one more load than before the dialog was opened.
    QTRY_COMPARE(f.service.totals(), loads + 1);
}

void MilkEntryScreenTest::monthShowsTotalsRowsAndTheDaySheet()
{
    Fixture f;
    // The whole total is replaced, and it has no protein average. The summary below shows a dash
    // for it and not 0.
    f.service.total = {{"year", 2026},
                       {"month", 3},
                       {"totalLiters", "1234.5"},
                       {"totalIncome", "26541.75"},
                       {"avgFatPct", "3.85"},
                       {"avgMilkPerAnimal", "21.4"}};
    json withAnimals = record("m1", "2026-03-02", "600.00", "21.50");
    withAnimals["avgPerAnimal"] = "24.00";
    withAnimals["milkingAnimalCount"] = 25;
    // The herd net is -50 while the animal's net is 250, so the row's "Net 250,00" shows which of
    // the two it takes.
    withAnimals["economics"] = economics("12900.00", "-50.00", true);
    withAnimals["note"] = "<i>yağmur</i>";
    json herdOnly = record("m2", "2026-03-01", "500", "20");
    herdOnly["economics"] = economics("10000.00");
    json bare = record("m3", "2026-02-28", "10", "20");
    f.service.records = json::array({withAnimals, herdOnly, bare});
    f.start();
    // The expected title is built from the month the screen shows, because the fixture does not
    // choose one. The scripted answer says March 2026 whatever month is asked for.
    QCOMPARE(textOf(f.screen, QStringLiteral("milkMonthTitle")),
             monthName(f.screen->shownMonth()) + QStringLiteral(" ") + QString::number(f.screen->shownYear()) +
                 QStringLiteral(" Toplamı"));
    QCOMPARE(textOf(f.screen, QStringLiteral("milkMonthSummary")),
             QStringLiteral("Süt: 1.234,50 L   •   Gelir: 26.541,75 ₺\nOrt. yağ: %3,85   •   Ort. protein: —\n"
                            "Hayvan başına: 21,40 L/gün"));
    auto* first = findNamed<QWidget>(f.screen, QStringLiteral("milkRow_m1"));
    // The first line is litres times price with its result, 600 × 21.50 = 12.900. The second
    // appears only with per-animal figures, and the note follows a dash with its tags left as
    // text.
    QCOMPARE(textOf(first, QStringLiteral("milkRowDetail")),
             QStringLiteral("600,00 L × 21,50 ₺ = 12.900,00 ₺\n24,00 L/hayvan (25 sağmal) · Net 250,00 ₺/hayvan — "
                            "<i>yağmur</i>"));
    QCOMPARE(findNamed<QLabel>(first, QStringLiteral("milkRowDetail"))->textFormat(), Qt::PlainText);
    // This record has herd economics only, so the row ends after 500 × 20 = 10.000 and has no line
    // for the animals.
    QCOMPARE(textOf(findNamed<QWidget>(f.screen, QStringLiteral("milkRow_m2")), QStringLiteral("milkRowDetail")),
             QStringLiteral("500,00 L × 20,00 ₺ = 10.000,00 ₺"));
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("monthEconomics")));  // the total has no economics

    // A row without economics does nothing; one with economics opens the day sheet.
    findNamed<QWidget>(f.screen, QStringLiteral("milkRow_m3"))->setFocus();
    // The row is tried by keyboard here and by mouse below. The pause that follows gives a sheet
    // time to open before its absence is checked.
    QTest::keyClick(findNamed<QWidget>(f.screen, QStringLiteral("milkRow_m3")), Qt::Key_Return);
    QTest::qWait(50);
    QVERIFY(!f.screen->findChild<BottomSheet*>());
    // The click is aimed near the row's top left corner. Without a point, mouseClick would hit the
    // centre.
    QTest::mouseClick(findNamed<QWidget>(f.screen, QStringLiteral("milkRow_m2")), Qt::LeftButton, {}, QPoint(20, 20));
    BottomSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = f.screen->findChild<BottomSheet*>()) && sheet->isVisible());
    QCOMPARE(textOf(sheet, QStringLiteral("economicsTitle")), QStringLiteral("01.03.2026 — hayvan başı kazanç"));
    // The sheet shows figures that came with the record, so nothing is being calculated and there
    // must be no busy mark.
    QVERIFY(!sheet->findChild<QWidget*>(QStringLiteral("economicsBusy")));
    QCOMPARE(textOf(sheet, QStringLiteral("econHerdNet")), QStringLiteral("10,00 ₺"));
    QTest::keyClick(sheet, Qt::Key_Escape);
    // The sheet has to be gone from the screen's children after Escape, not merely hidden, since
    // findChild would still find a hidden one.
    QTRY_VERIFY(!f.screen->findChild<BottomSheet*>());
}

void MilkEntryScreenTest::monthEconomicsHiddenWithoutRecords()
{
    Fixture f;
    // The service sends economics even for a month with no entered days, here a net of -10 made up
    // of the adjustment alone. The section must depend on the list having records, not on this key
    // being present.
    f.service.total["economics"] = {{"totalIncome", "0"},  {"totalOverhead", "0"}, {"totalNet", "0"},
                                    {"enteredDays", 0},    {"daysInMonth", 31},    {"unenteredDaysAdjustment", "-10"},
                                    {"monthNet", "-10.00"}};
    f.start();
    QCOMPARE(textOf(f.screen, QStringLiteral("milkEmpty")), QStringLiteral("Bu ay için süt kaydı yok."));
    QVERIFY(!findNamed<QWidget>(f.screen, QStringLiteral("monthEconomics")));
    f.service.records = json::array({record("m1", "2026-03-02", "500.00", "19.00")});
    // Loading the same month again with one record is the only change, so the section now
    // appearing is due to that record.
    f.screen->selectMonth(f.screen->shownYear(), f.screen->shownMonth());
    f.start();
    QTRY_VERIFY(findNamed<QWidget>(f.screen, QStringLiteral("monthEconomics")));
    QCOMPARE(textOf(f.screen, QStringLiteral("monthNet")), QStringLiteral("-10,00 ₺"));
}

// The figures travel as raw JSON text. Empty bytes stand for a failed request, and an empty
// expected text means that no warning may show.
void MilkEntryScreenTest::milkInWithdrawalIsSaidWithItsListOneClickAway_data()
{
    QTest::addColumn<QByteArray>("stats");
    QTest::addColumn<QString>("shown");
    QTest::newRow("three animals") << QByteArray(R"({"total":10,"milkWithdrawal":3})")
                                   << "Bugün 3 hayvanın sütü arınma süresinde";
    QTest::newRow("none: no warning") << QByteArray(R"({"total":10,"milkWithdrawal":0})") << "";
    QTest::newRow("not read: no warning, the form works") << QByteArray() << "";
}

void MilkEntryScreenTest::milkInWithdrawalIsSaidWithItsListOneClickAway()
{
    QFETCH(QByteArray, stats);
    QFETCH(QString, shown);
    Fixture f;
    // Set before start(), so the choice between a failed and a successful answer is in place when
    // the form asks for the figure.
    f.service.stats = stats.isEmpty() ? StubResponse::json(500, {{"message", "Hata"}})
                                      : StubResponse::json(200, json::parse(stats.toStdString()));
    int opened = 0;
    // The callback builds the list page each time it is opened. The counter shows that this
    // happens on the click and not while the screen is being set up.
    f.screen->setWithdrawalList([&opened] {
        ++opened;
        return new QWidget;
    });
    f.start();
    QTRY_COMPARE(f.service.stub.requests("GET", "/animals/stats").size(), 1);
    auto* warning = findNamed<QWidget>(f.screen, QStringLiteral("milkWithdrawal"));
    if (shown.isEmpty()) {
        // The request has been seen, but its answer may still be on the way. The pause lets it
        // arrive before the warning is judged to stay hidden.
        QTest::qWait(50);
        // The warning widget exists from the start and is only shown or hidden, so its absence
        // cannot be the test. A failed read also stays silent, with no message over the form.
        QVERIFY(warning->isHidden());
        QVERIFY(f.message().isEmpty());
        return;
    }
    QTRY_VERIFY(!warning->isHidden());
    QCOMPARE(textOf(f.screen, QStringLiteral("milkWithdrawalText")), shown);
    // The whole sentence is also the accessible name, so a screen reader gets the same warning as
    // the eye.
    QCOMPARE(warning->accessibleName(), shown);
    clickNamed(f.screen, QStringLiteral("milkWithdrawalOpen"));
    // The entry screen is the first page on the stack and the list the second. It is opened over
    // the form, which stays in place beneath it.
    QTRY_COMPARE(f.host.stack->depth(), 2);
    QCOMPARE(opened, 1);
    // Back from the list the figure is read again: a treatment may have been changed there.
    f.host.stack->pop();
    QTRY_COMPARE(f.service.stub.requests("GET", "/animals/stats").size(), 2);
}

// Runs the slots above with a QApplication in place. The .moc include has to follow the class,
// since the generated code refers to its full declaration.
QTEST_MAIN(MilkEntryScreenTest)
#include "test_milk_entry_screen.moc"
