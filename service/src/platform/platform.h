// What the service asks of the operating system, in one place: private folders and files, file locks,
// the stop signals, the default data folder, calendar time and the few socket calls around the HTTP
// library. posix.cpp is built on Linux (and any
// POSIX system); win32.cpp on Windows, where "private" means a protected access list naming this user
// alone (the system and the Administrators keep the access Windows gives them anyway).
//
// Paths are UTF-8 with '/' (Windows accepts it as well as '\'). Failures throw std::runtime_error with
// a sentence naming the path, unless a function says otherwise.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

struct sockaddr;

namespace koravel::platform {

// ---- folders and private files ----

// Where the service keeps its data when neither --data nor KORAVEL_DATA says: the folder the app's
// local mode uses, `$XDG_DATA_HOME/koravel-service` (or `~/.local/share/koravel-service`) on POSIX,
// `%LOCALAPPDATA%\koravel-service` on Windows.
std::string defaultDataDir();

// Every file the process makes from now on is for its user alone (umask 077 on POSIX; on Windows each
// file made through this layer gets its private access list where it is created).
void restrictNewFiles();

// Creates `dir` and its missing parents for this user alone, refuses a folder of another user, and
// makes the folder itself private (0700) when it is not.
void ensurePrivateFolder(const std::string& dir);

// Creates one folder for this user alone; nothing happens when it exists.
void createFolder(const std::string& dir);

enum class FileState {
    Missing,
    Private,       // a regular file of this user that nobody else may open
    NotRegular,    // a folder, a link, a device, ...
    OtherOwner,    // belongs to another user
    OpenToOthers,  // this user's, but group or others (another account) may open it
};

// Looks at `path` itself, never through a link.
FileState inspectFile(const std::string& path);

// Takes group and other access away from a regular file of this user (0600).
void makeFilePrivate(const std::string& path);

struct PrivateRead {
    FileState state = FileState::Missing;
    std::string bytes;  // read only when state is Private: at most `maxBytes` + 1, so an overlong file shows
};
// Opens `path` without following a link, checks the opened file and reads it when it is private.
PrivateRead readPrivateFile(const std::string& path, std::size_t maxBytes);

// Creates `path` for this user alone with `bytes`, flushed to the disk. False when something is
// already there (left as it is); throws on any other failure (a half-written file is removed).
bool createPrivateFile(const std::string& path, const std::string& bytes);

// A new empty private file named `prefix` followed by random characters; its path.
std::string createTempFile(const std::string& prefix);

// Gives `temporary` the name `path` unless `path` exists. True when it took the name; the temporary
// name is gone either way.
bool publishNew(const std::string& temporary, const std::string& path);

// Gives `temporary` the name `path`, replacing a file there in one step.
void replaceFile(const std::string& temporary, const std::string& path);

// Flushes a file's contents, or a folder's entries (a rename into it), to the disk; best effort.
void syncFile(const std::string& path);
void syncFolder(const std::string& dir);

bool exists(const std::string& path);
bool isRegularFile(const std::string& path);  // following links
void removeFile(const std::string& path);     // quietly nothing when it is missing

// The names in `dir` that end with `suffix` (none when the folder cannot be read).
std::vector<std::string> folderEntries(const std::string& dir, const std::string& suffix);

// ---- file locks ----
// An exclusive lock on a whole file that the kernel drops when the holder ends, however it ends: flock
// on POSIX, LockFileEx on the first byte on Windows (the same lock the app takes on both).

class FileLock {
public:
    // Opens (creating, private) `path` and waits for the lock.
    static FileLock acquire(const std::string& path);
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    ~FileLock();
    // The lock stays held until the process has ended (its handle is never closed).
    void keepUntilExit();

private:
    explicit FileLock(std::intptr_t handle) : _handle(handle) { }
    std::intptr_t _handle;
};

enum class LeaseState {
    Held,     // another process holds the lock
    Removed,  // nobody held it: the file is gone
    Unknown,  // missing or unreadable
};
// Removes the lock file at `path` unless a process holds its lock.
LeaseState removeUnlessLocked(const std::string& path);

// ---- stop signals ----
// SIGINT and SIGTERM on POSIX (SIGPIPE is ignored: a closed connection is an error return, not an end);
// Ctrl+C, Ctrl+Break, closing the console, log-off and shutdown on Windows.
class StopSignals {
public:
    // Create once, in main, before any other thread: the signals are then taken by wait() alone.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    // Returns once a stop signal came or wake() was called (from another thread).
    void wait();
    void wake();

private:
    struct State;
    State* _state;
};

// ---- time ----
std::tm utcTime(std::time_t t);
std::tm localTime(std::time_t t);

// ---- sockets ----
// A socket as the system hands it out: a descriptor on POSIX, a SOCKET handle on Windows.
using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

struct Listener {
    Socket socket = kNoSocket;
    int port = 0;  // the one bound (a free one when 0 was asked)
};
// A TCP socket bound to host:port, listening, non-blocking and never inherited by a program this
// process starts. Another process cannot bind the same port beside it (SO_EXCLUSIVEADDRUSE on
// Windows, where SO_REUSEADDR would allow that). Throws "cannot listen on HOST:PORT: why".
Listener listenTcp(const std::string& host, int port);

// An IPv4 or IPv6 address in one canonical text (an IPv4-mapped IPv6 address as IPv4); nothing for
// text that is not an address.
std::optional<std::string> canonicalIp(const std::string& text);
// The numeric text of a socket address (IPv4 or IPv6); empty for another family or none.
std::string addressText(const sockaddr* address);

// True once the other end has closed or reset the connection (a half-close counts). Never blocks.
bool peerHungUp(Socket s);
// Ends both directions of a connection; the socket itself stays open for its owner to close.
void shutdownSocket(Socket s);
void closeSocket(Socket s);

// Hands heap memory that was freed back to the system where the C library would keep it.
void returnFreeMemory();

}  // namespace koravel::platform
