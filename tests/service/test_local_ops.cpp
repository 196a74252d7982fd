// What an administrator and the app's local mode rely on: --version, backups that a fresh service
// opens with every record, and a service started for local mode that ends once no app uses it.
#include "checks.h"
#include "koravel_version.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <memory>

using namespace koravel::test;

namespace {

// Runs the program to its end; gives its exit code (-1 when it did not end) and its output.
int runService(const QStringList& args, QString* output = nullptr, const QStringList& extraEnv = {})
{
    QProcess p;
    // Both streams go into one text, so a caller can look for a message without knowing whether
    // the service wrote it to stdout or stderr.
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!extraEnv.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Splits at the first '=' only, because section('=', 1) runs to the end of the text. A
        // value with its own '=', such as a URL ending in "?host=/var/run/postgresql", therefore
        // stays whole.
        for (const auto& pair : extraEnv) env.insert(pair.section('=', 0, 0), pair.section('=', 1));
        p.setProcessEnvironment(env);
    }
    p.start(serviceBinary(), args);
    // A program that could not be started fails this wait too, so -1 covers a missing binary as
    // well as a run longer than 60 seconds. In both cases `output` is left untouched.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromUtf8(p.readAll());
    // A crash has no meaningful exit code, so it is reported as -1 and can't be mistaken for
    // success.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Takes a lease on `dataFolder` the way an app instance does (under the gate, an flock on its own
// file) and keeps it until the process ends. Run as a child of this test: `--hold-lease FOLDER`.
int holdLease(const char* dataFolder)
{
    // The folders are made here because a holder may start before the service has run on this data
    // folder. The mkdir results are ignored: an existing folder is fine, and a real failure shows
    // when the gate can't be opened.
    const std::string folder = std::string(dataFolder) + "/leases";
    ::mkdir(dataFolder, 0700);
    ::mkdir(folder.c_str(), 0700);
    const int gate = ::open((folder + "/gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The gate stays locked until the lease file both exists and is locked. Another process that
    // takes the gate therefore can't find this lease in the moment between its creation and its
    // lock.
    if (gate < 0 || ::flock(gate, LOCK_EX) != 0) return 3;
    // The process id keeps two holders on one data folder from sharing a lease file.
    const std::string path = folder + "/holder-" + std::to_string(::getpid()) + ".lease";
    const int lease = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // This descriptor is deliberately left open: the flock belongs to it, and the kernel drops the
    // lock when the process dies, even by SIGKILL.
    if (lease < 0 || ::flock(lease, LOCK_EX) != 0) return 3;
    ::close(gate);
    // Printed only once the lease is locked, since the parent takes this line as proof of it.
    // Stdout is a pipe here and so fully buffered; without the flush the parent would wait out its
    // timeout.
    std::printf("held\n");
    std::fflush(stdout);
    // pause() returns after a handled signal, so the loop puts the process back to sleep.
    for (;;) ::pause();
}

// Stands for one running app by keeping a lease in a child process. The constructor blocks until
// the child reports its lock or fails to, so check held() before relying on the lease.
class LeaseHolder {
public:
    explicit LeaseHolder(const QString& dataFolder)
    {
        // Starts this same test program again; main() sees the option and goes to holdLease().
        // applicationFilePath() needs the QCoreApplication that main() creates before the tests
        // run.
        _p.start(QCoreApplication::applicationFilePath(), {"--hold-lease", dataFolder});
        _held = _p.waitForReadyRead(20000) && _p.readLine().trimmed() == "held";
    }
    // Ends the child even when a failed check leaves the test function early.
    ~LeaseHolder() { kill(); }
    bool held() const { return _held; }
    void kill()
    {
        // Makes a second call harmless, as when a test kills the holder and the destructor
        // follows.
        if (_p.state() == QProcess::NotRunning) return;
        _p.kill();  // SIGKILL: no chance to let go of anything by itself
        // Waits for the child's real end, so its lock is already gone when kill() returns.
        _p.waitForFinished(10000);
    }

private:
    QProcess _p;
    bool _held = false;
};

bool stillServes(int port) { return Api(port).get("/health").status == 200; }

}  // namespace

// Qt Test runs the private slots in order, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need a service start their own, so no data carries over
// between them.
class TestLocalOps : public QObject {
    Q_OBJECT

private slots:
    void versionComesFromTheBuild()
    {
        QString out;
        QCOMPARE(runService({"--version"}, &out), 0);
        QCOMPARE(out.trimmed(), QString("koravel-service " KORAVEL_VERSION));
        // Three numbers, a plus sign and a build number: 1.4.2+57 passes, while 1.4.2 alone does
        // not.
        QVERIFY(QString(KORAVEL_VERSION).contains(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\+\\d+$")));

        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        auto health = Api(svc.port()).get("/health");
        EXPECT_STATUS(health, 200);
        QCOMPARE(health.body.value("service", ""), std::string("koravel-service"));
        QCOMPARE(health.body.value("version", ""), std::string(KORAVEL_VERSION));
    }

    void backupOpensInAFreshService_data()
    {
        QTest::addColumn<bool>("throughRestore");
        QTest::newRow("backup file used as the database") << false;
        QTest::newRow("backup brought back with restore") << true;
    }

    void backupOpensInAFreshService()
    {
        QFETCH(bool, throughRestore);
        if (testingPostgres()) QSKIP("the SQLite file's backup; PostgreSQL is backed up with pg_dump");
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        Api api(svc.port());
        const Account acc = registerFarm(api, "backup");
        api.token = acc.accessToken;
        std::set<std::string> ids;
        // Equal ids collapse in the set, so a size of 30 means thirty different values.
        for (int i = 0; i < 30; ++i) ids.insert(createAnimal(api, "Y" + std::to_string(i)).value("id", ""));
        QCOMPARE(ids.size(), size_t(30));

        // Taken while the service runs, with its WAL holding the latest writes.
        QTemporaryDir work;
        const QString backupFile = work.filePath("koravel-backup.db");
        QString out;
        QCOMPARE(runService({"backup", backupFile, "--data", svc.dataFolder()}, &out), 0);
        QFileInfo info(backupFile);
        QVERIFY2(info.exists(), qPrintable(out));
        // Any read or write bit for group or others makes this non-zero: mode 0600 gives 0, while
        // 0640 leaves ReadGroup set.
        QCOMPARE(int(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther)), 0);
        // The backup has to be complete in its one file, because the copying row below carries
        // nothing else over.
        QVERIFY(!QFileInfo::exists(backupFile + "-wal"));
        // More writes after the backup are not in it.
        createAnimal(api, "SONRA");

        ServiceProcess fresh;
        // QFile::copy does not create folders, and this service has not been started yet.
        QDir().mkpath(fresh.dataFolder());
        if (throughRestore) {
            QCOMPARE(runService({"restore", backupFile, "--data", fresh.dataFolder()}, &out), 0);
        } else {
            QVERIFY(QFile::copy(backupFile, fresh.dataFolder() + "/koravel.db"));
        }
        QVERIFY(fresh.start({"--quiet"}));
        Api after(fresh.port());
        // Logging in anew shows that the account and its password came across too, not only the
        // animals.
        auto login = after.post("/auth/login", {{"email", acc.email}, {"password", acc.password}, {"rememberMe", true}});
        EXPECT_STATUS(login, 200);
        after.token = login.body.value("accessToken", "");
        // The limit is well above 30, so a wrongly included later record would show up on this
        // page as well.
        auto list = after.get("/animals", {{"page", "1"}, {"limit", "100"}});
        EXPECT_STATUS(list, 200);
        std::set<std::string> restored;
        for (const auto& a : list.body["data"]) restored.insert(a.value("id", ""));
        // Comparing whole sets catches both a lost record and the one added after the backup.
        QCOMPARE(restored, ids);
    }

    void refusesWhatIsNotABackup_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("text") << QByteArray("not a database at all\n");
        // SQLite itself opens a zero-length file as an empty database, so being able to open the
        // file is not enough to tell a backup.
        QTest::newRow("empty") << QByteArray();
    }

    void refusesWhatIsNotABackup()
    {
        QFETCH(QByteArray, contents);
        if (testingPostgres()) QSKIP("restores an SQLite file");
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        Api api(svc.port());
        const Account acc = registerFarm(api, "keep");
        // Stopped first, so that the restore is turned down for its input and not for a database
        // in use.
        svc.stop();

        QTemporaryDir work;
        QFile bogus(work.filePath("bogus.db"));
        QVERIFY(bogus.open(QIODevice::WriteOnly));
        bogus.write(contents);
        bogus.close();
        QString out;
        QVERIFY(runService({"restore", bogus.fileName(), "--data", svc.dataFolder()}, &out) != 0);
        QVERIFY2(!out.isEmpty(), "a refused restore says why");

        // Starts on the same data folder; the login below succeeds only if the refused restore
        // left the account in place.
        QVERIFY(svc.restart());  // the farm is still there
        auto login =
            Api(svc.port()).post("/auth/login", {{"email", acc.email}, {"password", acc.password}, {"rememberMe", true}});
        EXPECT_STATUS(login, 200);
    }

    void backupOfAPostgresDatabasePointsToPgDump_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("backup") << "backup";
        QTest::newRow("restore") << "restore";
    }

    void backupOfAPostgresDatabasePointsToPgDump()
    {
        QFETCH(QString, command);
        QTemporaryDir work;
        const QString file = work.filePath("koravel-copy.db"), data = work.filePath("data");
        QString out;
        const int code = runService({command, file, "--data", data}, &out,
                                    {"KORAVEL_DATABASE_URL=postgresql://koravel-service@/koravel?host=/var/run/postgresql"});
        // The exact code matters: a crash or a timeout would give -1 and must not pass as a
        // refusal.
        QCOMPARE(code, 2);
        QVERIFY2(out.contains("pg_dump and pg_restore"), qPrintable(out));
        // Refused before touching anything: no copy written, no SQLite database started beside it.
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(!QFileInfo::exists(data + "/koravel.db"));
    }

    void endsAfterTheLastLeaseHolderIsKilled()
    {
        ServiceProcess svc;
        // Both leases are taken before the service starts, so it never runs without an app before
        // the kills begin.
        LeaseHolder first(svc.dataFolder());
        LeaseHolder second(svc.dataFolder());
        QVERIFY(first.held() && second.held());
        QVERIFY(svc.start({"--quiet", "--exit-when-unused"}));

        first.kill();
        // This wait is meant to run out: the full five seconds must pass with the service still
        // up.
        QVERIFY2(!svc.waitForExit(5000), "the service ended while a second app still held its lease");
        QVERIFY(stillServes(svc.port()));

        QElapsedTimer sinceLast;
        second.kill();
        // Started after kill() has seen the process end, so the logged time covers only the
        // service's own reaction.
        sinceLast.start();
        QVERIFY2(svc.waitForExit(15000), "the service outlived its last app");
        qInfo("ended %lld ms after the last holder was killed", sinceLast.elapsed());
        QVERIFY(!stillServes(svc.port()));
        // The dead holders' lease files went with them.
        QCOMPARE(QDir(svc.dataFolder() + "/leases").entryList({"*.lease"}, QDir::Files), QStringList());
    }

    void withoutTheFlagLeasesDoNotMatter()
    {
        ServiceProcess svc;
        QVERIFY(svc.start({"--quiet"}));
        {
            // The inner block ends the holder through its destructor, so the wait below begins
            // with no lease held.
            LeaseHolder holder(svc.dataFolder());
            QVERIFY(holder.held());
        }
        QVERIFY(!svc.waitForExit(4000));
        QVERIFY(stillServes(svc.port()));
    }
};

int main(int argc, char** argv)
{
    // Handled before any Qt object exists: the child needs none, and qExec would not know this
    // option.
    if (argc == 3 && std::strcmp(argv[1], "--hold-lease") == 0) return holdLease(argv[2]);
    QCoreApplication app(argc, argv);
    TestLocalOps test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_local_ops.moc"
