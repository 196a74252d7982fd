#pragma once
// The finance answers that are a bare JSON array of records.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

#include "core/api/errors.h"

namespace koravel {

// Every element decoded by `T::fromJson`, in the service's order; a DecodeError when the answer
// is not an array or an element is not the record.
template <typename T>
QList<T> financeListFromJson(const nlohmann::json& value, const char* record)
{
    if (!value.is_array()) throw DecodeError(QStringLiteral("%1 listesi bir dizi değil.").arg(QLatin1String(record)));
    QList<T> items;
    items.reserve(qsizetype(value.size()));
    for (const auto& item : value) items.append(T::fromJson(item));
    return items;
}

}  // namespace koravel
