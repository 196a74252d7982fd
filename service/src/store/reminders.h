// What the reminders are raised from (care records due, open pregnancies, breeding checks, milk
// withdrawals ending) and the
// notifications they become; the rules and texts are in domain/reminders.
//
// Each source is read for the whole farm, or for one of its rows (`only`, while raising under the
// write lock). The queries leave out reminders raised already: the dedupe key is made here in SQL and
// nowhere else, so the check and the stored key cannot differ.
#pragma once

#include "db/connection.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace koravel::store::reminders {

// The latest application of each type per living animal whose next due day is at most its lead days
// ahead (the type's reminder days, or `defaultLeadDays`) and not before `staleBefore`.
struct CareDue {
    std::string recordId, kind, animalId, animalNo, earTagNo, typeName, nextDueDate, key;
};
std::vector<CareDue> careDue(db::Connection& db, const std::string& farmId, const std::string& today,
                             int defaultLeadDays, const std::string& staleBefore, const std::string* only);

// Living animals with an expected calving day not before `staleBefore`: both reminders of the
// pregnancy with their keys and whether each is still to be raised. `eventId` is empty when the
// pregnancy has no event.
struct Pregnancy {
    std::string animalId, animalNo, earTagNo, dryOffDate, calvingDate, eventId;
    std::string dryOffKey;
    bool dryOffOpen = false;
    std::string calvingKey;
    bool calvingOpen = false;
};
std::vector<Pregnancy> pregnancies(db::Connection& db, const std::string& farmId, const std::string& staleBefore,
                                   const std::string* only);

// The latest event of each living animal, when it is a birth or an insemination not known to have
// taken, from `staleBefore` on; `checkDate` is the event's day plus `birthDays` or `inseminationDays`.
struct BreedingEvent {
    std::string eventId, animalId, animalNo, earTagNo, eventType, eventDate;
    std::optional<std::int64_t> confirmed;
    std::string checkDate, key;
};
std::vector<BreedingEvent> breedingEvents(db::Connection& db, const std::string& farmId, const std::string& staleBefore,
                                          int birthDays, int inseminationDays, const std::string* only);

// Living animals whose milk withdrawal (the latest end over their treatments) ends by `today` and not
// before `staleBefore`; `treatmentId` is the treatment that sets the end.
struct MilkWithdrawalEnd {
    std::string animalId, animalNo, earTagNo, untilDate, treatmentId, key;
};
std::vector<MilkWithdrawalEnd> milkWithdrawalEnds(db::Connection& db, const std::string& farmId,
                                                  const std::string& today, const std::string& staleBefore,
                                                  const std::string* only);

// What lies ahead of the farm, raised or not, for its calendar (days are YYYY-MM-DD, bounds included).
// The latest application of each type per living animal due between `from` and `to`.
struct CareAhead {
    std::string animalId, animalNo, kind, typeId, typeName, nextDueDate;
    std::int64_t reminderDays = 0;  // the type's, 0 when it has none
};
std::vector<CareAhead> careAhead(db::Connection& db, const std::string& farmId, const std::string& from,
                                 const std::string& to, int limit);
// Living pregnant animals whose expected calving day is not before `from` and whose dry-off or calving
// day is not after `to`.
struct PregnancyAhead {
    std::string animalId, animalNo, dryOffDate, calvingDate, eventId;
};
std::vector<PregnancyAhead> pregnanciesAhead(db::Connection& db, const std::string& farmId, const std::string& from,
                                             const std::string& to, int limit);
// The latest event of each living animal, when it is a birth or an insemination not known to have
// taken, from `since` on; `failed` when the insemination is known not to have taken.
struct BreedingAhead {
    std::string eventId, animalId, animalNo, eventType, eventDate;
    bool failed = false;
};
std::vector<BreedingAhead> breedingAhead(db::Connection& db, const std::string& farmId, const std::string& since,
                                         int limit);

// The bounds every source's reminders fall within, as the domain sets them (days are YYYY-MM-DD).
struct DueWindow {
    std::string today, staleBefore;
    int defaultCareLeadDays = 0;
    std::string dryOffTo, calvingTo;         // the last dry-off and calving days reminded of today
    std::string breedingStaleBefore;         // the oldest event whose check may still be due
    int birthDays = 0, inseminationDays = 0;  // the check day after a birth, after an insemination
    std::string checkFrom, checkTo;          // the check days reminded of today
};
// The farms with at least one reminder due and not raised yet, each once, in one pass over every
// farm (a query per source, not per farm).
std::vector<std::string> farmsWithDue(db::Connection& db, const DueWindow& w);

struct NewNotification {
    std::string id, type, title, body, referenceId, animalId, key;
};
// Stores the notes (a note raised meanwhile, same farm and key, is left as it is); how many were new.
int insertNotifications(db::Connection& db, const std::string& farmId, const std::vector<NewNotification>& notes,
                        const std::string& now);

}  // namespace koravel::store::reminders
