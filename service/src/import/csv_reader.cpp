/*
 * Turns the bytes of a CSV file into a Table of trimmed text cells, or throws when they can't be
 * used. readCsv converts the bytes with toUtf8, asks detectSeparator for the delimiter and feeds
 * the text to libcsv, which calls _field for a cell and _rowEnd for the end of a record. Both
 * callbacks share one Reading, where a limit that is passed is noted rather than thrown from
 * inside the C parser. readCsv looks at these notes between pieces and turns them into exceptions
 * once parsing has stopped.
 */
#include "import/csv_reader.h"

#include "domain/text.h"

#include <csv.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace koravel::import {

TooManyRows::TooManyRows() :
    std::runtime_error("Dosyada en fazla 50.000 veri satırı olabilir. Dosyayı bölerek parça parça aktarın.")
{
}

std::string numberText(double v)
{
    if (!std::isfinite(v)) return "";
    char buf[40];
    // Whole numbers below 1e15 print without an exponent: 1200000 gives "1200000", where the loop
    // below would stop at "1.2e+06".
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    // The shortest form that reads back as the same double: 0.1 stays "0.1", not 0.1000000000000000055.
    for (int digits = 1; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        if (std::strtod(buf, nullptr) == v) break;
    }
    return buf;
}

namespace {

// Windows-1254 from 0x80: the code points; 0 where the code page has no character.
constexpr char16_t kCp1254High[128] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
    0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0,      0,      0x0178, 0x00A0, 0x00A1, 0x00A2, 0x00A3, 0x00A4, 0x00A5, 0x00A6, 0x00A7, 0x00A8, 0x00A9,
    0x00AA, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x00AF, 0x00B0, 0x00B1, 0x00B2, 0x00B3, 0x00B4, 0x00B5, 0x00B6, 0x00B7,
    0x00B8, 0x00B9, 0x00BA, 0x00BB, 0x00BC, 0x00BD, 0x00BE, 0x00BF, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5,
    0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x011E, 0x00D1, 0x00D2, 0x00D3,
    0x00D4, 0x00D5, 0x00D6, 0x00D7, 0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0130, 0x015E, 0x00DF, 0x00E0, 0x00E1,
    0x00E2, 0x00E3, 0x00E4, 0x00E5, 0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF,
    0x011F, 0x00F1, 0x00F2, 0x00F3, 0x00F4, 0x00F5, 0x00F6, 0x00F7, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0131,
    0x015F, 0x00FF,
};

// Code points up to 0x7FF take two bytes: U+0131 becomes C4 B1. The last branch writes three,
// enough for any char16_t entry of the table: U+20AC becomes E2 82 AC.
void _appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

struct Reading {
    Table table;
    Row row;
    std::size_t line = 0;       // records ended so far, blank lines included: the next row's number - 1
    bool lastEndedByCr = false;  // a "\r\n" ends one record, not two
    bool anyField = false;
    std::size_t dataRows = 0;
    std::size_t cells = 0;
    std::string failure;  // set once; the remaining callbacks do nothing
    bool tooMany = false;
};

void _field(void* data, std::size_t size, void* r)
{
    auto& s = *static_cast<Reading*>(r);
    // libcsv goes on calling back until the current piece is used up, so the state must stay as
    // the first failure left it.
    if (!s.failure.empty() || s.tooMany) return;
    s.anyField = true;
    if (s.row.cells.size() >= kMaxColumns) {
        s.failure = "Dosya okunamadı: bir satırda en fazla " + std::to_string(kMaxColumns) + " sütun olabilir (satır " +
            std::to_string(s.line + 1) + ").";
        return;
    }
    if (size > kMaxCellBytes) {
        s.failure = "Dosya okunamadı: bir hücre en fazla 10.000 bayt olabilir (satır " + std::to_string(s.line + 1) + ").";
        return;
    }
    Cell cell;
    cell.text = text::trim(std::string(static_cast<const char*>(data), size));
    if (!cell.text.empty()) cell.kind = Cell::Kind::Text;
    s.row.cells.push_back(std::move(cell));
}

void _rowEnd(int terminator, void* r)
{
    auto& s = *static_cast<Reading*>(r);
    // With CSV_REPALL_NL a "\r\n" arrives as two calls. The '\n' has seen no field and follows a
    // '\r', so it isn't counted; a '\n' after another '\n' is a blank line and does raise the line
    // number.
    const bool blankLf = !s.anyField && terminator == '\n' && s.lastEndedByCr;
    s.lastEndedByCr = terminator == '\r';
    if (blankLf) return;
    ++s.line;
    s.anyField = false;
    // Taken out and reset before the returns below, so the cells of a dropped record can't run
    // into the next one.
    Row row = std::move(s.row);
    s.row = Row{};
    if (!s.failure.empty() || s.tooMany) return;
    bool empty = true;
    for (const Cell& c : row.cells) empty = empty && c.empty();
    if (empty) return;
    // For the header, rows is still empty and the && stops before the increment, so dataRows
    // counts data rows alone.
    if (!s.table.rows.empty() && ++s.dataRows > kMaxDataRows) {
        s.tooMany = true;
        return;
    }
    while (!row.cells.empty() && row.cells.back().empty()) row.cells.pop_back();
    // Counted without the trailing empty cells: "a;;;" adds 1 to the total, not 4.
    s.cells += row.cells.size();
    if (s.cells > kMaxCells) {
        s.failure = "Dosya okunamadı: dosyada en fazla 2.000.000 hücre olabilir.";
        return;
    }
    row.number = s.line;
    s.table.rows.push_back(std::move(row));
}

}  // namespace

std::string toUtf8(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::string raw(bytes);
    // Plain ASCII passes this test as well and is returned unchanged.
    if (text::isValidUtf8(raw)) return raw;
    std::string out;
    out.reserve(raw.size() + raw.size() / 8);
    for (unsigned char ch : raw) {
        if (ch < 0x80) {
            out.push_back(static_cast<char>(ch));
        } else {
            const char16_t cp = kCp1254High[ch - 0x80];
            _appendUtf8(out, cp ? cp : 0xFFFD);
        }
    }
    return out;
}

char detectSeparator(std::string_view text)
{
    std::size_t semicolons = 0, commas = 0, tabs = 0;
    bool quoted = false;
    // The header is the first line with something on it.
    const auto start = text.find_first_not_of(" \r\n");
    if (start == std::string_view::npos) return ',';
    const auto lineStart = text.rfind('\n', start);
    text.remove_prefix(lineStart == std::string_view::npos ? 0 : lineStart + 1);
    for (char ch : text) {
        // A doubled quote inside a quoted field flips the state twice and so leaves it as it was.
        // The header "a;b",c counts one comma and no semicolon.
        if (ch == '"') quoted = !quoted;
        if (quoted) continue;
        if (ch == '\n' || ch == '\r') break;
        semicolons += ch == ';';
        commas += ch == ',';
        tabs += ch == '\t';
    }
    // On a tie ';' goes before both others, and ',' before the tab. With none of them found the
    // answer is ','.
    if (semicolons >= commas && semicolons >= tabs && semicolons > 0) return ';';
    if (tabs > commas) return '\t';
    return ',';
}

Table readCsv(std::string_view bytes)
{
    const std::string utf8 = toUtf8(bytes);
    if (text::trim(utf8).empty()) throw ReadError("Dosya boş.");
    // UTF-16 text in Latin letters has zero bytes throughout, so it ends here.
    if (utf8.find('\0') != std::string::npos) throw ReadError("Dosya okunamadı: metin (CSV) dosyası değil.");
    csv_parser parser;
    // Not strict: a stray quote inside a field is kept as written, as Excel reads it.
    if (csv_init(&parser, CSV_REPALL_NL) != 0) throw std::bad_alloc();
    // csv_free releases the parser's inner buffer, not the struct, which is on the stack. The
    // guard does this on the throwing paths too.
    std::unique_ptr<csv_parser, void (*)(csv_parser*)> owned(&parser, &csv_free);
    const char separator = detectSeparator(utf8);
    csv_set_delim(&parser, static_cast<unsigned char>(separator));
    Reading s;
    // In pieces, so a failure or too many rows stops the work early.
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < utf8.size() && s.failure.empty() && !s.tooMany; at += kPiece) {
        const std::size_t n = std::min(kPiece, utf8.size() - at);
        // The parser keeps its state between calls, so a field may span two pieces. A short count
        // means that it stopped on an error.
        if (csv_parse(&parser, utf8.data() + at, n, &_field, &_rowEnd, &s) != n) throw std::bad_alloc();
    }
    // Hands over the last record when the file has no final line break.
    if (s.failure.empty() && !s.tooMany) csv_fini(&parser, &_field, &_rowEnd, &s);
    if (s.tooMany) throw TooManyRows();
    if (!s.failure.empty()) throw ReadError(s.failure);
    // A file such as ";;;" gets this far: it isn't blank as text, but its one record was dropped
    // as empty.
    if (s.table.rows.empty()) throw ReadError("Dosya boş.");
    // The table is a member of s, so a plain return would copy it.
    return std::move(s.table);
}

}  // namespace koravel::import
