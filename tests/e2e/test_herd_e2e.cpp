// The herd against the real service: add an animal through the form, find it by its ear tag in the
// list, open it, edit it, delete it.
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "api_client_probe.h"
#include "core/api/api_client.h"
#include "screen_host.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/herd/animal_list_model.h"
#include "screens/herd/animal_list_screen.h"
#include "local_service.h"
#include "task_runner.h"
#include "ui_kit/confirm_dialog.h"
#include "ui_kit/elided_label.h"
#include "ui_kit/empty_state.h"
#include "ui_kit/info_tile.h"
#include "ui_kit/theme.h"
#include "widget_driver.h"

using namespace koravel;
using namespace koravel::test;

namespace {

// Runs as a coroutine on a client that holds no tokens yet, so the request goes through the
// probe's public call. The tokens in the answer are not installed here: the caller takes them out
// of the returned JSON. `api` is a plain pointer and must stay alive until the task has finished.
QCoro::Task<nlohmann::json> registerFarm(ApiClient* api)
{
    const QString path = QStringLiteral("/auth/register");
    const nlohmann::ordered_json body{{"username", "Ayşe"},
                                      {"farmName", "Yayla Çiftliği"},
                                      {"email", "ayse@koravel.test"},
                                      {"password", "gizli-parola"},
                                      {"rememberMe", true}};
    const HttpResponse answer = co_await ApiClientProbe::callPublic(*api, "POST", path, body);
    co_return decodeJsonBody(answer.body);
}

// Gives an empty string while no tile has that name, so a QTRY_COMPARE can keep polling while the
// screen builds its tiles instead of following a null pointer.
QString tileValue(QWidget* screen, const char* name)
{
    auto* tile = findNamed<InfoTile>(screen, QString::fromLatin1(name));
    return tile ? tile->valueLabel()->text() : QString();
}

}  // namespace

// A single test function takes one animal through its whole life. Each step starts from the state
// the step before it left behind, and a failed check returns from the function, so later steps do
// not run on a broken state.
class HerdEndToEndTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyAppTheme(*qApp); }

    void addFindOpenEditDelete()
    {
        // The order of these locals matters: they are destroyed in reverse, so the host goes
        // first, then the client, and the service last.
        LocalService service;
        QVERIFY2(service.start(), qPrintable(service.failure()));
        ApiClient api(service.origin());
        auto registered = runTask(registerFarm(&api));
        QVERIFY2(!registered.failed(), qPrintable(registered.errorText()));
        // The tokens must be in the client before the list screen opens, because its first load
        // already needs the session. A body without one of them makes get<std::string>() throw.
        api.setTokens(QString::fromStdString((*registered.value)["accessToken"].get<std::string>()),
                      QString::fromStdString((*registered.value)["refreshToken"].get<std::string>()));

        ScreenHost host;
        auto* list = host.open(new AnimalListScreen(api));
        QTRY_VERIFY(!list->state().loading);
        // The farm was registered a moment ago and has no animals, so the first load must end in
        // the empty state.
        QTRY_VERIFY(findNamed<EmptyState>(list, QStringLiteral("animalListEmpty")));

        // Add through the form.
        clickNamed(list, QStringLiteral("animalAdd"));
        // The list is page 1 of the stack and the form is pushed on top as page 2; a depth of 1
        // later means that the form has closed.
        QTRY_COMPARE(host.stack->depth(), 2);
        QWidget* form = host.stack->top();
        typeInto(form, QStringLiteral("animalNumber"), QStringLiteral("101"));
        typeInto(form, QStringLiteral("animalEarTag"), QStringLiteral("TR-34-0101"));
        findNamed<QLineEdit>(form, QStringLiteral("animalFarmNo"))->setText(QStringLiteral("F-77"));
        // Index 0 is the entry that the detail screen later shows as "Dişi".
        findNamed<QComboBox>(form, QStringLiteral("animalGender"))->setCurrentIndex(0);
        clickNamed(form, QStringLiteral("animalSave"));
        // The form closes after the save has gone through the service, hence the longer limit of
        // 15 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(host.stack->depth(), 1, 15000);
        // The test asks for no reload: the list has to pick up the new animal by itself.
        QTRY_COMPARE(list->state().items.size(), 1);

        // Find it by its ear tag.
        typeInto(list, QStringLiteral("animalSearch"), QStringLiteral("tr-34-0101"));
        QTest::keyClick(findNamed<QLineEdit>(list, QStringLiteral("animalSearch")), Qt::Key_Return);
        QTRY_VERIFY(!list->state().loading && list->state().items.size() == 1);
        QCOMPARE(list->state().items.first().earTagNo, QStringLiteral("TR-34-0101"));
        QTRY_COMPARE(list->stats()->total, 1);

        // Open it.
        QListView* view = list->listView();
        // visualRect() answers in viewport coordinates, so the click goes to the viewport and not
        // to the view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(list->model()->index(0)).center());
        auto* detail = qobject_cast<AnimalDetailScreen*>(list->detailContent());
        // No polling here: the click is handled synchronously and the detail must be in place when
        // it returns. The cast gives null if the pane holds something else.
        QVERIFY(detail);
        QTRY_COMPARE(detail->reportLoad(), AnimalDetailScreen::Load::Loaded);
        QCOMPARE(textOf(detail, QStringLiteral("animalNumber")), QStringLiteral("101"));
        // In this grid fact_0 is the farm number and fact_2 the gender.
        QTRY_COMPARE(tileValue(detail, "fact_0"), QStringLiteral("F-77"));
        QCOMPARE(tileValue(detail, "fact_2"), QStringLiteral("Dişi"));

        // Edit it: clear the farm number, mark it sold.
        clickNamed(detail, QStringLiteral("animalEdit"));
        QTRY_COMPARE(host.stack->depth(), 2);
        form = host.stack->top();
        // The edit form must come up filled with the saved values; otherwise saving it would
        // overwrite fields that the user never touched.
        QCOMPARE(textOf(form, QStringLiteral("animalFarmNo")), QStringLiteral("F-77"));
        findNamed<QLineEdit>(form, QStringLiteral("animalFarmNo"))->clear();
        findNamed<QComboBox>(form, QStringLiteral("animalStatus"))->setCurrentIndex(1);
        clickNamed(form, QStringLiteral("animalSave"));
        QTRY_COMPARE_WITH_TIMEOUT(host.stack->depth(), 1, 15000);
        // The same `detail` pointer is used after the edit: the screen reloads in place, and the
        // cleared farm number turns from "F-77" into "-".
        QTRY_COMPARE(detail->reportLoad(), AnimalDetailScreen::Load::Loaded);
        QTRY_COMPARE(tileValue(detail, "fact_0"), QStringLiteral("-"));
        QTRY_VERIFY(!list->state().loading && list->state().items.size() == 1);
        QCOMPARE(list->state().items.first().status, QStringLiteral("SOLD"));

        // Delete it.
        detail->findChild<QAction*>(QStringLiteral("animalDelete"))->trigger();
        ConfirmDialog* dialog = nullptr;
        // The assignment sits inside the polled condition, so the search is repeated until a
        // dialog exists; && keeps isVisible() from being called on null.
        QTRY_VERIFY((dialog = host.findChild<ConfirmDialog*>()) && dialog->isVisible());
        QTest::mouseClick(dialog->actionButton(), Qt::LeftButton);
        // From here on the pane holds an EmptyState, so `detail` must not be used any more.
        QTRY_VERIFY(qobject_cast<EmptyState*>(list->detailContent()));
        QTRY_VERIFY(!list->state().loading && list->state().items.isEmpty());
        QTRY_COMPARE(list->stats()->total, 0);
        auto* empty = findNamed<EmptyState>(list, QStringLiteral("animalListEmpty"));
        QVERIFY(empty);
        QCOMPARE(empty->title(), QStringLiteral("Bu filtreye uyan hayvan yok"));  // the search is still set
    }
};

// The macro creates the QApplication that initTestCase reaches through qApp. The .moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(HerdEndToEndTest)
#include "test_herd_e2e.moc"
