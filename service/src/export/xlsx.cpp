// XLSX with libxlsxwriter in constant-memory mode: each row goes to disk as it is written, so a long
// table never sits in memory. One worksheet per table: the title, the farm and period, a header row,
// then the rows; money, litres and counts are number cells with a number format, days date cells.
#include "export/document.h"
#include "platform/platform.h"

#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace koravel::exporter {

namespace {

// Excel refuses [ ] : * ? / \ in a sheet name and more than 31 characters.
std::string _sheetName(const std::string& title, std::set<std::string>& used)
{
    std::string base;
    // Each refused character becomes a dash: "Gelir/Gider" turns into "Gelir-Gider".
    for (char ch : title) base += std::string("[]:*?/\\").find(ch) == std::string::npos ? ch : '-';
    if (base.empty()) base = "Sayfa";
    auto fit = [](std::string s) {
        // Cut at 31 bytes without splitting a UTF-8 letter (Excel counts characters; bytes are safer).
        if (s.size() <= 31) return s;
        // Moves back while the first byte to be dropped is a continuation byte. With a two-byte ş
        // at bytes 30 and 31, the cut moves from 31 to 30 and the whole letter goes.
        size_t n = 31;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        return s.substr(0, n);
    };
    std::string name = fit(base);
    // Numbering starts at 2, so a second "Gider" is named "Gider (2)".
    for (int i = 2; used.count(name); ++i) name = fit(base.substr(0, 25)) + " (" + std::to_string(i) + ")";
    used.insert(name);
    return name;
}

// Owns a file on disk for the length of the export and removes it on every way out, exceptions
// included.
struct TempFile {
    std::string path;
    TempFile()
    {
        const std::string prefix = (std::filesystem::temp_directory_path() / "koravel-export-").string();
        try {
            path = platform::createTempFile(prefix);
        } catch (const std::runtime_error&) {
            throw std::runtime_error("no temporary file for the export");
        }
    }
    ~TempFile() { std::remove(path.c_str()); }
};

}  // namespace

// Writes the workbook to a temporary file and returns that file's bytes. `file` is declared first
// so that it is destroyed last, after the workbook and the reading stream have let go of it.
std::string renderXlsx(Document& doc)
{
    TempFile file;
    lxw_workbook_options options = {};
    // In this mode a row is flushed once a later one is begun, so rows must be written from top to
    // bottom, as the loop below does.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(file.path.c_str(), &options);
    if (!wb) throw std::runtime_error("the spreadsheet could not be started");
    // Freed unwritten when the rows stop with an exception (a cancelled export); closing frees it otherwise.
    struct Unwritten {
        // A reference, so setting the outer `wb` to null after closing also disarms this guard.
        lxw_workbook*& wb;
        ~Unwritten()
        {
            if (wb) lxw_workbook_free(wb);
        }
    } unwritten{wb};

    lxw_format* title = workbook_add_format(wb);
    format_set_bold(title);
    format_set_font_size(title, 14);
    lxw_format* header = workbook_add_format(wb);
    format_set_bold(header);
    // The same shade as the PDF's header row (0.90, 0.93, 0.91).
    format_set_bg_color(header, 0xE6EDE8);
    format_set_bottom(header, LXW_BORDER_THIN);
    // A cell takes a single format, so bold has to be combined with each number format. The
    // workbook owns them all.
    auto numberFormat = [&](const char* code, bool bold) {
        lxw_format* f = workbook_add_format(wb);
        format_set_num_format(f, code);
        if (bold) format_set_bold(f);
        return f;
    };
    // Both sets below are filled by position, so the order of the members matters.
    struct Formats {
        lxw_format *money, *liters, *percent, *integer, *date, *text, *tenths;
    };
    // Percent uses a plain number format because Excel's own percent format would multiply by 100:
    // a stored 375 is written as 3.75. The null text format means the default one.
    const Formats plain{numberFormat("#,##0.00 \"₺\"", false), numberFormat("#,##0.00 \"L\"", false),
                        numberFormat("0.00", false),           numberFormat("0", false),
                        numberFormat("dd.mm.yyyy", false),     nullptr,
                        numberFormat("0.0", false)};
    lxw_format* boldText = workbook_add_format(wb);
    format_set_bold(boldText);
    const Formats strong{numberFormat("#,##0.00 \"₺\"", true), numberFormat("#,##0.00 \"L\"", true),
                         numberFormat("0.00", true),           numberFormat("0", true),
                         numberFormat("dd.mm.yyyy", true),     boldText,
                         numberFormat("0.0", true)};

    std::set<std::string> used;
    for (auto& t : doc.tables) {
        lxw_worksheet* ws = workbook_add_worksheet(wb, _sheetName(t.title, used).c_str());
        for (size_t i = 0; i < t.columns.size(); ++i)
            worksheet_set_column(ws, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), 12 * t.columns[i].weight,
                                 nullptr);
        worksheet_write_string(ws, 0, 0, (doc.title + " — " + t.title).c_str(), title);
        worksheet_write_string(ws, 1, 0, doc.farmName.c_str(), nullptr);
        worksheet_write_string(ws, 2, 0, doc.period.c_str(), nullptr);
        // Rows count from 0, so the header is the sheet's fifth row, with a blank one above it.
        const lxw_row_t headerRow = 4;
        for (size_t i = 0; i < t.columns.size(); ++i)
            worksheet_write_string(ws, headerRow, static_cast<lxw_col_t>(i), t.columns[i].header.c_str(), header);
        // Keeps everything down to the header in view while the rows scroll.
        worksheet_freeze_panes(ws, headerRow + 1, 0);

        lxw_row_t r = headerRow + 1;
        std::vector<Cell> row;
        // Runs until `next` gives no more; rowCount is not used here.
        for (;;) {
            // If this throws, the guards free the workbook and remove the temporary file.
            if (doc.checkpoint) doc.checkpoint();
            row.clear();
            if (!t.next(row)) break;
            for (size_t i = 0; i < row.size() && i < t.columns.size(); ++i) {
                const Cell& c = row[i];
                const Formats& f = c.strong ? strong : plain;
                const auto col = static_cast<lxw_col_t>(i);
                const Kind k = c.kind.value_or(t.columns[i].kind);
                if (c.value && k != Kind::Text && k != Kind::Date) {
                    // The stored figure is exact; the cell holds it as Excel's number.
                    const double scale = k == Kind::Integer ? 1.0 : k == Kind::Tenths ? 10.0 : 100.0;
                    // 123450 kuruş become 1234.5, and 3620 tenths become 362.
                    const double v = static_cast<double>(*c.value) / scale;
                    lxw_format* fmt = k == Kind::Money                              ? f.money
                        : k == Kind::Liters                                         ? f.liters
                        : k == Kind::Percent || k == Kind::Hundredths               ? f.percent
                        : k == Kind::Tenths                                         ? f.tenths
                                                                                    : f.integer;
                    worksheet_write_number(ws, r, col, v, fmt);
                } else if (k == Kind::Date && c.text.size() == 10) {
                    // Cuts YYYY-MM-DD into its parts. Date text of another length is written as
                    // plain text below, and empty text leaves the cell out.
                    lxw_datetime d = {std::stoi(c.text.substr(0, 4)),
                                      std::stoi(c.text.substr(5, 2)),
                                      std::stoi(c.text.substr(8, 2)),
                                      0,
                                      0,
                                      0};
                    worksheet_write_datetime(ws, r, col, &d, f.date);
                } else if (!c.text.empty()) {
                    worksheet_write_string(ws, r, col, c.text.c_str(), f.text);
                }
            }
            ++r;
        }
    }
    const lxw_error closed = workbook_close(wb);
    // Cleared before the error check, since closing has already freed the workbook and the throw
    // would otherwise make the guard free it again.
    wb = nullptr;
    if (lxw_error e = closed; e != LXW_NO_ERROR)
        throw std::runtime_error(std::string("the spreadsheet could not be written: ") + lxw_strerror(e));
    // The file is complete only after closing; binary mode keeps its bytes unchanged.
    std::ifstream in(file.path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace koravel::exporter
