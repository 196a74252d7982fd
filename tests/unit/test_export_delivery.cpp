// Saving exported files: unique names, nothing overwritten, nothing half-written.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "export/export_delivery.h"
#include "task_runner.h"

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace koravel;
using namespace koravel::test;

namespace {

// Checks where an export ends up and under which name, with real files in temporary folders. The
// helpers put obstacles in place and read back what is on disk afterwards, so the tests judge the
// folder's contents as well as the returned paths. uniqueTargetPath, saveInto and
// desktopTargetDirectory are called directly, while deliverExport is a task and goes through
// runTask. Its result holds an optional inside an optional, and both have to be filled before the
// saved paths may be read.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A text no test writes, so a missing file cannot be mistaken for an empty one.
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

QStringList entries(const QString& folder)
{
    // Hidden entries are listed so that a dot file or a hidden temporary file counts as a
    // leftover, and system entries so that broken links do.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

class ExportDeliveryTest : public QObject {
    Q_OBJECT
private slots:
    void uniqueTargetPath_data();
    void uniqueTargetPath();
    void existingFileIsNeverOverwritten();
    void fileAppearingMeanwhileIsNeverReplaced();
    void failingWriteLeavesNoFileUnderTheFinalName();
    void proposedNameIsReducedToItsLastComponent_data();
    void proposedNameIsReducedToItsLastComponent();
    void targetFolder();
};

void ExportDeliveryTest::uniqueTargetPath_data()
{
    // Existing entries: "name" a file, "name/" a folder, "@name" a link to nowhere.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << "rapor.pdf"
                          << "rapor.pdf";
    QTest::newRow("taken once") << QStringList{"rapor.pdf"} << "rapor.pdf"
                                << "rapor (2).pdf";
    QTest::newRow("taken twice") << QStringList{"rapor.pdf", "rapor (2).pdf"} << "rapor.pdf"
                                 << "rapor (3).pdf";
    // The number goes before the last dot only, so "arsiv.tar.gz" is split into "arsiv.tar" and
    // ".gz".
    QTest::newRow("only the last dot splits") << QStringList{"arsiv.tar.gz"} << "arsiv.tar.gz"
                                              << "arsiv.tar (2).gz";
    QTest::newRow("no dot") << QStringList{"rapor"} << "rapor"
                            << "rapor (2)";
    // A dot at the very start does not begin an extension; otherwise the result would be "
    // (2).rapor".
    QTest::newRow("leading only dot") << QStringList{".rapor"} << ".rapor"
                                      << ".rapor (2)";
    // Only the wanted name itself has to be free; numbered relatives do not matter while it is.
    QTest::newRow("a numbered one does not take the name") << QStringList{"rapor (2).pdf"} << "rapor.pdf"
                                                           << "rapor.pdf";
    // Numbers are tried upwards from 2 and the first free one wins, not the one after the highest.
    QTest::newRow("a gap is reused") << QStringList{"rapor.pdf", "rapor (3).pdf"} << "rapor.pdf"
                                     << "rapor (2).pdf";
    QTest::newRow("a folder of that name") << QStringList{"rapor.pdf/"} << "rapor.pdf"
                                           << "rapor (2).pdf";
    // An ordinary existence check follows the link and reports nothing there, yet the name is
    // taken, so the link itself has to count.
    QTest::newRow("a link to nowhere") << QStringList{"@rapor.pdf"} << "rapor.pdf"
                                       << "rapor (2).pdf";
    QTest::newRow("Turkish name") << QStringList{"Süt Özeti.xlsx"} << "Süt Özeti.xlsx"
                                  << "Süt Özeti (2).xlsx";
}

void ExportDeliveryTest::uniqueTargetPath()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    // Turns the markers into real entries: "rapor.pdf/" loses its last character and becomes a
    // folder, "@rapor.pdf" loses its first and becomes a link whose target is never created.
    for (const QString& entry : existing) {
        if (entry.endsWith(QLatin1Char('/')))
            QVERIFY(QDir(dir.path()).mkdir(entry.chopped(1)));
        else if (entry.startsWith(QLatin1Char('@')))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(entry.mid(1))));
        else
            writeFile(dir.filePath(entry), "x");
    }
    // The qualification is needed because inside this class the plain name means the test method.
    QCOMPARE(koravel::uniqueTargetPath(dir.path(), name), joinPath(dir.path(), expected));
}

void ExportDeliveryTest::existingFileIsNeverOverwritten()
{
    QTemporaryDir downloads;
    const QString old = downloads.filePath(QStringLiteral("finans-ozeti.pdf"));
    writeFile(old, "eski rapor");
    // The empty second path names no Documents folder, so the downloads folder is the only place
    // the file can go.
    const ExportFolders folders{downloads.path(), QString()};

    const auto second = runTask(deliverExport(QByteArray("%PDF ikinci"), QStringLiteral("finans-ozeti.pdf"), folders));
    QVERIFY2(second.value && *second.value, qPrintable(second.errorText()));
    const ExportSaved saved = **second.value;
    QCOMPARE(saved.filePath, joinPath(downloads.path(), QStringLiteral("finans-ozeti (2).pdf")));
    QCOMPARE(saved.folderPath, QDir::toNativeSeparators(downloads.path()));
    QCOMPARE(readFile(saved.filePath), QByteArray("%PDF ikinci"));

    // Now both the plain name and "(2)" are taken, the latter by the delivery just made, so the
    // search has to go one further.
    const auto third = runTask(deliverExport(QByteArray("%PDF üçüncü"), QStringLiteral("finans-ozeti.pdf"), folders));
    QVERIFY2(third.value && *third.value, qPrintable(third.errorText()));
    QCOMPARE((*third.value)->filePath, joinPath(downloads.path(), QStringLiteral("finans-ozeti (3).pdf")));

    QCOMPARE(readFile(old), QByteArray("eski rapor"));
    // Sorted by name, the numbered files come first, because a space sorts before a dot. The full
    // list also shows that no temporary file stayed behind.
    QCOMPARE(entries(downloads.path()),
             (QStringList{"finans-ozeti (2).pdf", "finans-ozeti (3).pdf", "finans-ozeti.pdf"}));
}

void ExportDeliveryTest::fileAppearingMeanwhileIsNeverReplaced()
{
    QTemporaryDir folder;
    QStringList tried;
    // Another program creates the chosen file between choosing the name and taking it.
    const auto competitor = [&](const QString& path) {
        tried << path;
        // Only the first path offered is occupied. saveInto has to notice that, choose again and
        // call back with "rapor (2).pdf", which is left free.
        if (tried.size() == 1) writeFile(path, "başka programın dosyası");
    };
    const ExportSaved saved = saveInto(QByteArray("bizim"), QStringLiteral("rapor.pdf"), folder.path(), competitor);
    // Shows that the plain name really was tried first, so the "(2)" below comes from the
    // collision and not from the first choice.
    QCOMPARE(tried.first(), joinPath(folder.path(), QStringLiteral("rapor.pdf")));
    QCOMPARE(saved.filePath, joinPath(folder.path(), QStringLiteral("rapor (2).pdf")));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("rapor.pdf"))), QByteArray("başka programın dosyası"));
    QCOMPARE(readFile(saved.filePath), QByteArray("bizim"));
    QCOMPARE(entries(folder.path()), (QStringList{"rapor (2).pdf", "rapor.pdf"}));
}

void ExportDeliveryTest::failingWriteLeavesNoFileUnderTheFinalName()
{
#ifdef Q_OS_LINUX
    QTemporaryDir folder;
    // A file size limit makes the real write fail part-way (EFBIG) after the name was taken.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &previous) == 0);
    // Starting from a copy keeps the hard limit. Only the soft one is lowered, which a process may
    // raise again without privileges.
    rlimit limited = previous;
    limited.rlim_cur = 4096;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &limited) == 0);
    const auto result =
        runTask(deliverExport(QByteArray(256 * 1024, 'x'), QStringLiteral("rapor.pdf"), {folder.path(), QString()}));
    // Restored before the checks, because a failing QVERIFY returns at once and would leave the
    // limit on for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(result.finished);
    QVERIFY(result.failedWith<ExportWriteError>());
    // The message has to name the intended final path, not that of a temporary file.
    QVERIFY2(result.errorText().startsWith(QStringLiteral("Dosya kaydedilemedi: ") +
                                           joinPath(folder.path(), QStringLiteral("rapor.pdf"))),
             qPrintable(result.errorText()));
    // Neither the final name nor a leftover temporary file.
    QCOMPARE(entries(folder.path()), QStringList());
#else
    QSKIP("needs a file size limit to make a write fail");
#endif
}

void ExportDeliveryTest::proposedNameIsReducedToItsLastComponent_data()
{
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("saved");  // empty: refused
    QTest::newRow("parent folders") << "../../.bashrc"
                                    << ".bashrc";
    // The row has no platform condition, so a backslash separates folders on Linux too, where it
    // could be part of a file name.
    QTest::newRow("backslashes") << "C:\\Windows\\rapor.xlsx"
                                 << "rapor.xlsx";
    QTest::newRow("absolute") << "/etc/rapor.pdf"
                              << "rapor.pdf";
    // Here the last component is "..", which names a folder and not a file, so nothing usable is
    // left.
    QTest::newRow("only a parent") << "a/.." << QString();
    // After the final separator the last component is empty; the name is refused rather than cut
    // back to "raporlar".
    QTest::newRow("ends in a separator") << "raporlar/" << QString();
}

void ExportDeliveryTest::proposedNameIsReducedToItsLastComponent()
{
    QFETCH(QString, proposed);
    QFETCH(QString, saved);
    QTemporaryDir root;
    // The target lies one level below root, so a file written beside it instead of into it would
    // show in the listing of root at the end.
    QVERIFY(QDir(root.path()).mkdir(QStringLiteral("indirilenler")));
    const QString folder = root.filePath(QStringLiteral("indirilenler"));
    const auto result = runTask(deliverExport(QByteArray("veri"), proposed, {folder, QString()}));
    if (saved.isEmpty()) {
        QCOMPARE(result.errorText(), QStringLiteral("Dosya adı geçersiz."));
        // A refused name must leave nothing behind, not even an empty file.
        QCOMPARE(entries(folder), QStringList());
        return;
    }
    QVERIFY2(result.value && *result.value, qPrintable(result.errorText()));
    QCOMPARE((*result.value)->filePath, joinPath(folder, saved));
    QCOMPARE(entries(folder), QStringList{saved});
    QCOMPARE(entries(root.path()), QStringList{QStringLiteral("indirilenler")});
}

void ExportDeliveryTest::targetFolder()
{
    QTemporaryDir home;
    const QString documents = home.filePath(QStringLiteral("Belgeler"));
    QVERIFY(QDir().mkpath(documents));

    // Named but not there yet: created.
    const QString downloads = home.filePath(QStringLiteral("İndirilenler"));
    // Downloads wins although Documents already exists, and the folder is made by this call, as
    // the next line shows.
    QCOMPARE(desktopTargetDirectory({downloads, documents}), downloads);
    QVERIFY(QFileInfo(downloads).isDir());

    // None named: Documents, and the saved path says so.
    const auto toDocuments =
        runTask(deliverExport(QByteArray("x"), QStringLiteral("rapor.pdf"), {QString(), documents}));
    QVERIFY2(toDocuments.value && *toDocuments.value, qPrintable(toDocuments.errorText()));
    QCOMPARE((*toDocuments.value)->filePath, joinPath(documents, QStringLiteral("rapor.pdf")));

    // Named but impossible to create (a file sits there): Documents.
    const QString blocked = home.filePath(QStringLiteral("dosya"));
    writeFile(blocked, "x");
    // The path leads through a regular file, so creating the folder must fail, and the second
    // choice is returned instead of an error.
    QCOMPARE(desktopTargetDirectory({blocked + QStringLiteral("/Downloads"), documents}), documents);

    // Neither: the user reads why.
    const auto nowhere = runTask(
        deliverExport(QByteArray("x"), QStringLiteral("rapor.pdf"), {QString(), home.filePath(QStringLiteral("yok"))}));
    QVERIFY(nowhere.failedWith<ExportWriteError>());
    QCOMPARE(nowhere.errorText(), QStringLiteral("İndirilenler ya da Belgeler klasörü bulunamadı."));
}

QTEST_GUILESS_MAIN(ExportDeliveryTest)
#include "test_export_delivery.moc"
