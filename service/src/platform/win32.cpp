// The platform layer on Windows. "For this user alone" is a protected access list (no inherited
// entries) with one entry: full access for the user the process runs as. Files and folders made here
// get it when they are created; SQLite's own files (database, WAL, SHM) inherit it from the data folder,
// which is what umask 077 does on POSIX. The system account and the Administrators can reach any file
// on Windows whatever its list says, so entries naming them do not make a file "open to others".
#ifdef _WIN32

#include "platform/platform.h"

// winsock2.h before windows.h, which would otherwise bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <aclapi.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>
#include <utility>

namespace koravel::platform {

namespace {

// Converts a UTF-8 path for the wide Windows calls by asking for the length first and converting
// second. MB_ERR_INVALID_CHARS makes malformed input fail instead of being replaced, so a bad path
// throws here and cannot turn into the name of some other file. Empty input returns early, because
// MultiByteToWideChar rejects a length of 0.
std::wstring _wide(const std::string& s)
{
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) throw std::runtime_error("the path " + s + " is not valid UTF-8");
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string _utf8(const wchar_t* s)
{
    // Passing -1 makes the count include the terminating null: "abc" gives n = 4, is converted
    // into 4 bytes and then cut to 3. So n = 1 is an empty string and n = 0 a failure, and both
    // return empty.
    const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(n - 1));
    return out;
}

std::string _errorText(DWORD error)
{
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // Falls back to the bare number, such as "error 5", when the system has no text for the code.
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(error);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, and LocalFree is its
    // matching release.
    if (text) LocalFree(text);
    // System messages end in a full stop and a line break, which would look wrong inside a longer
    // message.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

// Takes the error code as an argument, so a caller that still has to clean up or make other
// Windows calls can save GetLastError() first, before those calls overwrite it.
[[noreturn]] void _fail(const std::string& what, const std::string& path, DWORD error)
{
    throw std::runtime_error(what + " " + path + ": " + _errorText(error));
}

// Owns one kernel handle and closes it on every way out of a scope, exceptions included. Copying
// is deleted because two owners would close the same handle twice.
struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE handle) : h(handle) { }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE && h != nullptr) CloseHandle(h);
    }
    // Both values mean "no handle": CreateFileW reports failure with INVALID_HANDLE_VALUE, while
    // other Windows calls use null.
    bool valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

// A token's SID (TokenUser or TokenOwner) copied out of the token's own buffer.
std::vector<BYTE> _tokenSid(TOKEN_INFORMATION_CLASS which)
{
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw))
        throw std::runtime_error("cannot read this process's user: " + _errorText(GetLastError()));
    Handle token(raw);
    DWORD size = 0;
    // This first call is expected to fail; it is made only to learn the size of the buffer needed.
    GetTokenInformation(token.h, which, nullptr, 0, &size);
    std::vector<BYTE> info(size);
    if (size == 0 || !GetTokenInformation(token.h, which, info.data(), size, &size))
        throw std::runtime_error("cannot read this process's user: " + _errorText(GetLastError()));
    PSID sid = which == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                  : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
    // The SID pointer leads into info, which is gone when the function returns, so the bytes are
    // copied into a buffer of their own.
    std::vector<BYTE> out(GetLengthSid(sid));
    CopySid(static_cast<DWORD>(out.size()), out.data(), sid);
    return out;
}

// Read from the process token once and then kept. If the read throws, the static stays
// uninitialised and the next call tries again.
const std::vector<BYTE>& _user()
{
    static const std::vector<BYTE> sid = _tokenSid(TokenUser);
    return sid;
}

// The default owner of what this process creates: the user, or for an elevated administrator the
// Administrators group. Both count as "this user" when a file's owner is checked.
const std::vector<BYTE>& _defaultOwner()
{
    static const std::vector<BYTE> sid = _tokenSid(TokenOwner);
    return sid;
}

// The Windows calls take a non-const PSID even where they only read it, hence the cast. The result
// points into the vector and is valid only as long as that vector is.
PSID _sid(const std::vector<BYTE>& bytes) { return const_cast<BYTE*>(bytes.data()); }

// The protected list with the user alone; inherited by what is created inside a folder that has it.
struct PrivateAcl {
    std::vector<BYTE> acl;
    SECURITY_DESCRIPTOR descriptor{};
    SECURITY_ATTRIBUTES attributes{};

    PrivateAcl()
    {
        // ACCESS_ALLOWED_ACE already counts the first 4 bytes of the SID, so this sum is slightly
        // larger than needed. For a 28-byte SID it gives 8 + 12 + 28 = 48, where 44 would be
        // enough.
        const DWORD size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(_sid(_user()));
        acl.resize(size);
        auto* list = reinterpret_cast<PACL>(acl.data());
        if (!InitializeAcl(list, size, ACL_REVISION) ||
            !AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                   _sid(_user())) ||
            !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
            !SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE) ||
            !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
            throw std::runtime_error("cannot build a private access list: " + _errorText(GetLastError()));
        // This is what the creating calls receive, so a file or folder has the private list from
        // its first moment and there is no interval in which a wider, inherited list applies.
        attributes.nLength = sizeof attributes;
        attributes.lpSecurityDescriptor = &descriptor;
        attributes.bInheritHandle = FALSE;
    }
    PACL list() { return reinterpret_cast<PACL>(acl.data()); }
};

// Built on first use. A constructor that throws leaves the static unbuilt, so the next caller
// tries again and gets the exception itself; restrictNewFiles relies on this when it swallows the
// error.
PrivateAcl& _private()
{
    static PrivateAcl acl;
    return acl;
}

// Replaces the access list of something that already exists. PROTECTED_DACL_SECURITY_INFORMATION
// also cuts off the entries inherited from the parent folder, which would otherwise be merged back
// in. The owner is left as it is.
void _setPrivate(const std::string& path)
{
    std::wstring name = _wide(path);
    const DWORD rc = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                           nullptr, _private().list(), nullptr);
    if (rc != ERROR_SUCCESS) _fail("cannot make private", path, rc);
}

bool _isThisUser(PSID owner)
{
    return owner && (EqualSid(owner, _sid(_user())) || EqualSid(owner, _sid(_defaultOwner())));
}

// Whether the list lets anybody but this user (and the system and the Administrators) in.
bool _openToOthers(PACL dacl)
{
    if (!dacl) return true;  // no list at all: everybody may do everything
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        // An entry that cannot be read counts as open, so doubt leads to the stricter answer.
        if (!GetAce(dacl, i, &entry)) return true;
        const auto* header = static_cast<ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;  // denials take away, never give
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;         // applies to children only
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        // The SID is stored inside the entry itself, beginning at SidStart, so its address serves
        // as the PSID.
        PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (allowed->Mask == 0 || EqualSid(sid, _sid(_user())) || EqualSid(sid, _sid(_defaultOwner())) ||
            IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid))
            continue;
        return true;
    }
    return false;
}

// The owner is judged before the list, because an owner can rewrite the list whatever it says now.
// The order also decides what ensurePrivateFolder does: it refuses OtherOwner but repairs
// OpenToOthers. Both pointers lead into a security descriptor, so callers free that only after
// this returns.
FileState _judge(PSID owner, PACL dacl)
{
    if (!_isThisUser(owner)) return FileState::OtherOwner;
    if (_openToOthers(dacl)) return FileState::OpenToOthers;
    return FileState::Private;
}

// The second code means that a folder on the way to the file is missing, which for callers is the
// same as the file being missing.
bool _notFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::string _randomSuffix()
{
    static const char* digits = "0123456789abcdef";
    std::random_device random;
    std::string out;
    // Keeps the low 4 bits of each random number, so 0x2b gives 11 and the digit 'b'. Twelve
    // digits make 48 random bits.
    for (int i = 0; i < 12; ++i) out.push_back(digits[random() & 15]);
    return out;
}

}  // namespace

std::string defaultDataDir()
{
    wchar_t buffer[MAX_PATH * 2];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH * 2);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size required. So n = 0 (unset or empty) and n of 520 or more both fall through to the
    // known-folder lookup.
    if (n > 0 && n < MAX_PATH * 2) return _utf8(buffer) + "/koravel-service";
    PWSTR known = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known) == S_OK && known) {
        std::string out = _utf8(known) + "/koravel-service";
        CoTaskMemFree(known);
        return out;
    }
    // The shell's documentation asks for this pointer to be freed even when the call fails.
    if (known) CoTaskMemFree(known);
    return "./koravel-data";
}

void restrictNewFiles()
{
    // Nothing process-wide: the private list of each file and of the data folder does it. Built here
    // once; should that fail, the first file made through this layer reports why.
    try {
        (void)_private();
    } catch (const std::runtime_error&) {
    }
}

// Creates each missing level of dir with the private list, then checks the last folder and
// tightens its list if needed. Folders above it that already existed are neither checked nor
// changed. Throws if dir is not a real folder or belongs to someone else.
void ensurePrivateFolder(const std::string& dir)
{
    for (size_t i = 0; i <= dir.size(); ++i) {
        // Stops at each separator and once more at the end: "C:/a/b" tries "C:", "C:/a" and
        // "C:/a/b". The test i > 0 keeps a leading slash from producing an empty path.
        if (i == dir.size() || ((dir[i] == '/' || dir[i] == '\\') && i > 0)) {
            const std::string path = dir.substr(0, i);
            // A drive ("C:") or a share's name cannot be created; only what is missing is made.
            if (!CreateDirectoryW(_wide(path).c_str(), &_private().attributes)) {
                // Saved before GetFileAttributesW, which can overwrite the last error.
                const DWORD error = GetLastError();
                const DWORD attributes = GetFileAttributesW(_wide(path).c_str());
                // Failures on the upper levels are passed over, since if one matters the last
                // level cannot be created either. For the last level, a folder that is there after
                // all is accepted whatever the error was.
                if (error != ERROR_ALREADY_EXISTS && attributes == INVALID_FILE_ATTRIBUTES && i == dir.size())
                    _fail("cannot create", path, error);
            }
        }
    }
    // Looks at what now bears the name, since an existing file also makes CreateDirectoryW report
    // ERROR_ALREADY_EXISTS. A junction or symbolic link is refused too, as the data would land
    // somewhere other than the folder being checked.
    const DWORD attributes = GetFileAttributesW(_wide(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        throw std::runtime_error(dir + " is not a folder");
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD rc = GetNamedSecurityInfoW(_wide(dir).c_str(), SE_FILE_OBJECT,
                                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                                           &dacl, nullptr, &descriptor);
    if (rc != ERROR_SUCCESS) _fail("cannot read the owner of", dir, rc);
    const FileState state = _judge(owner, dacl);
    // owner and dacl point into this block, so it is released only after _judge has used them.
    LocalFree(descriptor);
    if (state == FileState::OtherOwner)
        throw std::runtime_error("the data folder " + dir + " belongs to another user; refusing to use it");
    if (state == FileState::OpenToOthers) _setPrivate(dir);
}

// Creates one level only, unlike ensurePrivateFolder: the parent must exist. A name that is
// already taken counts as success, and nothing about it is inspected or changed.
void createFolder(const std::string& dir)
{
    if (!CreateDirectoryW(_wide(dir).c_str(), &_private().attributes) && GetLastError() != ERROR_ALREADY_EXISTS)
        _fail("cannot create", dir, GetLastError());
}

// Classifies a path without opening its contents. Missing is returned only when Windows says the
// name is not found; any other failure, such as denied access, gives NotRegular. Links are
// reported as NotRegular, because the attributes read are those of the link itself.
FileState inspectFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(_wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return _notFound(GetLastError()) ? FileState::Missing : FileState::NotRegular;
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return FileState::NotRegular;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(_wide(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return FileState::NotRegular;
    const FileState state = _judge(owner, dacl);
    LocalFree(descriptor);
    return state;
}

void makeFilePrivate(const std::string& path) { _setPrivate(path); }

// Opens the file first and then makes every check on that handle, not on the path, so the file
// that was judged is the file that is read even if the name is given to another in between. Bytes
// are returned only in state Private; for the other states the caller gets the state and no
// content.
PrivateRead readPrivateFile(const std::string& path, std::size_t maxBytes)
{
    PrivateRead out;
    // FILE_FLAG_OPEN_REPARSE_POINT: a link is opened as itself and then refused, never followed.
    Handle file(CreateFileW(_wide(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        const DWORD error = GetLastError();
        // A missing file is not an error: the caller gets PrivateRead as it is by default.
        if (_notFound(error)) return out;
        _fail("cannot open", path, error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        out.state = FileState::NotRegular;
        return out;
    }
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file.h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        out.state = FileState::NotRegular;
        return out;
    }
    out.state = _judge(owner, dacl);
    LocalFree(descriptor);
    if (out.state != FileState::Private) return out;
    // One byte more than allowed is requested so that the caller can recognise a file that is too
    // long. With maxBytes = 10, a file of 25 bytes returns 11 and one of exactly 10 returns 10.
    out.bytes.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < out.bytes.size()) {
        DWORD n = 0;
        // ReadFile counts in a DWORD and may return less than was asked, so the loop reads pieces
        // of at most 1 MiB until the buffer is full or a read gives 0 bytes, the end of the file.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.bytes.size() - got, 1 << 20));
        if (!ReadFile(file.h, out.bytes.data() + got, want, &n, nullptr)) _fail("cannot read", path, GetLastError());
        if (n == 0) break;
        got += n;
    }
    out.bytes.resize(got);
    return out;
}

// Writes a complete new file or leaves none. Returns false, with the existing file untouched, when
// the name is taken; every other failure throws. CREATE_NEW makes the check and the creation one
// step, so of two callers using one name only one succeeds.
bool createPrivateFile(const std::string& path, const std::string& bytes)
{
    const std::wstring name = _wide(path);
    // Share mode 0 keeps everybody else from opening the file until it is fully written and
    // closed.
    HANDLE raw = CreateFileW(name.c_str(), GENERIC_WRITE, 0, &_private().attributes, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return false;
        _fail("cannot create", path, error);
    }
    bool ok = true;
    {
        Handle file(raw);
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            DWORD n = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
            // A write that succeeds with 0 bytes is treated as a failure, since the loop would
            // otherwise never end.
            ok = WriteFile(file.h, bytes.data() + done, want, &n, nullptr) && n > 0;
            done += n;
        }
        // Forces the data to the disk before success is reported. With empty input the loop is
        // skipped and this still runs.
        ok = ok && FlushFileBuffers(file.h);
    }
    if (!ok) {
        // The inner block has closed the handle by now. That order matters: while the file is open
        // with share mode 0 it could not be deleted.
        DeleteFileW(name.c_str());
        throw std::runtime_error("cannot write " + path);
    }
    return true;
}

// Creates an empty private file named prefix plus 12 random hex digits and returns its path, with
// the handle already closed. The caller fills the file and then passes it on, for example to
// publishNew or replaceFile, or removes it.
std::string createTempFile(const std::string& prefix)
{
    // Starting with "exists" lets the loop run the first time. After that only a name collision
    // leads to another try, up to 100; any other error ends the loop and is reported.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
        const std::string path = prefix + _randomSuffix();
        HANDLE raw = CreateFileW(_wide(path).c_str(), GENERIC_WRITE, 0, &_private().attributes, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw != INVALID_HANDLE_VALUE) {
            CloseHandle(raw);
            return path;
        }
        error = GetLastError();
    }
    _fail("cannot create a temporary file", prefix + "XXXXXXXXXXXX", error);
}

// Gives a finished temporary file its final name, unless that name is taken. The temporary is gone
// afterwards in every case where the move was attempted: moved on success, deleted on failure.
// False means another file already has the name; other errors throw.
bool publishNew(const std::string& temporary, const std::string& path)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken: one of two wins.
    const std::wstring from = _wide(temporary);
    if (MoveFileExW(from.c_str(), _wide(path).c_str(), MOVEFILE_WRITE_THROUGH)) return true;
    // Saved before DeleteFileW can overwrite it, because the choice between false and an exception
    // depends on it.
    const DWORD error = GetLastError();
    DeleteFileW(from.c_str());
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    _fail("cannot create", path, error);
}

// Like publishNew but takes over an existing name. On failure it throws and, unlike publishNew,
// leaves the temporary in place.
void replaceFile(const std::string& temporary, const std::string& path)
{
    if (!MoveFileExW(_wide(temporary).c_str(), _wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        _fail("cannot move a file to", path, GetLastError());
}

// Flushes a file that somebody else wrote. FlushFileBuffers needs a handle with write access,
// hence GENERIC_WRITE for a file that is not written here. It is best effort: a file that cannot
// be opened is passed over, and a missing one is not created.
void syncFile(const std::string& path)
{
    Handle file(CreateFileW(_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) FlushFileBuffers(file.h);
}

void syncFolder(const std::string&)
{
    // Renames here pass MOVEFILE_WRITE_THROUGH, which returns once the folder's entry is on the disk.
}

// True for folders as well as files. Any failure to read the attributes, not just a missing name,
// gives false.
bool exists(const std::string& path) { return GetFileAttributesW(_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

bool isRegularFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(_wide(path).c_str());
    // Reparse points are not excluded here, so a link to a file passes this test while inspectFile
    // calls it NotRegular.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

void removeFile(const std::string& path) { DeleteFileW(_wide(path).c_str()); }

// Returns bare names, without dir, in the order the file system gives them. Folders are not
// filtered out, so an empty suffix also returns "." and "..". A folder that cannot be searched
// gives an empty list.
std::vector<std::string> folderEntries(const std::string& dir, const std::string& suffix)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(_wide(dir + "/*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = _utf8(found.cFileName);
        // The size test comes first because the subtraction would wrap around for a name shorter
        // than the suffix. For "a.db" and ".db" the comparison starts at 4 - 3 = 1.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// ---- file locks ----

FileLock FileLock::acquire(const std::string& path)
{
    HANDLE raw = CreateFileW(_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &_private().attributes,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) _fail("cannot open", path, GetLastError());
    OVERLAPPED at{};
    if (!LockFileEx(raw, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        CloseHandle(raw);
        _fail("cannot lock", path, error);
    }
    return FileLock(reinterpret_cast<std::intptr_t>(raw));
}

// Leaves -1 in the source, so only the new object closes the handle. -1 is also the numeric value
// of INVALID_HANDLE_VALUE.
FileLock::FileLock(FileLock&& other) noexcept : _handle(std::exchange(other._handle, -1)) { }

FileLock::~FileLock()
{
    if (_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(_handle));  // the lock goes with the handle
}

// Forgets the handle without closing it, so the destructor does nothing and the lock stays until
// Windows closes the process's handles at its end.
void FileLock::keepUntilExit() { _handle = -1; }

// Tries the lock that FileLock::acquire takes, without waiting. Held means another handle has it;
// getting it means no holder is left, and the file is deleted. Unknown covers everything else,
// including a file that does not exist, so it must not be read as "free".
LeaseState removeUnlessLocked(const std::string& path)
{
    Handle file(CreateFileW(_wide(path).c_str(), GENERIC_READ | DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return LeaseState::Unknown;
    OVERLAPPED at{};
    if (!LockFileEx(file.h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return GetLastError() == ERROR_LOCK_VIOLATION ? LeaseState::Held : LeaseState::Unknown;
    // Marked for deletion while locked; it goes when this handle closes, before anyone could lock it.
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    return SetFileInformationByHandle(file.h, FileDispositionInfo, &gone, sizeof gone) ? LeaseState::Removed
                                                                                      : LeaseState::Unknown;
}

// ---- stop signals ----

namespace {

HANDLE g_stop = nullptr;      // set by a console event or wake()
HANDLE g_finished = nullptr;  // set when StopSignals ends: the program has stopped serving

// Windows calls this on a thread of its own, so it only signals events and leaves the stopping to
// the thread in StopSignals::wait. Returning TRUE keeps the default handler from ending the
// process on Ctrl+C.
BOOL WINAPI _onConsoleEvent(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        SetEvent(g_stop);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Windows ends the process as soon as this returns: give the server a few seconds to stop.
        SetEvent(g_stop);
        // Returns as soon as ~StopSignals sets g_finished, or after 4 seconds if the server is
        // still busy.
        WaitForSingleObject(g_finished, 4000);
        return TRUE;
    default: return FALSE;
    }
}

}  // namespace

// Empty because a console handler receives no context pointer: what it needs is in the two globals
// above, and _state stays null. The globals also mean that one StopSignals at a time is the limit.
struct StopSignals::State { };

StopSignals::StopSignals() : _state(nullptr)
{
    // Both are manual-reset events (the TRUE) and start unset. Once set they stay set, so a stop
    // that arrives before wait() is not lost and every later wait() returns at once. They are
    // created before the handler is registered, since it uses them straight away.
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_stop || !g_finished || !SetConsoleCtrlHandler(&_onConsoleEvent, TRUE))
        throw std::runtime_error("cannot watch for Ctrl+C: " + _errorText(GetLastError()));
}

StopSignals::~StopSignals()
{
    // Set first, to release a handler that is waiting in a close, logoff or shutdown event and so
    // let the process end without using up the 4 seconds.
    SetEvent(g_finished);
    SetConsoleCtrlHandler(&_onConsoleEvent, FALSE);
}

void StopSignals::wait() { WaitForSingleObject(g_stop, INFINITE); }

void StopSignals::wake() { SetEvent(g_stop); }

// ---- time ----

std::tm utcTime(std::time_t t)
{
    std::tm tm{};
    // The Windows version takes the result first and the time second, the reverse of C11's
    // gmtime_s. It fills the caller's tm, so threads do not share a static buffer as with gmtime.
    gmtime_s(&tm, &t);
    return tm;
}

std::tm localTime(std::time_t t)
{
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

// ---- sockets ----

namespace {

// Winsock is started once, on the first use, and left to the process's end.
void _startWinsock()
{
    // A static initialiser runs once even when several threads arrive together. The result is
    // kept, so after a failed start every later call throws the same error.
    static const int started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) throw std::runtime_error("cannot start Windows Sockets: " + _errorText(static_cast<DWORD>(started)));
}

}  // namespace

// Resolves host, then binds and listens on the first address found; further addresses are not
// tried. Returns a non-blocking socket together with the port it really has.
Listener listenTcp(const std::string& host, int port)
{
    _startWinsock();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = host + ":" + std::to_string(port);
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error("cannot listen on " + where + ": unknown address");
    // Not inherited: a program this one starts must not keep the port open.
    SOCKET s = WSASocketW(found->ai_family, found->ai_socktype, found->ai_protocol, nullptr, 0,
                          WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    BOOL exclusive = TRUE;
    u_long nonBlocking = 1;
    const bool ok = s != INVALID_SOCKET &&
        setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive) == 0 &&
        bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 && listen(s, SOMAXCONN) == 0 &&
        ioctlsocket(s, FIONBIO, &nonBlocking) == 0;
    // Read before freeaddrinfo and closesocket, which could change it. It means something only
    // when ok is false.
    const int error = WSAGetLastError();
    freeaddrinfo(found);
    if (!ok) {
        if (s != INVALID_SOCKET) closesocket(s);
        throw std::runtime_error("cannot listen on " + where + ": " + _errorText(static_cast<DWORD>(error)));
    }
    // Asks for the port actually bound, because with port 0 the system picks a free one and the
    // caller has no other way to learn it.
    sockaddr_storage bound{};
    int len = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &len);
    const int boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return Listener{static_cast<Socket>(s), boundPort};
}

std::optional<std::string> canonicalIp(const std::string& text)
{
    _startWinsock();
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) return inet_ntop(AF_INET, &v4, out, sizeof out);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        // In a mapped address the IPv4 part is the last 4 of the 16 bytes, already in network
        // order.
        std::memcpy(&v4, &v6.s6_addr[12], 4);
        return inet_ntop(AF_INET, &v4, out, sizeof out);
    }
    return inet_ntop(AF_INET6, &v6, out, sizeof out);
}

// Formats the address without the port. A null pointer or another address family gives an empty
// string. A mapped IPv4 address keeps its IPv6 form here; canonicalIp is what unwraps it.
std::string addressText(const sockaddr* a)
{
    if (!a) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (a->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    } else if (a->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    }
    return text;
}

// Asks without blocking (timeout 0) and without consuming anything: MSG_PEEK leaves the data for
// the real reader. While unread data is waiting the peek returns 1, so an orderly close behind it
// shows only once that data has been read.
bool peerHungUp(Socket s)
{
    // Windows has no POLLRDHUP: a readable socket whose peek gives 0 bytes has seen the peer's end.
    WSAPOLLFD p{};
    p.fd = static_cast<SOCKET>(s);
    p.events = POLLRDNORM;
    if (WSAPoll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    char byte;
    return (p.revents & POLLRDNORM) && recv(static_cast<SOCKET>(s), &byte, 1, MSG_PEEK) == 0;
}

// Ends both directions but keeps the socket handle valid; closeSocket is still needed to release
// it.
void shutdownSocket(Socket s) { shutdown(static_cast<SOCKET>(s), SD_BOTH); }

void closeSocket(Socket s) { closesocket(static_cast<SOCKET>(s)); }

// Asks the C runtime to give unused heap memory back to the system. Live allocations are not
// affected.
void returnFreeMemory() { _heapmin(); }

}  // namespace koravel::platform

#endif  // _WIN32
