// Herd health and family against the real service: a treatment with three days of milk withdrawal
// given today shows on the animal's card and detail and counts in the milk entry's warning; once
// the service's day has moved past its end, all of it is gone. A birth's calf shows its mother, the
// mother her calf, and a mother chosen in the form is kept.
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "api_client_probe.h"
#include "core/api/api_client.h"
#include "core/api/health_operations.h"
#include "screens/app_features.h"
#include "screens/herd/herd_links.h"
#include <QComboBox>
#include <QLineEdit>
#include "core/api/reproduction_operations.h"
#include "core/dates.h"
#include "local_service.h"
#include "screen_host.h"
#include "screens/finance/milk_entry_screen.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/herd/animal_list_model.h"
#include "screens/herd/animal_list_screen.h"
#include "screens/herd/history_card.h"
#include "screens/herd/mother_picker_screen.h"
#include "task_runner.h"
#include "ui_kit/pill.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Follows two stories through the herd and milk screens, each with its own service and farm, so
// nothing passes from one test to the other. The first gives a treatment in a form opened from the
// animal's detail, reads its effect on the detail, the list and the milk entry, then restarts the
// service on a later day and reads the same places again. The second records a birth, walks from
// mother to calf and on to the calf's form, and asks the service which mother was stored. Screens
// are opened in short blocks, so that each one loads afresh.
QCoro::Task<json> registerFarm(ApiClient* api)
{
    const QString path = QStringLiteral("/auth/register");
    const ordered_json body{{"username", "Ayşe"},
                            {"farmName", "Yayla Çiftliği"},
                            {"email", "ayse@koravel.test"},
                            {"password", "gizli-parola"},
                            {"rememberMe", true}};
    const HttpResponse answer = co_await ApiClientProbe::callPublic(*api, "POST", path, body);
    co_return decodeJsonBody(answer.body);
}

QProcessEnvironment dayOf(QDate day)
{
    // Starts from the test's own environment, so that PATH and the like stay in place, and adds or
    // replaces just the service's day.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORAVEL_TODAY"), formatApiDate(day));
    return environment;
}

// Returns the new animal's id, or an empty string when the call failed, so callers must check for
// empty. The ear tag follows from the number: 201 becomes "TR 34 201", the text the mother button
// shows later.
QString createCow(ApiClient& api, const QString& number)
{
    AnimalInput cow;
    cow.animalNo = number;
    cow.earTagNo = QStringLiteral("TR 34 ") + number;
    cow.birthDate = QStringLiteral("2020-04-01");
    cow.gender = QStringLiteral("FEMALE");
    cow.status = QStringLiteral("ALIVE");
    const auto created = runTask(api.animals().createAnimal(cow));
    return created.finished && !created.failed() ? created.value->id : QString();
}

// The accessible text of the list's card of animal `number` (what the card paints beside it).
QString cardText(AnimalListScreen* list, const QString& number)
{
    auto* view = list->findChild<QListView*>();
    if (!view) return {};
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString text = model->index(row, 0).data(Qt::AccessibleTextRole).toString();
        // Compares the start of the text, since a withdrawal may follow the number. "10" would
        // therefore also find 101, so the numbers in a test should not be prefixes of one another.
        // An empty result means the animal is not listed, or not yet.
        if (text.startsWith(QStringLiteral("Hayvan No: ") + number)) return text;
    }
    return {};
}

// An empty list can mean that there is no withdrawal or that the detail has not loaded, so callers
// who expect none wait for the detail first.
QStringList pillsOf(QWidget* detail)
{
    QStringList texts;
    for (auto* pill : detail->findChildren<Pill*>(QStringLiteral("withdrawalPill"))) texts << pill->accessibleName();
    return texts;
}

}  // namespace

// Has no members: each test keeps its service, client and screens as locals. They are destroyed in
// reverse order, so a screen goes before the client it was given.
class HealthEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    // With three days of withdrawal, a treatment on 10 June gives a pill with 13 June, and on 14
    // June, the fourth day after it, the pill must be gone. That is why the expected text uses
    // today plus 3 and the restart today plus 4.
    void milkWithdrawalFromTreatmentToItsEnd()
    {
        // The app's "today" is the machine's; the service's is the same day, then four days on.
        const QDate today = todayDateOnly();
        LocalService service({}, dayOf(today));
        QVERIFY2(service.start(), qPrintable(service.failure()));
        ApiClient anonymous(service.origin());
        const auto tokens = runTask(registerFarm(&anonymous));
        QVERIFY2(tokens.finished && !tokens.failed(), qPrintable(tokens.errorText()));
        const QString access = QString::fromStdString(tokens.value->value("accessToken", ""));
        const QString refresh = QString::fromStdString(tokens.value->value("refreshToken", ""));
        // Held by pointer so that it can be dropped and built again around the restart; the tokens
        // stay in their own strings for the second client.
        auto api = std::make_unique<ApiClient>(service.origin(), access, refresh);
        const QString cow = createCow(*api, QStringLiteral("101"));
        QVERIFY(!cow.isEmpty());
        // The second cow gets no treatment and shows that the pill and the filter pick out just
        // the treated one.
        QVERIFY(!createCow(*api, QStringLiteral("102")).isEmpty());

        MedicineInput penicillin;
        penicillin.name = QStringLiteral("Penisilin");
        penicillin.unit = QStringLiteral("ml");
        penicillin.milkWithdrawalDays = 3;
        const auto medicine = runTask(api->health().createMedicine(penicillin));
        QVERIFY2(medicine.finished && !medicine.failed(), qPrintable(medicine.errorText()));
        const QString pill = QStringLiteral("Süt: ") + untilTrDate(today.addDays(3));

        {
            // The treatment is given from the animal's detail: its section opens the form, and the
            // detail shows the withdrawal once the form has saved.
            ScreenHost host;
            const FeatureRegistry features = appFeatures();
            // The links let this detail open the treatment form. The details opened later in this
            // test are there to be read and do without them.
            auto* detail = host.open(new AnimalDetailScreen(*api, cow, {}, {}, features.links<HerdLinks>()));
            QTRY_VERIFY_WITH_TIMEOUT(findNamed<QWidget>(detail, QStringLiteral("treatmentAdd")), 15000);
            QVERIFY(pillsOf(detail).isEmpty());
            clickNamed(detail, QStringLiteral("treatmentAdd"));
            QWidget* form = nullptr;
            // The form is assigned inside the condition, and only once a second page is on the
            // stack, so it cannot be the detail itself.
            QTRY_VERIFY_WITH_TIMEOUT(host.stack->depth() == 2 && (form = host.stack->top()), 15000);
            QComboBox* medicines = nullptr;
            // The combo may exist before its medicines have arrived. findText gives -1 until then,
            // so the wait ends when the entry can be selected.
            QTRY_VERIFY_WITH_TIMEOUT((medicines = findNamed<QComboBox>(form, QStringLiteral("medicineCombo"))) &&
                                         medicines->findText(QStringLiteral("Penisilin")) >= 0,
                                     15000);
            medicines->setCurrentIndex(medicines->findText(QStringLiteral("Penisilin")));
            findNamed<QLineEdit>(form, QStringLiteral("treatmentDose"))->setText(QStringLiteral("10 ml"));
            // Becomes null when the form is deleted, which is the sign that it has saved and
            // closed.
            QPointer<QWidget> open(form);
            clickNamed(form, QStringLiteral("saveButton"));
            QTRY_VERIFY_WITH_TIMEOUT(open.isNull(), 15000);
            // The same detail is still open here, so this proves that it refreshes by itself after
            // the form closes.
            QTRY_COMPARE_WITH_TIMEOUT(pillsOf(detail), QStringList{pill}, 15000);
        }

        {
            ScreenHost host;
            auto* list = host.open(new AnimalListScreen(*api));
            QTRY_VERIFY_WITH_TIMEOUT(!cardText(list, QStringLiteral("101")).isEmpty(), 15000);
            QCOMPARE(cardText(list, QStringLiteral("101")), QStringLiteral("Hayvan No: 101, ") + pill);
            QCOMPARE(cardText(list, QStringLiteral("102")), QStringLiteral("Hayvan No: 102"));
            // The chip lists only the treated cow.
            clickNamed(list, QStringLiteral("filter_WITHDRAWAL"));
            // Both halves are needed: a list that is empty for a moment while it reloads would
            // meet the first one alone.
            QTRY_VERIFY_WITH_TIMEOUT(cardText(list, QStringLiteral("102")).isEmpty() &&
                                         !cardText(list, QStringLiteral("101")).isEmpty(),
                                     15000);
            QCOMPARE(cardText(list, QStringLiteral("101")), QStringLiteral("Hayvan No: 101, ") + pill);
        }
        {
            ScreenHost host;
            auto* detail = host.open(new AnimalDetailScreen(*api, cow));
            QTRY_COMPARE_WITH_TIMEOUT(pillsOf(detail), QStringList{pill}, 15000);
        }
        {
            ScreenHost host;
            auto* milk = host.open(new MilkEntryScreen(*api));
            QTRY_COMPARE_WITH_TIMEOUT(textOf(milk, QStringLiteral("milkWithdrawalText")),
                                      QStringLiteral("Bugün 1 hayvanın sütü arınma süresinde"), 15000);
            // isHidden looks at the widget's own flag, so the answer does not depend on whether
            // its window is shown.
            QVERIFY(!findNamed<QWidget>(milk, QStringLiteral("milkWithdrawal"))->isHidden());
        }

        // Four days on the withdrawal has ended: no pill, no warning.
        api.reset();
        // The account and its records must survive the restart, because the old tokens are used
        // again and the cow is not created anew. The origin is read again afterwards, so the
        // address may change.
        QVERIFY2(service.restart(dayOf(today.addDays(4))), qPrintable(service.failure()));
        api = std::make_unique<ApiClient>(service.origin(), access, refresh);
        {
            ScreenHost host;
            auto* list = host.open(new AnimalListScreen(*api));
            QTRY_VERIFY_WITH_TIMEOUT(!cardText(list, QStringLiteral("101")).isEmpty(), 15000);
            QCOMPARE(cardText(list, QStringLiteral("101")), QStringLiteral("Hayvan No: 101"));
        }
        {
            ScreenHost host;
            auto* detail = host.open(new AnimalDetailScreen(*api, cow));
            // Waits for the loaded state because a detail that is still loading has no pills
            // either and would pass the next check too early.
            QTRY_COMPARE_WITH_TIMEOUT(detail->animalLoad(), AnimalDetailScreen::Load::Loaded, 15000);
            QVERIFY(pillsOf(detail).isEmpty());
        }
        {
            ScreenHost host;
            auto* milk = host.open(new MilkEntryScreen(*api));
            QTRY_VERIFY_WITH_TIMEOUT(!milk->isBusy(), 15000);
            // A warning that stays away cannot be waited for. The service is asked for the figure
            // first, which tells a wrong count in the service from a screen that shows it wrongly.
            const auto stats = runTask(api->animals().getAnimalStats());
            QVERIFY2(stats.finished && !stats.failed(), qPrintable(stats.errorText()));
            QCOMPARE(stats.value->milkWithdrawal, 0);
            QTest::qWait(200);  // the screen's own read of the same figure
            QCOMPARE(milk->milkWithdrawalCount(), 0);
            QVERIFY(findNamed<QWidget>(milk, QStringLiteral("milkWithdrawal"))->isHidden());
        }
    }

    void aCalfShowsItsMotherAndTheFormKeepsAChosenOne()
    {
        LocalService service;
        QVERIFY2(service.start(), qPrintable(service.failure()));
        ApiClient anonymous(service.origin());
        const auto tokens = runTask(registerFarm(&anonymous));
        QVERIFY2(tokens.finished && !tokens.failed(), qPrintable(tokens.errorText()));
        ApiClient api(service.origin(), QString::fromStdString(tokens.value->value("accessToken", "")));
        const QString mother = createCow(api, QStringLiteral("201"));
        const QString other = createCow(api, QStringLiteral("202"));
        QVERIFY(!mother.isEmpty() && !other.isEmpty());

        ReproductiveEventValues birth;
        birth.calfGender = QStringLiteral("FEMALE");
        birth.calfAnimalNo = QStringLiteral("301");
        birth.calfEarTagNo = QStringLiteral("TR 34 301");
        // The event carries the calf's data and the service makes the animal from it; the test
        // does not create 301 itself.
        const auto born = runTask(api.reproduction().createReproductiveEvent(
            mother, QStringLiteral("BIRTH"), formatApiDate(todayDateOnly().addDays(-10)), birth));
        QVERIFY2(born.finished && !born.failed(), qPrintable(born.errorText()));

        ScreenHost host;
        auto* detail = host.open(new AnimalDetailScreen(api, mother));
        HistoryCard* calfCard = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((calfCard = findNamed<HistoryCard>(detail, QStringLiteral("familyCalf"))), 15000);
        QCOMPARE(calfCard->entry().title, QStringLiteral("Hayvan No: 301"));
        QTest::mouseClick(calfCard, Qt::LeftButton);
        QTRY_COMPARE(host.stack->depth(), 2);
        auto* calfDetail = qobject_cast<AnimalDetailScreen*>(host.stack->top());
        QVERIFY(calfDetail);
        HistoryCard* motherCard = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((motherCard = findNamed<HistoryCard>(calfDetail, QStringLiteral("familyMother"))), 15000);
        QCOMPARE(motherCard->entry().title, QStringLiteral("Hayvan No: 201"));
        // Read before the pop, after which calfDetail may no longer exist.
        const QString calfId = calfDetail->animalId();
        host.stack->pop();

        // The calf's form: its mother is shown; another one is chosen and kept by the service.
        const auto calf = runTask(api.animals().getAnimal(calfId));
        QVERIFY2(calf.finished && !calf.failed(), qPrintable(calf.errorText()));
        auto* form = new AnimalFormScreen(api, *calf.value);
        (void)host.stack->push(form);
        auto* button = findNamed<QPushButton>(form, QStringLiteral("animalMother"));
        // The text is awaited because the form is given the calf alone, and the mother's number
        // and ear tag have to be there before the button is pressed.
        QTRY_COMPARE_WITH_TIMEOUT(button->text(), QStringLiteral("Hayvan No: 201 · TR 34 201"), 15000);
        button->click();
        MotherPickerScreen* picker = nullptr;
        QTRY_VERIFY((picker = qobject_cast<MotherPickerScreen*>(host.stack->top())));
        auto* list = findNamed<QListWidget>(picker, QStringLiteral("motherList"));
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2, 15000);  // the two cows; the calf itself is not offered
        // value(0) gives null when nothing matches, where first() on an empty list would not be
        // allowed.
        QListWidgetItem* chosen = list->findItems(QStringLiteral("Hayvan No: 202"), Qt::MatchStartsWith).value(0);
        QVERIFY(chosen);
        // Emitted directly because the platform's style decides whether one click or two activate
        // an item.
        emit list->itemActivated(chosen);
        QTRY_COMPARE(host.stack->top(), static_cast<QWidget*>(form));
        QTRY_COMPARE(button->text(), QStringLiteral("Hayvan No: 202 · TR 34 202"));
        QPointer<AnimalFormScreen> open(form);
        clickNamed(form, QStringLiteral("animalSave"));
        QTRY_VERIFY_WITH_TIMEOUT(open.isNull(), 15000);
        const auto saved = runTask(api.animals().getAnimal(calfId));
        // Asks the service, not the form, so it proves that the choice was stored. A calf left
        // without a mother would fail as well, since an empty optional differs from one that holds
        // an id.
        QCOMPARE(saved.value->motherId, std::optional(other));
    }
};

QTEST_MAIN(HealthEndToEndTest)
#include "test_health_e2e.moc"
