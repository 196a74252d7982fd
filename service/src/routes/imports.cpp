// Spreadsheet import: POST /import/animals, /import/milk-yield, /import/expenses with the file as the
// body (CSV or XLSX); a dry run previews, a real run applies every valid row in one transaction.
#include "import/csv_reader.h"
#include "import/import.h"
#include "import/xlsx_reader.h"
#include "routes/routes.h"

#include <algorithm>
#include <cctype>

namespace koravel::routes {

namespace {

using http::Ctx;

const char* const kXlsxType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
const char* const kCsvType = "text/csv";
constexpr std::size_t kMaxFileBytes = 10u << 20;

// Reduces a Content-Type header to its bare type for comparison: "Text/CSV; charset=utf-8" becomes
// "text/csv". Without a semicolon, find gives npos and the whole text is kept.
std::string _bareType(std::string type)
{
    type = type.substr(0, type.find(';'));
    std::string out;
    // The unsigned char matters: tolower is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (unsigned char ch : type)
        if (ch != ' ' && ch != '\t') out.push_back(static_cast<char>(std::tolower(ch)));
    return out;
}

import::Options _options(const Ctx& c, import::Kind kind)
{
    import::Options o;
    o.dryRun = c.queryBool("dryRun");
    for (const auto& [name, value] : c.req.params) {
        if (name.rfind("col.", 0) != 0) continue;
        const std::string key = name.substr(4);
        const auto& known = import::fields(kind);
        // A field name this kind of import doesn't have is refused, so a misspelt mapping can't be
        // silently ignored.
        if (std::none_of(known.begin(), known.end(), [&](const import::Field& f) { return key == f.key; }))
            throw http::HttpError(400, "\"" + name + "\" parametresi bu içe aktarmanın bir alanı değil.", name);
        char* end = nullptr;
        const long long n = std::strtoll(value.c_str(), &end, 10);
        // Columns count from 0, so 0 is the first one. A number too long for strtoll is clamped to
        // its limit and fails the range check as well.
        if (value.empty() || *end || n < -1 || n > 100000)
            throw http::HttpError(400, "\"" + name + "\" parametresi bir sütun numarası (0'dan başlayarak) ya da -1 olmalı.",
                                  name);
        // -1 is kept as an entry without a column, which differs from a field that was not
        // mentioned and has no entry.
        o.overrides[key] = n < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(n));
    }
    return o;
}

void _import(Ctx& c, import::Kind kind)
{
    const std::string type = _bareType(c.req.header("Content-Type"));
    // Needed for the choice below, which reads everything that is not XLSX as CSV.
    if (type != kCsvType && type != kXlsxType)
        throw http::HttpError(415, "Dosya CSV (text/csv) ya da XLSX olmalı.");
    const import::Options options = _options(c, kind);
    const std::string sheet = c.query("sheet").value_or("");
    import::Table table;
    try {
        // The file is parsed before the transaction opens, so a slow or broken file holds no lock.
        // The sheet name matters only for XLSX.
        table = type == kXlsxType ? import::readXlsx(c.req.body, sheet) : import::readCsv(c.req.body);
    } catch (const import::TooManyRows& e) {
        throw http::HttpError(413, e.what());
    } catch (const import::ReadError& e) {
        throw http::HttpError(400, e.what());
    }
    c.stopIfGone();
    auto& db = c.db();
    // A dry run goes through the same import::run as a real one, but in a read transaction.
    db::Transaction tx(db, options.dryRun ? db::Transaction::Kind::Read : db::Transaction::Kind::Write);
    auto result = import::run(db, c.svc.settings, c.auth().farmId, kind, table, options);
    // Returns without reaching the commit, for dry and real runs alike.
    if (auto* missing = std::get_if<import::MissingColumn>(&result)) {
        // The preview comes along, so the columns can be chosen by hand.
        http::Json body = {{"message", missing->message}, {"field", "mapping"}};
        body.update(missing->preview);
        c.json(400, body);
        return;
    }
    tx.commit();
    c.json(200, std::get<http::Json>(result));
}

}  // namespace

void registerImports(http::Router& r)
{
    // 10u << 20 is 10,485,760 bytes. The three routes share this rule and differ only in the kind
    // they pass on.
    const http::BodyRule file{kMaxFileBytes, {kCsvType, kXlsxType}};
    using A = http::Router::Access;
    r.post("/import/animals", [](Ctx& c) { _import(c, import::Kind::Animals); }, A::Authenticated, http::Lane::Export, file);
    r.post("/import/milk-yield", [](Ctx& c) { _import(c, import::Kind::MilkYield); }, A::Authenticated,
           http::Lane::Export, file);
    r.post("/import/expenses", [](Ctx& c) { _import(c, import::Kind::Expenses); }, A::Authenticated, http::Lane::Export,
           file);
}

}  // namespace koravel::routes
