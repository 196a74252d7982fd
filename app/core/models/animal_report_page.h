#pragma once
// One page of the breeding-animal report list.
#include <QList>
#include <nlohmann/json.hpp>

#include "core/models/animal.h"

namespace koravel {

struct AnimalReportPage {
    QList<AnimalReport> data;
    qint64 total = 0;  // matching animals on the service
    qint64 page = 0;   // the page the service returned

    // "data", "total", "page" and "limit" are required ("limit" is read, not kept).
    static AnimalReportPage fromJson(const nlohmann::json& json);
};

}  // namespace koravel
