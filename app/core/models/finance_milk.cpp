/*
 * Decodes milk day records, the month's totals and the economics worked out for each. Two chains
 * meet the same pattern: a day record may carry economics, which may carry figures per animal, and
 * a month's total may carry economics, which may carry a best and a worst day. Each optional block
 * is looked for with has() and, when there, handed raw to the decoder of its own type. Nothing is
 * calculated here; the figures are copied as sent.
 */
#include "core/models/finance_milk.h"

#include "core/json/record_reader.h"
#include "core/models/finance_list.h"

namespace koravel {

using nlohmann::json;

// All six figures are required, so a per-animal block is either complete or fails to decode; the
// caller expresses its absence by leaving the whole block out.
MilkPerAnimalEconomics MilkPerAnimalEconomics::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MilkPerAnimalEconomics"));
    MilkPerAnimalEconomics e;
    e.liters = r.text("liters");
    e.income = r.text("income");
    e.feedCost = r.text("feedCost");
    e.otherCost = r.text("otherCost");
    e.totalCost = r.text("totalCost");
    e.net = r.text("net");
    return e;
}

MilkEconomics MilkEconomics::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MilkEconomics"));
    MilkEconomics e;
    e.incomeTotal = r.text("incomeTotal");
    e.feedShareTotal = r.text("feedShareTotal");
    e.otherShareTotal = r.text("otherShareTotal");
    e.overheadTotal = r.text("overheadTotal");
    e.netTotal = r.text("netTotal");
    // raw() passes on the nested JSON value itself, because the nested decoder builds its own
    // reader with its own record name.
    if (r.has("perAnimal")) e.perAnimal = MilkPerAnimalEconomics::fromJson(r.object("perAnimal").raw());
    // The two break-even figures are optional one by one and not tied to perAnimal, so test each
    // before using it.
    e.breakEvenPricePerLiter = r.optionalText("breakEvenPricePerLiter");
    e.breakEvenLitersPerAnimal = r.optionalText("breakEvenLitersPerAnimal");
    return e;
}

MilkYield MilkYield::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MilkYield"));
    MilkYield y;
    y.id = r.text("id");
    y.date = r.date("date");
    y.liters = r.text("liters");
    y.pricePerLiter = r.text("pricePerLiter");
    y.fatPct = r.optionalText("fatPct");
    y.proteinPct = r.optionalText("proteinPct");
    // A whole number, unlike the measures around it, which are decimal texts.
    y.milkingAnimalCount = r.optionalInteger("milkingAnimalCount");
    y.avgPerAnimal = r.optionalText("avgPerAnimal");
    // Without this block the optional stays empty, which differs from economics whose figures are
    // "0.00".
    if (r.has("economics")) y.economics = MilkEconomics::fromJson(r.object("economics").raw());
    y.note = r.optionalText("note");
    return y;
}

QList<MilkYield> MilkYield::listFromJson(const json& value)
{
    return financeListFromJson<MilkYield>(value, "MilkYield");
}

MilkDayNet MilkDayNet::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MilkDayNet"));
    MilkDayNet d;
    d.date = r.date("date");
    d.netPerAnimal = r.text("netPerAnimal");
    return d;
}

MilkMonthEconomics MilkMonthEconomics::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MilkMonthEconomics"));
    MilkMonthEconomics e;
    (void)r.text("totalIncome");  // required by the shape; the month's totals carry the income
    e.totalOverhead = r.text("totalOverhead");
    e.totalNet = r.text("totalNet");
    // With 20 entered days in a month of 31, the adjustment below covers the other 11. The two
    // counts are not compared here, so a caller that subtracts them relies on the service.
    e.enteredDays = r.integer("enteredDays");
    e.daysInMonth = r.integer("daysInMonth");
    e.unenteredDaysAdjustment = r.text("unenteredDaysAdjustment");
    e.monthNet = r.text("monthNet");
    e.avgNetPerAnimalDay = r.optionalText("avgNetPerAnimalDay");
    // Best and worst day are looked up separately; one being present says nothing about the other.
    if (r.has("bestDay")) e.bestDay = MilkDayNet::fromJson(r.object("bestDay").raw());
    if (r.has("worstDay")) e.worstDay = MilkDayNet::fromJson(r.object("worstDay").raw());
    return e;
}

MonthlyMilkTotal MonthlyMilkTotal::fromJson(const json& value)
{
    const RecordReader r(value, QStringLiteral("MonthlyMilkTotal"));
    MonthlyMilkTotal t;
    // The period is the one asked for; it must be there but is not kept.
    (void)r.integer("year");
    (void)r.integer("month");
    t.totalLiters = r.text("totalLiters");
    t.totalIncome = r.text("totalIncome");
    t.avgFatPct = r.optionalText("avgFatPct");
    t.avgProteinPct = r.optionalText("avgProteinPct");
    t.avgMilkPerAnimal = r.optionalText("avgMilkPerAnimal");
    t.lastPricePerLiter = r.optionalText("lastPricePerLiter");
    // The totals above stand on their own, so a month without economics still decodes.
    if (r.has("economics")) t.economics = MilkMonthEconomics::fromJson(r.object("economics").raw());
    return t;
}

}  // namespace koravel
