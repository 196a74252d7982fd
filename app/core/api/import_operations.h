#pragma once
// Bringing a farmer's spreadsheet (CSV or XLSX) into the farm: the animals, the milk days or the
// monthly expenses. The file goes to the service as it is; the service reads it, proposes which
// column holds which field, and answers with what an import would do. A dry run writes nothing;
// the real import is the same request without `dryRun`, carrying an Idempotency-Key so a retried
// upload never doubles the records.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/api/api_session.h"
#include "core/api/errors.h"

namespace koravel {

enum class ImportKind { animals, milkYield, expenses };

// "/import/animals", "/import/milk-yield", "/import/expenses".
QString importPath(ImportKind kind);

// The largest file the service takes: 10 MiB.
constexpr qint64 importFileLimit = 10 * 1024 * 1024;
// "Dosya çok büyük (en çok 10 MB)."
QString importFileTooLargeMessage();

// The content type of a spreadsheet by its name's ending (".csv", ".xlsx", any case); empty for
// anything else.
QByteArray importContentType(const QString& fileName);

// A file read for sending.
struct ImportFile {
    QString name;  // the name only, for the screen
    QByteArray bytes;
};

// The file cannot be sent as it is (too big, not a CSV or XLSX); the text says why.
class ImportFileError : public KoravelError {
public:
    using KoravelError::KoravelError;
};

// What the farmer chose over the service's proposal: the sheet of a workbook (empty: the
// service's choice) and the columns of fields (-1: the field is not read from the file).
struct ImportChoice {
    QString sheet;
    QMap<QString, int> columns;

    bool operator==(const ImportChoice&) const = default;
};

// The query of an import: "dryRun=true" for a preview, then the sheet, then "col.<field>" per chosen
// column in the fields' key order.
QueryParams importQuery(bool dryRun, const ImportChoice& choice);

struct ImportField {
    QString key;    // "earTagNo"
    QString label;  // "Küpe No"
    bool required = false;
};

struct ImportCellError {
    QString column;   // the column's header ("Doğum Tarihi"); may be empty for a row-wide reason
    QString message;  // the service's sentence
};

enum class ImportOutcome { add, update, unchanged, error };

struct ImportRow {
    qint64 row = 0;  // the row's number in the sheet, as the farmer sees it
    ImportOutcome outcome = ImportOutcome::add;
    QString key;  // what names the record (the ear tag, the day), may be empty
    QList<ImportCellError> errors;
};

struct ImportCounts {
    qint64 add = 0;
    qint64 update = 0;
    qint64 unchanged = 0;
    qint64 error = 0;
};

// The service's answer to a dry run and to an import alike.
struct ImportAnswer {
    QStringList sheets;  // empty for a CSV
    QString sheet;
    QStringList headers;
    QList<ImportField> fields;
    QMap<QString, int> mapping;  // field key -> column; unmapped fields are absent
    ImportCounts counts;
    QList<ImportRow> rows;  // every error row, then a sample of the others
    bool rowsTruncated = false;
    bool applied = false;

    // The column of `fieldKey`, or -1 when the field is not read.
    int columnOf(const QString& fieldKey) const { return mapping.value(fieldKey, -1); }

    // Strict and bounded: a list longer than the service ever sends, a column outside the headers,
    // a mapping of an unknown field or an unknown outcome fail the whole answer.
    static ImportAnswer fromJson(const nlohmann::json& json);
};

class ImportOperations {
public:
    explicit ImportOperations(ApiSession& session) : _session(session) { }

    // What importing `file` would do; nothing is written.
    QCoro::Task<ImportAnswer> preview(ImportKind kind, ImportFile file, ImportChoice choice);
    // Imports `file`; `idempotencyKey` is the same for every try of one import.
    QCoro::Task<ImportAnswer> apply(ImportKind kind, ImportFile file, ImportChoice choice, QString idempotencyKey);

private:
    // Static: a screen may hold these operations and close while the request runs; the session
    // (the client) outlives it.
    static QCoro::Task<ImportAnswer> _send(ApiSession* session, ImportKind kind, ImportFile file, ImportChoice choice,
                                           bool dryRun, QString idempotencyKey);

    ApiSession& _session;
};

}  // namespace koravel
