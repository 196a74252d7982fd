#pragma once
// Reading the service's export files back as a farmer's programs would: tools from poppler-utils
// and unzip, and the cells of an XLSX worksheet.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

namespace koravel::test {

// Runs a tool and returns its standard output; empty (and a warning) when it fails or hangs.
QByteArray runTool(const QString& program, const QStringList& args, int timeoutMs = 120000);

struct SheetCell {
    QString type, value;  // type: the cell's "t" attribute ("s", "inlineStr", "" for a number)
};

// The cells of worksheet `sheet` (1-based) of an XLSX file, by reference ("C9").
std::map<QString, SheetCell> sheetCells(const QString& file, int sheet = 1);

}  // namespace koravel::test
