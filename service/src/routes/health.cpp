#include "auth/local_proof.h"
#include "db/migrations.h"
#include "koravel_version.h"
#include "routes/routes.h"

namespace koravel::routes {

void registerHealth(http::Router& r)
{
    r.get(
        "/health",
        [](http::Ctx& c) {
            c.db().ping();
            // "service" lets an app tell this program from another one that holds the port.
            http::Json body = {{"status", "ok"},
                               {"service", "koravel-service"},
                               {"version", KORAVEL_VERSION},
                               {"schemaVersion", db::schemaVersion()}};
            // Local mode: the app trusts this service only with the proof of its nonce.
            if (auto proof = auth::localProof(c.svc.localProofKey, c.query("nonce"))) body["proof"] = *proof;
            c.json(200, body);
        },
        http::Router::Access::Public, http::Lane::Quick);
}

}  // namespace koravel::routes
