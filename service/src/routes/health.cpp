#include "db/migrations.h"
#include "koravel_version.h"
#include "routes/routes.h"

namespace koravel::routes {

void registerHealth(http::Router& r)
{
    r.get(
        "/health",
        [](http::Ctx& c) {
            c.db().scalar("SELECT 1");
            // "service" lets an app tell this program from another one that holds the port.
            c.json(200, {{"status", "ok"},
                         {"service", "koravel-service"},
                         {"version", KORAVEL_VERSION},
                         {"schemaVersion", db::schemaVersion()}});
        },
        http::Router::Access::Public, http::Lane::Quick);
}

}  // namespace koravel::routes
