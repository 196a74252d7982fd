// What koravel-service reads from a request: the query (split at "&" and "=", each part
// percent-decoded as the server does with the pairs it receives) and the JSON body, through the
// readers every route uses. Input: the query on the first line, the body after it. Every reader
// either gives a value within its bounds or refuses with an HttpError (a 400 naming the key);
// anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/settings.h"
#include "db/database.h"
#include "domain/dates.h"
#include "domain/text.h"
#include "finance/money.h"
#include "fuzz_check.h"
#include "http/context.h"
#include "http/exchange.h"
#include "routes/finance_input.h"

using namespace koravel;

namespace {

void _readQuery(http::Request& req, const std::string& query)
{
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        const std::string key = pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : pair.substr(eq + 1);
        req.params.emplace(http::percentDecode(key, true), http::percentDecode(value, true));
        start = end + 1;
    }
}

template <typename Read>
void _refusedOr(Read read)
{
    try {
        read();
    } catch (const http::HttpError& e) {
        FUZZ_CHECK(e.status == 400);
    }
}

void _checkText(const std::optional<std::string>& text, std::size_t maxLength)
{
    if (!text) return;
    FUZZ_CHECK(text->size() <= maxLength);
    FUZZ_CHECK(text::isValidUtf8(*text));
}

void _checkAmount(std::optional<std::int64_t> units, int scale)
{
    if (!units) return;
    // The service writes what it read back as text; that text reads as the same amount.
    if (scale == 2) FUZZ_CHECK(money::parseScaled(money::text2(*units), 2) == units);
    if (scale == 3) FUZZ_CHECK(money::parseScaled(money::text3(*units), 3) == units);
}

void _readBody(http::Ctx& c)
{
    const http::Body body = c.body();
    int keys = 0;
    for (const auto& item : body.raw().items()) {
        if (++keys > 8) break;
        const std::string name = item.key();
        const char* key = name.c_str();
        _refusedOr([&] { _checkText(body.optionalText(key), 100); });
        _refusedOr([&] { _checkText(body.optionalNote(key), 1000); });
        _refusedOr([&] { FUZZ_CHECK(!body.requiredText(key).empty()); });
        _refusedOr([&] { FUZZ_CHECK(body.rawText(key).size() <= 200); });
        _refusedOr([&] {
            const auto day = body.optionalDate(key);
            if (day) FUZZ_CHECK(Date::parse(day->iso()) == day);
        });
        _refusedOr([&] { (void)body.optionalBool(key); });
        _refusedOr([&] {
            const auto n = body.optionalInt(key, -5, 1000);
            if (n) FUZZ_CHECK(*n >= -5 && *n <= 1000);
        });
        _refusedOr([&] {
            const std::string code = body.requiredCode(key, {"FEMALE", "MALE"});
            FUZZ_CHECK(code == "FEMALE" || code == "MALE");
        });
        _refusedOr([&] {
            const auto units = routes::finput::optionalDecimal(body, key, 2, false, 100'000'000'000LL);
            if (units) FUZZ_CHECK(*units >= 0 && *units <= 100'000'000'000LL);
            _checkAmount(units, 2);
        });
        _refusedOr([&] {
            const auto units = routes::finput::optionalDecimal(body, key, 3, true, 1'000'000'000LL);
            if (units) FUZZ_CHECK(*units > 0 && *units <= 1'000'000'000LL);
            _checkAmount(units, 3);
        });
        _refusedOr([&] {
            const Date day = routes::finput::dayInRange(body, key, clock::today());
            FUZZ_CHECK(day <= clock::today());
        });
        _refusedOr([&] { _checkText(routes::finput::optionalNote(body, key), 500); });
        if (item.value().is_string()) {
            const std::string text = item.value().get<std::string>();
            _checkAmount(money::parseScaled(text, 2), 2);
            _checkAmount(money::parseScaled(text, 3), 3);
        }
    }
}

void _readParams(const http::Ctx& c)
{
    int keys = 0;
    for (const auto& [name, value] : c.req.params) {
        if (++keys > 8) break;
        const char* key = name.c_str();
        _refusedOr([&] {
            const auto n = c.queryInt(key, 1, 1, 500);
            FUZZ_CHECK(n >= 1 && n <= 500);
        });
        _refusedOr([&] { (void)c.queryBool(key); });
        _refusedOr([&] {
            const int month = routes::finput::queryMonth(c);
            FUZZ_CHECK(month >= 1 && month <= 12);
        });
        _refusedOr([&] {
            const int n = routes::finput::queryRange(c, key, 2000, 2100);
            FUZZ_CHECK(n >= 2000 && n <= 2100);
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One database for the whole run: the readers never touch it, but a request context holds it.
    static db::Database database(":memory:");
    static const Settings settings;
    static http::Services services{database, settings, std::string(), std::string()};

    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t lineEnd = input.find('\n');
    http::Request req;
    req.method = "POST";
    req.rawPath = "/animals?" + input.substr(0, lineEnd);
    req.path = http::percentDecode("/animals", false);
    req.body = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
    _readQuery(req, input.substr(0, lineEnd));

    // What the access log prints of the request line stays one line of printable ASCII.
    for (const char ch : http::escapeForLog(req.rawPath)) FUZZ_CHECK(ch >= 0x20 && ch < 0x7f);

    http::Response res;
    http::Ctx c{req, res, services, std::nullopt};
    _readParams(c);
    _refusedOr([&] { _readBody(c); });
    return 0;
}
