/*
 * Runs an outside program to its end and returns what it printed, and uses this to read one
 * worksheet out of an XLSX archive as a map of its cells. When the tool fails there is no XML to
 * read, so the map comes back empty.
 */
#include "export_files.h"

#include <QProcess>
#include <QXmlStreamReader>
#include <QtGlobal>

namespace koravel::test {

QByteArray runTool(const QString& program, const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return p.readAllStandardOutput();
}

std::map<QString, SheetCell> sheetCells(const QString& file, int sheet)
{
    const QByteArray xml = runTool("unzip", {"-p", file, QString("xl/worksheets/sheet%1.xml").arg(sheet)});
    std::map<QString, SheetCell> cells;
    QXmlStreamReader r(xml);
    QString ref;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value("r").toString();
            cells[ref].type = r.attributes().value("t").toString();
        } else if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t"))) {
            // Appended, because a cell with formatted text may be split over several "t" elements.
            cells[ref].value += r.readElementText();
        }
    }
    return cells;
}

}  // namespace koravel::test
