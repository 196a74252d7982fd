// Assertion helpers for the API tests: failures print the status and the body.
#pragma once

#include "harness.h"

#include "core/api/errors.h"

#include <QtTest>

#include <exception>
#include <optional>
#include <string>
#include <type_traits>

namespace koravel::test {

template <typename T>
struct ReadOutcome {
    std::optional<T> record;
    std::string problem;  // empty when the body is the record
};

// The body read as the app reads an answer: `decode` is the record's own fromJson (or listFromJson),
// which goes through RecordReader. A refusal is the reader's message; any other exception is a
// fault of the record, never a way to refuse an answer.
template <typename Decode>
auto readAs(Decode decode, const json& body) -> ReadOutcome<std::decay_t<std::invoke_result_t<Decode, const json&>>>
{
    ReadOutcome<std::decay_t<std::invoke_result_t<Decode, const json&>>> out;
    try {
        out.record.emplace(decode(body));
    } catch (const koravel::DecodeError& e) {
        out.problem = e.what();
    } catch (const std::exception& e) {
        out.problem = std::string("not a DecodeError: ") + e.what();
    }
    return out;
}

// The answers the app has no record for (error bodies, the sign-in's 401) keep plain checks.
// An error body: an object with a non-empty "message" text. Empty when it is one, else what is wrong.
inline std::string errorBodyProblem(const json& body)
{
    if (!body.is_object()) return "error body is not an object";
    const auto message = body.find("message");
    if (message == body.end() || !message->is_string()) return "required text message";
    if (message->get_ref<const std::string&>().empty()) return "empty message";
    return {};
}

// The sign-in's 401: an error body that also says whether a password reset is suggested.
inline std::string loginFailureProblem(const json& body)
{
    if (auto problem = errorBodyProblem(body); !problem.empty()) return problem;
    const auto suggested = body.find("passwordResetSuggested");
    if (suggested == body.end() || !suggested->is_boolean()) return "required boolean passwordResetSuggested";
    return {};
}

}  // namespace koravel::test

#define EXPECT_STATUS(reply, expected)                                                                                 \
    do {                                                                                                               \
        const auto& _r = (reply);                                                                                      \
        QVERIFY2(_r.status == (expected),                                                                              \
                 ("status " + std::to_string(_r.status) + ", expected " + std::to_string(expected) + ": " + _r.raw)    \
                     .c_str());                                                                                        \
    } while (false)

// Declares `var`, the body read with the app's `decode` (e.g. Animal::fromJson, CareType::listFromJson);
// a body the app would refuse fails the test with the reader's message. `body` is evaluated once.
#define READ_RECORD(var, decode, body)                                                                                 \
    const koravel::test::json var##Body_ = (body);                                                                     \
    const auto var##Outcome_ =                                                                                         \
        koravel::test::readAs([](const koravel::test::json& value_) { return decode(value_); }, var##Body_);          \
    if (!var##Outcome_.problem.empty())                                                                                \
        QFAIL((std::string(#decode) + ": " + var##Outcome_.problem + " in " + var##Body_.dump()).c_str());            \
    const auto& var = *var##Outcome_.record

// The sign-in's 401 body (plain check: the app reads it leniently, see errorBodyProblem).
#define EXPECT_LOGIN_FAILURE(body)                                                                                     \
    do {                                                                                                               \
        const std::string _problem = koravel::test::loginFailureProblem(body);                                         \
        QVERIFY2(_problem.empty(), (_problem + " in " + (body).dump()).c_str());                                       \
    } while (false)

// A failure answer: the status, a {"message": ...} body, and (when given) the message names the field.
#define EXPECT_ERROR(reply, expected, fieldName)                                                                       \
    do {                                                                                                               \
        const auto& _e = (reply);                                                                                      \
        EXPECT_STATUS(_e, expected);                                                                                   \
        const std::string _problem = koravel::test::errorBodyProblem(_e.body);                                         \
        QVERIFY2(_problem.empty(), (_problem + " in " + _e.raw).c_str());                                              \
        const std::string _f = (fieldName);                                                                            \
        if (!_f.empty()) {                                                                                             \
            QVERIFY2(_e.body["message"].get<std::string>().find("\"" + _f + "\"") != std::string::npos,                \
                     ("message does not name " + _f + ": " + _e.raw).c_str());                                         \
        }                                                                                                              \
    } while (false)
