// CSV files as Excel writes them in Turkey: UTF-8 (with or without a byte order mark) or
// Windows-1254, fields separated by ';', ',' or tabs, quoted fields holding separators and line breaks.
#pragma once

#include "import/sheet.h"

#include <string>
#include <string_view>

namespace koravel::import {

// Throws ReadError (empty, not text) or TooManyRows.
Table readCsv(std::string_view bytes);

// The bytes as UTF-8: without a byte order mark; valid UTF-8 is kept, anything else is read as
// Windows-1254 (the Turkish code page of Excel).
std::string toUtf8(std::string_view bytes);
// The separator of the first line: the one of ';', ',' and tab found most often outside quotes.
char detectSeparator(std::string_view text);

}  // namespace koravel::import
