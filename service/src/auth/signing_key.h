#pragma once

#include <string>

namespace koravel::auth {

// The access-token signing key: the setting when given (at least 32 bytes), otherwise the file
// "signing.key" in the data folder, created on first start with owner-only permissions.
std::string loadSigningKey(const std::string& dataDir, const std::string& fromSetting);

// A short name of the key (a hash that reveals nothing of it), kept with every session: a session
// begun under another key ends, so replacing the key ends every session.
std::string signingKeyId(const std::string& key);

}  // namespace koravel::auth
