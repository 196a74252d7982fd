/*
 * Finds and replaces headers in an ordered list, ignoring the case of names; the first match wins,
 * and setting a name not yet present appends it.
 */
#include "core/api/http_types.h"

namespace koravel {

namespace {

QByteArray findHeader(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    // An absent header and one with an empty value look the same to callers.
    return {};
}

}  // namespace

QByteArray HttpRequest::header(const QByteArray& name) const { return findHeader(headers, name); }

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    for (auto& [key, existing] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            existing = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray HttpResponse::header(const QByteArray& name) const { return findHeader(headers, name); }

}  // namespace koravel
