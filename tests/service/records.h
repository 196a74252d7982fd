// Strict decoders mirroring the records of the spec's Parts (2.3, 3.1, 5.1, 6.1, 6.5, 8.1, 9.1): the
// required keys with their types, optional keys absent/null or of the stated type, dates that parse.
// Each returns an empty text when the JSON decodes, else what is wrong.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace koravel::test::records {

using nlohmann::json;

std::string authResult(const json& j);      // Part 2.3 _authResult / Part 3.1 refresh answer
std::string loginFailure(const json& j);    // Part 2.3 401 body
std::string animal(const json& j);          // Part 5.1 Animal
std::string animalPage(const json& j);      // Part 5.1 AnimalPage
std::string animalStats(const json& j);     // Part 5.1 AnimalStats
std::string animalReport(const json& j);    // Part 5.1 AnimalReport
std::string animalReportPage(const json& j);  // Part 8.1 AnimalReportPage
std::string careType(const json& j);        // Part 6.1 CareType
std::string careTypeList(const json& j);    // Part 6.1 list
std::string bulkApplyResult(const json& j);  // Part 6.1 BulkApplyResult
std::string notifications(const json& j);   // Part 9.1 fetch result
std::string errorBody(const json& j);       // Part 3.1 {"message": non-empty text}

}  // namespace koravel::test::records
