// The hosted set-up in service/deploy/ is checked by the tools that will read it: the systemd unit
// by `systemd-analyze verify`, the nginx site by `nginx -t` with a throwaway self-signed certificate.
#include "checks.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace koravel::test;

namespace {

const QString deployDir = QStringLiteral(KORAVEL_SOURCE_DIR "/service/deploy");

struct Run {
    int code = -1;
    QString out, err;
};

Run run(const QString& program, const QStringList& args, const QString& workDir = {})
{
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// The tool's path, or empty when it is not installed.
QString tool(const char* name)
{
    const QString found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/usr/bin", "/sbin", "/bin"});
    return found;
}

}  // namespace

class TestDeploy : public QObject {
    Q_OBJECT

private slots:
    void systemdUnitVerifies()
    {
        const QString analyze = tool("systemd-analyze");
        if (analyze.isEmpty()) QSKIP("systemd-analyze is not installed (package systemd; run scripts/install-deps)");
        QString unit = readText(deployDir + "/koravel-service.service");
        QVERIFY(!unit.isEmpty());
        for (const char* setting : {"DynamicUser=yes", "StateDirectory=koravel-service", "ProtectSystem=strict",
                                    "NoNewPrivileges=yes", "Restart=on-failure", "Environment=KORAVEL_LISTEN=",
                                    "Environment=KORAVEL_ALLOWED_HOSTS=", "--data ${STATE_DIRECTORY}"})
            QVERIFY2(unit.contains(setting), setting);

        // verify also checks that the program exists: point the units at the one just built.
        QTemporaryDir work;
        QStringList names;
        for (const char* name : {"koravel-service.service", "koravel-service-backup.service", "koravel-service-backup.timer"}) {
            QString text = readText(deployDir + "/" + name);
            QVERIFY2(!text.isEmpty(), name);
            text.replace("/usr/bin/koravel-service ", serviceBinary() + " ");
            QVERIFY(!text.contains("/usr/bin/koravel-service"));
            QVERIFY(writeText(work.filePath(name), text));
            names << name;
        }
        const Run r = run(analyze, QStringList{"verify", "--man=no"} + names, work.path());
        // A misspelt or unknown key is only a warning on stderr: any output counts as a failure.
        QVERIFY2(r.code == 0 && r.err.trimmed().isEmpty() && r.out.trimmed().isEmpty(),
                 qPrintable(QString("exit %1\n%2%3").arg(r.code).arg(r.out, r.err)));

        // And it does catch a broken unit, so a silent pass above means something.
        QString broken = readText(work.filePath("koravel-service.service"));
        broken.replace("Restart=on-failure", "Restart=sometimes");
        QVERIFY(writeText(work.filePath("koravel-service.service"), broken));
        QVERIFY(!run(analyze, {"verify", "--man=no", "koravel-service.service"}, work.path()).err.isEmpty());
    }

    void nginxSiteParses()
    {
        const QString nginx = tool("nginx");
        if (nginx.isEmpty()) QSKIP("nginx is not installed (package nginx-light; run scripts/install-deps)");
        const QString openssl = tool("openssl");
        if (openssl.isEmpty()) QSKIP("openssl is not installed (package openssl; run scripts/install-deps)");
        QTemporaryDir work;
        const QString cert = work.filePath("fullchain.pem"), key = work.filePath("privkey.pem");
        const Run made = run(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                       "-days", "1", "-subj", "/CN=ciftlik.example.org"});
        QVERIFY2(made.code == 0, qPrintable(made.err));

        QString site = readText(deployDir + "/koravel-nginx.conf");
        QVERIFY(site.contains("proxy_pass http://127.0.0.1:8787;"));
        QVERIFY(site.contains("proxy_set_header Host $host;"));
        site.replace("/etc/ssl/koravel/fullchain.pem", cert);
        site.replace("/etc/ssl/koravel/privkey.pem", key);
        site.replace("/var/log/nginx/koravel.access.log", work.filePath("access.log"));
        QVERIFY(writeText(work.filePath("koravel.conf"), site));
        // The site as nginx's own configuration includes it, with every path inside the throwaway folder.
        const QString p = work.path() + "/";
        QVERIFY(writeText(work.filePath("nginx.conf"),
                          "pid " + p + "nginx.pid;\nerror_log " + p + "error.log;\nevents {}\nhttp {\n"
                          "  client_body_temp_path " + p + "body;\n  proxy_temp_path " + p + "proxy;\n"
                          "  fastcgi_temp_path " + p + "fastcgi;\n  uwsgi_temp_path " + p + "uwsgi;\n"
                          "  scgi_temp_path " + p + "scgi;\n  access_log off;\n  include " + p + "koravel.conf;\n}\n"));
        const Run r = run(nginx, {"-t", "-q", "-c", work.filePath("nginx.conf"), "-p", p, "-e", p + "error.log"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err + readText(p + "error.log")));
    }
};

QTEST_GUILESS_MAIN(TestDeploy)
#include "test_deploy.moc"
