#pragma once
// Building request bodies: key order as the endpoint gives it, numbers in their shortest form
// keeping integer vs fraction (a typed "20,0" goes out as 20.0, "20" as 20).
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace koravel {

using Body = nlohmann::ordered_json;

inline std::string utf8(const QString& text) { return text.toStdString(); }

// The number a user typed, read as core/typed_number.h reads it ("1.500" is 1500, "20,5" and "20.5"
// are 20.5); nullopt when it is not a number.
std::optional<Body> typedNumber(const QString& typed);

}  // namespace koravel
