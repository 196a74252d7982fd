// Text helpers: trimming and a Turkish-aware case fold for search and uniqueness.
#pragma once

#include <string>

namespace koravel::text {

std::string trim(const std::string& s);
bool isValidUtf8(const std::string& s);
// Lower-cases ASCII and Turkish letters (Ç Ğ İ I Ö Ş Ü) and folds the four i's (I İ ı i) into "i",
// so "KIZ", "kız" and "kiz" meet. Other characters stay as they are.
std::string fold(const std::string& s);

}  // namespace koravel::text
