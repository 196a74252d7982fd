// File exports: the finance summary of a month or a year, the breeding-animal report and the
// fertility report, as PDF or XLSX. The figures are the dashboard's own (the same summaries, read back
// from their exact texts; the fertility lists and figures of domain/fertility); the herd report
// streams its rows from one database cursor. And the farmer's take-out: all his records as CSV files
// in one ZIP, the animals' file in the import's own columns so that it imports back as the same herd.
#include "domain/fertility.h"
#include "domain/text.h"
#include "export/document.h"
#include "finance/finance.h"
#include "routes/fertility_input.h"
#include "routes/finance_input.h"
#include "routes/routes.h"
#include "store/accounts.h"
#include "store/fertility.h"
#include "store/finance.h"
#include "store/herd.h"
#include "store/takeout.h"

#include <cmath>
#include <memory>

#include <zip.h>

namespace koravel::routes {

namespace {

using exporter::Cell;
using exporter::Column;
using exporter::Document;
using exporter::Kind;
using exporter::Table;
using http::Ctx;
using http::Json;

// Indexed by month minus one, so Ocak is entry 0. Read through _monthName, which checks the range
// before it looks here.
const char* const kMonthNames[] = {"Ocak",   "Şubat",   "Mart",  "Nisan", "Mayıs", "Haziran",
                                   "Temmuz", "Ağustos", "Eylül", "Ekim",  "Kasım", "Aralık"};

// Accepts the two exact lower-case words and answers 400 for a missing or any other value. The
// handlers call it before they touch the database, so a bad request costs no query.
std::string _format(const Ctx& c)
{
    auto f = c.query("format");
    if (!f || (*f != "pdf" && *f != "xlsx"))
        throw http::HttpError(400, "\"format\" parametresi pdf ya da xlsx olmalı.", "format");
    return *f;
}

// The drawing happens inside this call, as the argument to c.bytes, and that is when the tables'
// next functions are pulled. Whatever those functions read from (a vector, a database cursor) must
// therefore stay alive until _send returns. The checkpoint holds a reference to c, so doc must not
// be drawn after the request is over. A format other than pdf falls to XLSX, which is why _format
// has to check it first.
void _send(Ctx& c, Document& doc, const std::string& format, const std::string& baseName)
{
    doc.checkpoint = [&c] { c.stopIfGone(); };  // a client that left stops the drawing
    if (format == "pdf") {
        c.bytes(200, "application/pdf", exporter::renderPdf(doc), baseName + ".pdf");
    } else {
        c.bytes(200, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", exporter::renderXlsx(doc),
                baseName + ".xlsx");
    }
}

// A farm without a stored name gives an empty string, so the export goes on without one instead of
// failing.
std::string _farmName(db::Connection& db, const std::string& farmId)
{
    return store::accounts::farmName(db, farmId).value_or(std::string());
}

// A table over rows made in advance (the finance tables are short).
Table _fixed(std::string title, std::vector<Column> columns, std::vector<std::vector<Cell>> rows)
{
    // The rows and the read position live on the heap and are shared by the closure below, because
    // the Table is moved into the document after this function has returned.
    auto data = std::make_shared<std::vector<std::vector<Cell>>>(std::move(rows));
    auto pos = std::make_shared<size_t>(0);
    Table t{std::move(title), std::move(columns), static_cast<std::int64_t>(data->size()), {}};
    // Hands out one row per call and returns false once they are used up. The position is never
    // set back, so a table can be read through once; copies of the closure share that one
    // position.
    t.next = [data, pos](std::vector<Cell>& out) {
        if (*pos >= data->size()) return false;
        out = (*data)[(*pos)++];
        return true;
    };
    return t;
}

// An amount text of a summary ("1234.50") back to its exact hundredths.
std::int64_t _h(const Json& j, const char* key)
{
    // "1234.50" becomes 123450, with no floating point on the way. Text that does not parse counts
    // as 0. The key itself has to be there, so optional keys are tested with contains before they
    // come here.
    return money::parseScaled(j.at(key).get<std::string>(), 2).value_or(0);
}

// For figures that may be absent from the summary: a missing key shows a dash rather than a 0,
// which would read as a measured value. All kinds passed here (Money, Liters, Percent) come as
// texts that _h turns into hundredths; the kind only tells how to show them.
Cell _figure(const Json& j, const char* key, Kind kind)
{
    if (!j.contains(key)) return Cell::of("—");
    return Cell::number(_h(j, key), kind);
}

// Takes the row by value, so a braced list can be marked in place; used for total and net rows.
std::vector<Cell> _strong(std::vector<Cell> row)
{
    for (auto& c : row) c.strong = true;
    return row;
}

// A number outside 1 to 12 is written as digits, so a 0 gives "0" and the name array is not read
// out of bounds.
std::string _monthName(int m) { return m >= 1 && m <= 12 ? kMonthNames[m - 1] : std::to_string(m); }

// Shared by the summary tables of the monthly and the yearly document. The second column is
// declared as Money, yet liters, percentages and counts stand in it too, so the cells there are
// built with a kind of their own. The numbers 2.2 and 1.4 are width weights.
const std::vector<Column> _figureColumns = {{"Kalem", Kind::Text, 2.2}, {"Değer", Kind::Money, 1.4}};

// Fills doc with four tables: summary, expense breakdown, milk days and expense lines. The first
// three come from the one loaded month m, the last from a query of its own, so the caller must
// hold one read transaction around the whole call for the totals and the lines to agree.
void _monthlyDocument(db::Connection& db, const std::string& farmId, int year, int month, Document& doc)
{
    const auto m = finance::loadMonth(db, farmId, year, month);
    const Json s = finance::monthlySummaryJson(m, clock::today().iso());
    // Read apart from the other figures because its sign picks the label further down: 0 or more
    // is "Net Kâr", below 0 is "Net Zarar". The amount keeps its minus sign, so a loss of 150.00
    // is shown as -15000 hundredths beside "Net Zarar".
    const std::int64_t net = _h(s, "netProfitLoss");
    doc.title = _monthName(month) + " " + std::to_string(year) + " Finans Özeti";
    doc.period = "Dönem: " + exporter::formatTrDate(finance::monthStart(year, month)) + " – " +
        exporter::formatTrDate(finance::monthEnd(year, month));

    const Json econ = finance::monthEconomicsJson(m);
    doc.tables.push_back(
        _fixed("Özet", _figureColumns,
               {
                   {Cell::of("Toplam Süt"), _figure(s, "totalMilkLiters", Kind::Liters)},
                   {Cell::of("Süt Geliri"), _figure(s, "totalMilkIncome", Kind::Money)},
                   {Cell::of("Toplam Gider"), _figure(s, "totalExpense", Kind::Money)},
                   _strong({Cell::of(net >= 0 ? "Net Kâr" : "Net Zarar"), Cell::number(net, Kind::Money)}),
                   {Cell::of("Ort. Yağ %"), _figure(s, "avgFatPct", Kind::Percent)},
                   {Cell::of("Ort. Protein %"), _figure(s, "avgProteinPct", Kind::Percent)},
                   {Cell::of("Hayvan Başına Süt (Ay Ort., günlük)"), _figure(s, "avgMilkPerAnimal", Kind::Liters)},
                   {Cell::of("Süt girilen gün"), Cell::number(econ["enteredDays"].get<std::int64_t>(), Kind::Integer)},
                   {Cell::of("Ayın gün sayısı"), Cell::number(econ["daysInMonth"].get<std::int64_t>(), Kind::Integer)},
               }));

    std::vector<std::vector<Cell>> breakdown;
    // The total is taken from the summary, not added up here, so it is the same figure as "Toplam
    // Gider" in the first table. Without any category the table stays empty and gets no total row.
    for (const auto& b : s["expenseBreakdown"])
        breakdown.push_back({Cell::of(b["categoryName"].get<std::string>()), Cell::number(_h(b, "amount"))});
    if (!breakdown.empty()) breakdown.push_back(_strong({Cell::of("Toplam"), Cell::number(_h(s, "totalExpense"))}));
    doc.tables.push_back(
        _fixed("Gider Dağılımı", {{"Kategori", Kind::Text, 2.2}, {"Tutar", Kind::Money, 1.4}}, std::move(breakdown)));

    std::vector<std::vector<Cell>> days;
    for (const auto& d : m.milk) {
        // Each day's derived figures come from milkDayJson, which is given the month as well as
        // the day. The price is already an integer on the record and is used directly, while the
        // other amounts are texts and go through _h.
        const Json j = finance::milkDayJson(d, m);
        const Json& e = j["economics"];
        // Seven cells in the order of the column list below. The last three start blank and are
        // filled by index when their key exists, so a day without an animal count shows empty
        // cells instead of zeros. A new column put before them would shift the indexes 4, 5 and 6.
        std::vector<Cell> row = {Cell::of(d.date),
                                 Cell::number(_h(j, "liters")),
                                 Cell::number(d.priceKurus),
                                 Cell::number(_h(e, "incomeTotal")),
                                 Cell::of(""),
                                 Cell::of(""),
                                 Cell::of("")};
        if (j.contains("milkingAnimalCount")) row[4] = Cell::number(j["milkingAnimalCount"].get<std::int64_t>());
        if (j.contains("avgPerAnimal")) row[5] = Cell::number(_h(j, "avgPerAnimal"));
        if (e.contains("perAnimal")) row[6] = Cell::number(_h(e["perAnimal"], "net"));
        days.push_back(std::move(row));
    }
    doc.tables.push_back(_fixed("Süt Kayıtları",
                                {{"Tarih", Kind::Date, 1.0},
                                 {"Litre", Kind::Liters, 1.1},
                                 {"Fiyat / L", Kind::Money, 0.9},
                                 {"Gelir", Kind::Money, 1.2},
                                 {"Sağmal", Kind::Integer, 0.9},
                                 {"Hayvan Başı", Kind::Liters, 1.25},
                                 {"Net / Hayvan", Kind::Money, 1.35}},
                                std::move(days)));

    std::vector<std::vector<Cell>> expenses;
    // Uses the same two month bounds that the period line prints, so the lines listed belong to
    // the period named at the top.
    for (const auto& e :
         store::finance::expenseLines(db, farmId, finance::monthStart(year, month), finance::monthEnd(year, month)))
        expenses.push_back(
            {Cell::of(e.date), Cell::of(e.category), Cell::of(e.description), Cell::number(e.amountKurus)});
    doc.tables.push_back(_fixed("Giderler",
                                {{"Tarih", Kind::Date, 1},
                                 {"Kategori", Kind::Text, 1.4},
                                 {"Açıklama", Kind::Text, 2.2},
                                 {"Tutar", Kind::Money, 1.2}},
                                std::move(expenses)));
}

// Fills doc with the year's summary, a table of months and the yearly expense lines. Two kinds of
// expense are kept apart: totalExpense holds the monthly ones and totalYearlyExpense those booked
// for the whole year. As in _monthlyDocument, the caller's read transaction keeps the summary and
// the lines in step.
void _yearlyDocument(db::Connection& db, const std::string& farmId, int year, Document& doc)
{
    const Json y = finance::yearlySummaryJson(db, farmId, year, clock::today().iso());
    const std::int64_t net = _h(y, "netProfitLoss");
    doc.title = std::to_string(year) + " Yıllık Kâr/Zarar";
    doc.period = "Dönem: 01.01." + std::to_string(year) + " – 31.12." + std::to_string(year);

    // The year's liters are added up from the months while their rows are built; the money totals
    // below come ready from the summary.
    std::int64_t liters = 0;
    std::vector<std::vector<Cell>> months;
    for (const auto& m : y["months"]) {
        liters += _h(m, "totalMilkLiters");
        months.push_back({Cell::of(_monthName(m["month"].get<int>())), Cell::number(_h(m, "totalMilkLiters")),
                          Cell::number(_h(m, "totalMilkIncome")), Cell::number(_h(m, "totalExpense")),
                          Cell::number(_h(m, "netProfitLoss"))});
    }
    // The months' own net excludes the yearly expenses; the total row shows the year's monthly figures.
    months.push_back(
        _strong({Cell::of("Toplam"), Cell::number(liters), Cell::number(_h(y, "totalIncome")),
                 Cell::number(_h(y, "totalExpense")), Cell::number(_h(y, "totalIncome") - _h(y, "totalExpense"))}));

    doc.tables.push_back(
        _fixed("Özet", _figureColumns,
               {
                   {Cell::of("Süt Geliri"), _figure(y, "totalIncome", Kind::Money)},
                   {Cell::of("Aylık giderler"), _figure(y, "totalExpense", Kind::Money)},
                   {Cell::of("Yıllık giderler"), _figure(y, "totalYearlyExpense", Kind::Money)},
                   _strong({Cell::of(net >= 0 ? "Net Kâr" : "Net Zarar"), Cell::number(net, Kind::Money)}),
                   {Cell::of("En kârlı ay"), Cell::of(_monthName(y["bestMonth"].get<int>()))},
                   {Cell::of("En zararlı ay"), Cell::of(_monthName(y["worstMonth"].get<int>()))},
               }));
    doc.tables.push_back(_fixed("Aylar",
                                {{"Ay", Kind::Text, 1.1},
                                 {"Süt", Kind::Liters, 1.3},
                                 {"Süt Geliri", Kind::Money, 1.4},
                                 {"Aylık Gider", Kind::Money, 1.4},
                                 {"Net", Kind::Money, 1.4}},
                                std::move(months)));

    std::vector<std::vector<Cell>> yearly;
    for (const auto& e : store::finance::yearlyExpenseLines(db, farmId, year))
        yearly.push_back({Cell::of(e.category), Cell::of(e.description), Cell::number(e.amountKurus)});
    // The total row is added only when there are lines, and its blank middle cell keeps the amount
    // under the third column.
    if (!yearly.empty())
        yearly.push_back(_strong({Cell::of("Toplam"), Cell::of(""), Cell::number(_h(y, "totalYearlyExpense"))}));
    doc.tables.push_back(_fixed(
        "Yıllık Giderler", {{"Kategori", Kind::Text, 1.4}, {"Açıklama", Kind::Text, 2.4}, {"Tutar", Kind::Money, 1.2}},
        std::move(yearly)));
}

// Checks scope, format, year and month first, then opens one read transaction and lets the scope
// choose the document. Both builders copy their rows into memory through _fixed, so the drawing in
// _send asks nothing more of the database.
void _financeExport(Ctx& c)
{
    auto scope = c.query("scope");
    if (!scope || (*scope != "monthly" && *scope != "yearly"))
        throw http::HttpError(400, "\"scope\" parametresi monthly ya da yearly olmalı.", "scope");
    const std::string format = _format(c);
    const int year = finput::queryYear(c);
    // 0 stands for the yearly scope from here on; the branch below and the file name depend on it.
    const int month = *scope == "monthly" ? finput::queryMonth(c) : 0;

    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Read);
    Document doc;
    doc.farmName = _farmName(db, farmId);
    std::string name = "finans-ozeti-" + std::to_string(year);
    if (month) {
        _monthlyDocument(db, farmId, year, month, doc);
        // Pads the month to two digits so that file names sort by date: March 2024 gives
        // finans-ozeti-2024-03.
        name += month < 10 ? "-0" + std::to_string(month) : "-" + std::to_string(month);
    } else {
        _yearlyDocument(db, farmId, year, doc);
    }
    _send(c, doc, format, name);
    tx.commit();
}

// Differs from the finance export in that its rows are not collected first: the table pulls them
// from an open cursor while the file is drawn. The transaction and the cursor must both last until
// _send is done.
void _reportExport(Ctx& c)
{
    const std::string format = _format(c);
    std::optional<std::string> search;
    std::string searchText;
    // Two forms of the search are kept: the trimmed text as typed, which is printed in the period
    // line, and the folded one, which goes to the queries. A search of blanks folds to nothing and
    // leaves search unset, so the report covers the whole list and prints no search.
    if (auto s = c.query("search")) {
        searchText = text::trim(*s);
        std::string folded = text::fold(searchText);
        if (!folded.empty()) search = folded;
    }
    const Date today = clock::today();
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Read);

    // The rows of the report list (breeding, living, same search and order), read by one cursor.
    const std::int64_t total = store::herd::countReportAnimals(db, farmId, search);
    // The count and the cursor take the same farm and the same folded search within one
    // transaction, so the total announced in the header and in the table matches the rows that
    // follow.
    auto rows = store::herd::reportRows(db, farmId, search, today);

    Document doc;
    doc.farmName = _farmName(db, farmId);
    doc.title = "Anaç Hayvan Raporu";
    doc.landscape = true;  // ten columns, five of them days: across the page they stay readable
    doc.period =
        "Tarih: " + today.tr() + (search ? " • Arama: " + searchText : "") + " • " + std::to_string(total) + " hayvan";
    Table t{"Anaç Hayvanlar",
            {{"Hayvan No", Kind::Text, 1},
             {"Küpe No", Kind::Text, 1.5},
             {"Doğum Tarihi", Kind::Date, 1.1},
             {"Yaş", Kind::Integer, 0.5},
             {"Cinsiyet", Kind::Text, 0.8},
             {"Buzağı", Kind::Integer, 0.7},
             {"Son Doğum", Kind::Date, 1.1},
             {"Beklenen Doğum", Kind::Date, 1.3},
             {"Süt Arınma Sonu", Kind::Date, 1.5},
             {"Et Arınma Sonu", Kind::Date, 1.5}},
            total,
            {}};
    // The closure keeps its own handle on the cursor, so the cursor lives as long as the table
    // does. The numbers passed to text, optText and integer are positions in the query's select
    // list and must change together with it.
    t.next = [rows, today](std::vector<Cell>& out) {
        if (!rows->step()) return false;
        auto birth = rows->optText(2);
        // The age is in whole years as of the same day that the period line shows. It stays blank
        // when the birth date is missing or does not parse; in the second case the stored text is
        // still printed in its own column.
        Cell age = Cell::of("");
        if (birth) {
            if (auto d = Date::parse(*birth)) age = Cell::number(wholeYearsBetween(*d, today));
        }
        auto gender = rows->optText(3);
        out = {Cell::of(rows->text(0)),
               Cell::of(rows->text(1)),
               Cell::of(birth.value_or("")),
               age,
               Cell::of(gender == "FEMALE"     ? "Dişi"
                            : gender == "MALE" ? "Erkek"
                                               : "-"),
               Cell::number(rows->integer(4)),
               Cell::of(rows->optText(5).value_or("")),
               Cell::of(rows->optText(6).value_or("")),
               Cell::of(rows->optText(7).value_or("")),
               Cell::of(rows->optText(8).value_or(""))};
        return true;
    };
    doc.tables.push_back(std::move(t));
    _send(c, doc, format, "anac-hayvan-raporu-" + today.iso());
    // Both handles on the cursor have to go before the commit: clearing the tables drops the one
    // inside the closure, reset drops the local one. The statement is then finished when the
    // transaction ends.
    doc.tables.clear();
    rows.reset();
    tx.commit();
}

// The headings of the action lists (in fertility::List order) and what their day and days are.
struct ListSheet {
    const char* title;
    const char* day;   // the header of the day the entry comes from
    const char* days;  // the header of the days since (or until) it
};
// Looked up by position with the index of the list in fertility::Lists, so the order here must
// follow the enum. Two lists swapped would compile and print the wrong headings.
const ListSheet kListSheets[] = {
    {"Kızgınlık Takibi", "Tohumlama", "Geçen Gün"},
    {"Gebelik Kontrolü", "Tohumlama", "Geçen Gün"},
    {"Kuruya Çıkarılacak", "Kuruya Çıkış", "Kalan Gün"},
    {"Doğumu Yaklaşan", "Beklenen Doğum", "Kalan Gün"},
    {"Tohumlanmamış", "Son Doğum", "Geçen Gün"},
    {"Tekrar Tohumlanan", "Son Tohumlama", "Geçen Gün"},
};
// Catches a list added on one side only. It compares the counts, not the order.
static_assert(std::size(kListSheets) == koravel::fertility::kListKeys.size());

// A figure's value in tenths or hundredths (as the summary rounds it), or "Yeterli kayıt yok".
Cell _fertilityValue(const koravel::fertility::Figure& f, Kind kind)
{
    // Given the Text kind although it stands in a number column, so that the words are not treated
    // as a figure.
    if (!f.value) return Cell{"Yeterli kayıt yok", std::nullopt, Kind::Text};
    const double scale = kind == Kind::Tenths ? 10.0 : 100.0;
    // Rounds to the nearest step of the kind: 385.44 as Tenths becomes 3854, and 1.67 as
    // Hundredths becomes 167. Any kind other than Tenths is scaled by 100.
    return Cell::number(static_cast<std::int64_t>(std::llround(*f.value * scale)), kind);
}

// Builds the action lists for one day and the figures for one year. The two halves use separate
// reads: livingFemales for the lists, femaleHistories for the figures. By the time it returns,
// everything the tables need is in memory, which lets the caller commit before drawing.
void _fertilityDocument(db::Connection& db, const std::string& farmId, const Date& day, int year,
                        const koravel::fertility::Windows& windows, Document& doc)
{
    namespace fert = koravel::fertility;
    doc.title = "Verimlilik Raporu";
    doc.period = "Tarih: " + day.tr() + " • Yıl: " + std::to_string(year);

    // The lists: the animals and their entries stay alive while the rows are pulled.
    struct Lists {
        std::vector<fert::Animal> animals;
        fert::Lists lists;
    };
    // One shared block serves the closures of all the lists, and the last one to be destroyed
    // frees it. An entry names its animal by its index in the animals vector, so that vector must
    // not be sorted, filtered or added to once actions has run.
    auto data = std::make_shared<Lists>();
    data->animals = store::fertility::livingFemales(db, farmId, day.iso());
    data->lists = fert::actions(data->animals, day, windows);
    for (std::size_t l = 0; l < data->lists.size(); ++l) {
        const ListSheet& sheet = kListSheets[l];
        const bool repeat = static_cast<fert::List>(l) == fert::List::RepeatBreeder;
        // Weights by the headers' widths, so the five columns of the repeat breeders fit a portrait page.
        std::vector<Column> columns = {{"Hayvan No", Kind::Text, 0.9},
                                       {"Küpe No", Kind::Text, 1.0},
                                       {sheet.day, Kind::Date, 1.12},
                                       {sheet.days, Kind::Integer, 0.78}};
        // This extra column and the extra cell in the closure hang on the same flag; a row must
        // have as many cells as its table has columns.
        if (repeat) columns.push_back({"Tohumlama Sayısı", Kind::Integer, 1.35});
        Table t{sheet.title, std::move(columns), static_cast<std::int64_t>(data->lists[l].size()), {}};
        // Here the position is held in the closure itself, so each list counts its own rows from
        // 0. l and repeat are captured by value because the loop moves on before any row is
        // pulled.
        t.next = [data, l, repeat, pos = std::size_t(0)](std::vector<Cell>& out) mutable {
            const auto& entries = data->lists[l];
            if (pos >= entries.size()) return false;
            const fert::Entry& e = entries[pos++];
            const fert::Animal& a = data->animals[e.animal];
            out = {Cell::of(a.animalNo), Cell::of(a.earTagNo), Cell::of(e.since.iso()), Cell::number(e.days)};
            if (repeat) out.push_back(Cell::number(e.inseminations));
            return true;
        };
        doc.tables.push_back(std::move(t));
    }

    const fert::Summary s = fert::summary(store::fertility::femaleHistories(db, farmId, year), year);
    // Makes one row of the figures table. The target is a text to read beside the value; nothing
    // is compared with it. The last cell is the number of animals behind the figure.
    const auto figure = [](const char* name, const fert::Figure& f, Kind kind, const char* target) {
        return std::vector<Cell>{Cell::of(name), _fertilityValue(f, kind), Cell::of(target), Cell::number(f.animals)};
    };
    doc.tables.push_back(_fixed(std::to_string(year) + " Göstergeleri",
                                {{"Gösterge", Kind::Text, 2.2},
                                 {"Değer", Kind::Tenths, 1.3},
                                 {"Hedef", Kind::Text, 1.1},
                                 {"Hayvan", Kind::Integer, 0.8}},
                                {
                                    figure("Buzağılama Aralığı", s.calvingInterval, Kind::Tenths, "≤ 400 gün"),
                                    figure("Boş Gün", s.daysOpen, Kind::Tenths, "≤ 120 gün"),
                                    figure("Gebelik Başına Tohumlama", s.servicesPerConception, Kind::Hundredths, "≤ 2"),
                                    figure("Gebe Kalma Oranı", s.conceptionRate, Kind::Tenths, "≥ %40"),
                                }));

    std::vector<std::vector<Cell>> months;
    std::int64_t inseminations = 0, births = 0;
    // The months are stored from index 0, so m + 1 gives the calendar month: index 0 prints Ocak.
    // The totals are summed in the same pass and so match the rows above them.
    for (std::size_t m = 0; m < s.months.size(); ++m) {
        inseminations += s.months[m].inseminations;
        births += s.months[m].births;
        months.push_back({Cell::of(_monthName(static_cast<int>(m + 1))), Cell::number(s.months[m].inseminations),
                          Cell::number(s.months[m].births)});
    }
    months.push_back(_strong({Cell::of("Toplam"), Cell::number(inseminations), Cell::number(births)}));
    doc.tables.push_back(_fixed(std::to_string(year) + " Aylar",
                                {{"Ay", Kind::Text, 1.4}, {"Tohumlama", Kind::Integer, 1}, {"Doğum", Kind::Integer, 1}},
                                std::move(months)));
}

void _fertilityExport(Ctx& c)
{
    const std::string format = _format(c);
    const Date day = fertility_input::day(c);
    const int year = fertility_input::year(c);
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    db::Transaction tx(db, db::Transaction::Kind::Read);
    Document doc;
    doc.farmName = _farmName(db, farmId);
    _fertilityDocument(db, farmId, day, year, c.svc.settings.fertility, doc);
    // The commit may come before the drawing because the tables read from memory; _reportExport,
    // with its open cursor, needs the opposite order.
    tx.commit();
    _send(c, doc, format, "verimlilik-" + day.iso());
}


// ---- the take-out ZIP ----

// How a stored value is written for a person (and for Excel in Turkey): days dd.MM.yyyy, numbers with
// a decimal comma and no thousands mark, codes in the words the import reads back.
enum class Cv { Text, Day, Kurus, Milli, Centi, Gender, Purpose, Status, CareKind, Event, YesNo, Movement };

// Writes a stored whole number as a decimal with scale places, by integer arithmetic alone. "1250"
// with scale 2 and zeros kept gives "12,50"; "12500" with scale 3 and zeros dropped gives "12,5",
// and "12000" gives "12" with no comma. The scale must be at least 1; the callers pass 2 or 3.
std::string _decimalText(const std::string& raw, int scale, bool keepZeros)
{
    std::int64_t v = 0;
    try {
        v = std::stoll(raw);
    } catch (const std::exception&) {
        // Text that is no number, or one too large for 64 bits, goes out as stored, so one odd
        // value does not stop the export.
        return raw;
    }
    std::int64_t unit = 1;
    for (int i = 0; i < scale; ++i) unit *= 10;
    const bool negative = v < 0;
    // The sign is split off and the size taken in unsigned arithmetic, because negating the
    // smallest 64-bit value as a signed number would overflow. It also keeps the minus on small
    // amounts: "-5" with scale 2 becomes "-0,05", where a plain division would give 0.
    const std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    std::string out = (negative ? "-" : "") + std::to_string(a / static_cast<std::uint64_t>(unit));
    std::string frac = std::to_string(a % static_cast<std::uint64_t>(unit));
    // Restores the leading zeros that to_string leaves out: a remainder of 5 with scale 2 must
    // read "05", or 12.05 would be written as 12,5.
    frac.insert(0, static_cast<std::size_t>(scale) - frac.size(), '0');
    if (!keepZeros) {
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
    }
    if (!frac.empty()) out += "," + frac;
    return out;
}

// Translates a stored code through a short list of pairs. A code that is not in the list is
// returned unchanged, so a value added to the database later still shows up in the file.
std::string _word(const std::string& raw, std::initializer_list<std::pair<const char*, const char*>> words)
{
    for (const auto& [code, word] : words) {
        if (raw == code) return word;
    }
    return raw;
}

// Turns one database value into the text of its CSV field; quoting is left to _csvField. A null
// becomes an empty field.
std::string _cell(const std::optional<std::string>& value, Cv kind)
{
    if (!value) return {};
    const std::string& v = *value;
    switch (kind) {
    case Cv::Text: return v;
    // The first ten characters are the date, so a stored timestamp loses its time of day. Anything
    // shorter is passed on as it is.
    case Cv::Day: return v.size() >= 10 ? exporter::formatTrDate(v.substr(0, 10)) : v;
    // Money keeps both decimals ("1250" gives "12,50"), while quantities and percentages drop the
    // trailing zeros ("380" as Centi gives "3,8").
    case Cv::Kurus: return _decimalText(v, 2, true);
    case Cv::Milli: return _decimalText(v, 3, false);
    case Cv::Centi: return _decimalText(v, 2, false);
    case Cv::Gender: return _word(v, {{"FEMALE", "Dişi"}, {"MALE", "Erkek"}});
    case Cv::Purpose: return _word(v, {{"BREEDING", "Damızlık"}, {"FATTENING", "Besi"}});
    case Cv::Status: return _word(v, {{"ALIVE", "Yaşıyor"}, {"SOLD", "Satıldı"}, {"DEAD", "Öldü"}});
    case Cv::CareKind: return _word(v, {{"VACCINE", "Aşı"}, {"VITAMIN", "Vitamin"}});
    case Cv::Event: return _word(v, {{"INSEMINATION", "Tohumlama"}, {"BIRTH", "Doğum"}});
    case Cv::YesNo: return _word(v, {{"1", "Evet"}, {"0", "Hayır"}});
    case Cv::Movement: return _word(v, {{"OPENING", "Açılış Borcu"}, {"PURCHASE", "Alım"}, {"PAYMENT", "Ödeme"}});
    }
    return v;
}

// A CSV field: quoted when it holds the separator, a quote or a line break, its quotes doubled.
void _csvField(std::string& out, const std::string& field)
{
    // The separator is the semicolon, so the decimal commas written by _decimalText need no
    // quotes. The field a;"b" goes out as "a;""b""".
    if (field.find_first_of(";\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char ch : field) {
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
}

// One finished file of the ZIP, held in memory. rows counts the records without the heading line
// and ends up in the manifest.
struct CsvFile {
    std::string name;
    std::string body;
    std::int64_t rows = 0;
};

using Reader = void (*)(db::Connection&, const std::string&, const store::takeout::Each&);

// Writes the heading line, then one line for each row that read delivers. Columns and row cells
// are matched by position alone, so the list given here must follow the order of the reader's
// query; a mismatch shows no error, just values under the wrong heading.
CsvFile _csv(db::Connection& db, const std::string& farmId, const char* name,
             std::vector<std::pair<const char*, Cv>> columns, Reader read, Ctx& c)
{
    CsvFile f{name, "\xEF\xBB\xBF", 0};  // the BOM: Excel reads the file as UTF-8
    const auto line = [&f](const std::vector<std::string>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i) f.body += ';';
            _csvField(f.body, fields[i]);
        }
        f.body += "\r\n";
    };
    // This vector is used again for every row. The headings give it one entry per column, which
    // makes the assignments by index below valid.
    std::vector<std::string> fields;
    for (const auto& col : columns) fields.emplace_back(col.first);
    line(fields);
    read(db, farmId, [&](const store::takeout::Row& row) {
        // A row shorter than the column list is filled up with empty fields, and cells beyond the
        // list are left out, so each line has as many fields as the heading.
        for (std::size_t i = 0; i < columns.size(); ++i) fields[i] = _cell(i < row.size() ? row[i] : std::nullopt, columns[i].second);
        line(fields);
        // Looks for a departed client at rows 1024, 2048 and so on, which stops a long read early
        // without a check on every row.
        if (++f.rows % 1024 == 0) c.stopIfGone();
    });
    return f;
}

// The files into one ZIP in memory (libzip, as the import reads them).
std::string _zip(const std::vector<CsvFile>& files)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("zip: no buffer");
    // The archive takes over one reference to the buffer and gives it up when it closes. This
    // second reference keeps the buffer, and the finished ZIP in it, readable after zip_close.
    zip_source_keep(buffer);
    // ZIP_TRUNCATE starts a new archive in the buffer instead of looking for an existing one in
    // it.
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // The common way out for the steps below: it discards the archive if it is still open, frees
    // the buffer and the error, and throws. It does not return, so the code after a call to it can
    // rely on the step having worked.
    const auto fail = [&](const char* what) {
        if (z) zip_discard(z);
        zip_source_free(buffer);
        zip_error_fini(&error);
        throw std::runtime_error(std::string("zip: ") + what);
    };
    if (!z) fail("open");
    for (const auto& f : files) {
        // The last argument, 0, means that libzip neither copies nor frees the body. The bytes are
        // read when the archive is closed, so files must stay alive and unchanged until zip_close
        // has returned.
        zip_source_t* s = zip_source_buffer(z, f.body.data(), f.body.size(), 0);
        if (!s) fail("source");
        if (zip_file_add(z, f.name.c_str(), s, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(s);
            fail("add");
        }
    }
    // This is where the entries are compressed and written. If it fails, the archive stays open,
    // and fail has to discard it.
    if (zip_close(z) < 0) fail("close");
    // A successful close has freed the archive. Clearing the pointer keeps a later fail from
    // discarding it a second time.
    z = nullptr;
    std::string out;
    if (zip_source_open(buffer) < 0) fail("read");
    // Seeking to the end and asking for the position gives the size of the ZIP; the second seek
    // goes back so that the read starts at the first byte.
    zip_source_seek(buffer, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
    // A read of fewer bytes than expected counts as a failure, so a cut-off ZIP is not sent.
    if (size > 0 && zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size)) != size) {
        zip_source_close(buffer);
        fail("read");
    }
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

// Builds one CSV per kind of record, adds a manifest and sends them as a single ZIP. All bodies
// are held in memory together, and the ZIP is made from them after the transaction has ended.
void _takeoutExport(Ctx& c)
{
    namespace t = store::takeout;
    auto& db = c.db();
    const std::string& farmId = c.auth().farmId;
    const Date today = clock::today();
    db::Transaction tx(db, db::Transaction::Kind::Read);  // one moment's records in every file
    std::vector<CsvFile> files;
    files.push_back(_csv(db, farmId, "hayvanlar.csv",
                         {{"Küpe No", Cv::Text},
                          {"Hayvan No", Cv::Text},
                          {"Çiftlik No", Cv::Text},
                          {"Doğum Tarihi", Cv::Day},
                          {"Cinsiyet", Cv::Gender},
                          {"Amaç", Cv::Purpose},
                          {"Durum", Cv::Status},
                          {"Anne Küpe No", Cv::Text}},
                         t::animals, c));
    // The kinds must fit the units in which the values are stored: liters in thousandths, the
    // price in hundredths of a lira, the percentages in hundredths. The animal count is a plain
    // whole number and passes as Text.
    files.push_back(_csv(db, farmId, "sut.csv",
                         {{"Tarih", Cv::Day},
                          {"Süt (L)", Cv::Milli},
                          {"Litre Fiyatı (₺)", Cv::Kurus},
                          {"Yağ (%)", Cv::Centi},
                          {"Protein (%)", Cv::Centi},
                          {"Hayvan Sayısı", Cv::Text},
                          {"Not", Cv::Text}},
                         t::milk, c));
    files.push_back(_csv(db, farmId, "giderler.csv",
                         {{"Tarih", Cv::Day}, {"Kategori", Cv::Text}, {"Tutar (₺)", Cv::Kurus}, {"Açıklama", Cv::Text}},
                         t::expenses, c));
    files.push_back(_csv(db, farmId, "asilar-vitaminler.csv",
                         {{"Tarih", Cv::Day},
                          {"Tür", Cv::CareKind},
                          {"Adı", Cv::Text},
                          {"Hayvan No", Cv::Text},
                          {"Küpe No", Cv::Text},
                          {"Sonraki Tarih", Cv::Day}},
                         t::care, c));
    files.push_back(_csv(db, farmId, "tedaviler.csv",
                         {{"Tarih", Cv::Day},
                          {"Hayvan No", Cv::Text},
                          {"Küpe No", Cv::Text},
                          {"İlaç", Cv::Text},
                          {"Doz", Cv::Text},
                          {"Not", Cv::Text}},
                         t::treatments, c));
    // An insemination and a birth share this file, told apart by the event column; a column for
    // which a row holds null stays empty.
    files.push_back(_csv(db, farmId, "ureme.csv",
                         {{"Tarih", Cv::Day},
                          {"Hayvan No", Cv::Text},
                          {"Küpe No", Cv::Text},
                          {"Olay", Cv::Event},
                          {"Gebelik Onaylandı", Cv::YesNo},
                          {"Boğa Irkı", Cv::Text},
                          {"Buzağı Cinsiyeti", Cv::Gender},
                          {"Buzağı Küpe No", Cv::Text}},
                         t::reproduction, c));
    files.push_back(_csv(db, farmId, "yillik-giderler.csv",
                         {{"Yıl", Cv::Text}, {"Kategori", Cv::Text}, {"Tutar (₺)", Cv::Kurus}, {"Açıklama", Cv::Text}},
                         t::yearlyExpenses, c));
    files.push_back(_csv(db, farmId, "borclar.csv",
                         {{"Borç", Cv::Text},
                          {"Tarih", Cv::Day},
                          {"Hareket", Cv::Movement},
                          {"Tutar (₺)", Cv::Kurus},
                          {"Açıklama", Cv::Text}},
                         t::debts, c));
    // The farm's name is read before the commit, so it belongs to the same moment as the records.
    Json manifest = {{"format", 1}, {"farm", _farmName(db, farmId)}, {"exportedAt", clock::nowIso()}};
    tx.commit();
    Json list = Json::array();
    // The list is made before the manifest joins the files, so the manifest does not name itself.
    for (const auto& f : files) list.push_back({{"name", f.name}, {"rows", f.rows}});
    manifest["files"] = std::move(list);
    files.push_back({"manifest.json", manifest.dump(2) + "\n", 0});
    c.bytes(200, "application/zip", _zip(files), "koravel-verilerim-" + today.iso() + ".zip");
}

}  // namespace

// Each handler takes the farm from c.auth(), so these routes need the Authenticated access; the
// farm is not a request parameter.
void registerExports(http::Router& r)
{
    // Long work: a small lane of their own (429 when it is full), a 120 s deadline.
    r.get("/finance/summary/export", _financeExport, http::Router::Access::Authenticated, http::Lane::Export);
    r.get("/reports/animals/export", _reportExport, http::Router::Access::Authenticated, http::Lane::Export);
    r.get("/fertility/export", _fertilityExport, http::Router::Access::Authenticated, http::Lane::Export);
    r.get("/export/takeout", _takeoutExport, http::Router::Access::Authenticated, http::Lane::Export);
}

}  // namespace koravel::routes
