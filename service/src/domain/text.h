// Text helpers: trimming and a Turkish-aware case fold for search and uniqueness.
#pragma once

#include <optional>
#include <string>

namespace koravel::text {

std::string trim(const std::string& s);
bool isValidUtf8(const std::string& s);
// Lower-cases ASCII and Turkish letters (Ç Ğ İ I Ö Ş Ü) and folds the four i's (I İ ı i) into "i",
// so "KIZ", "kız" and "kiz" meet. Other characters stay as they are.
std::string fold(const std::string& s);
// The text in NFC, or nothing when it holds a character that cannot be seen or that reorders what is
// shown: controls (line breaks and tabs only when allowed), format characters (bidi marks and
// overrides, zero-width ones), private-use, surrogate or unassigned code points, line separators.
// Needs valid UTF-8.
std::optional<std::string> visibleNfc(const std::string& s, bool allowLineBreaks = false);
// NFC and the Unicode case fold (no Turkish rule: I and ı are different letters here). For e-mails.
std::string caseFold(const std::string& s);

}  // namespace koravel::text
