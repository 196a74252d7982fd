#pragma once

#include <string>

namespace koravel::auth {

// The access-token signing key: the setting when given (at least 32 bytes), otherwise the file
// "signing.key" in the data folder, created on first start with owner-only permissions.
std::string loadSigningKey(const std::string& dataDir, const std::string& fromSetting);

}  // namespace koravel::auth
