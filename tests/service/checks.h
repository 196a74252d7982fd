// Assertion helpers for the API tests: failures print the status and the body.
#pragma once

#include "harness.h"
#include "records.h"
#include "finance_records.h"

#include <QtTest>

#include <string>

#define EXPECT_STATUS(reply, expected)                                                                                 \
    do {                                                                                                               \
        const auto& _r = (reply);                                                                                      \
        QVERIFY2(_r.status == (expected),                                                                              \
                 ("status " + std::to_string(_r.status) + ", expected " + std::to_string(expected) + ": " + _r.raw)    \
                     .c_str());                                                                                        \
    } while (false)

// The body decodes with the given records:: decoder.
#define EXPECT_DECODES(decoder, body)                                                                                  \
    do {                                                                                                               \
        const std::string _problem = koravel::test::records::decoder(body);                                            \
        QVERIFY2(_problem.empty(), (std::string(#decoder) + ": " + _problem + " in " + (body).dump()).c_str());        \
    } while (false)

// A failure answer: the status, a {"message": ...} body, and (when given) the message names the field.
#define EXPECT_ERROR(reply, expected, fieldName)                                                                       \
    do {                                                                                                               \
        const auto& _e = (reply);                                                                                      \
        EXPECT_STATUS(_e, expected);                                                                                   \
        EXPECT_DECODES(errorBody, _e.body);                                                                            \
        const std::string _f = (fieldName);                                                                            \
        if (!_f.empty()) {                                                                                             \
            QVERIFY2(_e.body["message"].get<std::string>().find("\"" + _f + "\"") != std::string::npos,                \
                     ("message does not name " + _f + ": " + _e.raw).c_str());                                         \
        }                                                                                                              \
    } while (false)
