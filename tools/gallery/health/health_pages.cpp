// Gallery pages of herd health: the medicine list (full, empty), the treatment form (new, with its
// checks failed) and the treatments section of an animal's detail. Every screen runs against a
// loopback stub that answers each path with canned records; treatment days are counted from today,
// so the withdrawals shown still run.
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <map>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "gallery.h"
#include "http_stub.h"
#include "screens/health/medicines_screen.h"
#include "screens/health/treatment_form_screen.h"
#include "screens/health/treatments_section.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/state_view.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

using nlohmann::json;
using test::HttpStub;
using test::StubRequest;
using test::StubResponse;

// A window (page stack and transient messages) over a stub that answers by path.
struct HealthWindow : QObject {
    // The window has no other owner: the constructor makes this object a child of root, so
    // deleting root also deletes this object with its stub and client. That is why the page
    // functions can return root alone.
    QWidget* root = new QWidget;
    PageStack* stack = new PageStack;
    HttpStub* stub;
    std::unique_ptr<ApiClient> api;
    // Answers by request path. The handler looks here at each request, so a page can replace an
    // entry after construction, as long as it does so before the screen asks.
    std::map<QString, json> answers;

    HealthWindow()
    {
        setParent(root);
        stub = new HttpStub(this);
        api = std::make_unique<ApiClient>(stub->origin(), QStringLiteral("tok"));
        auto* layout = new QVBoxLayout(root);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        new TransientMessages(root);
        root->resize(pageWidth, pageHeight);
        answers[QStringLiteral("/medicines")] = medicines();
        // A path without an entry still gets 200 with an empty object, so a new page sees an empty
        // answer rather than an error until its path is added to the map.
        stub->setHandler([this](const StubRequest& r) -> std::optional<StubResponse> {
            const auto found = answers.find(r.path);
            return StubResponse::json(200, found != answers.end() ? found->second : json::object());
        });
    }

    // The unit is taken as json because it may be null, as for m1.
    static json medicine(const char* id, const char* name, const json& unit, int milk, int meat)
    {
        return {{"id", id}, {"name", name}, {"unit", unit}, {"milkWithdrawalDays", milk}, {"meatWithdrawalDays", meat}};
    }
    static json medicines()
    {
        return json::array({medicine("m1", "İyot Spreyi", nullptr, 0, 0), medicine("m2", "Kalsiyum Boroglukonat", "ml", 0, 0),
                            medicine("m3", "Oksitetrasiklin LA", "ml", 7, 28), medicine("m4", "Penisilin G Prokain", "ml", 3, 10),
                            medicine("m5", "Meloksikam", "tablet", 5, 15)});
    }

    // Lets the page load before the picture is taken.
    void settle(const std::function<bool()>& busy) const
    {
        root->show();
        QElapsedTimer clock;
        clock.start();
        // Runs for at least 100 ms, because a screen that has not started loading yet is not busy
        // either, and for at most 3 s. An answer after 40 ms still waits until 100, one after 400
        // ms ends the loop then, and a screen that stays busy is pictured as it is. Answers only
        // arrive while events are processed here.
        while (clock.elapsed() < 3000 && (busy() || clock.elapsed() < 100)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    // Works for screens that have isBusy(). It returns the screen already settled, so callers can
    // fill in fields that depend on loaded data.
    template <typename Screen>
    Screen* open(Screen* screen)
    {
        stack->setFirstPage(screen);
        settle([screen] { return screen->isBusy(); });
        return screen;
    }
};

QWidget* medicinesPage(bool empty)
{
    auto* w = new HealthWindow;
    if (empty) w->answers[QStringLiteral("/medicines")] = json::array();
    w->open(new MedicinesScreen(*w->api));
    return w->root;
}

QWidget* treatmentForm(bool errors)
{
    auto* w = new HealthWindow;
    auto* form = w->open(new TreatmentFormScreen(*w->api, QStringLiteral("a1"), std::nullopt));
    if (errors) {
        form->findChild<AppDateField*>()->setText(QStringLiteral("31.02.2026"));
        form->findChild<QLineEdit*>(QStringLiteral("treatmentDose"))
            ->setText(QStringLiteral("Sabah ve akşam onar mililitre, kas içine, beş gün boyunca"));
        // The click comes last because it runs the save handler at once, on the values set above.
        form->findChild<QPushButton*>(QStringLiteral("saveButton"))->click();
    } else {
        auto* picker = form->findChild<QComboBox*>(QStringLiteral("medicineCombo"));
        picker->setCurrentIndex(3);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted
        // by hand for whatever listens to it.
        emit picker->activated(3);
        form->findChild<QLineEdit*>(QStringLiteral("treatmentDose"))->setText(QStringLiteral("20 ml"));
        form->findChild<QPlainTextEdit*>(QStringLiteral("treatmentNote"))
            ->setPlainText(QStringLiteral("Sol arka meme; veteriner Ahmet Bey"));
    }
    return w->root;
}

// Builds a treatment given daysAgo days before today, with each withdrawal ending that many days
// after it. For t1, given yesterday, milk 3 and meat 10 end in 2 and 9 days; for t4, given 90 days
// ago, both ended long since.
json treatment(const char* id, const char* medicine, int daysAgo, const json& dose, const json& note, int milk,
               int meat)
{
    const QDate day = todayDateOnly().addDays(-daysAgo);
    // Zero days means no withdrawal and gives null. The return type is spelled out because the two
    // branches return different types.
    const auto end = [&day](int days) -> json {
        if (days == 0) return nullptr;
        return formatApiDate(day.addDays(days)).toStdString();
    };
    return {{"id", id},       {"animalId", "a1"},   {"medicineId", "m"},
            {"medicineName", medicine},            {"date", formatApiDate(day).toStdString()},
            {"dose", dose},   {"note", note},       {"milkWithdrawalUntil", end(milk)},
            {"meatWithdrawalUntil", end(meat)}};
}

QWidget* treatmentsSection()
{
    auto* w = new HealthWindow;
    w->answers[QStringLiteral("/treatments")] =
        json::array({treatment("t1", "Penisilin G Prokain", 1, "20 ml", "Sol arka meme; veteriner Ahmet Bey", 3, 10),
                     treatment("t2", "Meloksikam", 4, "2 tablet", nullptr, 5, 15),
                     treatment("t3", "İyot Spreyi", 20, nullptr, "Tırnak arası yara", 0, 0),
                     treatment("t4", "Oksitetrasiklin LA", 90, "15 ml", nullptr, 7, 28)});
    // The section as the animal detail holds it: in the content column under the other sections.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 20, 24, 28);
    // Equal maximum and minimum widths fix the section at 820, centred in the 1052 that the side
    // margins leave of a 1100 wide page.
    auto* section = new TreatmentsSection(*w->api, QStringLiteral("a1"), [] {});
    section->setMaximumWidth(820);
    column->addWidget(section, 0, Qt::AlignHCenter);
    column->addStretch(1);
    section->setMinimumWidth(820);
    w->stack->setFirstPage(page);
    // open() does not fit here: the page is a plain widget, and the busy state belongs to the
    // section's state view.
    w->settle([section] { return section->states()->isBusy(); });
    return w->root;
}

// The lambdas put off the building: this object is made during static initialisation, when no
// QApplication exists yet and no widget may be created.
const GalleryRegistration pages({
    {QStringLiteral("health_medicines_full"), [] { return medicinesPage(false); }},
    {QStringLiteral("health_medicines_empty"), [] { return medicinesPage(true); }},
    {QStringLiteral("health_treatment_form_new"), [] { return treatmentForm(false); }},
    {QStringLiteral("health_treatment_form_errors"), [] { return treatmentForm(true); }},
    {QStringLiteral("health_treatments_section_full"), [] { return treatmentsSection(); }},
});

}  // namespace
}  // namespace koravel::gallery
