// The debts screen: what it sends for a debt, a purchase, a payment and a deletion, the linked
// category and "— Bağsız —", the movements, and its failure messages.
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "http_stub.h"
#include "screen_host.h"
#include "screens/finance/debt_payment_screen.h"
#include "screens/finance/debts_screen.h"
#include "task_runner.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/error_line.h"
#include "ui_kit/labeled_field.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;

namespace {

// A debt whose numbers add up: 5000 opening + 1000 purchase - 3000 expense = 3000 balance. The two
// movements cover both kinds of row. The first was entered by hand, has markup in its description
// and lacks `isAuto`; the second is automatic and lacks a description. Amounts are strings, as the
// screen has to parse them.
json feedDebt()
{
    return {{"id", "d1"},
            {"name", "Yem borcu"},
            {"categoryId", "c1"},
            {"categoryName", "Yem"},
            {"openingBalance", "5000.00"},
            {"balance", "3000.00"},
            {"transactions",
             json::array({{{"id", "t1"},
                           {"type", "PURCHASE"},
                           {"amount", "1000.00"},
                           {"txDate", "2026-03-01"},
                           {"description", "<b>Mart</b>"}},
                          {{"id", "t2"},
                           {"type", "EXPENSE"},
                           {"amount", "3000.00"},
                           {"txDate", "2026-03-31"},
                           {"isAuto", true}}})}};
}

// A small service with a memory. Of the writes only a payment changes `debts`; creating, updating,
// purchasing and deleting are answered but leave the list as it was, so a test that needs another
// list assigns it and reloads.
struct DebtService {
    HttpStub stub;
    json debts = json::array({feedDebt()});
    json categories = json::array({{{"id", "c1"}, {"name", "Yem"}}, {{"id", "c2"}, {"name", "Veteriner"}}});
    // When set, it answers all requests but the two readings, so one assignment makes saving,
    // deleting and paying fail alike. reset() brings the normal answers back.
    std::optional<StubResponse> writeAnswer;

    DebtService()
    {
        // The order of the branches carries meaning. The readings come first, so the screen still
        // loads while `writeAnswer` refuses the writes, and `writeAnswer` comes before the normal
        // answers so that it can replace them.
        stub.setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            if (r.method == "GET" && r.path == "/finance/debts") return StubResponse::json(200, debts);
            if (r.method == "GET" && r.path == "/finance/expense-categories")
                return StubResponse::json(200, categories);
            if (writeAnswer) return *writeAnswer;
            if (r.method == "DELETE") return StubResponse::text(204, "");
            // The payment is fixed and does not look at the body sent. It fits the one payment
            // test that goes through, which pays 1.250,5 on 02.04.2026.
            if (r.path.endsWith("/payments")) {
                // The debt as the service shows it after the payment.
                const json payment{{"id", "p1"},
                                   {"type", "PAYMENT"},
                                   {"amount", "1250.50"},
                                   {"txDate", "2026-04-02"},
                                   {"description", "Elden, nakit"},
                                   {"isAuto", false}};
                // 3000.00 - 1250.50 = 1749.50. The screen gets the new balance from the next
                // reading of the list, so the change is made in `debts` itself.
                debts[0]["balance"] = "1749.50";
                debts[0]["transactions"].insert(debts[0]["transactions"].begin(), payment);
                return StubResponse::json(201, payment);
            }
            // Ends the same for any debt, and the stored debts do not gain the movement; the
            // purchase test checks the request and the reload, not a new row.
            if (r.path.endsWith("/transactions"))
                return StubResponse::json(
                    201, {{"id", "t9"}, {"type", "PURCHASE"}, {"amount", "1"}, {"txDate", "2026-03-01"}});
            // Creation and update end here. The answer is the feed debt whatever name was sent, so
            // the tests look at the request body and not at the returned debt.
            return StubResponse::json(200, feedDebt());
        });
    }
    // Collects by method over all paths, so an empty result for POST proves that nothing at all
    // was posted. With first() and last() the tests rely on the order of arrival.
    QList<StubRequest> sent(const QByteArray& method) const
    {
        QList<StubRequest> found;
        for (const StubRequest& r : stub.requests())
            if (r.method == method) found << r;
        return found;
    }
    // How often the list was read. Tests take the number before an action and expect one more
    // after it, which shows that the screen reloaded.
    int loads() const { return int(stub.requests("GET", "/finance/debts").size()); }
};

// The service comes before the client that needs its origin, and the host after both, so on
// destruction the host goes first. The constructor returns after the first load, and a test can
// use the form at once.
struct Fixture {
    DebtService service;
    ApiClient api{service.stub.origin(), QStringLiteral("tok")};
    ScreenHost host;
    DebtsScreen* screen;

    Fixture()
    {
        screen = host.open(new DebtsScreen(api));
        ready();
    }
    // Waits for the end of the work and for a load without failure. Call it after a save or a
    // reload before touching the form or looking up rows again.
    void ready() { QTRY_VERIFY(!screen->isBusy() && screen->loadFailureText().isEmpty()); }
    QString message() const { return host.messages->isShowing() ? host.messages->currentText() : QString(); }
    QLineEdit* field(const char* name) const { return findNamed<QLineEdit>(screen, QLatin1String(name)); }
    QComboBox* category() const { return findNamed<QComboBox>(screen, QStringLiteral("debtCategory")); }
    // Acts as a user's choice: setCurrentIndex() does not emit activated(), so it is emitted here.
    // With the default categories index 0 is "— Bağsız —", 1 is c1 and 2 is c2.
    void choose(int index) const
    {
        category()->setCurrentIndex(index);
        emit category()->activated(index);
    }
    // The payment form pushed over the screen.
    DebtPaymentScreen* paymentPage() const
    {
        DebtPaymentScreen* page = nullptr;
        waitUntil([&] {
            for (DebtPaymentScreen* p : host.findChildren<DebtPaymentScreen*>())
                if (p->isVisible()) page = p;
            return page != nullptr;
        });
        return page;
    }
    QList<StubRequest> payments() const { return service.stub.requests("POST", "/finance/debts/d1/payments"); }
    // Tests open this dialog several times in a row, and one that was closed may still be a child
    // of the screen, so only a visible one counts.
    QDialog* purchaseDialog() const
    {
        QDialog* dialog = nullptr;
        waitUntil([&] {
            for (QDialog* d : screen->findChildren<QDialog*>(QStringLiteral("purchaseDialog")))
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        });
        return dialog;
    }
};

}  // namespace

// Each test has its own Fixture and with it its own service, so counts of requests and changes to
// the debts do not carry over.
class DebtsScreenTest : public QObject {
    Q_OBJECT

private slots:
    void listShowsDebtsAndMovements();
    void createSendsNoCategoryWhenUnlinkedAndZeroForAnEmptyAmount();
    void updateSendsAnEmptyCategoryToUnlink();
    void aVanishedCategoryStaysSelectedWhileShownAsUnlinked();
    void purchaseSendsItsBodyAndChecksItsFields();
    void deletingAMovementAndADebt();
    void failuresShowTheirMessages();
    void aSecondSaveAfterAFailureIsTheSameDebt();
    void paymentSendsItsBodyAndShowsTheMovementAndBalance();
    void paymentFormChecksAndCancels();
    void aRefusedPaymentIsMarkedOnItsField_data();
    void aRefusedPaymentIsMarkedOnItsField();
};

void DebtsScreenTest::listShowsDebtsAndMovements()
{
    Fixture f;
    QWidget* debt = findNamed<QWidget>(f.screen, QStringLiteral("debt_d1"));
    QCOMPARE(textOf(debt, QStringLiteral("debtTitle")), QStringLiteral("Yem borcu"));
    QCOMPARE(textOf(debt, QStringLiteral("debtLink")), QStringLiteral("Bağlı: Yem"));
    QCOMPARE(textOf(debt, QStringLiteral("debtBalance")), QStringLiteral("3.000,00 ₺"));
    QCOMPARE(textOf(debt, QStringLiteral("debtOpeningLine")), QStringLiteral("5.000,00 ₺"));
    QWidget* manual = findNamed<QWidget>(debt, QStringLiteral("debtTx_t1"));
    QCOMPARE(textOf(manual, QStringLiteral("debtTxDetail")), QStringLiteral("01.03.2026 — <b>Mart</b>"));
    // The description holds "<b>Mart</b>"; as plain text the tags are shown as typed instead of
    // making the word bold.
    QCOMPARE(findNamed<QLabel>(manual, QStringLiteral("debtTxDetail"))->textFormat(), Qt::PlainText);
    QVERIFY(findNamed<QAbstractButton>(manual, QStringLiteral("deleteTx_t1")));
    QWidget* automatic = findNamed<QWidget>(debt, QStringLiteral("debtTx_t2"));
    QCOMPARE(textOf(automatic, QStringLiteral("debtTxDetail")), QStringLiteral("31.03.2026 (otomatik)"));
    QCOMPARE(textOf(automatic, QStringLiteral("debtTxAuto")), QStringLiteral("aylık gider"));
    // The automatic monthly expense offers no delete button, while the purchase entered by hand
    // does.
    QVERIFY(!findNamed<QAbstractButton>(automatic, QStringLiteral("deleteTx_t2")));
    QCOMPARE(f.category()->itemText(0), QStringLiteral("— Bağsız —"));
    // The unlinked entry plus the two categories of the service.
    QCOMPARE(f.category()->count(), 3);
    QCOMPARE(textOf(f.screen, QStringLiteral("debtSave")), QStringLiteral("Yeni Borç Ekle"));

    // The list is now empty on the service, and a reload has to replace the debt with the line for
    // an empty list.
    f.service.debts = json::array();
    f.screen->reload();
    f.ready();
    QTRY_COMPARE(textOf(f.screen, QStringLiteral("debtEmpty")), QStringLiteral("Henüz borç kaydı yok."));
}

void DebtsScreenTest::createSendsNoCategoryWhenUnlinkedAndZeroForAnEmptyAmount()
{
    Fixture f;
    // Saving the untouched form: the missing name is reported under its own field, and nothing may
    // reach the service.
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QCOMPARE(qobject_cast<LabeledField*>(f.field("debtName")->parentWidget())->helperText(),
             QStringLiteral("Borç adı girin"));
    // Gives an unwanted request time to arrive; without the pause the empty list below would prove
    // little.
    QTest::qWait(30);
    QVERIFY(f.service.sent("POST").isEmpty());
    f.field("debtName")->setText(QStringLiteral("  Veteriner borcu "));
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.service.sent("POST").size(), 1);
    // The whole body is compared as text. This pins the trimmed name, the absence of `categoryId`
    // for an unlinked debt, and 0 for the empty amount.
    QCOMPARE(QString::fromUtf8(f.service.sent("POST").first().body),
             QStringLiteral("{\"name\":\"Veteriner borcu\",\"openingBalance\":0}"));
    QTRY_COMPARE(f.message(), QStringLiteral("Borç eklendi"));
    // A successful save empties the form, so the next debt is typed only after the first one has
    // finished.
    f.ready();
    f.field("debtName")->setText(QStringLiteral("Yem"));
    f.field("debtOpening")->setText(QStringLiteral("2500,5"));
    f.choose(2);
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.service.sent("POST").size(), 2);
    // "2500,5" is read with a decimal comma and sent as the JSON number 2500.5. Index 2 of the box
    // is c2.
    QCOMPARE(QString::fromUtf8(f.service.sent("POST").last().body),
             QStringLiteral("{\"name\":\"Yem\",\"categoryId\":\"c2\",\"openingBalance\":2500.5}"));
    f.ready();
    QCOMPARE(f.field("debtName")->text(), QString());
    // The stored choice is cleared along with the box; the two can differ, as the test of the
    // vanished category shows.
    QCOMPARE(f.screen->selectedCategory(), QString());
    QCOMPARE(f.category()->currentIndex(), 0);
}

void DebtsScreenTest::updateSendsAnEmptyCategoryToUnlink()
{
    Fixture f;
    clickNamed(f.screen, QStringLiteral("editDebt_d1"));
    QCOMPARE(f.message(), QStringLiteral("Borç düzenleniyor"));
    QCOMPARE(f.field("debtName")->text(), QStringLiteral("Yem borcu"));
    QCOMPARE(f.field("debtOpening")->text(), QStringLiteral("5.000,00"));  // written to be typed
    QCOMPARE(f.category()->currentText(), QStringLiteral("Yem"));
    QCOMPARE(textOf(f.screen, QStringLiteral("debtSave")), QStringLiteral("Güncelle"));
    // Unlinking an existing debt. Here the key is sent with an empty string, while a new unlinked
    // debt leaves it out, so the service can tell "remove the link" from a key that was not given.
    f.choose(0);
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.service.sent("PATCH").size(), 1);
    QCOMPARE(f.service.sent("PATCH").first().path, QStringLiteral("/finance/debts/d1"));
    // The amount was filled in as "5.000,00" and comes back as 5000.0: the dot groups thousands,
    // and an amount that was not edited survives the round trip.
    QCOMPARE(QString::fromUtf8(f.service.sent("PATCH").first().body),
             QStringLiteral("{\"name\":\"Yem borcu\",\"categoryId\":\"\",\"openingBalance\":5000.0}"));
    QTRY_COMPARE(f.message(), QStringLiteral("Borç güncellendi"));
}

void DebtsScreenTest::aVanishedCategoryStaysSelectedWhileShownAsUnlinked()
{
    Fixture f;
    // The debt still points to c1, but the category is no longer offered, so the box has no entry
    // to select for it.
    f.service.categories = json::array({{{"id", "c2"}, {"name", "Veteriner"}}});
    f.screen->reload();
    f.ready();
    clickNamed(f.screen, QStringLiteral("editDebt_d1"));
    QCOMPARE(f.category()->currentText(), QStringLiteral("— Bağsız —"));
    // The box can only show the unlinked entry, yet the id is kept beside it. Sending what the box
    // shows would silently drop the link when someone only meant to change the name.
    QCOMPARE(f.screen->selectedCategory(), QStringLiteral("c1"));
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.service.sent("PATCH").size(), 1);
    QVERIFY(f.service.sent("PATCH").first().body.contains("\"categoryId\":\"c1\""));
}

void DebtsScreenTest::purchaseSendsItsBodyAndChecksItsFields()
{
    Fixture f;
    clickNamed(f.screen, QStringLiteral("addPurchase_d1"));
    QDialog* dialog = f.purchaseDialog();
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Yem borcu — borca ekle"));
    QCOMPARE(findNamed<QLineEdit>(dialog, QStringLiteral("purchaseDate"))->text(), formatTrDate(todayDateOnly()));
    // "1e3" is a number in many notations, but an amount is not accepted in that form.
    findNamed<QLineEdit>(dialog, QStringLiteral("purchaseAmount"))->setText(QStringLiteral("1e3"));
    clickNamed(dialog, QStringLiteral("purchaseAdd"));
    QTRY_COMPARE(f.message(), QStringLiteral("Geçerli tutar girin"));
    clickNamed(f.screen, QStringLiteral("addPurchase_d1"));
    dialog = f.purchaseDialog();
    // Three decimals are refused with their own message, and the amount is not rounded to 12,51 or
    // 12,50.
    findNamed<QLineEdit>(dialog, QStringLiteral("purchaseAmount"))->setText(QStringLiteral("12,505"));
    clickNamed(dialog, QStringLiteral("purchaseAdd"));
    QTRY_COMPARE(f.message(), QStringLiteral("En fazla 2 ondalık basamak girin"));

    clickNamed(f.screen, QStringLiteral("addPurchase_d1"));
    dialog = f.purchaseDialog();
    QCOMPARE(findNamed<QLineEdit>(dialog, QStringLiteral("purchaseAmount"))->text(), QString());  // a fresh dialog
    findNamed<QLineEdit>(dialog, QStringLiteral("purchaseAmount"))->setText(QStringLiteral("1200,5"));
    // A day and month without a year, so the date is refused although the amount is now valid.
    dialog->findChild<AppDateField*>()->setText(QStringLiteral("31.02"));
    clickNamed(dialog, QStringLiteral("purchaseAdd"));
    QTRY_COMPARE(f.message(), QStringLiteral("Tarihi GG.AA.YYYY biçiminde girin"));
    // None of the three refused attempts was sent.
    QVERIFY(f.service.sent("POST").isEmpty());

    // A day in the future is accepted and sent; an empty description is left out.
    clickNamed(f.screen, QStringLiteral("addPurchase_d1"));
    dialog = f.purchaseDialog();
    const QDate future = todayDateOnly().addDays(3);
    // Thousands grouped with a dot, as the app itself writes them.
    findNamed<QLineEdit>(dialog, QStringLiteral("purchaseAmount"))->setText(QStringLiteral("1.200,5"));
    dialog->findChild<AppDateField*>()->setText(formatTrDate(future));
    // Taken just before the purchase goes out, so the one extra load counted below belongs to it.
    const int loads = f.service.loads();
    clickNamed(dialog, QStringLiteral("purchaseAdd"));
    QTRY_COMPARE(f.service.sent("POST").size(), 1);
    QCOMPARE(f.service.sent("POST").first().path, QStringLiteral("/finance/debts/d1/transactions"));
    // "1.200,5" becomes 1200.5, with the dot as thousands and the comma as decimal mark. The date
    // goes out as the service writes dates, and no `description` key appears.
    QCOMPARE(QString::fromUtf8(f.service.sent("POST").first().body),
             QStringLiteral("{\"amount\":1200.5,\"txDate\":\"%1\"}").arg(formatApiDate(future)));
    QTRY_COMPARE(f.message(), QStringLiteral("Borç hareketi eklendi"));
    QTRY_COMPARE(f.service.loads(), loads + 1);
}

void DebtsScreenTest::deletingAMovementAndADebt()
{
    Fixture f;
    int loads = f.service.loads();
    clickNamed(f.screen, QStringLiteral("deleteTx_t1"));  // no confirmation
    // A movement is deleted by its own id, without the debt's id in the path.
    QTRY_COMPARE(f.service.stub.requests("DELETE", "/finance/debts/transactions/t1").size(), 1);
    QTRY_COMPARE(f.service.loads(), loads + 1);
    f.ready();
    // The debt is opened for editing first, so its deletion must also end the edit; otherwise a
    // later save would go to a debt that is gone.
    clickNamed(f.screen, QStringLiteral("editDebt_d1"));
    clickNamed(f.screen, QStringLiteral("deleteDebt_d1"));
    ConfirmDialog* dialog = nullptr;
    // The dialog appears some time after the click, so the pointer is looked up anew on each try.
    // The inner parentheses hold the assignment, whose result is tested for null first.
    QTRY_VERIFY((dialog = f.screen->findChild<ConfirmDialog*>()) && dialog->isVisible());
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Borç silinsin mi?"));
    loads = f.service.loads();
    QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(f.service.stub.requests("DELETE", "/finance/debts/d1").size(), 1);
    QTRY_COMPARE(f.service.loads(), loads + 1);
    // The stub goes on listing d1 after the deletion, so the cleared form comes from the deletion
    // itself and not from the debt missing in the new list.
    QCOMPARE(f.screen->editingId(), QString());
    QCOMPARE(f.field("debtName")->text(), QString());
}

void DebtsScreenTest::failuresShowTheirMessages()
{
    Fixture f;
    // One refusal for all three writes below. Each shows the same reason behind a prefix of its
    // own: "Kaydedilemedi", "Silinemedi" and "Eklenemedi".
    f.service.writeAnswer = StubResponse::json(400, {{"message", "Borç bulunamadı"}});
    f.field("debtName")->setText(QStringLiteral("Yem"));
    f.field("debtOpening")->setText(QStringLiteral("iki bin"));
    clickNamed(f.screen, QStringLiteral("debtSave"));
    // Refused by the field itself, before sending.
    QCOMPARE(qobject_cast<LabeledField*>(f.field("debtOpening")->parentWidget())->helperText(),
             QStringLiteral("Geçerli tutar girin"));
    QTest::qWait(30);
    QVERIFY(f.service.sent("POST").isEmpty());
    f.field("debtOpening")->setText(QStringLiteral("2000"));
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: Borç bulunamadı"));
    // A failed save leaves the form filled, so the debt can be sent again without retyping.
    QCOMPARE(f.field("debtName")->text(), QStringLiteral("Yem"));
    clickNamed(f.screen, QStringLiteral("deleteTx_t1"));
    QTRY_COMPARE(f.message(), QStringLiteral("Silinemedi: Exception: Borç bulunamadı"));
    clickNamed(f.screen, QStringLiteral("addPurchase_d1"));
    QDialog* dialog = f.purchaseDialog();
    findNamed<QLineEdit>(dialog, QStringLiteral("purchaseAmount"))->setText(QStringLiteral("10"));
    clickNamed(dialog, QStringLiteral("purchaseAdd"));
    QTRY_COMPARE(f.message(), QStringLiteral("Eklenemedi: Exception: Borç bulunamadı"));
}

void DebtsScreenTest::aSecondSaveAfterAFailureIsTheSameDebt()
{
    // The debt whose answer was lost is not added twice by a second "Kaydet"; the next debt has its
    // own key.
    Fixture f;
    f.service.writeAnswer = StubResponse::json(409, {{"message", "Kayıt kilitli"}});
    f.field("debtName")->setText(QStringLiteral("Yem"));
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Kaydedilemedi: Exception: Kayıt kilitli"));
    // The form was left untouched after the refusal, so the second save sends the same debt.
    f.service.writeAnswer.reset();
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.message(), QStringLiteral("Borç eklendi"));
    f.ready();
    f.field("debtName")->setText(QStringLiteral("Saman"));
    clickNamed(f.screen, QStringLiteral("debtSave"));
    QTRY_COMPARE(f.service.sent("POST").size(), 3);
    const QList<StubRequest> posts = f.service.sent("POST");
    // Two missing headers would also compare equal, so the first key must be shown to exist before
    // the comparison means anything.
    QVERIFY(!posts[0].header("Idempotency-Key").isEmpty());
    QCOMPARE(posts[1].header("Idempotency-Key"), posts[0].header("Idempotency-Key"));
    // With the old key kept, the service could take "Saman" for a repeat of "Yem" and not add it.
    QVERIFY(posts[2].header("Idempotency-Key") != posts[1].header("Idempotency-Key"));
}

void DebtsScreenTest::paymentSendsItsBodyAndShowsTheMovementAndBalance()
{
    Fixture f;
    clickNamed(f.screen, QStringLiteral("payDebt_d1"));
    // The page closes itself after a successful save and may be deleted, so a QPointer is held: it
    // turns null instead of dangling, and the wait after the save accepts a deleted page as well
    // as a hidden one.
    QPointer<DebtPaymentScreen> page = f.paymentPage();
    QCOMPARE(page->title(), QStringLiteral("Ödeme Yap"));
    QCOMPARE(textOf(page, QStringLiteral("paymentDebtName")), QStringLiteral("Yem borcu"));
    QCOMPARE(textOf(page, QStringLiteral("paymentBalance")), QStringLiteral("3.000,00 ₺"));
    QCOMPARE(findNamed<QLineEdit>(page, QStringLiteral("paymentDate"))->text(), formatTrDate(todayDateOnly()));
    page->findChild<AppDateField*>()->setText(QStringLiteral("02.04.2026"));
    findNamed<QLineEdit>(page, QStringLiteral("paymentAmount"))->setText(QStringLiteral("1.250,5"));
    // The money field says what it understood.
    QCOMPARE(qobject_cast<LabeledField*>(findNamed<QLineEdit>(page, QStringLiteral("paymentAmount"))->parentWidget())
                 ->helperText(),
             QStringLiteral("= 1.250,50 ₺"));
    findNamed<QLineEdit>(page, QStringLiteral("paymentNote"))->setText(QStringLiteral(" Elden, nakit "));
    const int loads = f.service.loads();
    clickNamed(page, QStringLiteral("saveButton"));
    QTRY_COMPARE(f.payments().size(), 1);
    // The note loses its outer spaces but keeps its comma, and the typed 02.04.2026 is sent as
    // 2026-04-02.
    QCOMPARE(QString::fromUtf8(f.payments().first().body),
             QStringLiteral("{\"amount\":1250.5,\"txDate\":\"2026-04-02\",\"description\":\"Elden, nakit\"}"));
    QVERIFY(!f.payments().first().header("Idempotency-Key").isEmpty());
    QTRY_VERIFY(!page || !page->isVisible());
    QTRY_COMPARE(f.message(), QStringLiteral("Ödeme kaydedildi"));
    QTRY_COMPARE(f.service.loads(), loads + 1);
    f.ready();
    // The paid debt stays open on its movements, the payment first.
    QWidget* debt = findNamed<QWidget>(f.screen, QStringLiteral("debt_d1"));
    QTRY_COMPARE(textOf(debt, QStringLiteral("debtBalance")), QStringLiteral("1.749,50 ₺"));
    // The reload must not fold the debt up again, or the new movement would be out of sight.
    QVERIFY(findNamed<QWidget>(debt, QStringLiteral("debtBody_d1"))->isVisible());
    QWidget* row = findNamed<QWidget>(debt, QStringLiteral("debtTx_p1"));
    QVERIFY(row && row->isVisible());
    QCOMPARE(textOf(row, QStringLiteral("debtTxAmount")), QStringLiteral("1.250,50 ₺"));
    QCOMPARE(textOf(row, QStringLiteral("debtTxDetail")), QStringLiteral("02.04.2026 — Elden, nakit"));
    QCOMPARE(textOf(row, QStringLiteral("debtTxKind")), QStringLiteral("Ödeme"));
    QVERIFY(findNamed<QAbstractButton>(row, QStringLiteral("deleteTx_p1")));  // entered by hand: can be deleted
    // A purchase is not called a payment.
    QVERIFY(!findNamed<QLabel>(findNamed<QWidget>(debt, QStringLiteral("debtTx_t1")), QStringLiteral("debtTxKind")));
}

void DebtsScreenTest::paymentFormChecksAndCancels()
{
    Fixture f;
    clickNamed(f.screen, QStringLiteral("payDebt_d1"));
    QPointer<DebtPaymentScreen> page = f.paymentPage();
    // The amount is still empty. Its field says what is wrong, and the form adds a general line of
    // its own.
    clickNamed(page, QStringLiteral("saveButton"));
    QCOMPARE(qobject_cast<LabeledField*>(findNamed<QLineEdit>(page, QStringLiteral("paymentAmount"))->parentWidget())
                 ->helperText(),
             QStringLiteral("Geçerli tutar girin"));
    QCOMPARE(page->formError().value_or(QString()), QStringLiteral("Eksik ya da hatalı alanları düzeltin."));
    findNamed<QLineEdit>(page, QStringLiteral("paymentAmount"))->setText(QStringLiteral("10"));
    // Complete in form but not a day of the calendar. The amount is valid by now, so the same
    // general error on the next save is owed to the date alone.
    page->findChild<AppDateField*>()->setText(QStringLiteral("31.02.2026"));
    clickNamed(page, QStringLiteral("saveButton"));
    QCOMPARE(page->formError().value_or(QString()), QStringLiteral("Eksik ya da hatalı alanları düzeltin."));
    QTest::qWait(30);
    QVERIFY(f.payments().isEmpty());
    const int loads = f.service.loads();
    clickNamed(page, QStringLiteral("paymentCancel"));
    QTRY_VERIFY(!page || !page->isVisible());
    QTest::qWait(30);
    QVERIFY(f.payments().isEmpty());
    // Cancelling changes nothing on the service, so the debts are not read again.
    QCOMPARE(f.service.loads(), loads);
}

// In the second case the service names the field by its key, "amount", and the form puts its own
// label "Tutar (₺)" in its place. A message without the key, as in the first, is passed on
// unchanged.
void DebtsScreenTest::aRefusedPaymentIsMarkedOnItsField_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");  // under the amount, the service's key said with the form's label
    QTest::newRow("more than owed") << "Ödeme, kalan borçtan (3.000,00 ₺) büyük olamaz."
                                    << "Ödeme, kalan borçtan (3.000,00 ₺) büyük olamaz.";
    QTest::newRow("named by its key") << "\"amount\" alanı en fazla 2 ondalık basamaklı bir sayı olmalı."
                                      << "\"Tutar (₺)\" alanı en fazla 2 ondalık basamaklı bir sayı olmalı.";
}

void DebtsScreenTest::aRefusedPaymentIsMarkedOnItsField()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    Fixture f;
    // The `field` entry tells the form which input the refusal belongs to; it matches the key used
    // in the payment's body.
    f.service.writeAnswer = StubResponse::json(400, {{"message", message.toStdString()}, {"field", "amount"}});
    clickNamed(f.screen, QStringLiteral("payDebt_d1"));
    QPointer<DebtPaymentScreen> page = f.paymentPage();
    auto* amount = findNamed<QLineEdit>(page, QStringLiteral("paymentAmount"));
    amount->setText(QStringLiteral("30000"));
    clickNamed(page, QStringLiteral("saveButton"));
    QTRY_COMPARE(page->formError().value_or(QString()), QStringLiteral("Ödeme kaydedilemedi: Exception: ") + shown);
    // The field shows the bare reason, while the form's error line above carries the prefix as
    // well.
    QCOMPARE(qobject_cast<LabeledField*>(amount->parentWidget())->helperText(), shown);
    QVERIFY(page->isVisible());  // the form stays for the correction
    QCOMPARE(amount->text(), QStringLiteral("30000"));
    // The same payment again keeps its key; a corrected amount is another payment with its own.
    clickNamed(page, QStringLiteral("saveButton"));
    QTRY_COMPARE(f.payments().size(), 2);
    // The count rises when the request arrives, before the page has dealt with the answer. The
    // amount is changed only after the save has ended.
    QTRY_VERIFY(!page->isSaving());
    amount->setText(QStringLiteral("3000"));
    clickNamed(page, QStringLiteral("saveButton"));
    QTRY_COMPARE(f.payments().size(), 3);
    const QList<StubRequest> sent = f.payments();
    // The same unchanged payment sent twice must carry one key, so that it cannot be booked twice
    // if the first did go through. Changing 30000 to 3000 makes it a different payment, which
    // under the old key could be taken for a repeat.
    QCOMPARE(sent[1].header("Idempotency-Key"), sent[0].header("Idempotency-Key"));
    QVERIFY(sent[2].header("Idempotency-Key") != sent[1].header("Idempotency-Key"));
}

// Supplies main() with a QApplication for the widgets; the moc file follows because the Q_OBJECT
// class lives in this .cpp.
QTEST_MAIN(DebtsScreenTest)
#include "test_debts_screen.moc"
