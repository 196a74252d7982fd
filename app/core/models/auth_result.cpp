/*
 * Decodes the tokens of a new session, storing the wire's `accessToken` as `token`.
 */
#include "core/models/auth_result.h"

#include "core/json/record_reader.h"

namespace koravel {

AuthResult AuthResult::fromJson(const nlohmann::json& value)
{
    const RecordReader reader(value, QStringLiteral("AuthResult"));
    return AuthResult{reader.text("accessToken"), reader.optionalText("refreshToken")};
}

}  // namespace koravel
