// The set-ups in service/deploy/ are checked by the tools that will read them: the systemd units by
// `systemd-analyze verify`, the nginx sites by `nginx -t` with a throwaway self-signed certificate, and
// the hosted service's pg_dump backup by a real dump and restore on a throwaway PostgreSQL cluster.
#include "checks.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace koravel::test;

namespace {

// The path is built at compile time from KORAVEL_SOURCE_DIR, so the tests read the set-ups in the
// source tree and not copies installed on the machine.
const QString deployDir = QStringLiteral(KORAVEL_SOURCE_DIR "/service/deploy");

// The outcome of one finished program. A code of -1 means there is no real exit code: the program
// did not start, ran out of time or was ended by a signal. It is the default, so an early return
// can never look like success.
struct Run {
    int code = -1;
    QString out, err;
};

Run run(const QString& program, const QStringList& args, const QString& workDir = {},
        const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    Run r;
    // waitForFinished is false for a program that could not be started as well as for one still
    // running after 60 seconds. The kill and the second wait end the child before QProcess is
    // destroyed, and the caller gets code -1 with empty output.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // exitCode means something only after a normal exit, so a crash is mapped to -1 instead of
    // passing on a number that could be 0.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// An unreadable file gives the same empty string as an empty one. Callers that go on to look for
// what must be absent therefore check for emptiness first.
QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    // The count is compared in UTF-8 bytes, not characters: "ş" is one QChar but two bytes, so
    // QString::size() would be wrong here for Turkish text.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// The tool's path, or empty when it is not installed.
QString tool(const char* name)
{
    // The explicit folder list replaces the PATH search. Tools kept in the sbin folders are found
    // even when the user running the tests does not have those on PATH.
    const QString found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    return found;
}

// The commands of a unit's `ExecStartPre=/bin/sh -c '...'` lines, as the shell receives them.
QStringList shellChecks(const QString& unit)
{
    QStringList out;
    // The greedy group runs to the last quote of the line, so quotes inside the command are kept.
    // systemd turns "$$" into "$" before it starts the shell, and the replace does the same:
    // "$$NAME" in the unit becomes "$NAME". A check written in another form is not matched, which
    // is why the caller also checks the count.
    static const QRegularExpression line("^ExecStartPre=/bin/sh -c '(.*)'$", QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(unit); it.hasNext();) out << it.next().captured(1).replace("$$", "$");
    return out;
}

// A throwaway PostgreSQL 15 cluster in `folder`, reached over a unix socket there, run as an
// unprivileged user when this test runs as root (the server refuses root). Stopped when destroyed.
class ThrowawayCluster {
public:
    // Sets the cluster up in a fixed order: folder ownership, initdb, then the server start.
    // Nothing is thrown; the first step that fails leaves its reason in _problem and _running
    // false, so callers must look at problem() before they use the cluster.
    explicit ThrowawayCluster(const QString& folder) : _folder(folder)
    {
        const QString bin = "/usr/lib/postgresql/15/bin/";
        if (!QFileInfo(bin + "initdb").isExecutable()) {
            _problem = "PostgreSQL 15 is not installed (package postgresql-15; run scripts/install-deps)";
            return;
        }
        if (::geteuid() == 0) {
            _asUser = {"-u", "nobody", "--"};
            // The server's user must own the folder, because initdb creates the data directory,
            // and the server its socket and log, inside it. QTemporaryDir makes a folder that only
            // its creator can enter, so without this nobody would be locked out.
            if (::chown(QFile::encodeName(folder).constData(), 65534, 65534) != 0) {
                _problem = "cannot give the cluster's folder to nobody";
                return;
            }
        }
        // Trust authentication lets psql connect as postgres without a password. The encoding is
        // given so that it does not follow the machine's locale, and syncing is skipped because
        // the data never has to outlive the test.
        Run made = as(bin + "initdb", {"-D", folder + "/data", "-U", "postgres", "--auth=trust", "-E", "UTF8",
                                       "--no-sync", "--no-instructions"});
        if (made.code != 0) {
            _problem = "initdb: " + made.out + made.err;
            return;
        }
        // -w returns only once the server accepts connections, so the first statement can follow
        // at once. The empty listen_addresses turns TCP off and -k puts the socket in the folder,
        // so a PostgreSQL already running on this machine does not get in the way. The -o text is
        // split at spaces, so the folder's path must not contain one.
        Run started = as(bin + "pg_ctl", {"-D", folder + "/data", "-l", folder + "/server.log", "-w", "-o",
                                          "-k " + folder + " -c listen_addresses='' -F", "start"});
        if (started.code != 0) {
            _problem = "pg_ctl start: " + started.out + started.err;
            return;
        }
        _running = true;
    }
    ~ThrowawayCluster()
    {
        // An immediate stop skips the final checkpoint, which is fine for data about to be
        // deleted. -w still matters: the server must be gone before the owner of the folder
        // removes it, so the cluster has to be destroyed before that owner.
        if (_running) as("/usr/lib/postgresql/15/bin/pg_ctl", {"-D", _folder + "/data", "-m", "immediate", "-w", "stop"});
    }
    QString problem() const { return _problem; }
    // The host part of the URL is empty and the socket's folder goes into the host parameter.
    // libpq takes a host that starts with a slash as a socket directory, not as a machine name.
    QString url(const QString& database) const { return "postgresql://postgres@/" + database + "?host=" + _folder; }
    // Runs `program` as the cluster's user (with `env` added to this process's environment).
    Run as(const QString& program, const QStringList& args, const QStringList& env = {}) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        QStringList envArgs;
        for (const auto& pair : env) {
            e.insert(pair.section('=', 0, 0), pair.section('=', 1));
            envArgs << pair;
        }
        // When the test does not run as root there is no user to switch to, and the variables
        // travel in the process environment alone.
        if (_asUser.isEmpty()) return run(program, args, {}, e);
        // runuser starts from a clean environment: hand the variables over through env(1).
        return run("runuser", _asUser + QStringList{"/usr/bin/env"} + envArgs + QStringList{program} + args, {}, e);
    }
    // Runs one psql call and returns bare rows: no headers, no padding, columns joined with "|".
    // An SQL error gives a non-zero code. Statements sharing one call run in a single transaction,
    // so CREATE DATABASE, which PostgreSQL refuses inside one, needs a call of its own.
    Run sql(const QString& database, const QString& statement) const
    {
        return as("psql", {"-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-d", url(database), "-c", statement});
    }

private:
    QString _folder, _problem;
    // The runuser arguments that come before the program. Empty means the test is not root, and
    // as() then runs the program directly.
    QStringList _asUser;
    // Set only after pg_ctl reported a successful start, so the destructor never tries to stop a
    // server that is not there.
    bool _running = false;
};

}  // namespace

// Each test reads the set-up files afresh and works on copies in its own temporary folder, so the
// tests share no state and can run alone or in any order. Where an outside tool is missing, the
// test that needs it skips and names the package to install.
class TestDeploy : public QObject {
    Q_OBJECT

private slots:
    void systemdUnitVerifies()
    {
        const QString analyze = tool("systemd-analyze");
        if (analyze.isEmpty()) QSKIP("systemd-analyze is not installed (package systemd; run scripts/install-deps)");
        QString unit = readText(deployDir + "/koravel-service.service");
        QVERIFY(!unit.isEmpty());
        // These are plain substring checks. The two Environment entries stop at "=" because only
        // their presence is fixed, not their value. "--data ${STATE_DIRECTORY}" depends on
        // StateDirectory=, since systemd sets that variable only for units that have the setting.
        for (const char* setting : {"DynamicUser=yes", "StateDirectory=koravel-service", "ProtectSystem=strict",
                                    "NoNewPrivileges=yes", "Restart=on-failure", "Environment=KORAVEL_LISTEN=",
                                    "Environment=KORAVEL_ALLOWED_HOSTS=", "--data ${STATE_DIRECTORY}"})
            QVERIFY2(unit.contains(setting), setting);

        // verify also checks that the program exists: point the units at the one just built.
        QTemporaryDir work;
        // All units are copied into one folder and verified together, because verify also loads
        // the units they refer to and searches the folders of its arguments for them.
        QStringList names;
        for (const char* name : {"koravel-service.service", "koravel-service-backup.service", "koravel-service-backup.timer",
                                 "koravel-service@.service", "koravel-hosted.target", "koravel-hosted-backup.service",
                                 "koravel-hosted-backup.timer"}) {
            QString text = readText(deployDir + "/" + name);
            QVERIFY2(!text.isEmpty(), name);
            // The trailing space limits the match to the full program name followed by arguments.
            // The checks below catch a path written some other way, which would make the result
            // depend on what is installed on the machine.
            text.replace("/usr/bin/koravel-service ", serviceBinary() + " ");
            text.replace("/usr/libexec/koravel/koravel-pg-backup ", deployDir + "/koravel-pg-backup ");
            QVERIFY(!text.contains("/usr/bin/koravel-service"));
            QVERIFY(!text.contains("/usr/libexec/"));
            QVERIFY(writeText(work.filePath(name), text));
            // A template is verified as one of its instances (the port the nginx site names first).
            names << QString(name).replace("@.service", "@8801.service");
        }
        // --man=no leaves out the check that manual pages named in the units exist, as they need
        // not be installed here.
        const Run r = run(analyze, QStringList{"verify", "--man=no"} + names, work.path());
        // A misspelt or unknown key is only a warning on stderr: any output counts as a failure.
        QVERIFY2(r.code == 0 && r.err.trimmed().isEmpty() && r.out.trimmed().isEmpty(),
                 qPrintable(QString("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));

        // And it does catch a broken unit, so a silent pass above means something.
        QString broken = readText(work.filePath("koravel-service.service"));
        broken.replace("Restart=on-failure", "Restart=sometimes");
        QVERIFY(writeText(work.filePath("koravel-service.service"), broken));
        // Only stderr is checked, not the exit code: a value systemd cannot parse is reported as a
        // warning and ignored.
        QVERIFY(!run(analyze, {"verify", "--man=no", "koravel-service.service"}, work.path()).err.isEmpty());
        QString brokenTemplate = readText(work.filePath("koravel-service@.service"));
        brokenTemplate.replace("Restart=on-failure", "Restart=sometimes");
        QVERIFY(writeText(work.filePath("koravel-service@.service"), brokenTemplate));
        QVERIFY(!run(analyze, {"verify", "--man=no", "koravel-service@8801.service"}, work.path()).err.isEmpty());
    }

    void hostedInstancesShareTheDatabaseAndKeepSecretsOut()
    {
        // Two of the settings carry detail that is easy to lose. The line break after hosted.env
        // pins the end of the path, and AF_UNIX must stay among the address families because the
        // database is reached over a unix socket.
        const QString unit = readText(deployDir + "/koravel-service@.service");
        QVERIFY(!unit.isEmpty());
        // One instance per port, behind the proxy on this machine, started only with its settings file
        // (no "-": a missing file fails the start instead of falling back to a database of its own).
        for (const char* setting : {"--listen 127.0.0.1:%i", "--trusted-proxy 127.0.0.1 --trusted-proxy ::1",
                                    "EnvironmentFile=/etc/koravel-service/hosted.env\n", "User=koravel-service",
                                    "StateDirectory=koravel-hosted/%i", "UMask=0077", "ProtectSystem=strict",
                                    "NoNewPrivileges=yes", "Restart=on-failure", "PartOf=koravel-hosted.target",
                                    "WantedBy=koravel-hosted.target", "RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX"})
            QVERIFY2(unit.contains(QString::fromUtf8(setting)), setting);
        // Secrets and the database's address never in a unit or on a command line.
        for (const char* name : {"koravel-service@.service", "koravel-hosted.target", "koravel-hosted-backup.service",
                                 "koravel-hosted-backup.timer", "koravel-hosted-nginx.conf"}) {
            const QString text = readText(deployDir + "/" + name);
            // The checks that follow look for things that must be absent, and an unreadable file
            // would pass them all, so emptiness is ruled out first.
            QVERIFY2(!text.isEmpty(), name);
            // The "=" in the pattern makes only an assignment fail. A unit may still mention the
            // variable by name, as the start checks of the service template do in their messages.
            QVERIFY2(!text.contains(QRegularExpression("(KORAVEL_JWT_SECRET|KORAVEL_DATABASE_URL)=")), name);
            QVERIFY2(!text.contains("postgresql://"), name);
            QVERIFY2(!text.contains("--database"), name);
        }
        // The settings file shipped as an example: PostgreSQL over its unix socket, and no key in it.
        const QString env = readText(deployDir + "/koravel-hosted.env.example");
        // Both ends are anchored to one line: the URL has to end with the socket folder, and the
        // key line has to end right after its "=", so an example shipped with a key filled in
        // fails.
        QVERIFY(env.contains(QRegularExpression("^KORAVEL_DATABASE_URL=postgresql://[^\\s]*host=/var/run/postgresql$",
                                                QRegularExpression::MultilineOption)));
        QVERIFY(env.contains(QRegularExpression("^KORAVEL_JWT_SECRET=$", QRegularExpression::MultilineOption)));
        QVERIFY(env.contains("-m 0600"));
        // The backup reads the same settings file as the instances, so both always mean the same
        // database.
        QVERIFY(readText(deployDir + "/koravel-hosted-backup.service").contains("EnvironmentFile=/etc/koravel-service/hosted.env\n"));
    }

    // An empty URL or key stands for a variable that is not set at all. The rows with 31 and 32
    // characters pin the limit from both sides: 31 is refused, 32 starts.
    void hostedInstanceRefusesToStartWithoutItsSettings_data()
    {
        QTest::addColumn<QString>("databaseUrl");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("complaint");  // empty: starts
        const QString url = "postgresql://koravel-service@/koravel?host=/var/run/postgresql";
        const QString key(48, 'k');
        QTest::newRow("both set") << url << key << "";
        QTest::newRow("no database") << "" << key << "KORAVEL_DATABASE_URL is not set";
        QTest::newRow("no key") << url << "" << "KORAVEL_JWT_SECRET in /etc/koravel-service/hosted.env needs at least 32";
        QTest::newRow("short key") << url << QString(31, 'k') << "needs at least 32 characters";
        QTest::newRow("shortest key") << url << QString(32, 'k') << "";
    }

    void hostedInstanceRefusesToStartWithoutItsSettings()
    {
        QFETCH(QString, databaseUrl);
        QFETCH(QString, secret);
        QFETCH(QString, complaint);
        const QStringList checks = shellChecks(readText(deployDir + "/koravel-service@.service"));
        // The count is fixed so that a check the pattern in shellChecks does not recognise fails
        // here, instead of silently not being run.
        QCOMPARE(checks.size(), 2);
        // Starts from an empty environment, not the system's, so KORAVEL_ variables set in the
        // developer's shell cannot make a "not set" row pass its check.
        QProcessEnvironment env;
        env.insert("PATH", "/usr/bin:/bin");
        if (!databaseUrl.isEmpty()) env.insert("KORAVEL_DATABASE_URL", databaseUrl);
        if (!secret.isEmpty()) env.insert("KORAVEL_JWT_SECRET", secret);
        QString said;
        bool refused = false;
        // Every check is run even after one has failed, and their messages are collected; one
        // refusal is enough to count as refused. For "no key" the database check passes, the key
        // check fails, and its message is the one looked for.
        for (const auto& check : checks) {
            const Run r = run("/bin/sh", {"-c", check}, {}, env);
            said += r.err;
            refused = refused || r.code != 0;
        }
        QCOMPARE(refused, !complaint.isEmpty());
        if (!complaint.isEmpty()) QVERIFY2(said.contains(complaint), qPrintable(said));
    }

    void nginxUpstreamMatchesTheInstances()
    {
        const QString site = readText(deployDir + "/koravel-hosted-nginx.conf");
        // Requiring a space or ";" after the digits captures the whole port, and anchoring to the
        // line start leaves out server lines that are commented out.
        static const QRegularExpression server("^\\s*server 127\\.0\\.0\\.1:(\\d+)[ ;]", QRegularExpression::MultilineOption);
        QStringList ports;
        for (auto it = server.globalMatch(site); it.hasNext();) ports << it.next().captured(1);
        QVERIFY2(ports.size() >= 2, "the upstream names at least two instances");
        // removeDuplicates returns how many entries it removed, so 0 means that no port is listed
        // twice.
        QCOMPARE(ports.removeDuplicates(), 0);
        QVERIFY(site.contains("proxy_pass http://koravel_instances;"));
        // A POST that reached an instance is never sent to a second one.
        QVERIFY(site.contains(QRegularExpression("^\\s*proxy_next_upstream error timeout;", QRegularExpression::MultilineOption)));
        // By default nginx does not pass a POST on to another server once it has been sent to one;
        // non_idempotent would lift that limit and could create a record twice. The class [^;#]
        // keeps the match inside one directive.
        QVERIFY(!site.contains(QRegularExpression("^\\s*proxy_next_upstream[^;#]*non_idempotent", QRegularExpression::MultilineOption)));
        // The guide enables the same instances the site names.
        const QString guide = readText(KORAVEL_SOURCE_DIR "/service/README.md");
        for (const auto& port : ports) QVERIFY2(guide.contains("koravel-service@" + port), qPrintable(port));
    }

    void nginxSiteParses_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("upstream");
        QTest::newRow("farm server") << "koravel-nginx.conf" << "proxy_pass http://127.0.0.1:8787;";
        QTest::newRow("hosted, several instances") << "koravel-hosted-nginx.conf" << "proxy_pass http://koravel_instances;";
    }

    void nginxSiteParses()
    {
        QFETCH(QString, file);
        QFETCH(QString, upstream);
        const QString nginx = tool("nginx");
        if (nginx.isEmpty()) QSKIP("nginx is not installed (package nginx-light; run scripts/install-deps)");
        const QString openssl = tool("openssl");
        if (openssl.isEmpty()) QSKIP("openssl is not installed (package openssl; run scripts/install-deps)");
        QTemporaryDir work;
        const QString cert = work.filePath("fullchain.pem"), key = work.filePath("privkey.pem");
        // nginx -t really loads the certificate and its key, so placeholder files would not do.
        // -nodes leaves the key unencrypted, as nginx would otherwise need a passphrase.
        const Run made = run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                       "-days", "1", "-subj", "/CN=ciftlik.example.org"});
        QVERIFY2(made.code == 0, qPrintable(made.err));

        QString site = readText(deployDir + "/" + file);
        QVERIFY(site.contains(upstream));
        QVERIFY(site.contains("proxy_set_header Host $host;"));
        QVERIFY(site.contains("proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;"));
        site.replace("/etc/ssl/koravel/fullchain.pem", cert);
        site.replace("/etc/ssl/koravel/privkey.pem", key);
        // The pattern covers the access log names of both sites. The check after it catches a log
        // path the pattern does not cover, such as /var/log/nginx/error.log, which an unprivileged
        // test could not open.
        site.replace(QRegularExpression("/var/log/nginx/[a-z-]+\\.access\\.log"), work.filePath("access.log"));
        QVERIFY(!site.contains("/var/log/"));
        QVERIFY(writeText(work.filePath("koravel.conf"), site));
        // The site as nginx's own configuration includes it, with every path inside the throwaway folder.
        const QString p = work.path() + "/";
        // The site is included inside an http block because that is where nginx accepts server and
        // upstream blocks. The temporary paths are all set since even a configuration test creates
        // those folders, and the built-in places usually need root.
        QVERIFY(writeText(work.filePath("nginx.conf"),
                          "pid " + p + "nginx.pid;\nerror_log " + p + "error.log;\nevents {}\nhttp {\n"
                          "  client_body_temp_path " + p + "body;\n  proxy_temp_path " + p + "proxy;\n"
                          "  fastcgi_temp_path " + p + "fastcgi;\n  uwsgi_temp_path " + p + "uwsgi;\n"
                          "  scgi_temp_path " + p + "scgi;\n  access_log off;\n  include " + p + "koravel.conf;\n}\n"));
        // -e names the log used before the configuration is read, so early errors also land in the
        // throwaway folder. The log is added to the failure text because -q keeps the output
        // short.
        const Run r = run(nginx, {"-t", "-q", "-c", work.filePath("nginx.conf"), "-p", p, "-e", p + "error.log"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err + readText(p + "error.log")));
    }

    // The nightly pg_dump backup and the guide's restore drill, on a real cluster.
    void pgBackupDumpsRestoresAndKeepsTheLastGoodOne()
    {
        if (tool("pg_dump").isEmpty() || tool("pg_restore").isEmpty() || tool("psql").isEmpty())
            QSKIP("the PostgreSQL client is not installed (package postgresql-client-15; run scripts/install-deps)");
        QTemporaryDir work;
        work.setAutoRemove(true);
        // Declared after the folder and therefore destroyed before it: the server stops first,
        // then its files are removed. Swapping the two would delete the data under a running
        // server.
        ThrowawayCluster cluster(work.path());
        if (!cluster.problem().isEmpty()) QSKIP(qPrintable(cluster.problem()));
        QCOMPARE(cluster.sql("postgres", "CREATE DATABASE koravel").code, 0);
        // 500 rows priced i * 100 add up to 100 * (500 * 501 / 2) = 12525000, the sum the restored
        // copy must show below.
        const Run filled = cluster.sql("koravel", "CREATE TABLE animals (id BIGINT PRIMARY KEY, tag TEXT NOT NULL, "
                                                  "price_kurus BIGINT); INSERT INTO animals SELECT i, 'TR' || i, i * 100 "
                                                  "FROM generate_series(1, 500) i");
        QVERIFY2(filled.code == 0, qPrintable(filled.err));

        const QString folder = work.filePath("backups");
        // Made through the cluster so that it belongs to the user the script runs as, who has to
        // write into it.
        QVERIFY(cluster.as("mkdir", {"-m", "0700", folder}).code == 0);
        const QString script = deployDir + "/koravel-pg-backup";
        const QString today = folder + "/koravel-" + QDate::currentDate().toString(Qt::ISODate) + ".dump";
        // Older than the days kept: removed after a good backup; a recent one and other files stay.
        const QString old = folder + "/koravel-2000-01-01.dump", recent = folder + "/koravel-2000-01-02.dump";
        // Both names carry dates in the year 2000, and only the modification times differ: 30 days
        // ago against now. With 14 days kept, the first must go and the second must stay, so this
        // pins that age comes from the file's time and not from its name.
        QVERIFY(cluster.as("touch", {"-d", "30 days ago", old}).code == 0);
        QVERIFY(cluster.as("touch", {recent}).code == 0);

        const Run made = cluster.as(script, {folder, "14"}, {"KORAVEL_DATABASE_URL=" + cluster.url("koravel")});
        QVERIFY2(made.code == 0, qPrintable(made.out + made.err));
        QVERIFY(QFileInfo::exists(today));
        struct stat st { };
        QVERIFY(::stat(QFile::encodeName(today).constData(), &st) == 0);
        // The dump holds the whole database, so only its owner may read it. The mask drops the
        // file type bits that st_mode also contains.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(!QFileInfo::exists(old));
        QVERIFY(QFileInfo::exists(recent));
        // No hidden work file may be left behind. QDir lists names starting with a dot only when
        // Hidden is asked for.
        QCOMPARE(QDir(folder).entryList({".koravel-*"}, QDir::Files | QDir::Hidden), QStringList());

        // The restore drill: into a new database, every row back.
        QCOMPARE(cluster.sql("postgres", "CREATE DATABASE koravel_drill").code, 0);
        // Without --exit-on-error pg_restore carries on after a failed statement and could leave a
        // partly filled database. --no-owner leaves the objects with the connecting user.
        const Run restored = cluster.as("pg_restore", {"--no-owner", "--exit-on-error", "-d", cluster.url("koravel_drill"), today});
        QVERIFY2(restored.code == 0, qPrintable(restored.err));
        const Run counted = cluster.sql("koravel_drill", "SELECT count(*), sum(price_kurus) FROM animals");
        QCOMPARE(counted.out.trimmed(), QString("500|12525000"));

        // A failing run says why, and the last good backup stays as it was.
        QFile kept(today);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray before = kept.readAll();
        kept.close();
        // This run has the same target name as the good backup made earlier today, so a script
        // that wrote straight into its target would destroy it. The byte comparison below would
        // show that. The number of days is left out here, so this also covers the call with the
        // folder alone.
        const Run failed = cluster.as(script, {folder}, {"KORAVEL_DATABASE_URL=" + cluster.url("no_such_database")});
        QVERIFY(failed.code != 0);
        QVERIFY2(failed.err.contains("no_such_database"), qPrintable(failed.err));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), before);
        QCOMPARE(QDir(folder).entryList({".koravel-*"}, QDir::Files | QDir::Hidden), QStringList());

        const Run unset = cluster.as(script, {folder});
        QVERIFY(unset.code != 0);
        QVERIFY2(unset.err.contains("KORAVEL_DATABASE_URL is not set"), qPrintable(unset.err));
    }
};

QTEST_GUILESS_MAIN(TestDeploy)
#include "test_deploy.moc"
