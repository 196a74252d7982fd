#pragma once
// Fertility: the day's action lists (who to watch for heat, check, dry off, expect to calve, serve,
// or look at as a repeat breeder) and the year's figures with the month-by-month counts.
#include <QDate>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

// The settings the lists were drawn with (days, and the services that make a repeat breeder).
struct FertilityWindows {
    qint64 heatWatchFromDays = 0;
    qint64 heatWatchToDays = 0;
    qint64 pregnancyCheckFromDays = 0;
    qint64 dryOffAheadDays = 0;
    qint64 calvingAheadDays = 0;
    qint64 waitingPeriodDays = 0;
    qint64 repeatBreederServices = 0;
    qint64 overdueDays = 0;

    static FertilityWindows fromJson(const nlohmann::json& json);
};

// One animal on one list. `since` is the event the entry comes from (or the expected dry-off or
// calving day); `days` counts from it, or until it for the dry-off and calving lists (negative:
// overdue).
struct FertilityEntry {
    QString animalId;
    QString animalNo;
    QString earTagNo;
    QDate since;
    qint64 days = 0;
    QString eventId;
    std::optional<qint64> inseminations;  // the repeat breeders' services

    static FertilityEntry fromJson(const nlohmann::json& json);
};

enum class FertilityList { HeatWatch, PregnancyCheck, DryOff, Calving, NotInseminated, RepeatBreeder };

struct FertilityActions {
    QDate date;
    FertilityWindows windows;
    QList<FertilityEntry> heatWatch;
    QList<FertilityEntry> pregnancyCheck;
    QList<FertilityEntry> dryOff;
    QList<FertilityEntry> calving;
    QList<FertilityEntry> notInseminated;
    QList<FertilityEntry> repeatBreeder;

    const QList<FertilityEntry>& entries(FertilityList list) const;

    // "date", "windows" and the six lists under "lists" are required.
    static FertilityActions fromJson(const nlohmann::json& json);
};

// A figure of the year: its value as the service sent it ("362.0"), none when the year's records
// say nothing, and the number of animals it is computed over.
struct FertilityFigure {
    std::optional<QString> value;
    qint64 animals = 0;

    static FertilityFigure fromJson(const nlohmann::json& json);
};

struct FertilityMonth {
    int month = 0;
    qint64 inseminations = 0;
    qint64 births = 0;

    static FertilityMonth fromJson(const nlohmann::json& json);
};

struct FertilitySummary {
    int year = 0;
    FertilityFigure calvingInterval;        // mean days between consecutive calvings
    FertilityFigure daysOpen;               // mean days from a calving to the service that took
    FertilityFigure servicesPerConception;  // mean services per pregnancy
    FertilityFigure conceptionRate;         // took / recorded × 100
    QList<FertilityMonth> months;           // January to December, each once

    static FertilitySummary fromJson(const nlohmann::json& json);
};

}  // namespace koravel
