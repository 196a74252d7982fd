// Per-farm quotas: how many animals and records (care types and records, reproductive events, milk
// days, the farmer's own expense categories, expenses, debts and their movements) one farm may keep,
// so that one account cannot fill the server's disk. The counts are kept by triggers on every insert
// and delete (schema step 4), so a check costs one row read.
#pragma once

#include "app/settings.h"
#include "db/connection.h"

#include <cstdint>
#include <string>

namespace koravel::quotas {

struct Adding {
    std::int64_t animals = 0;
    std::int64_t records = 0;
};

// Inside the caller's write transaction, before the inserts: answers 409 with a Turkish sentence when
// the farm would pass maxAnimalsPerFarm or maxRecordsPerFarm. Movements made by the service itself
// (a debt's automatic payments) follow their expenses and are counted, not checked.
void ensureRoom(db::Connection& c, const Settings& s, const std::string& farmId, Adding adding);

}  // namespace koravel::quotas
