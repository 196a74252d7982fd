/*
 * Checks, trims and folds UTF-8 text. Validation, the Turkish-aware fold and the visibility check
 * walk the string through one decoder, which moves forward by at least one byte even on broken
 * input, so their loops end. Normalization and the Unicode case fold are left to utf8proc, which
 * takes the whole string at once.
 */
#include "domain/text.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>

namespace koravel::text {

namespace {

// Picks the shortest form for the code point: ı (U+0131) falls in the two-byte range and becomes
// 0xC4 0xB1.
void _appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one code point at i (advancing i); returns U+FFFD and sets bad for a broken sequence (also an
// overlong form, a surrogate or a value above U+10FFFF).
char32_t _next(const std::string& s, size_t& i, bool* bad = nullptr)
{
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The lead byte's top bits tell how many continuation bytes follow: 110 one, 1110 two, 11110
    // three. Anything else, such as a stray continuation byte, gives -1.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) {  // a lead byte that cannot start a sequence here
        ++i;
        if (bad) *bad = true;
        return 0xFFFD;
    }
    // Drops the length marker and keeps the lead byte's payload bits.
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Skips only the lead byte, so the byte that broke the sequence is decoded afresh:
            // 0xC3 followed by "A" gives U+FFFD and then "A".
            ++i;
            if (bad) *bad = true;
            return 0xFFFD;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    // A longer form than needed ("\xC0\xAF" for "/"), a surrogate or a value past Unicode is no UTF-8.
    static const char32_t shortest[] = {0, 0x80, 0x800, 0x10000};
    if (c < shortest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        if (bad) *bad = true;
        return 0xFFFD;
    }
    i += extra + 1;
    return c;
}

}  // namespace

std::string trim(const std::string& s)
{
    const char* ws = " \t\r\n\f\v";
    auto start = s.find_first_not_of(ws);
    // Empty or nothing but ASCII white space.
    if (start == std::string::npos) return {};
    auto end = s.find_last_not_of(ws);
    return s.substr(start, end - start + 1);
}

bool isValidUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        bool bad = false;
        _next(s, i, &bad);
        if (bad) return false;
    }
    return true;
}

std::string fold(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t c = _next(s, i);
        if (c >= 'A' && c <= 'Z')
            c = c - 'A' + 'a';
        else if (c == 0x130 || c == 0x131)
            c = 'i';  // İ ı
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c += 0x20;  // Latin-1 capitals (Ç Ö Ü ...)
        else if (c == 0x11E || c == 0x15E)
            c += 1;  // Ğ Ş
        else if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && (c % 2) == 0 && c < 0x138)
            c += 1;
        _appendUtf8(out, c);
    }
    return out;
}

namespace {

std::optional<std::string> _map(const std::string& s, int options)
{
    utf8proc_uint8_t* out = nullptr;
    const auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                static_cast<utf8proc_ssize_t>(s.size()), &out, static_cast<utf8proc_option_t>(options));
    // A negative result is utf8proc's error code, for instance for invalid UTF-8.
    if (n < 0) return std::nullopt;
    std::string r(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
    // utf8proc allocates the result with malloc and leaves freeing it to the caller.
    std::free(out);
    return r;
}

}  // namespace

std::optional<std::string> visibleNfc(const std::string& s, bool allowLineBreaks)
{
    for (size_t i = 0; i < s.size();) {
        bool bad = false;
        const char32_t c = _next(s, i, &bad);
        if (bad) return std::nullopt;
        // Must come before the category check, since both characters are controls (Cc) and would
        // be refused there. A carriage return is refused even when line breaks are allowed.
        if (allowLineBreaks && (c == '\n' || c == '\t')) continue;
        switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return std::nullopt;
        default:
            break;
        }
    }
    return _map(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

std::string caseFold(const std::string& s)
{
    auto r = _map(s, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
    // Text that utf8proc cannot map comes back unchanged.
    return r ? *r : s;
}

}  // namespace koravel::text
