// The spreadsheet import's XLSX reader over any bytes (a ZIP of XML parts): read or refused with a
// ReadError / TooManyRows, never anything else, whatever the entries claim about their sizes. What is
// read stays within the bounds, is valid UTF-8, names the sheet it read among the workbook's sheets,
// and date cells give a day or none.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "domain/text.h"
#include "fuzz_check.h"
#include "import/import.h"
#include "import/values.h"
#include "import/xlsx_reader.h"

using namespace koravel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    import::Table table;
    try {
        table = import::readXlsx(bytes, "");
    } catch (const import::ReadError&) {
        return 0;
    } catch (const import::TooManyRows&) {
        return 0;
    }
    FUZZ_CHECK(!table.rows.empty() && table.rows.size() <= import::kMaxDataRows + 1);
    FUZZ_CHECK(std::find(table.sheets.begin(), table.sheets.end(), table.sheet) != table.sheets.end());
    for (const auto& row : table.rows) {
        FUZZ_CHECK(row.cells.size() <= import::kMaxColumns);
        for (const auto& cell : row.cells) {
            FUZZ_CHECK(cell.text.size() <= import::kMaxCellBytes);
            FUZZ_CHECK(text::isValidUtf8(cell.text));
            if (const auto day = import::readDay(cell)) FUZZ_CHECK(Date::parse(day->iso()).has_value());
            import::readDecimal(cell);
        }
    }
    const auto headers = import::headersOf(table);
    for (auto kind : {import::Kind::Animals, import::Kind::MilkYield, import::Kind::Expenses}) {
        for (const auto& [key, column] : import::detectMapping(kind, headers)) FUZZ_CHECK(column < headers.size());
    }
    return 0;
}
