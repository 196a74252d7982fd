// A report to export: a title block and tables whose rows are pulled one at a time, so a long
// report streams from the database instead of being held in memory. Rendered as PDF (A4, DejaVu
// fonts embedded, page numbers) or as XLSX (one worksheet per table, numbers as numbers).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace koravel::exporter {

enum class Kind {
    Text,
    Money,    // value in kuruş; shown 1.234,50 ₺
    Liters,   // value in hundredths of a litre; shown 600,00 L
    Percent,  // value in hundredths; shown %3,75
    Integer,  // value as is
    Tenths,   // value in tenths, no unit; shown 362,0
    Hundredths,  // value in hundredths, no unit; shown 1,67
    Date,     // text YYYY-MM-DD; shown 05.03.2026, a date cell in XLSX
};

struct Column {
    std::string header;
    Kind kind = Kind::Text;
    double weight = 1;  // share of the PDF page width; XLSX width is weight x 12 characters
};

struct Cell {
    std::string text;                   // Text and Date cells; empty is a blank cell
    std::optional<std::int64_t> value;  // the number of Money, Liters, Percent and Integer cells
    std::optional<Kind> kind;           // overrides the column's kind (mixed "figure" columns)
    bool strong = false;                // a total row's cell

    static Cell of(std::string t) { return Cell{std::move(t), std::nullopt, std::nullopt}; }
    static Cell number(std::int64_t v, std::optional<Kind> k = std::nullopt) { return Cell{{}, v, k}; }
};

struct Table {
    std::string title;  // heading above the table; also the worksheet's name
    std::vector<Column> columns;
    std::int64_t rowCount = 0;  // rows that `next` will give (for page numbers)
    // Fills the next row; false when there is none left.
    std::function<bool(std::vector<Cell>&)> next;
};

struct Document {
    std::string title;     // e.g. "Mart 2026 Finans Özeti"
    std::string farmName;  // the farm's name
    std::string period;    // e.g. "Dönem: 01.03.2026 – 31.03.2026"
    std::vector<Table> tables;
    bool landscape = false;  // PDF: A4 across, for a table of many columns
    // Called before each row is drawn; may throw to stop the rendering (the client has gone). Unset: never.
    std::function<void()> checkpoint;
};

// Texts as the app shows them.
std::string formatGrouped(std::int64_t hundredths);  // -1234567,89 -> "-1.234.567,89"
std::string formatMoney(std::int64_t kurus);         // "1.234,50 ₺"
std::string formatLiters(std::int64_t hundredths);   // "600,00 L"
std::string formatTenths(std::int64_t tenths);       // 3620 -> "362,0"
std::string formatTrDate(const std::string& iso);    // "2026-03-05" -> "05.03.2026"
std::string cellText(const Cell& c, Kind columnKind);

std::string renderPdf(Document& doc);   // the PDF file's bytes
std::string renderXlsx(Document& doc);  // the XLSX file's bytes

}  // namespace koravel::exporter
