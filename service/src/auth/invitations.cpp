/*
 * Makes random invitation codes, reduces typed ones to their bare characters and turns those into
 * a keyed hash. The hash covers the code without its dash, so a new code must pass through
 * normalizedInvitationCode() first, or its hash would not match that of the typed one.
 */
#include "auth/invitations.h"

#include "auth/crypto.h"

#include <cstring>

namespace koravel::auth {

namespace {

const char _alphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";  // 31 letters and digits
constexpr size_t kAlphabetSize = sizeof(_alphabet) - 1;
constexpr size_t kCodeLength = 8;

}  // namespace

std::string newInvitationCode()
{
    std::string code;
    while (code.size() < kCodeLength + 1) {
        if (code.size() == kCodeLength / 2) {
            code.push_back('-');
            continue;
        }
        // Without bias: bytes past the last whole round of the alphabet are drawn again.
        const unsigned char b = static_cast<unsigned char>(crypto::randomBytes(1)[0]);
        // 256 % 31 is 8, so bytes 0 to 247 are kept, eight whole rounds; 248 to 255 would favour
        // the first eight characters.
        if (b < 256 - 256 % kAlphabetSize) code.push_back(_alphabet[b % kAlphabetSize]);
    }
    return code;
}

std::optional<std::string> normalizedInvitationCode(const std::string& typed)
{
    if (typed.size() > 32) return std::nullopt;
    std::string out;
    for (char ch : typed) {
        if (ch == '-' || ch == ' ') continue;
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        // strchr also finds the alphabet's closing zero, so a zero byte is refused beforehand.
        if (ch == '\0' || !std::strchr(_alphabet, ch)) return std::nullopt;
        out.push_back(ch);
    }
    if (out.size() != kCodeLength) return std::nullopt;
    return out;
}

std::string invitationHash(const std::string& signingKey, const std::string& normalizedCode)
{
    return crypto::sha256Hex(crypto::hmacSha256(signingKey, "koravel-invitation\n" + normalizedCode));
}

}  // namespace koravel::auth
