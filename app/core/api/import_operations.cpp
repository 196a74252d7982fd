/*
 * Sends a spreadsheet or CSV file to the import service, either as a trial run or for real, and
 * decodes the answer strictly. Both entry points go through one coroutine, which checks the file's
 * type and size before a request is built. The answer is then read field by field: list lengths,
 * outcome words, counts and column indexes are checked, and a value that does not fit fails the
 * whole decoding. Nothing is kept between a preview and an apply, so the caller passes the file
 * and the column choice each time.
 */
#include "core/api/import_operations.h"

#include <QSet>

#include "core/json/record_reader.h"

namespace koravel {

namespace {

// Larger lists than the service ever sends (1,000 error rows and 100 others; a sheet's columns
// and a workbook's sheets as far as anyone keeps them) mean the answer is not what it claims.
constexpr qsizetype kMaxSheets = 256;
constexpr qsizetype kMaxHeaders = 1024;
constexpr qsizetype kMaxFields = 64;
constexpr qsizetype kMaxRows = 1100;
constexpr qsizetype kMaxCellErrors = 256;

// Decodes the list first and measures it afterwards. Exactly `most` items still pass; one more
// fails the answer.
template <typename T>
QList<T> _bounded(const RecordReader& r, const char* key, qsizetype most,
                  const std::function<T(const nlohmann::json&)>& element)
{
    QList<T> items = r.listOrEmpty<T>(key, element);
    if (items.size() > most) r.fail(key, "kısa liste");
    return items;
}

QString _textElement(const nlohmann::json& value)
{
    if (!value.is_string()) throw DecodeError(QStringLiteral("ImportAnswer: liste metin değil."));
    return QString::fromStdString(value.get<std::string>());
}

// The words are wire values and must match exactly, case and Turkish letters included. An unknown
// word fails the answer, so a new outcome has to be added here before it can be read.
ImportOutcome _outcome(const RecordReader& r)
{
    const QString text = r.text("outcome");
    if (text == QStringLiteral("eklenecek")) return ImportOutcome::add;
    if (text == QStringLiteral("güncellenecek")) return ImportOutcome::update;
    if (text == QStringLiteral("değişmeyecek")) return ImportOutcome::unchanged;
    if (text == QStringLiteral("hata")) return ImportOutcome::error;
    r.fail("outcome", "eklenecek, güncellenecek, değişmeyecek ya da hata");
}

// Falls back to 0 through integerOr, but a negative number fails the answer.
qint64 _count(const RecordReader& r, const char* key)
{
    const qint64 value = r.integerOr(key, 0);
    if (value < 0) r.fail(key, "sıfır ya da pozitif sayı");
    return value;
}

}  // namespace

QString importPath(ImportKind kind)
{
    switch (kind) {
    case ImportKind::animals:
        return QStringLiteral("/import/animals");
    case ImportKind::milkYield:
        return QStringLiteral("/import/milk-yield");
    case ImportKind::expenses:
        return QStringLiteral("/import/expenses");
    }
    return {};
}

QString importFileTooLargeMessage() { return QStringLiteral("Dosya çok büyük (en çok 10 MB)."); }

// Judges by the file name's ending alone, in any case: "SUT.CSV" gives text/csv, while "sut.xls"
// gives an empty result, which _send turns into a refusal.
QByteArray importContentType(const QString& fileName)
{
    if (fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) return "text/csv";
    if (fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    return {};
}

QueryParams importQuery(bool dryRun, const ImportChoice& choice)
{
    QueryParams query;
    // The key goes out only for a trial run; a real import is marked by its absence.
    if (dryRun) query.append({QStringLiteral("dryRun"), QStringLiteral("true")});
    if (!choice.sheet.isEmpty()) query.append({QStringLiteral("sheet"), choice.sheet});
    // Each chosen column becomes its own parameter: a field "date" set to 3 goes out as
    // col.date=3. Any negative index is sent as -1.
    for (auto it = choice.columns.cbegin(); it != choice.columns.cend(); ++it)
        query.append({QStringLiteral("col.") + it.key(), QString::number(it.value() < 0 ? -1 : it.value())});
    return query;
}

ImportAnswer ImportAnswer::fromJson(const nlohmann::json& value)
{
    const RecordReader r(value, QStringLiteral("ImportAnswer"));
    ImportAnswer a;
    a.sheets = _bounded<QString>(r, "sheets", kMaxSheets, &_textElement);
    a.sheet = r.textOr("sheet", QString());
    a.headers = _bounded<QString>(r, "headers", kMaxHeaders, &_textElement);
    a.fields = _bounded<ImportField>(r, "fields", kMaxFields, [](const nlohmann::json& item) {
        const RecordReader f(item, QStringLiteral("ImportField"));
        return ImportField{f.text("key"), f.text("label"), f.booleanOr("required", false)};
    });
    // Headers and fields must be read before the mapping, because the mapping is checked against
    // both.
    QSet<QString> known;
    for (const ImportField& field : a.fields) known.insert(field.key);

    const RecordReader mapping = r.objectOrEmpty("mapping");
    if (!mapping.raw().is_object()) r.fail("mapping", "nesne");
    for (const auto& [key, column] : mapping.raw().items()) {
        const QString field = QString::fromStdString(key);
        const qint64 index = mapping.integer(key.c_str());
        // With 4 headers the valid indexes are 0 to 3. Unlike in the query, -1 is refused here.
        // The bound also keeps the narrowing to int below lossless, as headers are capped.
        if (!known.contains(field) || index < 0 || index >= a.headers.size()) r.fail("mapping", "dosyanın bir sütunu");
        a.mapping.insert(field, int(index));
    }

    const RecordReader counts = r.object("counts");
    a.counts = {_count(counts, "add"), _count(counts, "update"), _count(counts, "unchanged"), _count(counts, "error")};

    a.rows = _bounded<ImportRow>(r, "rows", kMaxRows, [](const nlohmann::json& item) {
        const RecordReader row(item, QStringLiteral("ImportRow"));
        ImportRow parsed;
        parsed.row = row.integer("row");
        parsed.outcome = _outcome(row);
        parsed.key = row.textOr("key", QString());
        parsed.errors = _bounded<ImportCellError>(row, "errors", kMaxCellErrors, [](const nlohmann::json& cell) {
            const RecordReader e(cell, QStringLiteral("ImportCellError"));
            return ImportCellError{e.textOr("column", QString()), e.text("message")};
        });
        return parsed;
    });
    a.rowsTruncated = r.booleanOr("rowsTruncated", false);
    // Defaults to false, so an answer that does not mention it is not reported as a completed
    // import.
    a.applied = r.booleanOr("applied", false);
    return a;
}

QCoro::Task<ImportAnswer> ImportOperations::preview(ImportKind kind, ImportFile file, ImportChoice choice)
{
    // Not a coroutine itself: the arguments are moved into _send, whose frame owns them while the
    // request runs. _send works through the session pointer and does not touch this object.
    return _send(&_session, kind, std::move(file), std::move(choice), true, QString());
}

QCoro::Task<ImportAnswer> ImportOperations::apply(ImportKind kind, ImportFile file, ImportChoice choice,
                                                  QString idempotencyKey)
{
    return _send(&_session, kind, std::move(file), std::move(choice), false, std::move(idempotencyKey));
}

QCoro::Task<ImportAnswer> ImportOperations::_send(ApiSession* session, ImportKind kind, ImportFile file,
                                                  ImportChoice choice, bool dryRun, QString idempotencyKey)
{
    // Both checks throw inside the coroutine, so callers get ImportFileError when they await the
    // task, and nothing has been sent by then. A file of exactly importFileLimit bytes is
    // accepted.
    const QByteArray contentType = importContentType(file.name);
    if (contentType.isEmpty())
        throw ImportFileError(QStringLiteral("Yalnızca CSV ya da Excel (.xlsx) dosyası içe aktarılabilir."));
    if (file.bytes.size() > importFileLimit) throw ImportFileError(importFileTooLargeMessage());
    const QByteArray method = "POST";
    // No JSON body is given here, since the raw file bytes take its place below.
    HttpRequest built =
        session->request(method, importPath(kind), importQuery(dryRun, choice), std::nullopt, idempotencyKey);
    // The file goes as it is; the service reads it by its type.
    built.body = file.bytes;
    // Replaces a Content-Type the request may already carry, whatever its case, instead of adding
    // a second one.
    built.setHeader("Content-Type", contentType);
    const HttpResponse answer = co_await session->send(built, ApiSession::Credentials::bearer);
    // Must come before decoding, so that an error status is handled as such and its body is not
    // read as an import result.
    session->checkAnswer(answer);
    co_return ImportAnswer::fromJson(decodeJsonBody(answer.body));
}

}  // namespace koravel
