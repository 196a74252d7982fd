// The spreadsheet import's CSV reader over any bytes, then every cell through the value readers and
// the header row through the column matching of each kind. Checked: the file is read or refused with
// a ReadError / TooManyRows (nothing else is thrown), what is read stays within the bounds (rows,
// columns, cell bytes), is valid UTF-8, and rows come in increasing spreadsheet order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "domain/text.h"
#include "fuzz_check.h"
#include "import/csv_reader.h"
#include "import/import.h"
#include "import/values.h"

using namespace koravel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    import::Table table;
    try {
        table = import::readCsv(bytes);
    } catch (const import::ReadError&) {
        return 0;
    } catch (const import::TooManyRows&) {
        return 0;
    }
    FUZZ_CHECK(!table.rows.empty() && table.rows.size() <= import::kMaxDataRows + 1);
    FUZZ_CHECK(table.sheets.empty() && table.sheet.empty());
    std::size_t last = 0;
    for (const auto& row : table.rows) {
        FUZZ_CHECK(row.number > last);
        last = row.number;
        FUZZ_CHECK(row.cells.size() <= import::kMaxColumns);
        FUZZ_CHECK(!row.cells.empty() && !row.cells.back().empty());
        for (const auto& cell : row.cells) {
            FUZZ_CHECK(cell.text.size() <= import::kMaxCellBytes);
            FUZZ_CHECK(text::isValidUtf8(cell.text));
            FUZZ_CHECK(cell.empty() == cell.text.empty());
            if (const auto day = import::readDay(cell)) FUZZ_CHECK(Date::parse(day->iso()).has_value());
            if (const auto n = import::readDecimal(cell)) FUZZ_CHECK(!n->empty() && n->back() != '.');
        }
    }
    const auto headers = import::headersOf(table);
    for (auto kind : {import::Kind::Animals, import::Kind::MilkYield, import::Kind::Expenses}) {
        for (const auto& [key, column] : import::detectMapping(kind, headers)) FUZZ_CHECK(column < headers.size());
    }
    return 0;
}
