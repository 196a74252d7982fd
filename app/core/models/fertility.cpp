/*
 * Decodes the day's fertility lists and the year's figures, handing nested objects to the decoder
 * of their own type through raw(). For the day, the windows and the six lists come from two
 * sibling objects, and entries() later picks a list by enum value. For the year, the summary also
 * checks what single records cannot: that the months form a complete, ordered calendar. Figures
 * stay text, so they are not reformatted here.
 */
#include "core/models/fertility.h"

#include "core/json/record_reader.h"

namespace koravel {

FertilityWindows FertilityWindows::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("FertilityWindows"));
    FertilityWindows w;
    w.heatWatchFromDays = r.integer("heatWatchFromDays");
    w.heatWatchToDays = r.integer("heatWatchToDays");
    w.pregnancyCheckFromDays = r.integer("pregnancyCheckFromDays");
    w.dryOffAheadDays = r.integer("dryOffAheadDays");
    w.calvingAheadDays = r.integer("calvingAheadDays");
    w.waitingPeriodDays = r.integer("waitingPeriodDays");
    w.repeatBreederServices = r.integer("repeatBreederServices");
    w.overdueDays = r.integer("overdueDays");
    return w;
}

FertilityEntry FertilityEntry::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("FertilityEntry"));
    FertilityEntry e;
    e.animalId = r.text("animalId");
    e.animalNo = r.text("animalNo");
    e.earTagNo = r.text("earTagNo");
    e.since = r.date("since");
    e.days = r.integer("days");
    e.eventId = r.text("eventId");
    // Optional because only the repeat breeder list is meant to carry it; an empty value is not a
    // count of zero.
    e.inseminations = r.optionalInteger("inseminations");
    return e;
}

// The reference points into this object, so it must not be kept longer than the FertilityActions
// it came from.
const QList<FertilityEntry>& FertilityActions::entries(FertilityList list) const
{
    // There is no default case, which lets compilers warn when a new list is added to the enum but
    // not here. The return below serves only values outside the enum.
    switch (list) {
    case FertilityList::HeatWatch: return heatWatch;
    case FertilityList::PregnancyCheck: return pregnancyCheck;
    case FertilityList::DryOff: return dryOff;
    case FertilityList::Calving: return calving;
    case FertilityList::NotInseminated: return notInseminated;
    case FertilityList::RepeatBreeder: return repeatBreeder;
    }
    return heatWatch;
}

FertilityActions FertilityActions::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("FertilityActions"));
    FertilityActions a;
    a.date = r.date("date");
    a.windows = FertilityWindows::fromJson(r.object("windows").raw());
    // One reader serves the six lists, so each key below is looked up inside `lists`, not at the
    // top level.
    const RecordReader lists = r.object("lists");
    a.heatWatch = lists.list<FertilityEntry>("heatWatch", &FertilityEntry::fromJson);
    a.pregnancyCheck = lists.list<FertilityEntry>("pregnancyCheck", &FertilityEntry::fromJson);
    a.dryOff = lists.list<FertilityEntry>("dryOff", &FertilityEntry::fromJson);
    a.calving = lists.list<FertilityEntry>("calving", &FertilityEntry::fromJson);
    a.notInseminated = lists.list<FertilityEntry>("notInseminated", &FertilityEntry::fromJson);
    a.repeatBreeder = lists.list<FertilityEntry>("repeatBreeder", &FertilityEntry::fromJson);
    return a;
}

FertilityFigure FertilityFigure::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("FertilityFigure"));
    FertilityFigure f;
    // Required but may be null: a key left out is a broken answer, a null says "not enough records".
    const auto found = r.raw().find("value");
    // {"value": null, "animals": 0} passes and leaves the figure empty; {"animals": 0} fails on
    // `value`, and so does {"value": "362.0"}, since a quoted number is a string.
    if (found == r.raw().end() || !(found->is_null() || found->is_number())) r.fail("value", "sayı");
    f.value = r.optionalDecimalText("value");
    f.animals = r.integer("animals");
    return f;
}

// Any month number is accepted at this level; FertilitySummary compares it with its place in the
// list.
FertilityMonth FertilityMonth::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("FertilityMonth"));
    FertilityMonth m;
    m.month = int(r.integer("month"));
    m.inseminations = r.integer("inseminations");
    m.births = r.integer("births");
    return m;
}

FertilitySummary FertilitySummary::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("FertilitySummary"));
    FertilitySummary s;
    s.year = int(r.integer("year"));
    s.calvingInterval = FertilityFigure::fromJson(r.object("calvingInterval").raw());
    s.daysOpen = FertilityFigure::fromJson(r.object("daysOpen").raw());
    s.servicesPerConception = FertilityFigure::fromJson(r.object("servicesPerConception").raw());
    s.conceptionRate = FertilityFigure::fromJson(r.object("conceptionRate").raw());
    s.months = r.list<FertilityMonth>("months", &FertilityMonth::fromJson);
    // The chart has a place for each month: twelve, in order, or the answer is not one we can show.
    if (s.months.size() != 12) r.fail("months", "12 aylık liste");
    // Index 0 must hold month 1 and index 11 month 12. With the size check before it, this rules
    // out gaps, duplicates and a different order, and keeps at() within the list.
    for (int i = 0; i < 12; ++i)
        if (s.months.at(i).month != i + 1) r.fail("months", "12 aylık liste");
    return s;
}

}  // namespace koravel
