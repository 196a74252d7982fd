/*
 * Turns header names and cells into forms the import can compare and store: a folded key, a day,
 * or a plain decimal text. Days and decimals follow one scheme: a numeric cell is converted
 * straight from its value, a text cell is picked apart by hand, and an empty cell gives nothing.
 * Text that does not fit gives an empty optional, not an exception, which is why digits are
 * checked before std::stoi runs. The functions keep no state between calls.
 */
#include "import/values.h"

#include "domain/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace koravel::import {

namespace {

constexpr std::int64_t kSerialEpochOffset = 25569;  // 1970-01-01 is day 25569 after 1899-12-30

// The range is half-open and `to` must not pass the end of `s`. An empty range is false, which
// rejects ".03.2021" before std::stoi could throw on the missing day.
bool _digits(const std::string& s, std::size_t from, std::size_t to)
{
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

}  // namespace

std::string headerKey(const std::string& header)
{
    const std::string folded = text::fold(header);
    std::string out;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(folded[i]);
        if (ch < 0x80) {
            if (std::isalnum(ch)) out.push_back(static_cast<char>(ch));
            continue;
        }
        // Two-byte letters with accents: ç ğ ö ş ü â î û (fold has lower-cased them) become plain.
        if (i + 1 < folded.size()) {
            const std::string pair = folded.substr(i, 2);
            const char* plain = pair == "ç" ? "c" : pair == "ğ" ? "g" : pair == "ö" ? "o" : pair == "ş" ? "s"
                : pair == "ü" ? "u" : pair == "â" ? "a" : pair == "î" ? "i" : pair == "û" ? "u" : nullptr;
            if (plain) {
                out += plain;
                ++i;
                continue;
            }
        }
        // Other letters stay as they are; symbols (₺, %) and spaces of other scripts are skipped with them.
        const std::size_t len = ch >= 0xF0 ? 4 : ch >= 0xE0 ? 3 : ch >= 0xC0 ? 2 : 1;
        // The lead byte gives the character's length, so the loop lands on the next whole
        // character. "fiyat ₺" becomes "fiyat", as the three bytes of the sign are stepped over.
        if (len == 2) out += folded.substr(i, 2);
        i += len - 1;
    }
    return out;
}

std::optional<Date> daySerial(double serial)
{
    if (!std::isfinite(serial) || serial < 1 || serial >= 2958466) return std::nullopt;  // up to 9999-12-31
    // The fraction is the time of day. Serial 1 gives 1 - 25569 + 1 = -25567, which is 1900-01-01;
    // serial 61 gives -25508, which is 1900-03-01.
    const auto whole = static_cast<std::int64_t>(std::floor(serial));
    if (whole == 60) return std::nullopt;
    // Before the day that never was, serials count from 1899-12-31; after it, one day more.
    return Date::fromDays(whole - kSerialEpochOffset + (whole < 60 ? 1 : 0));
}

std::optional<Date> readDay(const Cell& cell)
{
    if (cell.kind == Cell::Kind::Number || cell.kind == Cell::Kind::Date) return daySerial(cell.number);
    if (cell.kind != Cell::Kind::Text) return std::nullopt;
    std::string s = cell.text;
    // A time after the day ("15.03.2021 00:00", "2021-03-15T00:00:00") is dropped.
    const auto cut = s.find_first_of(" T");
    if (cut != std::string::npos) s = s.substr(0, cut);
    int y = 0, m = 0, d = 0;
    // The length is tested first, so the fixed positions after it are within the string.
    if (s.size() == 10 && s[4] == '-' && s[7] == '-' && _digits(s, 0, 4) && _digits(s, 5, 7) && _digits(s, 8, 10)) {
        y = std::stoi(s.substr(0, 4));
        m = std::stoi(s.substr(5, 2));
        d = std::stoi(s.substr(8, 2));
    } else {
        // d.m.yyyy, d/m/yyyy (one or two digits for the day and the month).
        const auto first = s.find_first_of("./");
        if (first == std::string::npos) return std::nullopt;
        const char sep = s[first];
        // The same separator must come twice: "15.03/2021" has no second dot and is no day.
        const auto second = s.find(sep, first + 1);
        if (second == std::string::npos || s.size() - second - 1 != 4) return std::nullopt;
        if (first > 2 || second - first - 1 > 2 || !_digits(s, 0, first) || !_digits(s, first + 1, second) ||
            !_digits(s, second + 1, s.size()))
            return std::nullopt;
        d = std::stoi(s.substr(0, first));
        m = std::stoi(s.substr(first + 1, second - first - 1));
        y = std::stoi(s.substr(second + 1));
    }
    char iso[16];
    // "5.3.2021" becomes "2021-03-05". The checks above allow at most four and two digits, so the
    // ten characters fit the buffer, and a day like 31.02 is left for Date::parse to judge.
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", y, m, d);
    return Date::parse(iso);
}

std::optional<std::string> readDecimal(const Cell& cell)
{
    if (cell.kind == Cell::Kind::Number || cell.kind == Cell::Kind::Date) {
        if (!std::isfinite(cell.number)) return std::nullopt;
        return numberText(cell.number);
    }
    if (cell.kind != Cell::Kind::Text) return std::nullopt;
    // Spaces (also no-break ones) may group digits.
    std::string s;
    for (std::size_t i = 0; i < cell.text.size(); ++i) {
        const std::string_view rest = std::string_view(cell.text).substr(i);
        if (rest.substr(0, 2) == "\xC2\xA0") {
            ++i;
        } else if (rest.substr(0, 3) == "\xE2\x80\xAF") {
            i += 2;
        } else if (cell.text[i] != ' ') {
            s.push_back(cell.text[i]);
        }
    }
    std::string sign;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        if (s[0] == '-') sign = "-";
        s.erase(0, 1);
    }
    // A digit must come first, so ".5", "-" and "abc" are no numbers.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s[0]))) return std::nullopt;
    const auto lastDot = s.rfind('.'), lastComma = s.rfind(',');
    char decimal = 0, group = 0;
    if (lastDot != std::string::npos && lastComma != std::string::npos) {
        // With both marks present the later one is the decimal mark: "1.500,75" and "1,500.75"
        // both give "1500.75".
        decimal = lastDot > lastComma ? '.' : ',';
        group = decimal == '.' ? ',' : '.';
    } else if (lastComma != std::string::npos) {
        // One comma is the decimal mark; several group thousands.
        if (s.find(',') == lastComma) decimal = ',';
        else group = ',';
    } else if (lastDot != std::string::npos) {
        // Dots before groups of exactly three digits separate thousands ("1.500", "1.234.567"); any
        // other single dot is the decimal mark.
        bool grouping = true;
        std::size_t at = 0, count = 0;
        while ((at = s.find('.', at)) != std::string::npos) {
            const auto next = s.find('.', at + 1);
            const std::size_t run = (next == std::string::npos ? s.size() : next) - at - 1;
            grouping = grouping && run == 3;
            ++count;
            ++at;
        }
        // The first group has at most three digits: "1234.567" has its dot at 4, so that dot is a
        // decimal mark. "1.234.56" fails on its last run and, having two dots, is no number.
        grouping = grouping && s.find('.') <= 3;
        if (grouping) group = '.';
        else if (count == 1) decimal = '.';
        else return std::nullopt;
    }
    std::string out = sign;
    bool seenDecimal = false;
    for (char ch : s) {
        if (std::isdigit(static_cast<unsigned char>(ch))) {
            out.push_back(ch);
        } else if (ch == decimal && !seenDecimal) {
            seenDecimal = true;
            out.push_back('.');
        } else if (ch == group && group != 0 && !seenDecimal) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    // A mark with nothing after it, as in "12,", is refused. `out` holds at least one digit here,
    // so back() is valid.
    if (out.back() == '.') return std::nullopt;
    return out;
}

}  // namespace koravel::import
