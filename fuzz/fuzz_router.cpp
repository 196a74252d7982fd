// The service's routing of a request line, over the routes the service registers: input is
// "METHOD path" (no space: a GET of the whole input). Checked: routing never crashes (whatever the
// path holds or how long it is), a path over the limit is refused before any route is looked at,
// a matched route's parameters are single bounded segments, routing is deterministic, 404 and 405
// agree across methods, and exactly the export routes (a literal "export" at the end) and the
// spreadsheet imports (POST /import/...) run in the export lane, the lane for heavy work.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/settings.h"
#include "db/database.h"
#include "fuzz_check.h"
#include "http/context.h"
#include "http/routing.h"
#include "http/server.h"
#include "routes/routes.h"

using namespace koravel;

namespace {

bool _same(const http::Server::Resolved& a, const http::Server::Resolved& b)
{
    return a.status == b.status && a.route == b.route && a.lane == b.lane && a.path == b.path &&
        a.matches == b.matches;
}

bool _endsWith(const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The real route table, registered once; nothing is served (the server is never started).
    static db::Database database(":memory:");
    static const Settings settings;
    static http::Services services{database, settings, std::string()};
    static http::Server& server = [] () -> http::Server& {
        static http::Server s{http::Limits{}};
        http::Router router(s, services);
        routes::registerAll(router);
        return s;
    }();
    static const char* const methods[] = {"GET", "POST", "PATCH", "DELETE"};

    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t space = input.find(' ');
    const std::string method = space == std::string::npos ? "GET" : input.substr(0, space);
    const std::string rawPath = space == std::string::npos ? input : input.substr(space + 1);

    const auto found = server.resolve(method, rawPath);
    FUZZ_CHECK(_same(found, server.resolve(method, rawPath)));
    FUZZ_CHECK((found.status == 414) == (rawPath.size() > http::kMaxPathBytes));
    FUZZ_CHECK(found.status == 0 || found.status == 404 || found.status == 405 || found.status == 414);
    if (found.status == 414) return 0;

    FUZZ_CHECK(found.path == http::percentDecode(rawPath, false));
    if (found.status == 0) {
        FUZZ_CHECK(!found.matches.empty() && found.matches[0] == found.path);
        for (std::size_t i = 1; i < found.matches.size(); ++i) {
            FUZZ_CHECK(found.matches[i].find('/') == std::string::npos);
            FUZZ_CHECK(http::isIdToken(found.matches[i]));
        }
        // "export" as the last segment is an export route unless an {id} took it (/animals/export is an
        // animal whose id is "export").
        const bool exportPath = _endsWith(found.path, "/export") && found.matches.back() != "export";
        const bool importPath = found.path.rfind("/import/", 0) == 0;
        FUZZ_CHECK((found.lane == http::Lane::Export) == (exportPath || importPath));
        FUZZ_CHECK((found.lane == http::Lane::Quick) == (found.path == "/health"));
    }
    // The path alone decides whether it is known: 404 for one method is 404 for all; 405 means another
    // method has a route there.
    bool anyMethod = false;
    for (const char* m : methods) {
        const auto other = server.resolve(m, rawPath);
        if (found.status == 404) FUZZ_CHECK(other.status == 404);
        anyMethod = anyMethod || other.status == 0;
    }
    if (found.status == 405) FUZZ_CHECK(anyMethod);
    return 0;
}
