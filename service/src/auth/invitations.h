// Invitation codes: short, read out over the phone or written on paper, so from an alphabet without
// look-alike characters (no 0/O, 1/I/L), shown in two groups ("K7QM-4TXP"). Only a keyed hash of a
// code is ever stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace koravel::auth {

inline constexpr std::int64_t kInvitationSeconds = 7 * 86400;

std::string newInvitationCode();  // "K7QM-4TXP"
// The code as typed (any case, with or without the dash and spaces) in its stored form ("K7QM4TXP");
// nothing when it cannot be a code.
std::optional<std::string> normalizedInvitationCode(const std::string& typed);
std::string invitationHash(const std::string& signingKey, const std::string& normalizedCode);

}  // namespace koravel::auth
