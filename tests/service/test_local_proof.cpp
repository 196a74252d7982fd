// The proof of local mode: GET /health?nonce=N answers hex(HMAC-SHA256(key, "koravel-local-proof\n" + N))
// with the key the service keeps in its data folder, which only this user can read. The app checks it
// before it sends a password or a token to whatever answers at the local address.
#include "checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

using namespace koravel::test;

namespace {

// A missing or unreadable file gives an empty array, the same as an empty file, so compare the
// size with 32 before relying on the key.
QByteArray readKey(const QString& dataFolder)
{
    QFile file(dataFolder + "/local-proof.key");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Computed here independently of the service's code.
std::string expectedProof(const QByteArray& key, const std::string& nonce)
{
    // The label and its line break take 20 bytes, so a nonce of 32 characters makes a message of
    // 52 bytes, with no closing NUL.
    const QByteArray message = QByteArray("koravel-local-proof\n") + QByteArray::fromStdString(nonce);
    // Qt takes the message first and the key second. Both are QByteArray, so swapping them would
    // still compile and give a wrong proof. The result is 64 lower-case hex characters.
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256).toHex().toStdString();
}

// `bytes` must be a multiple of 4, because the buffer is filled in whole 32-bit words: 32 gives 8
// words, but 30 would give 7 and leave two bytes unset. The default yields 64 lower-case hex
// characters, within the accepted 32 to 128.
std::string freshNonce(int bytes = 32)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), bytes / 4);
    return raw.toHex().toStdString();
}

// Uses lstat, so a symbolic link reports on itself and not on its target. The failure value 0xffff
// lies outside the 07777 mask and so can't equal a real mode.
unsigned modeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(path.toLocal8Bit().constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xffffu;
}

// The log lies in dataDir(), not in the dataFolder() that holds the key. A log that can't be
// opened reads as empty, which fails any check for a message.
QString stderrOf(const ServiceProcess& service)
{
    QFile log(service.dataDir() + "/stderr.log");
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

}  // namespace

// The tests share `_svc` and only read from it. Those that restart a service or touch its key file
// start their own, which keeps the shared key the same throughout the run.
class TestLocalProof : public QObject {
    Q_OBJECT

    ServiceProcess _svc;

private slots:
    // Qt Test calls this once before the other slots and skips them if it fails, so they can count
    // on a running service.
    void initTestCase() { QVERIFY(_svc.start()); }

    void keyFileIsPrivateAndRandom()
    {
        const QString path = _svc.dataFolder() + "/local-proof.key";
        QVERIFY(QFileInfo(path).isFile());
        // isFile() follows links, so a link to a regular file would pass the line above; this
        // check rules it out.
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(modeOf(path), 0600u);
        const QByteArray key = readKey(_svc.dataFolder());
        QCOMPARE(key.size(), 32);
        QVERIFY(key != QByteArray(32, '\0'));
        // Nothing of the temporary file it was written under is left behind.
        const QStringList leftovers = QDir(_svc.dataFolder()).entryList({".local-proof*"}, QDir::Files | QDir::Hidden);
        // Names that start with a dot are listed only because the filter includes QDir::Hidden;
        // without it this check would pass whatever was left.
        QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(", ")));
    }

    void proofVerifiesWithTheKeyAndDiffersPerNonce()
    {
        // Read from the file while the service runs, so matching proofs show that the service uses
        // this very key.
        const QByteArray key = readKey(_svc.dataFolder());
        QCOMPARE(key.size(), 32);
        Api api(_svc.port());
        const std::string first = freshNonce(), second = freshNonce();
        // Equal nonces would rightly give equal proofs and make the later comparison of the two
        // meaningless.
        QVERIFY(first != second);
        const Reply a = api.get("/health", {{"nonce", first}});
        const Reply b = api.get("/health", {{"nonce", second}});
        EXPECT_STATUS(a, 200);
        EXPECT_STATUS(b, 200);
        // The usual answer, with the proof beside it.
        QCOMPARE(a.body["status"], "ok");
        QCOMPARE(a.body["service"], "koravel-service");
        QVERIFY(a.body["schemaVersion"].is_number_integer());
        // The type is checked before get<std::string>(), which throws on anything but a string; a
        // failure here shows the raw answer instead.
        QVERIFY2(a.body["proof"].is_string(), a.raw.c_str());
        QCOMPARE(a.body["proof"].get<std::string>(), expectedProof(key, first));
        QCOMPARE(b.body["proof"].get<std::string>(), expectedProof(key, second));
        QVERIFY(a.body["proof"] != b.body["proof"]);
        // A proof under any other key does not match.
        QVERIFY(a.body["proof"].get<std::string>() != expectedProof(QByteArray(32, 'k'), first));
        // Without a nonce: the usual answer, no proof.
        const Reply plain = api.get("/health");
        EXPECT_STATUS(plain, 200);
        QCOMPARE(plain.body["service"], "koravel-service");
        QVERIFY2(!plain.body.contains("proof"), plain.raw.c_str());
    }

    void nonceShapes_data()
    {
        QTest::addColumn<QString>("query");  // as sent, after "?"
        QTest::addColumn<bool>("proven");
        QTest::addColumn<int>("status");  // control characters in any query text are refused outright
        // These four rows stand on both sides of each limit: 32 and 128 characters are proven, 31
        // and 129 are not.
        QTest::newRow("32 characters, the shortest") << "nonce=" + QString(32, 'a') << true << 200;
        QTest::newRow("128 characters, the longest") << "nonce=" + QString(128, '0') << true << 200;
        QTest::newRow("31 characters") << "nonce=" + QString(31, 'a') << false << 200;
        QTest::newRow("129 characters") << "nonce=" + QString(129, 'a') << false << 200;
        // The length of 64 is allowed, so only the letter case can be the reason for leaving out
        // the proof.
        QTest::newRow("upper-case hex") << "nonce=" + QString(64, 'A') << false << 200;
        // 63 valid characters and a final "g" make 64, so the length is fine and the last
        // character has to be looked at.
        QTest::newRow("not hex") << "nonce=" + QString(63, 'a') + "g" << false << 200;
        QTest::newRow("empty") << "nonce=" << false << 200;
        // Decoded, this is 33 characters, a permitted length whose first 32 are valid. The line
        // break must lead to a refusal, not be trimmed off.
        QTest::newRow("encoded line break") << "nonce=" + QString(32, 'a') + "%0A" << false << 400;
        QTest::newRow("encoded NUL") << "nonce=" + QString(32, 'a') + "%00" << false << 400;
        QTest::newRow("a kilobyte") << "nonce=" + QString(1024, 'b') << false << 200;
        QTest::newRow("other key only") << "challenge=" + QString(64, 'a') << false << 200;
    }

    void nonceShapes()
    {
        QFETCH(QString, query);
        QFETCH(bool, proven);
        QFETCH(int, status);
        Api api(_svc.port());
        // The query is joined to the path as text, so each row decides what is asked for, percent
        // escapes included.
        const Reply r = api.get("/health?" + query.toStdString());
        // A refusal has a different body, one that names the field at fault, so these rows end
        // here.
        if (status == 400) {
            EXPECT_STATUS(r, 400);
            QCOMPARE(r.body["field"], "nonce");
            QVERIFY2(!r.body.contains("proof"), r.raw.c_str());
            return;
        }
        // A malformed nonce gets the usual answer without a proof: the app then refuses the service.
        EXPECT_STATUS(r, 200);
        QCOMPARE(r.body["status"], "ok");
        // Checks both directions: a proof must be there for a good nonce and absent for a
        // malformed one.
        QCOMPARE(r.body.contains("proof"), proven);
        if (proven) {
            // "nonce=" is 6 characters; what follows is the 32 or 128 characters that the service
            // signs.
            const std::string nonce = query.mid(QStringLiteral("nonce=").size()).toStdString();
            QCOMPARE(r.body["proof"].get<std::string>(), expectedProof(readKey(_svc.dataFolder()), nonce));
        }
    }

    void keySurvivesARestartAndAMissingOneIsMade()
    {
        // A service of its own, because removing the key of the shared one would disturb the other
        // tests.
        ServiceProcess service;
        QVERIFY(service.start());
        const QByteArray key = readKey(service.dataFolder());
        QCOMPARE(key.size(), 32);
        QVERIFY(key != readKey(_svc.dataFolder()));  // each data folder has its own
        QVERIFY(service.restart());
        QCOMPARE(readKey(service.dataFolder()), key);

        // Stopped before the key is removed, so the new file can only come from the next start.
        service.stop();
        QVERIFY(QFile::remove(service.dataFolder() + "/local-proof.key"));
        QVERIFY(service.restart());
        const QByteArray made = readKey(service.dataFolder());
        QCOMPARE(made.size(), 32);
        // The replacement has to be a new key, not the old one written back.
        QVERIFY(made != key);
        QCOMPARE(modeOf(service.dataFolder() + "/local-proof.key"), 0600u);
        // The running service proves with the key now in the file.
        const std::string nonce = freshNonce();
        const Reply r = Api(service.port()).get("/health", {{"nonce", nonce}});
        EXPECT_STATUS(r, 200);
        // Uses the key just read from disk; a service that made one key but wrote another would
        // fail here.
        QCOMPARE(r.body["proof"].get<std::string>(), expectedProof(made, nonce));
    }

    void untrustworthyKeyFileStopsTheStart_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");  // in the service's error output
        QTest::newRow("readable by others") << "chmod 644" << "open to group or others";
        // Only the write bit is given to the group, so a check that looked at read access alone
        // would miss this row.
        QTest::newRow("group may write") << "chmod 620" << "open to group or others";
        QTest::newRow("too short") << "truncate 16" << "no usable key";
        QTest::newRow("too long") << "append" << "no usable key";
        QTest::newRow("symbolic link") << "symlink" << "refusing to start";
        QTest::newRow("a folder") << "folder" << "not a regular file";
    }

    void untrustworthyKeyFileStopsTheStart()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        ServiceProcess service;
        // The first start creates a good key file; the service is then stopped so that the damage
        // is met by the next start.
        QVERIFY(service.start());
        service.stop();
        const QString path = service.dataFolder() + "/local-proof.key";
        // Each branch spoils one thing and leaves the rest as it was. A name that matches no
        // branch would leave the key intact, and the restart check below would then fail.
        if (damage == "chmod 644") {
            QVERIFY(QFile::setPermissions(path,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther));
        } else if (damage == "chmod 620") {
            QVERIFY(QFile::setPermissions(path,
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup));
        } else if (damage == "truncate 16") {
            // Halves the 32-byte key. The mode is not changed, so the size is the only thing
            // wrong.
            QVERIFY(QFile::resize(path, 16));
        } else if (damage == "append") {
            // Leaves 33 bytes, one too many. The byte is written out when `f` closes at the end of
            // this block, before the restart.
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("x");
        } else if (damage == "symlink") {
            // A link to a private file of the right size is still refused: it could point anywhere.
            const QString elsewhere = service.dataDir() + "/elsewhere.key";
            // Renaming keeps the contents and the mode, so the link itself is the only reason left
            // to refuse.
            QVERIFY(QFile::rename(path, elsewhere));
            QVERIFY(QFile::link(elsewhere, path));
        } else if (damage == "folder") {
            // The file has to go first, as mkdir fails while the name is taken.
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        }
        QVERIFY2(!service.restart(), "the service started with a key it cannot trust");
        const QString errors = stderrOf(service);
        // The log must name the key file and give the row's reason, so a start that failed for
        // some other cause does not pass.
        QVERIFY2(errors.contains("local-proof.key") && errors.contains(expected), qPrintable(errors));
    }
};

// Supplies a main() with a QCoreApplication and no GUI, so the test runs without a display.
QTEST_GUILESS_MAIN(TestLocalProof)
#include "test_local_proof.moc"
