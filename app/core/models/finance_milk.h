#pragma once
// Milk day records and the economics the service works out for them. Amounts, litres and
// percentages stay the decimal texts the service sent ("600.00"); a JSON number where a text
// belongs fails the decoding. Days are QDate.
#include <QDate>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

// One day per milking animal.
struct MilkPerAnimalEconomics {
    QString liters;
    QString income;
    QString feedCost;
    QString otherCost;
    QString totalCost;  // the day's cost per animal
    QString net;        // net profit per animal

    static MilkPerAnimalEconomics fromJson(const nlohmann::json& json);
};

// The economics of one day, of a saved record or of a preview.
struct MilkEconomics {
    QString incomeTotal;
    QString feedShareTotal;                           // the day's share of the month's feed expenses
    QString otherShareTotal;                          // the day's share of the other expenses
    QString overheadTotal;                            // the two shares together
    QString netTotal;                                 // the herd's net for the day
    std::optional<MilkPerAnimalEconomics> perAnimal;  // only when a milking animal count was given
    std::optional<QString> breakEvenPricePerLiter;
    std::optional<QString> breakEvenLitersPerAnimal;

    static MilkEconomics fromJson(const nlohmann::json& json);
};

struct MilkYield {
    QString id;
    QDate date;
    QString liters;
    QString pricePerLiter;
    std::optional<QString> fatPct;
    std::optional<QString> proteinPct;
    std::optional<qint64> milkingAnimalCount;
    std::optional<QString> avgPerAnimal;
    std::optional<MilkEconomics> economics;
    std::optional<QString> note;

    static MilkYield fromJson(const nlohmann::json& json);
    // The answer of the month's list: a JSON array, kept in the service's order.
    static QList<MilkYield> listFromJson(const nlohmann::json& json);
};

struct MilkDayNet {
    QDate date;
    QString netPerAnimal;

    static MilkDayNet fromJson(const nlohmann::json& json);
};

struct MilkMonthEconomics {
    QString totalOverhead;  // expense share of the days with a record, feed included
    QString totalNet;       // net of the days with a record
    qint64 enteredDays = 0;
    qint64 daysInMonth = 0;
    QString unenteredDaysAdjustment;  // expense share of the days without a record (signed)
    QString monthNet;                 // after all of the month's expenses
    std::optional<QString> avgNetPerAnimalDay;
    std::optional<MilkDayNet> bestDay;
    std::optional<MilkDayNet> worstDay;

    static MilkMonthEconomics fromJson(const nlohmann::json& json);
};

struct MonthlyMilkTotal {
    QString totalLiters;
    QString totalIncome;
    std::optional<QString> avgFatPct;
    std::optional<QString> avgProteinPct;
    std::optional<QString> avgMilkPerAnimal;
    std::optional<QString> lastPricePerLiter;  // pre-fills the entry form
    std::optional<MilkMonthEconomics> economics;

    static MonthlyMilkTotal fromJson(const nlohmann::json& json);
};

}  // namespace koravel
