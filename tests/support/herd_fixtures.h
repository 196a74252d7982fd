/*
 * Builds the JSON bodies a stubbed service answers with, mostly fixed values, so a test passes in
 * only what it varies. A herd is computed, not stored: the page number read from a stubbed request
 * selects a range of animal numbers, and each number gives the same animal every time. The default
 * report carries the id of animal 1.
 */
#pragma once
// Service answers of the herd for screen tests: animals, pages of a herd of any size, stats and reports.
#include <QString>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "http_stub.h"

namespace koravel::test {

// Number 7 gives id "a7" and ear tag "TR-7". Gender and status change only their own field: a
// "MALE" still has category BREEDING_COW.
inline nlohmann::json animalJson(int number, const char* gender = "FEMALE", const char* status = "ALIVE")
{
    const std::string n = std::to_string(number);
    return {{"id", "a" + n},
            {"animalNo", n},
            {"earTagNo", "TR-" + n},
            {"farmNo", nullptr},
            {"birthDate", "2021-03-05"},
            {"gender", gender},
            {"purpose", "BREEDING"},
            {"category", "BREEDING_COW"},
            {"magnetApplied", false},
            {"magnetAppliedAt", nullptr},
            {"status", status},
            {"statusChangedAt", nullptr},
            {"motherId", nullptr},
            {"calvingCount", 1}};
}

// The groups ignore the argument and add up to 3 + 4 + 10 + 5 + 2 = 24.
inline nlohmann::json statsJson(int total)
{
    return {{"total", total}, {"calf", {{"total", 3}, {"female", 2}, {"male", 1}}},
            {"heifer", 4},    {"breedingCow", 10},
            {"fattening", 5}, {"dryPeriod", 2}};
}

// Page `page` (from 1, 50 a page) of a herd of `total` animals numbered 1..total.
inline nlohmann::json herdPage(int total, int page)
{
    // An explicit array, so a page past the end is [] and not null. With 120 animals, page 3 holds
    // 101 to 120; page 4 would start at 151 and stays empty.
    nlohmann::json data = nlohmann::json::array();
    for (int i = (page - 1) * 50 + 1; i <= std::min(total, page * 50); ++i) data.push_back(animalJson(i));
    return {{"data", data}, {"total", total}, {"page", page}, {"limit", 50}};
}

// A missing or non-numeric page gives 0, while herdPage counts from 1.
inline int pageOf(const StubRequest& request) { return request.query().queryItemValue(QStringLiteral("page")).toInt(); }

// Another id still reports animal number 1 and its ear tag.
inline nlohmann::json reportJson(const char* id = "a1", const char* gender = "FEMALE")
{
    return {
        {"id", id},
        {"animalNo", "1"},
        {"earTagNo", "TR-1"},
        {"birthDate", "2021-03-05"},
        {"ageInYears", 4},
        {"gender", gender},
        {"calvingCount", 1},
        {"magnetApplied", true},
        {"magnetAppliedAt", "2022-01-10"},
        {"status", "ALIVE"},
        {"statusChangedAt", nullptr},
        {"reproductiveHistory",
         {{{"id", "e1"},
           {"eventType", "INSEMINATION"},
           {"eventDate", "2024-01-10"},
           {"semenBreed", ""},
           {"confirmed", true}},
          {{"id", "e2"}, {"eventType", "BIRTH"}, {"eventDate", "2024-10-19"}, {"calfGender", "MALE"}}}},
        {"vaccineHistory", nlohmann::json::array()},
        {"vitaminHistory",
         {{{"id", "v1"}, {"vitaminTypeName", "AD3E"}, {"givenDate", "2024-02-01"}, {"nextDueDate", "2024-08-01"}}}}};
}

inline StubResponse serviceError(int status, const char* message)
{
    return StubResponse::json(status, {{"message", message}});
}

}  // namespace koravel::test
