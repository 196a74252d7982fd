// The farm both export benches draw: one account with N breeding animals, every second one with two
// births, written straight through the service core into a fresh data folder.
#pragma once

#include "app/server.h"
#include "auth/accounts.h"
#include "auth/crypto.h"
#include "db/database.h"
#include "domain/animal_store.h"
#include "domain/dates.h"
#include "domain/herd.h"
#include "store/reproduction.h"

#include <random>
#include <string>

namespace koravel::bench {

inline void seed(const std::string& dataDir, int animals)
{
    ensureDataDir(dataDir);
    db::Database database(databasePath(dataDir));
    auto& c = database.conn();
    db::Transaction tx(c, db::Transaction::Kind::Write);
    auto user =
        auth::createAccount(c, "bench@koravel.local", "bench", "Bench Çiftliği", crypto::hashPassword("bench-parola"));
    std::mt19937 rng(7);
    Date today = clock::today();
    for (int i = 1; i <= animals; ++i) {
        herd::AnimalFields f;
        f.animalNo = std::to_string(i);
        f.earTagNo = "TR" + std::to_string(10000000 + i);
        Date birth = today.plusDays(-static_cast<int>(900 + rng() % 2500));
        f.birthDate = birth.iso();
        f.gender = rng() % 10 ? "FEMALE" : "MALE";
        f.purpose = "BREEDING";
        std::string id = herd::insertAnimal(c, user->farmId, f);
        if (i % 2 == 0) {
            for (int k = 0; k < 2; ++k) {
                store::reproduction::insertEvent(c, crypto::randomHex(16), user->farmId, id, "BIRTH",
                                                 {birth.plusDays(730 + 380 * k).iso()}, clock::nowIso());
            }
            herd::refreshReproduction(c, id);
        }
    }
    tx.commit();
}

}  // namespace koravel::bench
