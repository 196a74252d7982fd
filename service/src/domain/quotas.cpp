/*
 * Compares a farm's stored counts plus the planned additions with the configured limits, and
 * answers with a conflict when either would be passed.
 */
#include "domain/quotas.h"

#include "http/context.h"
#include "store/accounts.h"

namespace koravel::quotas {

namespace {

// 100000 -> "100.000", as Turkish writes thousands.
std::string _grouped(std::int64_t n)
{
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A dot goes in wherever a multiple of three digits remains: for 100000 that is at index
        // 3, with three left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back('.');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

void ensureRoom(db::Connection& c, const Settings& s, const std::string& farmId, Adding adding)
{
    // Adding nothing passes even when the farm is already over a limit.
    if (adding.animals <= 0 && adding.records <= 0) return;
    const auto counts = store::accounts::farmCounts(c, farmId);
    if (!counts) return;  // no farm: the handler's own checks answer
    // Reaching the limit exactly is allowed: with a limit of 500, 499 plus 1 passes and 500 plus 1
    // does not.
    if (adding.animals > 0 && counts->animals + adding.animals > s.maxAnimalsPerFarm) {
        http::conflict("Bu çiftlik için hayvan sınırına ulaşıldı (en fazla " + _grouped(s.maxAnimalsPerFarm) +
                       " hayvan). Yeni hayvan eklemek için satılmış ya da ölmüş hayvanların kayıtlarını silin "
                       "ya da sunucunun yöneticisine başvurun.");
    }
    if (adding.records > 0 && counts->records + adding.records > s.maxRecordsPerFarm) {
        http::conflict("Bu çiftlik için kayıt sınırına ulaşıldı (en fazla " + _grouped(s.maxRecordsPerFarm) +
                       " kayıt). Yeni kayıt için eski kayıtları silin ya da sunucunun yöneticisine başvurun.");
    }
}

}  // namespace koravel::quotas
