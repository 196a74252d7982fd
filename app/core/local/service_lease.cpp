#include "core/local/service_lease.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QUuid>
#include <QCoro/QCoroTimer>

#include "core/local/local_service.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace koravel {

namespace {

QString leaseFailure(const QString& what)
{
    return QStringLiteral("Koravel yerel sunucusunun veri klasörü kullanılamıyor: %1").arg(what);
}

constexpr qintptr noHandle = -1;

// Opens (creating) `path` and locks it exclusively; noHandle when another process holds it (or on
// failure, then `error` says why). The handle is never inherited by a program this app starts:
// the service would otherwise hold the app's own lease.
qintptr lockFile(const QString& path, bool* busy)
{
    *busy = false;
#ifdef Q_OS_WIN
    // Windows: the same lease with LockFileEx (a build-machine seam; the service side is POSIX today).
    HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return noHandle;
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        *busy = GetLastError() == ERROR_LOCK_VIOLATION;
        CloseHandle(h);
        return noHandle;
    }
    return reinterpret_cast<qintptr>(h);
#else
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return noHandle;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *busy = errno == EWOULDBLOCK;
        ::close(fd);
        return noHandle;
    }
    return fd;
#endif
}

void release(qintptr handle)
{
    if (handle == noHandle) return;
#ifdef Q_OS_WIN
    CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
    ::close(int(handle));
#endif
}

bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path)) return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

}  // namespace

ServiceLease::~ServiceLease()
{
    // The file goes first, while still locked, so the service never sees it unlocked and live.
    QFile::remove(_path);
    release(_handle);
}

QCoro::Task<std::unique_ptr<ServiceLease>> ServiceLease::take(QString dataDir, std::chrono::milliseconds gateTimeout)
{
    const QString folder = dataDir + QStringLiteral("/leases");
    if (!makePrivateFolder(dataDir) || !makePrivateFolder(folder)) throw LocalServiceError(leaseFailure(folder));

    QElapsedTimer waited;
    waited.start();
    qintptr gate = noHandle;
    for (;;) {
        bool busy = false;
        gate = lockFile(folder + QStringLiteral("/gate"), &busy);
        if (gate != noHandle) break;
        if (!busy) throw LocalServiceError(leaseFailure(folder + QStringLiteral("/gate")));
        // A service is counting the leases (a moment) or stopping (until it has exited).
        if (waited.elapsed() > gateTimeout.count())
            throw LocalServiceError(QStringLiteral(
                "Koravel yerel sunucusu kapanmayı bitirmedi. Lütfen biraz bekleyip uygulamayı yeniden açın."));
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }

    const QString path =
        folder + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".lease");
    bool busy = false;
    const qintptr handle = lockFile(path, &busy);
    release(gate);
    if (handle == noHandle) throw LocalServiceError(leaseFailure(path));
    co_return std::unique_ptr<ServiceLease>(new ServiceLease(path, handle));
}

}  // namespace koravel
