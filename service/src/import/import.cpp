/*
 * Imports a spreadsheet table into one farm as animals, milk days or monthly expenses, and reports
 * on its rows as JSON. run settles which column feeds which field, then hands the table to
 * _animals, _milk or _expenses. Each of these reads the rows into JSON bodies, lets the body
 * readers of the routes check them, compares the result with the stored records to set an outcome,
 * and writes only when it isn't a dry run. Errors are collected per row in the Plan, so a failing
 * row is left out while the good ones are still written.
 */
#include "import/import.h"

#include "auth/crypto.h"
#include "domain/quotas.h"
#include "domain/text.h"
#include "finance/finance.h"
#include "http/context.h"
#include "import/values.h"
#include "routes/animal_input.h"
#include "routes/finance_input.h"
#include "store/finance.h"
#include "store/herd.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace koravel::import {

namespace {

namespace finput = routes::finput;

constexpr std::size_t kMaxErrorRows = 1000;
constexpr std::size_t kMaxOtherRows = 100;

// The order is part of the report: run counts the outcomes in an array indexed by these values,
// and reads add, update, unchanged and error from places 0 to 3.
enum class Outcome { Add, Update, Unchanged, Error };

const char* _word(Outcome o)
{
    switch (o) {
    case Outcome::Add:
        return "eklenecek";
    case Outcome::Update:
        return "güncellenecek";
    case Outcome::Unchanged:
        return "değişmeyecek";
    case Outcome::Error:
        break;
    }
    return "hata";
}

// A row starts as Error and keeps that outcome until a pass decides otherwise. failed() looks at
// the errors alone, so a row not yet judged isn't failed; a row that gets through must be given
// its outcome explicitly, or it would be counted as an error without a message.
struct RowResult {
    std::size_t row = 0;
    std::string key;
    Outcome outcome = Outcome::Error;
    Json errors = Json::array();
    bool failed() const { return !errors.empty(); }
};

// The table's data rows through the chosen mapping.
class Columns {
public:
    Columns(Kind kind, const std::vector<std::string>& headers, const Mapping& mapping) : _kind(kind), _headers(headers)
    {
        for (const auto& [key, column] : mapping) _column[key] = column;
    }
    // The cell of a field in a row; nothing when the field has no column or the cell is empty.
    const Cell* cell(const Row& row, const std::string& key) const
    {
        const auto it = _column.find(key);
        // Rows may be shorter than the header, since the CSV reader cuts trailing empty cells. A
        // column beyond the end therefore counts as an empty cell.
        if (it == _column.end() || it->second >= row.cells.size()) return nullptr;
        const Cell& c = row.cells[it->second];
        return c.empty() ? nullptr : &c;
    }
    // The column's name as the file has it (the field's label when the header is blank).
    std::string name(const std::string& key) const
    {
        const auto it = _column.find(key);
        if (it != _column.end() && it->second < _headers.size() && !_headers[it->second].empty())
            return _headers[it->second];
        for (const Field& f : fields(_kind))
            if (key == f.key) return f.label;
        return key;
    }

private:
    Kind _kind;
    // A reference: the headers must outlive this object. In run they are a local declared before
    // it.
    const std::vector<std::string>& _headers;
    std::map<std::string, std::size_t> _column;
};

void _error(RowResult& r, const std::string& column, const std::string& message)
{
    r.errors.push_back(Json{{"column", column}, {"message", message}});
    r.outcome = Outcome::Error;
}

// A body reader's refusal as the farmer reads it beside the column: "\"liters\" alanı negatif olamaz."
// becomes "Değer negatif olamaz.".
std::string _problem(const http::HttpError& e)
{
    const std::string message = e.what();
    const std::string prefix = "\"" + e.field + "\" alanı ";
    // A message of another shape is passed on whole. The prefix has to match from the first
    // character, because the rest is only a sentence once "Değer " stands in its place.
    if (e.field.empty() || message.rfind(prefix, 0) != 0) return message;
    const std::string rest = message.substr(prefix.size());
    if (rest == "gerekli." || rest == "boş olamaz.") return "Bu sütun boş bırakılamaz.";
    return "Değer " + rest;
}

void _refused(RowResult& r, const Columns& cols, const http::HttpError& e,
              const std::map<std::string, std::string>& fieldOfKey)
{
    // The map leads from the body's field name to the column key, as the two can differ: a refusal
    // of "pricePerLiter" is shown at the "price" column. A field outside the map gives an error
    // with an empty column name.
    const auto it = fieldOfKey.find(e.field);
    _error(r, it == fieldOfKey.end() ? std::string() : cols.name(it->second), _problem(e));
}

std::string _quoted(const Cell& c) { return "\"" + c.text + "\""; }

// A day cell into the body as YYYY-MM-DD, or an error of the row.
std::optional<Date> _day(const Columns& cols, const Row& row, const char* key, RowResult& r, nlohmann::json& body,
                         const char* bodyKey)
{
    const Cell* c = cols.cell(row, key);
    // An empty and an unreadable cell both return nothing, but only the unreadable one adds an
    // error. In neither case does the body get the key, so whether an empty day is allowed is left
    // to the body reader.
    if (!c) return std::nullopt;
    const auto d = readDay(*c);
    if (!d) {
        _error(r, cols.name(key), "Tarih okunamadı: " + _quoted(*c) + ".");
        return std::nullopt;
    }
    body[bodyKey] = d->iso();
    return d;
}

void _decimal(const Columns& cols, const Row& row, const char* key, RowResult& r, nlohmann::json& body,
              const char* bodyKey)
{
    const Cell* c = cols.cell(row, key);
    if (!c) return;
    const auto v = readDecimal(*c);
    if (!v) return _error(r, cols.name(key), "Sayı okunamadı: " + _quoted(*c) + ".");
    body[bodyKey] = *v;
}

void _text(const Columns& cols, const Row& row, const char* key, nlohmann::json& body, const char* bodyKey)
{
    // An empty cell leaves the key out of the body instead of sending "", so the reader can tell
    // "not given" from a value.
    if (const Cell* c = cols.cell(row, key)) body[bodyKey] = c->text;
}

// One of a few words ("Dişi", "E", "Male"), folded, into its code; an error of the row otherwise.
void _code(const Columns& cols, const Row& row, const char* key, RowResult& r, nlohmann::json& body,
           const std::map<std::string, const char*>& words, const char* hint)
{
    const Cell* c = cols.cell(row, key);
    if (!c) return;
    // The keys of words must be written in the form headerKey produces, such as "disi" for "Dişi";
    // a key in any other form would never match.
    const auto it = words.find(headerKey(c->text));
    if (it == words.end()) return _error(r, cols.name(key), "Değer okunamadı: " + _quoted(*c) + ". " + hint);
    // The column key doubles as the body's field name here, which holds for gender, purpose and
    // status.
    body[key] = it->second;
}

std::string _foldedKey(const std::string& raw)
{
    const std::string trimmed = text::trim(raw);
    // Some key comes out for whatever text comes in: invalid UTF-8 skips the normalization, and
    // when visibleNfc returns nothing the trimmed text is folded as it is.
    if (!text::isValidUtf8(trimmed)) return text::fold(trimmed);
    const auto nfc = text::visibleNfc(trimmed);
    return text::fold(nfc ? *nfc : trimmed);
}

struct Plan {
    std::vector<RowResult> rows;
};

// ---- animals ----

const std::map<std::string, std::string> kAnimalBodyFields = {
    {"animalNo", "animalNo"}, {"earTagNo", "earTagNo"}, {"farmNo", "farmNo"}, {"birthDate", "birthDate"},
    {"gender", "gender"},     {"purpose", "purpose"},   {"status", "status"},
};
const std::map<std::string, const char*> kGenders = {
    {"disi", "FEMALE"}, {"d", "FEMALE"}, {"f", "FEMALE"}, {"female", "FEMALE"}, {"inek", "FEMALE"},
    {"erkek", "MALE"},  {"e", "MALE"},   {"m", "MALE"},   {"male", "MALE"},
};
const std::map<std::string, const char*> kPurposes = {
    {"damizlik", "BREEDING"}, {"breeding", "BREEDING"}, {"besi", "FATTENING"}, {"fattening", "FATTENING"}};
const std::map<std::string, const char*> kStatuses = {
    {"yasiyor", "ALIVE"}, {"alive", "ALIVE"}, {"satildi", "SOLD"}, {"sold", "SOLD"}, {"oldu", "DEAD"}, {"dead", "DEAD"}};

// One data row of the animals sheet between the passes. The index is kept because errors found
// later, while the mothers are linked, go back into the row's RowResult. For a known animal f
// starts as a copy of the stored fields, so it can be compared with them at the end.
struct AnimalRow {
    std::size_t result = 0;  // index in the results
    std::string id;
    bool isNew = false;
    store::herd::AnimalFields f;
    std::optional<std::string> motherText;  // the mother's ear tag as written
    std::optional<std::string> newMother;   // the mother is a new animal of this file (inserted first)
};

// Works in passes over the whole file, since a row can depend on any other. First each row is read
// and checked for itself, then the mothers are linked and checked until nothing changes, then the
// outcomes are set. Writing comes last, so a dry run goes through the same checks and stops before
// it. The ear tag decides whether a row is a known animal or a new one.
void _animals(db::Connection& db, const Settings& settings, const std::string& farmId, const Table& table,
              const Columns& cols, bool apply, Plan& plan)
{
    using store::herd::AnimalFields;
    const auto existing = store::herd::farmAnimals(db, farmId);
    std::unordered_map<std::string, std::size_t> byTag, byNo, byId;
    std::unordered_set<std::string> mothers;  // ids of existing animals with calves
    for (std::size_t i = 0; i < existing.size(); ++i) {
        byTag[text::fold(existing[i].second.earTagNo)] = i;
        byNo[text::fold(existing[i].second.animalNo)] = i;
        byId[existing[i].first] = i;
        if (existing[i].second.motherId) mothers.insert(*existing[i].second.motherId);
    }

    std::vector<AnimalRow> animals;
    std::unordered_map<std::string, std::size_t> tagRow, noRow;  // folded -> first spreadsheet row
    for (std::size_t i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows[i];
        RowResult r;
        r.row = row.number;
        AnimalRow a;
        a.result = plan.rows.size();
        nlohmann::json body = nlohmann::json::object();
        _text(cols, row, "animalNo", body, "animalNo");
        _text(cols, row, "earTagNo", body, "earTagNo");
        _text(cols, row, "farmNo", body, "farmNo");
        _day(cols, row, "birthDate", r, body, "birthDate");
        _code(cols, row, "gender", r, body, kGenders, "Dişi ya da Erkek yazın.");
        _code(cols, row, "purpose", r, body, kPurposes, "Damızlık ya da Besi yazın.");
        _code(cols, row, "status", r, body, kStatuses, "Yaşıyor, Satıldı ya da Öldü yazın.");
        if (const Cell* c = cols.cell(row, "motherEarTag")) a.motherText = c->text;

        const std::string tagText = body.contains("earTagNo") ? body["earTagNo"].get<std::string>() : std::string();
        r.key = text::trim(tagText);
        const std::string tagKey = _foldedKey(tagText);
        // A row without a tag matches no stored animal and goes on as a new one; its body then has
        // no earTagNo for the reader to judge.
        const auto found = tagKey.empty() ? byTag.end() : byTag.find(tagKey);
        a.isNew = found == byTag.end();
        if (!a.isNew) {
            a.id = existing[found->second].first;
            a.f = existing[found->second].second;
        } else {
            a.id = crypto::randomHex(16);
        }
        // The first row claims the tag even if it fails for another reason, so a later row with
        // the same tag is an error in any case.
        if (!tagKey.empty()) {
            const auto [first, added] = tagRow.emplace(tagKey, row.number);
            if (!added)
                _error(r, cols.name("earTagNo"),
                       "Bu küpe numarası dosyada daha önce geçiyor (satır " + std::to_string(first->second) + ").");
        }
        if (!r.failed()) {
            try {
                routes::readAnimalValues(http::Body(body), a.f, a.isNew);
                // A living animal carries no status date, so one left from an earlier status is
                // cleared before the comparison with the stored record.
                if (a.f.status == "ALIVE") a.f.statusChangedAt.reset();
            } catch (const http::HttpError& e) {
                _refused(r, cols, e, kAnimalBodyFields);
            }
        }
        // Unlike the tag, a number is claimed only by a row that has no error so far. It is
        // compared with the numbers stored before the import: if A has 1 and B has 2 and the file
        // swaps them, both rows are refused, though neither number occurs twice in the file.
        if (!r.failed()) {
            const std::string noKey = text::fold(a.f.animalNo);
            const auto [first, added] = noRow.emplace(noKey, row.number);
            const auto other = byNo.find(noKey);
            if (!added)
                _error(r, cols.name("animalNo"),
                       "Bu hayvan numarası dosyada daha önce geçiyor (satır " + std::to_string(first->second) + ").");
            else if (other != byNo.end() && existing[other->second].first != a.id)
                _error(r, cols.name("animalNo"), "\"" + a.f.animalNo + "\" numaralı bir hayvan zaten kayıtlı.");
        }
        plan.rows.push_back(std::move(r));
        animals.push_back(std::move(a));
    }

    // Mothers: a valid row of the file or an animal of the farm. A row that fails here may be the mother
    // of another one, so the links are checked again until no row fails any more.
    for (bool again = true; again;) {
        // This ends: another round is asked for only when a row has just failed, errors are never
        // taken back, and failed rows are skipped. There can be at most one round more than there
        // are rows.
        again = false;
        std::unordered_map<std::string, std::size_t> fileByTag;  // valid rows' folded tags
        std::unordered_map<std::string, std::optional<std::string>> motherOf;  // the links after the import
        // Begins with the stored links; the valid rows below overwrite theirs. A failed row of a
        // stored animal thus keeps the link it has in the database.
        for (const auto& [id, f] : existing) motherOf[id] = f.motherId;
        // Only valid rows can be found as mothers. Say row 2 is a new cow, row 3 her calf and row
        // 4 the calf of row 3. If row 2 has failed, row 3 finds no mother in the first round and
        // fails, and row 4 may still have found row 3; the second round then fails row 4 too.
        for (std::size_t k = 0; k < animals.size(); ++k)
            if (!plan.rows[animals[k].result].failed()) fileByTag[text::fold(animals[k].f.earTagNo)] = k;
        for (auto& a : animals) {
            RowResult& r = plan.rows[a.result];
            if (r.failed()) continue;
            a.newMother.reset();
            if (a.motherText) {
                const std::string key = _foldedKey(*a.motherText);
                std::optional<std::string> gender, id;
                bool isNew = false;
                // The file goes before the database, because its row has the gender the animal
                // will have after the import. If the row of a stored animal has failed, the search
                // falls through to the stored record, which stays as it is.
                if (const auto m = fileByTag.find(key); m != fileByTag.end()) {
                    id = animals[m->second].id;
                    gender = animals[m->second].f.gender;
                    isNew = animals[m->second].isNew;
                } else if (const auto e = byTag.find(key); e != byTag.end()) {
                    id = existing[e->second].first;
                    gender = existing[e->second].second.gender;
                }
                if (!id) {
                    _error(r, cols.name("motherEarTag"), "Bu küpe numarasıyla bir hayvan yok: " + *a.motherText + ".");
                } else if (*id == a.id) {
                    _error(r, cols.name("motherEarTag"), "Değer hayvanın kendisini gösteremez.");
                } else if (gender != "FEMALE") {
                    _error(r, cols.name("motherEarTag"), "Değer dişi bir hayvanı göstermeli.");
                } else {
                    // Set only when the mother cell has text. With an empty cell motherId stays
                    // what it was after reading the row, and no lookup is made.
                    a.f.motherId = id;
                    if (isNew) a.newMother = id;
                }
            }
            motherOf[a.id] = a.f.motherId;
            // Other rows may already have been linked to this one in the same round.
            if (r.failed()) again = true;
        }
        // Built from the links as they will be, so it covers calves that the file adds. The stored
        // calves in mothers are asked as well: a cow whose only calf gets another mother in this
        // file still can't be turned into a male.
        std::unordered_set<std::string> pointedAt;  // mothers after the import
        for (const auto& [id, mother] : motherOf)
            if (mother) pointedAt.insert(*mother);
        for (auto& a : animals) {
            RowResult& r = plan.rows[a.result];
            if (r.failed()) continue;
            // A mother stays female: her calves point at her.
            if (a.f.gender == "MALE" && (pointedAt.count(a.id) || (!a.isNew && mothers.count(a.id)))) {
                _error(r, cols.name("gender"), "Değer yavrusu kayıtlı bir hayvan için erkek olamaz.");
                again = true;
                continue;
            }
            // A calf of this animal (or one of its line) as its mother would close a loop.
            std::optional<std::string> up = a.f.motherId;
            // If A names B as its mother and B names A, the walk from A goes to B, then back to A,
            // and A's row fails. motherOf isn't changed in between, so B's row fails the same way.
            // The step limit ends a walk that runs into a loop which doesn't contain the starting
            // animal.
            for (std::size_t steps = 0; up && steps <= motherOf.size(); ++steps) {
                if (*up == a.id) {
                    _error(r, cols.name("motherEarTag"),
                           "Değer hayvanın kendi yavrusunu ya da onun soyundan bir hayvanı gösteremez.");
                    again = true;
                    break;
                }
                const auto next = motherOf.find(*up);
                up = next == motherOf.end() ? std::nullopt : next->second;
            }
        }
    }

    std::int64_t adding = 0;
    for (auto& a : animals) {
        RowResult& r = plan.rows[a.result];
        if (r.failed()) continue;
        // f began as the stored record, so equality means that the row changes nothing. byId.at
        // can't miss here: the id of an animal that isn't new was taken from existing.
        r.outcome = a.isNew ? Outcome::Add : a.f == existing[byId.at(a.id)].second ? Outcome::Unchanged : Outcome::Update;
        adding += a.isNew;
    }
    if (!apply) return;
    // The room is checked for all new animals at once, before the first write. A dry run has
    // already returned and doesn't ask.
    quotas::ensureRoom(db, settings, farmId, {.animals = adding});
    const std::string now = clock::nowIso();
    // New animals first without a mother that is new too (she may come later in the file), then their links.
    for (const auto& a : animals) {
        const RowResult& r = plan.rows[a.result];
        if (r.failed() || r.outcome == Outcome::Unchanged) continue;
        if (!a.isNew) {
            store::herd::updateAnimal(db, a.id, a.f, now);
            continue;
        }
        // The link is cleared on a copy. a.f keeps it for the loop below, which needs it to set
        // the mother.
        AnimalFields f = a.f;
        if (a.newMother) f.motherId.reset();
        store::herd::insertAnimal(db, a.id, farmId, f, now);
    }
    // By now all new animals of the file have been inserted, so a new calf can point at a new
    // mother wherever her row stands.
    for (const auto& a : animals)
        if (!plan.rows[a.result].failed() && a.isNew && a.newMother) store::herd::updateAnimal(db, a.id, a.f, now);
}

// ---- milk days ----

const std::map<std::string, std::string> kMilkBodyFields = {
    {"date", "date"},       {"liters", "liters"},   {"pricePerLiter", "price"},          {"fatPct", "fat"},
    {"proteinPct", "protein"}, {"note", "note"}, {"milkingAnimalCount", "animalCount"},
};

struct Parsed {
    std::size_t result = 0;
    Date day;
    std::string key;  // matching key
};

// Milk days are matched by date: a date not stored yet is added, a stored one is updated or left
// alone. All rows are read first, then the stored days are fetched in one query for the span of
// dates found, and only then are the outcomes set. Rows with errors never reach inputs and keep
// their initial Error outcome.
void _milk(db::Connection& db, const Settings& settings, const std::string& farmId, const Table& table,
           const Columns& cols, bool apply, Plan& plan)
{
    std::vector<std::pair<std::size_t, finput::MilkInput>> inputs;
    std::unordered_map<std::string, std::size_t> dayRow;
    for (std::size_t i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows[i];
        RowResult r;
        r.row = row.number;
        nlohmann::json body = nlohmann::json::object();
        const Cell* dateCell = cols.cell(row, "date");
        // The text as written serves as the key at first, so a row whose date can't be read can
        // still be recognized in the report. A date that was read replaces it.
        if (dateCell) r.key = dateCell->text;
        const auto day = _day(cols, row, "date", r, body, "date");
        if (day) r.key = day->tr();
        _decimal(cols, row, "liters", r, body, "liters");
        _decimal(cols, row, "price", r, body, "pricePerLiter");
        _decimal(cols, row, "fat", r, body, "fatPct");
        _decimal(cols, row, "protein", r, body, "proteinPct");
        if (const Cell* c = cols.cell(row, "animalCount")) {
            // A whole number goes as one (the body reader wants an integer); anything else is refused by it.
            const auto v = readDecimal(*c);
            if (!v) _error(r, cols.name("animalCount"), "Sayı okunamadı: " + _quoted(*c) + ".");
            else if (v->find('.') == std::string::npos && v->size() < 12) body["milkingAnimalCount"] = std::stoll(*v);
            else body["milkingAnimalCount"] = *v;
        }
        _text(cols, row, "note", body, "note");
        // Checked before the body is read, so the first row claims its date even if that row fails
        // later.
        if (day) {
            const auto [first, added] = dayRow.emplace(day->iso(), row.number);
            if (!added)
                _error(r, cols.name("date"),
                       "Bu tarih dosyada daha önce geçiyor (satır " + std::to_string(first->second) + ").");
        }
        if (!r.failed()) {
            try {
                // The size is the index this row gets at the push_back below, so nothing may be
                // added to plan.rows in between. When the reader throws, no input is added, but
                // the row still gets its result.
                inputs.emplace_back(plan.rows.size(), finput::readMilkDay(http::Body(body)));
            } catch (const http::HttpError& e) {
                _refused(r, cols, e, kMilkBodyFields);
            }
        }
        plan.rows.push_back(std::move(r));
    }
    // lo and hi below are dereferenced, which needs at least one element.
    if (inputs.empty()) return;
    auto [lo, hi] = std::minmax_element(inputs.begin(), inputs.end(),
                                        [](const auto& a, const auto& b) { return a.second.date < b.second.date; });
    std::unordered_map<std::string, store::finance::MilkRow> existing;
    for (auto& m : store::finance::milkDays(db, farmId, lo->second.date.iso(), hi->second.date.iso()))
        existing.emplace(m.day, std::move(m));
    std::int64_t adding = 0;
    for (auto& [index, in] : inputs) {
        RowResult& r = plan.rows[index];
        const auto found = existing.find(in.date.iso());
        if (found == existing.end()) {
            r.outcome = Outcome::Add;
            ++adding;
            continue;
        }
        // What the file leaves empty keeps its value.
        auto& v = in.values;
        const auto& old = found->second.v;
        // An empty cell therefore can't clear a stored value. The gaps are filled before the
        // comparison: a row that repeats the stored litres and price and leaves the rest empty
        // comes out as Unchanged, not as an update that wipes the fat value. The filled values are
        // also what is written.
        if (!v.fatCenti) v.fatCenti = old.fatCenti;
        if (!v.proteinCenti) v.proteinCenti = old.proteinCenti;
        if (!v.animalCount) v.animalCount = old.animalCount;
        if (!v.note) v.note = old.note;
        r.outcome = v == old ? Outcome::Unchanged : Outcome::Update;
    }
    if (!apply) return;
    quotas::ensureRoom(db, settings, farmId, {.records = adding});
    const std::string now = clock::nowIso();
    // Unchanged days are skipped, so their stored rows aren't touched.
    for (const auto& [index, in] : inputs) {
        const Outcome o = plan.rows[index].outcome;
        if (o == Outcome::Add)
            store::finance::insertMilkDay(db, crypto::randomHex(16), farmId, in.date.iso(), in.values, now);
        else if (o == Outcome::Update)
            store::finance::updateMilkDay(db, existing.at(in.date.iso()).id, in.date.iso(), in.values, now);
    }
}

// ---- monthly expenses ----

const std::map<std::string, std::string> kExpenseBodyFields = {
    {"expenseDate", "date"}, {"amount", "amount"}, {"description", "description"}};

// Makes the identity of an expense out of its content. The '\x1f' between the parts keeps them
// from running together: without it, category "a" with amount 11 and category "a1" with amount 1
// would give the same key.
std::string _expenseKey(const std::string& day, const std::string& categoryKey, std::int64_t kurus,
                        const std::string& description)
{
    return day + '\x1f' + categoryKey + '\x1f' + std::to_string(kurus) + '\x1f' + description;
}

// An expense has no number of its own in the file, so it is known by day, category, amount and
// description together. Rows are added or unchanged but never updates: a row with a corrected
// amount has another key and comes in as a new expense. Importing the same file again finds the
// keys stored the first time and leaves those rows as Unchanged.
void _expenses(db::Connection& db, const Settings& settings, const std::string& farmId, const Table& table,
               const Columns& cols, bool apply, Plan& plan)
{
    using store::finance::Period;
    std::unordered_map<std::string, std::string> categoryId;  // folded name -> id
    // Only the monthly categories are loaded. The import creates none, so an unknown name is an
    // error of the row.
    for (const auto& k : store::finance::categories(db, Period::Monthly, farmId)) categoryId[text::fold(k.name)] = k.id;
    struct Input {
        std::size_t result;
        std::string categoryId, key;
        finput::ExpenseInput values;
    };
    std::vector<Input> inputs;
    std::unordered_map<std::string, std::size_t> keyRow;
    for (std::size_t i = 1; i < table.rows.size(); ++i) {
        const Row& row = table.rows[i];
        RowResult r;
        r.row = row.number;
        nlohmann::json body = nlohmann::json::object();
        const auto day = _day(cols, row, "date", r, body, "expenseDate");
        const Cell* category = cols.cell(row, "category");
        std::string folded, id;
        if (category) {
            folded = _foldedKey(category->text);
            const auto it = categoryId.find(folded);
            if (it == categoryId.end())
                _error(r, cols.name("category"), "Bu adla bir gider kategorisi yok: " + category->text + ".");
            else
                id = it->second;
        } else {
            // The category never enters the body, so no reader would notice that it is empty; the
            // check has to be made here.
            _error(r, cols.name("category"), "Bu sütun boş bırakılamaz.");
        }
        r.key = (day ? day->tr() : std::string()) + (category ? (day ? " " : "") + category->text : std::string());
        _decimal(cols, row, "amount", r, body, "amount");
        _text(cols, row, "description", body, "description");
        if (!r.failed()) {
            try {
                Input in{plan.rows.size(), id, {}, finput::readExpenseValues(http::Body(body))};
                in.key = _expenseKey(in.values.date.iso(), folded, in.values.amountKurus,
                                     in.values.description.value_or(""));
                // Only a row that was read without error claims its key. A repeat inside the file
                // is an error, whereas a match with a stored expense, tested further down, is
                // merely Unchanged.
                const auto [first, added] = keyRow.emplace(in.key, row.number);
                if (!added)
                    _error(r, cols.name("date"),
                           "Bu gider dosyada daha önce geçiyor (satır " + std::to_string(first->second) + ").");
                else
                    inputs.push_back(std::move(in));
            } catch (const http::HttpError& e) {
                _refused(r, cols, e, kExpenseBodyFields);
            }
        }
        plan.rows.push_back(std::move(r));
    }
    if (inputs.empty()) return;
    auto [lo, hi] = std::minmax_element(inputs.begin(), inputs.end(),
                                        [](const auto& a, const auto& b) { return a.values.date < b.values.date; });
    std::unordered_set<std::string> existing;
    // The stored lines go through the same key function as the rows. The order and form of the
    // parts must stay the same on both sides, or known expenses would be added again.
    for (const auto& line : store::finance::expenseLines(db, farmId, lo->values.date.iso(), hi->values.date.iso()))
        existing.insert(_expenseKey(line.date, text::fold(line.category), line.amountKurus, line.description));
    std::int64_t adding = 0;
    for (const auto& in : inputs) {
        const bool known = existing.count(in.key) != 0;
        plan.rows[in.result].outcome = known ? Outcome::Unchanged : Outcome::Add;
        adding += !known;
    }
    // With nothing to add, the quota check and the debt sync are skipped too.
    if (!apply || adding == 0) return;
    quotas::ensureRoom(db, settings, farmId, {.records = adding});
    const std::string now = clock::nowIso();
    for (const auto& in : inputs) {
        if (plan.rows[in.result].outcome != Outcome::Add) continue;
        store::finance::insertExpense(db, Period::Monthly, crypto::randomHex(16), farmId,
                                      {in.categoryId, in.values.amountKurus, in.values.date.iso(), 0, in.values.description},
                                      now);
    }
    // Called once after all inserts, not per row, and only when at least one expense was added.
    finance::syncDebts(db, farmId);
}

Json _fieldsJson(Kind kind)
{
    Json out = Json::array();
    for (const Field& f : fields(kind)) out.push_back(Json{{"key", f.key}, {"label", f.label}, {"required", f.required}});
    return out;
}

Json _mappingJson(const Mapping& mapping)
{
    Json out = Json::object();
    for (const auto& [key, column] : mapping) out[key] = column;
    return out;
}

}  // namespace

// The keys are the names by which the import functions ask for cells, so a key changed here must
// be changed there as well. The order is also that of the fields and the mapping in the report,
// and decides which missing required column is named first. The lists are static, so the returned
// reference stays valid.
const std::vector<Field>& fields(Kind kind)
{
    static const std::vector<Field> animals = {
        {"earTagNo", "Küpe No", true, {"Kulak Küpe No", "Ear Tag", "Tag"}},
        {"animalNo", "Hayvan No", true, {"Animal No", "No"}},
        {"farmNo", "Çiftlik No", false, {"Farm No"}},
        {"birthDate", "Doğum Tarihi", false, {"Birth Date", "DOB"}},
        {"gender", "Cinsiyet", false, {"Sex", "Gender"}},
        {"purpose", "Amaç", false, {"Purpose"}},
        {"status", "Durum", false, {"Status"}},
        {"motherEarTag", "Anne Küpe No", false, {"Anne", "Dam", "Mother Ear Tag"}},
    };
    static const std::vector<Field> milk = {
        {"date", "Tarih", true, {"Date"}},
        {"liters", "Süt (L)", true, {"Miktar", "Litre", "Liters"}},
        {"price", "Litre Fiyatı (₺)", true, {"Fiyat", "Price"}},
        {"fat", "Yağ (%)", false, {}},
        {"protein", "Protein (%)", false, {}},
        {"animalCount", "Hayvan Sayısı", false, {}},
        {"note", "Not", false, {}},
    };
    static const std::vector<Field> expenses = {
        {"date", "Tarih", true, {"Date"}},
        {"category", "Kategori", true, {}},
        {"amount", "Tutar (₺)", true, {"Tutar", "Amount"}},
        {"description", "Açıklama", false, {"Not", "Description"}},
    };
    return kind == Kind::Animals ? animals : kind == Kind::MilkYield ? milk : expenses;
}

Mapping detectMapping(Kind kind, const std::vector<std::string>& headers)
{
    std::vector<std::string> keys;
    for (const auto& h : headers) keys.push_back(headerKey(h));
    std::vector<bool> used(headers.size(), false);
    std::map<std::string, std::size_t> found;
    // Gives the field the first free column with this name. A column is used once: of two columns
    // headed "Tarih" the left one is taken and the other stays free. Blank headers are never
    // matched, as an empty name is refused.
    auto take = [&](const Field& f, const char* name) {
        const std::string wanted = headerKey(name);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (!used[i] && !wanted.empty() && keys[i] == wanted) {
                used[i] = true;
                found[f.key] = i;
                return true;
            }
        }
        return false;
    };
    // All labels are tried before any alias, so an alias of an early field can't take a column
    // that bears the label of a later one. For expenses with the headers "Tarih" and "Not", date
    // gets column 0 in this pass and description gets column 1 through its alias in the next.
    for (const Field& f : fields(kind)) take(f, f.label);
    for (const Field& f : fields(kind)) {
        if (found.count(f.key)) continue;
        for (const char* alias : f.aliases)
            if (take(f, alias)) break;
    }
    Mapping out;
    for (const Field& f : fields(kind))
        if (const auto it = found.find(f.key); it != found.end()) out.emplace_back(f.key, it->second);
    return out;
}

std::vector<std::string> headersOf(const Table& table)
{
    std::size_t width = 0;
    // The widest row sets the count, so a column that has data but no header can still be chosen
    // by its number. Its name is then blank.
    for (const Row& r : table.rows) width = std::max(width, r.cells.size());
    std::vector<std::string> out(width);
    if (!table.rows.empty())
        for (std::size_t i = 0; i < table.rows[0].cells.size(); ++i) out[i] = table.rows[0].cells[i].text;
    return out;
}

std::variant<Json, MissingColumn> run(db::Connection& db, const Settings& settings, const std::string& farmId, Kind kind,
                                      const Table& table, const Options& options)
{
    const std::vector<std::string> headers = headersOf(table);
    Mapping mapping = detectMapping(kind, headers);
    // An override replaces what was detected for its field. One without a column only removes the
    // field from the mapping, which is how a wrong guess is switched off.
    for (const auto& chosen : options.overrides) {
        const std::string& key = chosen.first;
        const std::optional<std::size_t>& column = chosen.second;
        if (column && *column >= headers.size()) {
            throw http::HttpError(400,
                                  "\"col." + key + "\" parametresi 0 ile " + std::to_string(headers.size() - 1) +
                                      " arasında bir sütun numarası ya da -1 olmalı.",
                                  "col." + key);
        }
        std::erase_if(mapping, [&](const auto& m) { return m.first == key; });
        if (column) mapping.emplace_back(key, *column);
    }
    // Back in the order of the fields.
    Mapping ordered;
    // This also drops overrides whose key isn't a field of this kind, since only known keys are
    // copied over.
    for (const Field& f : fields(kind))
        for (const auto& m : mapping)
            if (m.first == f.key) ordered.push_back(m);
    mapping = std::move(ordered);

    // Filled before the required columns are checked, because MissingColumn carries it along: the
    // caller gets the headers, the fields and the mapping so far even when no row is looked at.
    Json out;
    out["sheets"] = table.sheets;
    out["sheet"] = table.sheet;
    out["headers"] = headers;
    out["fields"] = _fieldsJson(kind);
    out["mapping"] = _mappingJson(mapping);
    for (const Field& f : fields(kind)) {
        const bool mapped = std::any_of(mapping.begin(), mapping.end(), [&](const auto& m) { return m.first == f.key; });
        if (f.required && !mapped) return MissingColumn{std::string("Zorunlu sütun bulunamadı: ") + f.label + ".", out};
    }

    const Columns cols(kind, headers, mapping);
    Plan plan;
    const bool apply = !options.dryRun;
    if (kind == Kind::Animals) _animals(db, settings, farmId, table, cols, apply, plan);
    else if (kind == Kind::MilkYield) _milk(db, settings, farmId, table, cols, apply, plan);
    else _expenses(db, settings, farmId, table, cols, apply, plan);

    std::int64_t counts[4] = {0, 0, 0, 0};
    Json errorRows = Json::array(), otherRows = Json::array();
    bool truncated = false;
    for (const RowResult& r : plan.rows) {
        // Counts cover all rows, including those that the limits below keep out of the list.
        ++counts[static_cast<int>(r.outcome)];
        Json j = {{"row", r.row}, {"outcome", _word(r.outcome)}, {"key", r.key}};
        if (r.failed()) {
            j["errors"] = r.errors;
            // Errors and other rows have separate limits, so many good rows can't push out the
            // errors. With 1200 failed and 300 good rows the list holds 1000 errors followed by
            // 100 others. Only errors left out set truncated; good rows beyond 100 don't.
            if (errorRows.size() < kMaxErrorRows) errorRows.push_back(std::move(j));
            else truncated = true;
        } else if (otherRows.size() < kMaxOtherRows) {
            otherRows.push_back(std::move(j));
        }
    }
    for (auto& j : otherRows) errorRows.push_back(std::move(j));
    out["counts"] = {{"add", counts[0]}, {"update", counts[1]}, {"unchanged", counts[2]}, {"error", counts[3]}};
    out["rows"] = std::move(errorRows);
    out["rowsTruncated"] = truncated;
    out["applied"] = apply;
    return out;
}

}  // namespace koravel::import
