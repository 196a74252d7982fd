// A spreadsheet as the import reads it: the non-empty rows of one sheet, each cell a text, a number or
// a date serial. CSV and XLSX files both become this; nothing here knows the herd.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace koravel::import {

// Bounds of what one file may hold; a file beyond them is refused, never read in part.
inline constexpr std::size_t kMaxDataRows = 50'000;
inline constexpr std::size_t kMaxColumns = 200;
inline constexpr std::size_t kMaxCellBytes = 10'000;
// Cells kept of one sheet (empty ones between filled ones count) and shared strings of a workbook: what
// bounds the memory a file takes once read, whatever its rows and columns.
inline constexpr std::size_t kMaxCells = 2'000'000;
// XLSX: the bytes all its entries may unpack to, and how much larger than packed one may grow.
inline constexpr std::size_t kMaxUnpackedBytes = 100u << 20;
inline constexpr std::size_t kMaxPackRatio = 1000;

struct Cell {
    enum class Kind { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    std::string text;   // Text: as written (UTF-8, trimmed); Number and Date: the number written out
    double number = 0;  // Number, Date: the value (Date: a serial day of the 1900 system)

    bool empty() const { return kind == Kind::Empty; }
};

struct Row {
    std::size_t number = 0;  // the spreadsheet's row number, 1 for the first line
    std::vector<Cell> cells;  // by column; trailing empty cells may be missing
};

struct Table {
    std::vector<std::string> sheets;  // XLSX: the workbook's sheet names; CSV: none
    std::string sheet;                // the sheet read; "" for CSV
    std::vector<Row> rows;            // the non-empty rows in order; the first is the header
};

// A file that cannot be read, with the Turkish reason shown to the farmer (a 400).
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A file with more data rows than kMaxDataRows (a 413).
struct TooManyRows : std::runtime_error {
    TooManyRows();
};

// A number as a cell shows it: whole numbers without a fraction (an ear tag 123456789012 stays that),
// others in their shortest exact decimal form.
std::string numberText(double v);

}  // namespace koravel::import
