// The strict type checks that the record decoders of records.cpp and finance_records.cpp share:
// each throws `Fail` naming the key; `_run` turns a check into "" (decodes) or the failure.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace koravel::test::records::checks {

using nlohmann::json;

struct Fail {
    std::string what;
};

inline bool _absent(const json& o, const char* k) { return !o.contains(k) || o[k].is_null(); }

inline void _object(const json& j, const std::string& what)
{
    if (!j.is_object()) throw Fail{what + " is not an object"};
}

inline void _text(const json& o, const char* k)
{
    if (!o.contains(k) || !o[k].is_string()) throw Fail{std::string("required text ") + k};
}

inline void _optText(const json& o, const char* k)
{
    if (!_absent(o, k) && !o[k].is_string()) throw Fail{std::string("optional text ") + k};
}

inline void _int(const json& o, const char* k)
{
    if (!o.contains(k) || !o[k].is_number_integer()) throw Fail{std::string("required integer ") + k};
}

inline void _optInt(const json& o, const char* k)
{
    if (!_absent(o, k) && !o[k].is_number_integer()) throw Fail{std::string("optional integer ") + k};
}

template <typename F>
std::string _run(F f)
{
    try {
        f();
        return {};
    } catch (const Fail& e) {
        return e.what;
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace koravel::test::records::checks
