#include "db/migrations.h"
#include "routes/routes.h"

namespace koravel::routes {

void registerHealth(http::Router& r)
{
    r.get(
        "/health",
        [](http::Ctx& c) {
            c.db().scalar("SELECT 1");
            c.json(200, {{"status", "ok"}, {"schemaVersion", db::schemaVersion()}});
        },
        http::Router::Access::Public);
}

}  // namespace koravel::routes
