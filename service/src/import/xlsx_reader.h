// XLSX workbooks (Office Open XML): the sheet names, and one sheet's cells with shared and inline
// strings, numbers, booleans, and dates (cells formatted as dates become date serials).
//
// The file comes from outside: every entry is unpacked in pieces and counted as it comes (the sizes a
// ZIP declares are never trusted), all entries together stop at kMaxUnpackedBytes and at a
// kMaxPackRatio growth, and the XML may hold no DOCTYPE (so no entities, internal or external).
#pragma once

#include "import/sheet.h"

#include <string>
#include <string_view>

namespace koravel::import {

// `sheet`: the sheet's name; empty for the first one. Throws ReadError (not an XLSX, damaged, no such
// sheet, too large unpacked, beyond the column or cell bounds) or TooManyRows.
Table readXlsx(std::string_view bytes, const std::string& sheet);

// Whether a number format shows a date: the built-in formats 14 to 22, or a format code with a day,
// month-with-day or year part outside quotes and brackets.
bool isDateFormat(int numFmtId, const std::string& formatCode);

}  // namespace koravel::import
