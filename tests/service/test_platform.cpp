// The POSIX platform layer where it can go wrong without any route noticing: a lock held by another
// process (seen as held, waited for, kept past its object), the modes of what it creates whatever the
// umask, files that are not what they claim (links, FIFOs, folders, open ones), and the stop signals.
#include "platform/platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>

using namespace koravel;

namespace {

// Child modes of this program (run through QCoreApplication::applicationFilePath()).
int holdLock(const char* path, bool dropObject)
{
    // The optional lets the lock object be destroyed at a chosen moment while the process that
    // took the lock goes on running.
    std::optional<platform::FileLock> lock(platform::FileLock::acquire(path));
    if (dropObject) {
        lock->keepUntilExit();
        lock.reset();  // the object is gone; the lock must not be
    }
    // Printed after the lock is taken, so a parent that has read this line knows the file is
    // locked. The flush is needed because stdout is a pipe here and this process never reaches a
    // normal exit that would empty the buffer.
    std::printf("held\n");
    std::fflush(stdout);
    // pause() returns after a handled signal, hence the loop. The process ends by being killed,
    // which is what Child::kill() does.
    for (;;) ::pause();
}

// With `wakeFirst` the wake comes before anyone waits, and wait() must still return: a wake-up is
// remembered, not lost.
int awaitStop(bool wakeFirst)
{
    // Must exist before "ready" is printed. The parent sends its signal as soon as it reads that
    // line, and an earlier signal would meet the default action and end the process.
    platform::StopSignals stop;
    if (wakeFirst) stop.wake();
    std::printf("ready\n");
    std::fflush(stdout);
    stop.wait();
    // Reached when wait() has returned, so the parent can tell a handled stop from a process that
    // just ended. Returning from main flushes it.
    std::printf("stopped\n");
    return 0;
}

// Runs this same program in one of its child modes and owns the process. The constructor returns
// once the child has reported its first line, and the destructor ends the child even when a failed
// check leaves the test early.
class Child {
public:
    explicit Child(const QStringList& args)
    {
        _p.start(QCoreApplication::applicationFilePath(), args);
        // Bounded at 20 seconds. If the child fails to start or says nothing, `_first` stays empty
        // and the caller's comparison with "held" or "ready" fails instead of hanging.
        if (_p.waitForReadyRead(20000)) _first = _p.readLine().trimmed();
    }
    ~Child() { kill(); }
    QByteArray first() const { return _first; }
    QProcess& process() { return _p; }
    void kill()
    {
        // Makes a second call harmless: a test may kill the child itself, and the destructor calls
        // this again.
        if (_p.state() == QProcess::NotRunning) return;
        _p.kill();
        // Waits for the end of the process, because a test checks the lock right after kill()
        // returns and the kernel drops it only as the process goes away.
        _p.waitForFinished(10000);
    }

private:
    QProcess _p;
    QByteArray _first;
};

// Permission bits of the entry itself: lstat does not follow a link, and the mask drops the file
// type. A failed lstat gives 0, which equals none of the modes the tests expect.
mode_t modeOf(const QString& path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Runs with a permissive umask, so a private mode shows the layer set it rather than inherited it.
struct OpenUmask {
    // umask() returns the old mask, kept here for the destructor. With 022 a file requested as
    // 0666 comes out as 0644 and a folder requested as 0777 as 0755, so a layer that relied on the
    // umask would fail the 0600 and 0700 checks.
    mode_t old = ::umask(022);
    ~OpenUmask() { ::umask(old); }
};

}  // namespace

// Each private slot is a test, and a slot ending in _data feeds rows to the test of the same name.
// Tests that need a second process start this program again through Child, since a lock or a
// signal has to be seen across processes.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void lockHeldByAnotherProcessIsNeverRemoved_data()
    {
        QTest::addColumn<bool>("dropObject");
        QTest::newRow("lock object alive") << false;
        QTest::newRow("object gone after keepUntilExit") << true;
    }

    // Follows one lease file through its states: Held while the child lives, Removed after its
    // death, Unknown once there is no file. The `dropObject` row shows that keepUntilExit()
    // detaches the lock from the lifetime of its object.
    void lockHeldByAnotherProcessIsNeverRemoved()
    {
        QFETCH(bool, dropObject);
        QTemporaryDir dir;
        const std::string path = dir.filePath("a.lease").toStdString();
        Child holder({dropObject ? "--hold-kept" : "--hold", QString::fromStdString(path)});
        // The check below means something only after the child has the lock; without this line it
        // could run before the file is even created.
        QCOMPARE(holder.first(), QByteArray("held"));

        QCOMPARE(platform::removeUnlessLocked(path), platform::LeaseState::Held);
        QCOMPARE(platform::removeUnlessLocked(path), platform::LeaseState::Held);  // looking does not take it
        QVERIFY(QFile::exists(QString::fromStdString(path)));

        holder.kill();  // SIGKILL: the kernel lets go for it
        QCOMPARE(platform::removeUnlessLocked(path), platform::LeaseState::Removed);
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
        QCOMPARE(platform::removeUnlessLocked(path), platform::LeaseState::Unknown);
    }

    void acquireWaitsForTheOtherHolder()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("gate").toStdString();
        Child holder({"--hold", QString::fromStdString(path)});
        // The waiter must start second. Were the child not yet holding the lock, the thread would
        // get it at once and the test would prove nothing.
        QCOMPARE(holder.first(), QByteArray("held"));

        std::atomic<bool> acquired = false;
        std::atomic<bool> holderGone = false;
        std::atomic<bool> acquiredBeforeHolderWent = false;
        std::thread waiter([&] {
            auto lock = platform::FileLock::acquire(path);
            // Read right after acquire() returns. If the lock came 100 ms into the 300 ms pause,
            // `holderGone` would still be false and this flag would become true.
            acquiredBeforeHolderWent = !holderGone;
            acquired = true;
        });
        // Gives the thread time to reach acquire() and, if the lock did not exclude it, to get
        // through.
        QTest::qWait(300);
        QVERIFY(!acquired);
        // Set before the kill, not after: the waiter may wake the moment the child dies, and would
        // otherwise read false and report a grant that came too early.
        holderGone = true;
        holder.kill();
        waiter.join();
        QVERIFY(acquired);
        QVERIFY2(!acquiredBeforeHolderWent, "the lock was granted while another process held it");
        // Released with its object: nobody holds it now.
        QCOMPARE(platform::removeUnlessLocked(path), platform::LeaseState::Removed);
    }

    void createdFilesAndFoldersArePrivate()
    {
        // Declared first, so the permissive mask covers everything created below and is put back
        // on each way out of the test. The mask belongs to the whole process, so leaving it
        // changed would reach the later tests.
        OpenUmask open;
        QTemporaryDir dir;
        const QString key = dir.filePath("signing.key");
        QVERIFY(platform::createPrivateFile(key.toStdString(), "first"));
        QCOMPARE(modeOf(key), mode_t(0600));
        // Never over an existing file, and that file stays as it was.
        QVERIFY(!platform::createPrivateFile(key.toStdString(), "second"));
        const auto read = platform::readPrivateFile(key.toStdString(), 64);
        QCOMPARE(read.state, platform::FileState::Private);
        // The refused second call must neither truncate nor rewrite the file, so the bytes of the
        // first call are still there.
        QCOMPARE(read.bytes, std::string("first"));

        // The argument is a prefix; the function returns the full name of the file it made.
        const std::string temporary = platform::createTempFile(dir.filePath("backup.db.partial-").toStdString());
        QCOMPARE(modeOf(QString::fromStdString(temporary)), mode_t(0600));

        // Missing parents are made private too; an existing open folder is closed.
        const QString nested = dir.filePath("a/b/data");
        platform::ensurePrivateFolder(nested.toStdString());
        QCOMPARE(modeOf(dir.filePath("a")), mode_t(0700));
        QCOMPARE(modeOf(nested), mode_t(0700));
        // chmod is not filtered by the umask, so the folder really is 0755 before the next call
        // has to tighten it to 0700.
        QVERIFY(::chmod(QFile::encodeName(nested).constData(), 0755) == 0);
        platform::ensurePrivateFolder(nested.toStdString());
        QCOMPARE(modeOf(nested), mode_t(0700));

        const QString open644 = dir.filePath("koravel.db");
        QFile f(open644);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Sets the mode outright, so the starting point does not depend on how QFile creates
        // files.
        QVERIFY(::chmod(QFile::encodeName(open644).constData(), 0644) == 0);
        QCOMPARE(platform::inspectFile(open644.toStdString()), platform::FileState::OpenToOthers);
        platform::makeFilePrivate(open644.toStdString());
        QCOMPARE(modeOf(open644), mode_t(0600));
        QCOMPARE(platform::inspectFile(open644.toStdString()), platform::FileState::Private);
    }

    // publishNew() moves a finished temporary file to its final name, and the first one wins. In
    // both outcomes the temporary name is gone afterwards, and the loser's "BBBB" never replaces
    // "AAAA".
    void publishingTakesAFreeNameOnly()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("local-proof.key").toStdString();
        const std::string first = dir.filePath(".first").toStdString(), second = dir.filePath(".second").toStdString();
        QVERIFY(platform::createPrivateFile(first, "AAAA"));
        QVERIFY(platform::createPrivateFile(second, "BBBB"));
        QVERIFY(platform::publishNew(first, path));
        QVERIFY(!platform::publishNew(second, path));
        QVERIFY(!platform::exists(first) && !platform::exists(second));  // no temporaries left behind
        QCOMPARE(platform::readPrivateFile(path, 64).bytes, std::string("AAAA"));
    }

    void readRefusesWhatIsNotAPrivateFile_data()
    {
        QTest::addColumn<QString>("kind");
        // The enum travels as an int, so the column needs no metatype for FileState; the test
        // casts the results to match.
        QTest::addColumn<int>("state");
        QTest::newRow("missing") << "missing" << int(platform::FileState::Missing);
        QTest::newRow("private") << "0600" << int(platform::FileState::Private);
        QTest::newRow("readable by others") << "0644" << int(platform::FileState::OpenToOthers);
        QTest::newRow("writable by group") << "0620" << int(platform::FileState::OpenToOthers);
        QTest::newRow("link to a private file") << "link" << int(platform::FileState::NotRegular);
        QTest::newRow("folder") << "folder" << int(platform::FileState::NotRegular);
        QTest::newRow("FIFO (must not hang)") << "fifo" << int(platform::FileState::NotRegular);
        QTest::newRow("another user's file") << "other" << int(platform::FileState::OtherOwner);
    }

    // Builds one kind of entry at `path` and expects its state from the read. "missing" matches no
    // branch below, so nothing is created for it.
    void readRefusesWhatIsNotAPrivateFile()
    {
        QFETCH(QString, kind);
        QFETCH(int, state);
        QTemporaryDir dir;
        const QString target = dir.filePath("real.key");
        QFile real(target);
        QVERIFY(real.open(QIODevice::WriteOnly));
        real.write("secret-bytes");
        real.close();
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        const QString path = dir.filePath("probe.key");
        const QByteArray p = QFile::encodeName(path);
        if (kind == "0600" || kind == "0644" || kind == "0620" || kind == "other") {
            QVERIFY(QFile::copy(target, path));
            // "other" falls through to 0600, so the owner is the one thing wrong with that file.
            const mode_t mode = kind == "0644" ? 0644 : kind == "0620" ? 0620 : 0600;
            QVERIFY(::chmod(p.constData(), mode) == 0);
            if (kind == "other") {
                // Only root may give a file away; for other users this row is skipped and the rest
                // still run.
                if (::geteuid() != 0) QSKIP("giving a file to another user needs root");
                QVERIFY(::chown(p.constData(), 65534, 65534) == 0);
            }
        } else if (kind == "link") {
            // The target is a private 0600 file with the right owner, so a read that followed the
            // link would succeed. NotRegular shows that the link itself was judged.
            QVERIFY(::symlink(QFile::encodeName(target).constData(), p.constData()) == 0);
        } else if (kind == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "fifo") {
            // A plain open for reading would block until a writer came, and there is none here.
            // The 0600 mode rules out the permissions as the reason for the refusal.
            QVERIFY(::mkfifo(p.constData(), 0600) == 0);
        }
        const auto read = platform::readPrivateFile(path.toStdString(), 64);
        QCOMPARE(int(read.state), state);
        // A refused file must yield no bytes at all: the 0644 copy also contains "secret-bytes",
        // yet an empty string is expected for it.
        QCOMPARE(read.bytes, state == int(platform::FileState::Private) ? std::string("secret-bytes") : std::string());
        if (kind != "fifo") QCOMPARE(int(platform::inspectFile(path.toStdString())), state);
    }

    void readStopsPastItsLimit()
    {
        QTemporaryDir dir;
        const std::string path = dir.filePath("big.key").toStdString();
        QVERIFY(platform::createPrivateFile(path, std::string(100000, 'k')));
        // One byte more than asked shows the file is too long without reading all of it.
        QCOMPARE(platform::readPrivateFile(path, 32).bytes.size(), size_t(33));
    }

    void stopSignals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("SIGTERM") << "term";
        QTest::newRow("SIGINT") << "int";
        QTest::newRow("woken before waiting") << "wake";
    }

    void stopSignals()
    {
        QFETCH(QString, how);
        // The woken child calls wake() on itself before waiting, so neither signal below is sent
        // in that row.
        Child child({how == "wake" ? "--await-stop-woken" : "--await-stop"});
        QCOMPARE(child.first(), QByteArray("ready"));
        if (how == "term") ::kill(child.process().processId(), SIGTERM);
        if (how == "int") ::kill(child.process().processId(), SIGINT);
        QVERIFY(child.process().waitForFinished(20000));
        // Taken by wait(), not by the default action that would end the process at once.
        QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process().exitCode(), 0);
        // The Child constructor already took the "ready" line, so what is left is the line printed
        // after wait() returned.
        QCOMPARE(child.process().readAll().trimmed(), QByteArray("stopped"));
    }

    void wakeEndsAWaitInAnotherThread()
    {
        Child child({"--await-stop-thread"});
        QCOMPARE(child.first(), QByteArray("ready"));
        QVERIFY(child.process().waitForFinished(20000));
        QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.process().exitCode(), 0);
    }

    void peerHangUpIsSeenWithoutReading()
    {
        // Port 0 lets the system pick a free port; the `port` field must then carry the real
        // number, which the rest of the test connects to.
        const platform::Listener listener = platform::listenTcp("127.0.0.1", 0);
        QVERIFY(listener.port > 0);
        // The port is taken: a second listener on it fails and names the address.
        try {
            platform::listenTcp("127.0.0.1", listener.port);
            QFAIL("a second listener took the same port");
        } catch (const std::runtime_error& e) {
            QVERIFY2(QString(e.what()).startsWith("cannot listen on 127.0.0.1:" + QString::number(listener.port) + ": "),
                     e.what());
        }

        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(listener.port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Succeeds before accept() is called, because the kernel completes the handshake for a
        // listening socket and queues the connection.
        QCOMPARE(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        int accepted = -1;
        // At most 200 tries 20 ms apart, about 4 seconds, before the check below fails.
        for (int i = 0; i < 200 && accepted < 0; ++i) {  // the listener does not block
            accepted = ::accept(static_cast<int>(listener.socket), reinterpret_cast<sockaddr*>(&from), &len);
            if (accepted < 0) QTest::qWait(20);
        }
        QVERIFY(accepted >= 0);
        QCOMPARE(platform::addressText(reinterpret_cast<sockaddr*>(&from)), std::string("127.0.0.1"));

        // Data waiting to be read is not an end.
        QCOMPARE(::send(client, "GET", 3, 0), ssize_t(3));
        QVERIFY(!platform::peerHungUp(accepted));
        ::shutdown(client, SHUT_WR);  // a half-close after the request counts as gone
        bool seen = false;
        // The end of the stream takes a moment to arrive, so this polls. The three bytes of "GET"
        // are still unread, so the hang-up has to be seen past waiting data.
        for (int i = 0; i < 200 && !seen; ++i) {
            seen = platform::peerHungUp(accepted);
            if (!seen) QTest::qWait(20);
        }
        QVERIFY(seen);
        ::close(client);
        platform::closeSocket(accepted);
        platform::closeSocket(listener.socket);
    }

    void addressesInOneCanonicalText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");  // empty: not an address
        QTest::newRow("IPv4") << "192.168.1.10" << "192.168.1.10";
        QTest::newRow("IPv6 written long") << "2001:0db8:0000:0000:0000:0000:0000:0001" << "2001:db8::1";
        QTest::newRow("IPv4-mapped IPv6") << "::ffff:10.0.0.7" << "10.0.0.7";
        QTest::newRow("loopback v6") << "::1" << "::1";
        QTest::newRow("a name") << "localhost" << "";
        QTest::newRow("with a port") << "10.0.0.1:80" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("over long") << QString(100, '1') << "";
    }

    void addressesInOneCanonicalText()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        const auto out = platform::canonicalIp(text.toStdString());
        QCOMPARE(QString::fromStdString(out.value_or("")), canonical);
        // The comparison above cannot tell "no address" from an address with empty text, since
        // value_or("") maps both to "". This one demands that a refusal is an empty optional.
        QCOMPARE(out.has_value(), !canonical.isEmpty());
    }

    void defaultDataFolderFollowsXdg()
    {
        // Kept so the environment can be put back for whatever runs later in this process.
        const QByteArray oldXdg = qgetenv("XDG_DATA_HOME"), oldHome = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", "/srv/xdg");
        QCOMPARE(platform::defaultDataDir(), std::string("/srv/xdg/koravel-service"));
        // Without XDG_DATA_HOME the folder falls back to .local/share under HOME.
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", "/home/ayse");
        QCOMPARE(platform::defaultDataDir(), std::string("/home/ayse/.local/share/koravel-service"));
        // isNull() is true for a variable that was not set, as opposed to one set to nothing, so
        // the restore does not turn one into the other.
        if (oldXdg.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", oldXdg);
        if (oldHome.isNull())
            qunsetenv("HOME");
        else
            qputenv("HOME", oldHome);
    }
};

// The child modes are handled before any Qt object exists, and each needs its exact argument
// count. Other command lines go to the test runner, whose exit code is nonzero when a test fails.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) return holdLock(argv[2], false);
    if (argc == 3 && std::strcmp(argv[1], "--hold-kept") == 0) return holdLock(argv[2], true);
    if (argc == 2 && std::strcmp(argv[1], "--await-stop") == 0) return awaitStop(false);
    if (argc == 2 && std::strcmp(argv[1], "--await-stop-woken") == 0) return awaitStop(true);
    if (argc == 2 && std::strcmp(argv[1], "--await-stop-thread") == 0) {
        // As main does it: the signals taken first, the wait in a thread, woken from the main thread.
        platform::StopSignals stop;
        std::thread waiter([&] { stop.wait(); });
        std::printf("ready\n");
        std::fflush(stdout);
        // May run before or after the thread enters wait(); the wait has to end either way, or
        // join() would block and the parent's 20 second limit would fail the test.
        stop.wake();
        waiter.join();
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_platform.moc"
