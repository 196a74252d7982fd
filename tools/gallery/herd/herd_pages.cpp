// Gallery pages of the herd: the animal list in its states, the animal form and the animal detail.
// Each page talks to a scripted loopback service, so the screens run exactly as in the app.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/api/api_client.h"
#include "core/dates.h"
#include "gallery.h"
#include "gallery_herd.h"
#include "http_stub.h"
#include "screens/herd/animal_detail_screen.h"
#include "screens/herd/animal_form_screen.h"
#include "screens/herd/animal_list_screen.h"
#include "screens/herd/mother_picker_screen.h"
#include "screens/herd/withdrawal_list_screen.h"
#include "ui_kit/app_date_field.h"
#include "ui_kit/page_stack.h"
#include "ui_kit/transient_messages.h"

namespace koravel::gallery {
namespace {

using nlohmann::json;
using test::HttpStub;
using test::StubRequest;
using test::StubResponse;

// A window like the app's root: a page stack and the transient messages, with a scripted service.
struct Window {
    // Plain pointers without ownership: stack, stub and client all belong to root. A Window can be
    // copied and dropped freely, and whoever deletes root deletes the rest.
    QWidget* root;
    PageStack* stack;
    HttpStub* stub;
    ApiClient* api;
};

// Builds the window without showing it or waiting. The page functions below return at once, so the
// answers arrive during the page's settleMs, unlike in the health pages, which wait while they
// build.
Window makeWindow()
{
    auto* root = new QWidget;
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    auto* stack = new PageStack(root);
    column->addWidget(stack);
    new TransientMessages(root);
    auto* stub = new HttpStub(root);
    // The client needs the stub's origin, so the stub has to exist first. What the stub answers is
    // set later by each page, before it creates its screen.
    auto* api = new ApiClient(stub->origin(), QStringLiteral("gallery"), std::nullopt, {}, root);
    return {root, stack, stub, api};
}

// Indexed by n % 5, so every fifth animal (4, 9, 14 and so on) has no gender and animal 3 is
// female.
const char* const genders[] = {"FEMALE", "FEMALE", "MALE", "FEMALE", nullptr};

// Derives each field from n alone, so the same number gives the same animal in the list, the
// detail and the form; only the withdrawal dates move with today. Animal 3 gets ear tag TR 34 1021
// (1000 + 3 * 7), birth date 2019-04-04 and status ALIVE, while 17 is SOLD and 23 is DEAD.
json animal(int n)
{
    const std::string number = std::to_string(n);
    const char* gender = genders[n % 5];
    const char* status = n % 17 == 0 ? "SOLD" : (n % 23 == 0 ? "DEAD" : "ALIVE");
    json birth = nullptr;
    // Every seventh animal has no birth date. For the others the day is at most 27, so it exists
    // in every month, and month and day are padded to two digits for the ISO form.
    if (n % 7 != 0)
        birth = QStringLiteral("%1-%2-%3")
                    .arg(2016 + n % 8)
                    .arg(1 + n % 12, 2, 10, QLatin1Char('0'))
                    .arg(1 + n % 27, 2, 10, QLatin1Char('0'))
                    .toStdString();
    // The gender pointer is tested before a std::string is made from it, since building one from
    // null is undefined; an animal without gender falls into the breeding group. Milk withdrawal
    // is set where n % 6 is 1 and ends n % 5 days from today, so for 25 it ends today. Meat
    // withdrawal is set where n % 12 is 1.
    return {{"id", "a" + number},
            {"animalNo", number},
            {"earTagNo", "TR 34 " + std::to_string(1000 + n * 7)},
            {"farmNo", "TR-34-0072"},
            {"birthDate", birth},
            {"gender", gender ? json(gender) : json(nullptr)},
            {"purpose", gender && std::string(gender) == "MALE" ? "FATTENING" : "BREEDING"},
            {"category", gender && std::string(gender) == "MALE" ? "FATTENING" : "BREEDING_COW"},
            {"magnetApplied", n % 3 == 0},
            {"magnetAppliedAt", nullptr},
            {"status", status},
            {"statusChangedAt", nullptr},
            {"motherId", nullptr},
            {"calvingCount", n % 4},
            // A few animals under treatment: their milk (and some their meat) in withdrawal.
            {"milkWithdrawalUntil", n % 6 == 1 ? json(formatApiDate(todayDateOnly().addDays(n % 5)).toStdString()) : json()},
            {"meatWithdrawalUntil", n % 12 == 1 ? json(formatApiDate(todayDateOnly().addDays(20)).toStdString()) : json()}};
}

json page(int total, int number)
{
    json data = json::array();
    // Pages count from 1 and hold 50 rows: page 3 of 120 gives animals 101 to 120. A page past the
    // end, or a total of 0, gives an empty array while total stays as passed.
    for (int i = (number - 1) * 50 + 1; i <= std::min(total, number * 50); ++i) data.push_back(animal(i));
    return {{"data", data}, {"total", total}, {"page", number}, {"limit", 50}};
}

// Only total follows the argument; the group counts are fixed and do not add up to it.
json stats(int total)
{
    return {{"total", total},  {"calf", {{"total", 18}, {"female", 11}, {"male", 7}}},
            {"heifer", 24},    {"breedingCow", 61},
            {"fattening", 17}, {"dryPeriod", 9}};
}

// The report of animal a3. A null statusDate becomes JSON null. Without histories the three
// history arrays are still present but empty, and calvingCount drops to 0 to match.
json report(const char* gender, const char* status, const char* statusDate, bool histories)
{
    json value = {{"id", "a3"},
                  {"animalNo", "3"},
                  {"earTagNo", "TR 34 1021"},
                  {"birthDate", "2019-04-12"},
                  {"ageInYears", 6},
                  {"gender", gender},
                  {"calvingCount", histories ? 3 : 0},
                  {"magnetApplied", true},
                  {"magnetAppliedAt", "2020-05-02"},
                  {"status", status},
                  {"statusChangedAt", statusDate ? json(statusDate) : json(nullptr)},
                  {"reproductiveHistory", json::array()},
                  {"vaccineHistory", json::array()},
                  {"vitaminHistory", json::array()}};
    if (histories) {
        // The outer braces become a JSON array because their elements are objects, not pairs of a
        // key and a value.
        value["reproductiveHistory"] = {
            {{"id", "e1"},
             {"eventType", "INSEMINATION"},
             {"eventDate", "2025-01-14"},
             {"confirmed", true},
             {"semenBreed", "Simental"},
             {"expectedCalvingDate", "2025-10-24"},
             {"expectedDryOffDate", "2025-08-25"},
             {"expectedRebreedingDate", "2025-02-04"}},
            {{"id", "e2"}, {"eventType", "BIRTH"}, {"eventDate", "2024-09-30"}, {"calfGender", "FEMALE"}}};
        value["vaccineHistory"] = {
            {{"id", "v1"}, {"vaccineTypeName", "Şap"}, {"givenDate", "2025-03-01"}, {"nextDueDate", "2025-09-01"}},
            {{"id", "v2"},
             {"vaccineTypeName", "Brusella"},
             {"givenDate", "2024-11-20"},
             {"nextDueDate", "2025-11-20"}}};
        value["vitaminHistory"] = {
            {{"id", "t1"}, {"vitaminTypeName", "AD3E"}, {"givenDate", "2025-02-10"}, {"nextDueDate", "2025-05-10"}}};
    }
    return value;
}

// The animal record that goes with a report: animal 3 with the report's gender and status, so that
// both answers describe the same animal. Purpose and category are worked out again from the
// gender, since animal(3) is female and would keep its breeding values for a male. The report must
// hold gender and status, because reading a missing key of a const json is undefined.
json animalFor(const json& report)
{
    json value = animal(3);
    value["gender"] = report["gender"];
    value["status"] = report["status"];
    value["purpose"] = report["gender"] == "MALE" ? "FATTENING" : "BREEDING";
    value["category"] = report["gender"] == "MALE" ? "FATTENING" : "BREEDING_COW";
    return value;
}

}  // namespace

// Serves a herd of `total`, the stats and the detail of animal a3.
void serveHerd(HttpStub* stub, int total, json detail)
{
    // The handler outlives this call, so it keeps its own copies of total and detail.
    stub->setHandler([total, detail](const StubRequest& r) -> std::optional<StubResponse> {
        // Must be tested before the "/animals/" prefix below, which matches this path too and
        // would answer with a single animal.
        if (r.path == QLatin1String("/animals/stats")) return StubResponse::json(200, stats(total));
        if (r.path == QLatin1String("/animals")) {
            // Any category filter finds nothing, whatever the size of the herd.
            if (r.query().hasQueryItem(QStringLiteral("category"))) return StubResponse::json(200, page(0, 1));
            return StubResponse::json(200, page(total, r.query().queryItemValue(QStringLiteral("page")).toInt()));
        }
        if (r.path.startsWith(QLatin1String("/reports/animals/"))) return StubResponse::json(200, detail);
        // The id in the path is not looked at: every animal asked for gets the record made from
        // detail. A page that needs two different animals, such as familyPage, has to set its own
        // handler.
        if (r.path.startsWith(QLatin1String("/animals/"))) return StubResponse::json(200, animalFor(detail));
        return std::nullopt;
    });
}

// The herd used unless a page passes its own detail: a3 as a living female with histories. Both
// overloads stand outside the unnamed namespace because gallery_herd.h declares them for other
// pages.
void serveHerd(HttpStub* stub, int total) { serveHerd(stub, total, report("FEMALE", "ALIVE", nullptr, true)); }

namespace {

// The optional step `after` runs as soon as the screen is on the stack. Nothing here waits for
// answers, so it must work on a list that may still be loading. It is tested first because calling
// an empty std::function throws.
QWidget* listPage(int total, const std::function<void(Window&, AnimalListScreen*)>& after = {})
{
    Window w = makeWindow();
    serveHerd(w.stub, total);
    auto* screen = new AnimalListScreen(*w.api);
    w.stack->setFirstPage(screen);
    if (after) after(w, screen);
    return w.root;
}

QWidget* listLoading()
{
    Window w = makeWindow();
    // Every path gets the same silent reply, the stats as well as the list, so no part of the
    // screen moves on from loading.
    w.stub->setHandler([](const StubRequest&) { return std::optional<StubResponse>(StubResponse::silent()); });
    w.stack->setFirstPage(new AnimalListScreen(*w.api));
    return w.root;
}

QWidget* listError()
{
    Window w = makeWindow();
    // The list and its stats fail alike, so neither half of the screen shows data beside the
    // error.
    w.stub->on("GET", "/animals", StubResponse::json(503, {{"message", "Sunucu şu anda yanıt vermiyor."}}));
    w.stub->on("GET", "/animals/stats", StubResponse::json(503, {{"message", "Sunucu şu anda yanıt vermiyor."}}));
    w.stack->setFirstPage(new AnimalListScreen(*w.api));
    return w.root;
}

// Without an animal the form is for a new one; with one it edits that animal. The stub gets no
// handler here, so a page whose form must look something up needs its own function, as
// motherFormPage has.
QWidget* formPage(std::optional<Animal> animal, bool withErrors)
{
    Window w = makeWindow();
    auto* form = new AnimalFormScreen(*w.api, std::move(animal));
    w.stack->setFirstPage(form);
    if (withErrors) {
        // The fields are found by object name, and findChild returns null for an unknown one, so
        // renaming a field in the form means renaming it here as well.
        form->findChild<QLineEdit*>(QStringLiteral("animalEarTag"))->setText(QStringLiteral("TR 34 1021"));
        // Counted from today so that the birth date stays in the future whenever the gallery runs.
        // The dots are taken out, leaving the digits alone.
        form->findChild<AppDateField*>(QStringLiteral("animalBirthDate"))
            ->setText(formatTrDate(todayDateOnly().addDays(3)).remove(QLatin1Char('.')));
        form->findChild<QComboBox*>(QStringLiteral("animalGender"))->setCurrentIndex(1);
        form->findChild<QComboBox*>(QStringLiteral("animalStatus"))->setCurrentIndex(2);
        form->findChild<AppDateField*>(QStringLiteral("animalStatusDate"))->setText(QStringLiteral("3104"));
        // The click runs the form's save handler at once, so it has to follow all the fields.
        form->findChild<QPushButton*>(QStringLiteral("animalSave"))->click();
    }
    return w.root;
}

// Animal 3 as sold, with the birth and magnet dates that report() also gives. It goes through
// Animal::fromJson, so the JSON keys here must be those the parser reads.
Animal editedAnimal()
{
    json value = animal(3);
    value["farmNo"] = "TR-34-0072";
    value["birthDate"] = "2019-04-12";
    value["magnetApplied"] = true;
    value["magnetAppliedAt"] = "2020-05-02";
    value["status"] = "SOLD";
    value["statusChangedAt"] = "2025-03-18";
    return Animal::fromJson(value);
}

QWidget* detailPage(json detail)
{
    Window w = makeWindow();
    serveHerd(w.stub, 1, std::move(detail));
    w.stack->setFirstPage(new AnimalDetailScreen(*w.api, QStringLiteral("a3")));
    return w.root;
}

// The detail of a treated cow with her mother and two calves.
QWidget* familyPage()
{
    Window w = makeWindow();
    json detail = report("FEMALE", "ALIVE", nullptr, true);
    json cow = animalFor(detail);
    // This id ties three places together: animal(9) carries it as its own id, and the handler
    // below answers its path with the mother.
    cow["motherId"] = "a9";
    // Animal 3 has no withdrawal of its own (3 % 6 is not 1), so both ends are set here, counted
    // from today to stay in the future.
    cow["milkWithdrawalUntil"] = formatApiDate(todayDateOnly().addDays(3)).toStdString();
    cow["meatWithdrawalUntil"] = formatApiDate(todayDateOnly().addDays(15)).toStdString();
    // The first calf matches the BIRTH event in report(), a female on 2024-09-30; the second was
    // born on the calving date that the insemination there expects.
    cow["offspring"] = {{{"id", "a31"}, {"animalNo", "31"}, {"earTagNo", "TR 34 1241"}, {"gender", "FEMALE"},
                         {"birthDate", "2024-09-30"}, {"status", "ALIVE"}},
                        {{"id", "a44"}, {"animalNo", "44"}, {"earTagNo", "TR 34 1332"}, {"gender", "MALE"},
                         {"birthDate", "2025-10-24"}, {"status", "SOLD"}}};
    json mother = animal(9);
    // 9 % 5 is 4, which leaves animal 9 without a gender, so a mother has to be given one.
    mother["gender"] = "FEMALE";
    w.stub->setHandler([detail, cow, mother](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.path.startsWith(QLatin1String("/reports/animals/"))) return StubResponse::json(200, detail);
        if (r.path == QLatin1String("/animals/a9")) return StubResponse::json(200, mother);
        if (r.path == QLatin1String("/animals/a3")) return StubResponse::json(200, cow);
        return std::nullopt;
    });
    w.stack->setFirstPage(new AnimalDetailScreen(*w.api, QStringLiteral("a3")));
    return w.root;
}

QWidget* motherFormPage()
{
    Window w = makeWindow();
    serveHerd(w.stub, 40);
    Animal edited = editedAnimal();
    // The JSON of animal(3) has a null motherId, so the mother is set on the parsed animal.
    edited.motherId = QStringLiteral("a9");
    w.stack->setFirstPage(new AnimalFormScreen(*w.api, edited));
    return w.root;
}

QWidget* motherPickerPage()
{
    Window w = makeWindow();
    // Forty animals fit on one page of 50, so the first answer already holds the whole herd.
    serveHerd(w.stub, 40);
    w.stack->setFirstPage(new MotherPickerScreen(*w.api, {QStringLiteral("a3")}));
    return w.root;
}

QWidget* withdrawalListPage()
{
    Window w = makeWindow();
    w.stub->setHandler([](const StubRequest& r) -> std::optional<StubResponse> {
        if (r.path != QLatin1String("/animals")) return std::nullopt;
        json data = json::array();
        // Each of these numbers leaves 1 when divided by 6, so all have a milk withdrawal, ending
        // in 1, 2, 3, 4 and 0 days; 1, 13 and 25 also have one for meat. The handler ignores the
        // query, so other numbers would be listed without a withdrawal. The total below must match
        // the count here.
        for (int n : {1, 7, 13, 19, 25}) data.push_back(animal(n));
        return StubResponse::json(200, {{"data", data}, {"total", 5}, {"page", 1}, {"limit", 50}});
    });
    w.stack->setFirstPage(new WithdrawalListScreen(*w.api, {}));
    return w.root;
}

// Names are looked up elsewhere: the hint page in tour_pages.cpp builds on herd_form_create and
// ends in qFatal if it is missing. Pages that need more than one round of answers give 600 ms; the
// others keep the default 150.
const GalleryRegistration registration({
    // The detail is drawn again once the animal and its mother have been read: time for three answers.
    {QStringLiteral("herd_detail_family"), [] { return familyPage(); }, 600},
    {QStringLiteral("herd_form_mother"), [] { return motherFormPage(); }},
    {QStringLiteral("herd_mother_picker"), [] { return motherPickerPage(); }},
    {QStringLiteral("herd_withdrawal_list"), [] { return withdrawalListPage(); }},
    {QStringLiteral("herd_list_empty"), [] { return listPage(0); }},
    {QStringLiteral("herd_list_filtered_empty"),
     [] {
         // The herd is empty already; the click adds an active filter, so this page differs from
         // herd_list_empty only by that.
         return listPage(0, [](Window&, AnimalListScreen* screen) {
             screen->findChild<QPushButton*>(QStringLiteral("filter_HEIFER"))->click();
         });
     }},
    {QStringLiteral("herd_list_loading"), [] { return listLoading(); }},
    {QStringLiteral("herd_list_error"), [] { return listError(); }},
    {QStringLiteral("herd_list_120_selected"),
     [] { return listPage(120, [](Window&, AnimalListScreen* screen) { screen->select(QStringLiteral("a3")); }); }, 600},
    {QStringLiteral("herd_form_create"), [] { return formPage(std::nullopt, false); }},
    {QStringLiteral("herd_form_edit"), [] { return formPage(editedAnimal(), false); }},
    {QStringLiteral("herd_form_errors"), [] { return formPage(std::nullopt, true); }},
    {QStringLiteral("herd_detail_female"), [] { return detailPage(report("FEMALE", "ALIVE", nullptr, true)); }, 600},
    {QStringLiteral("herd_detail_male"), [] { return detailPage(report("MALE", "ALIVE", nullptr, false)); }, 600},
    {QStringLiteral("herd_detail_sold"), [] { return detailPage(report("FEMALE", "SOLD", "2025-03-18", true)); }, 600},
    {QStringLiteral("herd_detail_dead"), [] { return detailPage(report("MALE", "DEAD", "2024-12-02", false)); }, 600},
});

}  // namespace
}  // namespace koravel::gallery
