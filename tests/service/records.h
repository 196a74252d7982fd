// Strict decoders mirroring the app's records: the
// required keys with their types, optional keys absent/null or of the stated type, dates that parse.
// Each returns an empty text when the JSON decodes, else what is wrong.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace koravel::test::records {

using nlohmann::json;

std::string authResult(const json& j);        // sign-in answer / refresh answer
std::string loginFailure(const json& j);      // 401 body
std::string animal(const json& j);            // Animal
std::string animalPage(const json& j);        // AnimalPage
std::string animalStats(const json& j);       // AnimalStats
std::string animalReport(const json& j);      // AnimalReport
std::string animalReportPage(const json& j);  // AnimalReportPage
std::string careType(const json& j);          // CareType
std::string careTypeList(const json& j);      // list
std::string bulkApplyResult(const json& j);   // BulkApplyResult
std::string notifications(const json& j);     // fetch result
std::string errorBody(const json& j);         // {"message": non-empty text}

}  // namespace koravel::test::records
