// The file services on Windows, through the ANSI API: paths are in the ANSI code page
// (932), separators '\' and '/', judged by the double-byte rule.
#include "platform/files.h"
#include "platform/files_os.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/text.h"
#include "platform/win32/windows_api.h"

#include <shlobj.h>

namespace platform {
namespace {

// Paths are byte strings in code page 932, where the second byte of a double-byte character can be
// 0x5C, the same value as '\'. The scans below for a last separator, a trailing one or the next
// folder level go through this test, so a character such as 0x95 0x5C is not cut in half. The
// index must be inside the path.
bool IsSeparatorAt(std::string_view path, std::size_t i) {
    return (path[i] == '\\' || path[i] == '/') && SjisByteType(path, i) != SjisByte::Trail;
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An empty path, or one with a NUL inside, is refused before the system is asked: c_str() would
// end at the NUL, and the answer would be about a different, shorter path. Callers see the same
// value as for a path that does not exist.
DWORD Attributes(const std::string& path) {
    return path.empty() || path.find('\0') != std::string::npos
               ? INVALID_FILE_ATTRIBUTES
               : ::GetFileAttributesA(path.c_str());
}

// A handle that closes itself.
class Handle {
public:
    // Takes ownership of the handle. CreateFileA reports failure as INVALID_HANDLE_VALUE, so a
    // failed open can be wrapped directly and tested with ok().
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (ok()) {
            ::CloseHandle(handle_);
        }
    }
    // A copy would close the same handle twice.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Hands the handle to the caller, who must close it; the invalid value left behind keeps the
    // destructor from closing it too.
    HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }

private:
    HANDLE handle_;
};

// Opens an existing file or folder only to ask about it.
HANDLE OpenForQuery(const std::string& path, DWORD access) {
    return ::CreateFileA(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

HANDLE OpenForReading(const std::string& path, DWORD flags) {
    return ::CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// Gives nullopt when the shell has no such folder or names it with an empty string, so callers can
// chain a fallback.
std::optional<std::string> ShellFolder(int csidl) {
    char buffer[MAX_PATH + 1] = {};
    if (::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK ||
        buffer[0] == '\0') {
        return std::nullopt;
    }
    std::string folder = buffer;
    // Trailing separators go, but three characters stay: "C:\" keeps its separator, since "C:"
    // alone means the current folder of that drive.
    while (folder.size() > 3 && EndsWithSeparator(folder)) {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

bool IsAbsolutePath(std::string_view path) {
    // The first byte cannot be a trail byte, so a plain comparison is enough here.
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
        return true;
    }
    // "C:\x" passes, while "C:x" does not: it is relative to the current folder on drive C.
    return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && IsSeparatorAt(path, path.size() - 1);
}

// Scans from the front and keeps the latest hit; npos when the path has no separator.
std::size_t FindLastSeparator(std::string_view path) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSeparatorAt(path, i)) {
            last = i;
        }
    }
    return last;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool AnythingAt(const std::string& path) {
    return Attributes(path) != INVALID_FILE_ATTRIBUTES;  // a reparse point's own attributes
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (path.empty() || !::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    // The high half is widened before the shift, as a 32-bit value cannot be shifted by 32. High 1
    // and low 5 give 4294967301.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool RegularFileExists(const std::string& path) {
    if (!FileExists(path)) {
        return false;
    }
    // Attributes alone do not tell a disk file from a device, so the path is opened and the
    // handle's type asked for.
    const Handle file(OpenForQuery(path, 0));
    return file.ok() && ::GetFileType(file.get()) == FILE_TYPE_DISK;
}

bool RemoveFile(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
           ::DeleteFileA(path.c_str()) != 0;
}

// Compares identity, not spelling: two names of one file, such as hard links or a relative and an
// absolute path, are equal. A path that does not exist equals nothing, not even itself.
bool SameFile(const std::string& a, const std::string& b) {
    if (Attributes(a) == INVALID_FILE_ATTRIBUTES || Attributes(b) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    // Both handles stay open until the comparison is done, because a file index is only sure to be
    // unique while the file is open.
    const Handle fa(OpenForQuery(a, 0));
    const Handle fb(OpenForQuery(b, 0));
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return fa.ok() && fb.ok() && ::GetFileInformationByHandle(fa.get(), &ia) &&
           ::GetFileInformationByHandle(fb.get(), &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Starts at 1 so that a leading separator does not yield an empty partial path. For "C:\a\b"
    // the stops are at 2 ("C:", skipped) and 4 ("C:\a", made if absent); the full path follows
    // after the loop.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (IsSeparatorAt(path, i)) {
            const std::string partial = path.substr(0, i);
            // "C:" and the folders above it need no creating; failures show at the end.
            if (partial.back() != ':' && !DirectoryExists(partial)) {
                ::CreateDirectoryA(partial.c_str(), nullptr);
            }
        }
    }
    if (!DirectoryExists(path)) {
        ::CreateDirectoryA(path.c_str(), nullptr);
    }
    // The result is judged by what exists at the end, so a folder that was already there, or that
    // another process made meanwhile, counts as success.
    return DirectoryExists(path);
}

std::string CurrentDirectory() {
    // With no buffer the call returns the size needed including the terminating NUL; the second
    // call returns the length without it.
    const DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) {
        return {};
    }
    std::vector<char> buffer(needed + 1);
    const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    // A count that does not fit means the current folder changed to a longer one between the two
    // calls; the result is then empty.
    return n == 0 || n >= buffer.size() ? std::string() : std::string(buffer.data(), n);
}

bool SetCurrentDirectory(const std::string& path) {
    return !path.empty() && ::SetCurrentDirectoryA(path.c_str()) != 0;
}

std::string ExecutableFolder() {
    std::vector<char> buffer(MAX_PATH);
    DWORD n = 0;
    while (true) {
        n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return CurrentDirectory();
        }
        // A cut name fills the buffer and returns its full size, so only a smaller count is a
        // whole name. The buffer grows 260, 520, 1040 and so on.
        if (n < buffer.size()) {
            break;
        }
        buffer.resize(buffer.size() * 2);  // the name was cut
    }
    const std::string exe(buffer.data(), n);
    // For "C:\tool.exe" the separator is at 2 after a ':', so three characters are kept; for
    // "C:\bin\tool.exe" it is at 6 and the result is "C:\bin".
    const std::size_t separator = FindLastSeparator(exe);
    if (separator == std::string::npos) {
        return CurrentDirectory();
    }
    // The root keeps its separator ("C:\"), as a folder name without it would be relative.
    return exe.substr(0, separator > 0 && exe[separator - 1] == ':' ? separator + 1 : separator);
}

namespace files_os {

// On kNone the caller owns the handle in *file and ends it with CloseFile; on any other result
// *file is left untouched. With own_only, links, folders and devices are refused as kNotOwnFile;
// without it a link is followed.
ReadError OpenToReadWhole(const std::string& path, bool own_only, std::intptr_t* file) {
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD why = ::GetLastError();
        return path.empty() || why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND
                   ? ReadError::kMissing
                   : ReadError::kUnreadable;
    }
    constexpr DWORD kNotPlain =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    if (own_only && (attributes & kNotPlain) != 0) {
        return ReadError::kNotOwnFile;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return ReadError::kUnreadable;
    }
    // The link itself is opened, not what it names: the file opened must be the one checked.
    Handle opened(OpenForReading(path, own_only ? FILE_FLAG_OPEN_REPARSE_POINT : 0));
    if (!opened.ok()) {
        return ReadError::kUnreadable;
    }
    // The attributes are asked again through the open handle, since the path may have come to name
    // something else after the first check.
    if (own_only) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (::GetFileType(opened.get()) != FILE_TYPE_DISK ||
            !::GetFileInformationByHandle(opened.get(), &info) ||
            (info.dwFileAttributes & kNotPlain) != 0) {
            return ReadError::kNotOwnFile;
        }
    }
    *file = reinterpret_cast<std::intptr_t>(opened.release());
    return ReadError::kNone;
}

std::intptr_t OpenToRead(const std::string& path) {
    const HANDLE file = OpenForReading(path, 0);
    return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<std::intptr_t>(file);
}

// Only a disk file has a size to give; a pipe or console yields nullopt.
std::optional<std::uint64_t> PlainFileSize(std::intptr_t file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(file);
    LARGE_INTEGER size{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

// One call may return fewer bytes than asked for. 0 means the end of the input and nullopt a
// failed read.
std::optional<std::size_t> ReadSome(std::intptr_t file, char* buffer, std::size_t size) {
    // ReadFile counts in 32 bits, so a larger request is capped at 1 GiB rather than truncated by
    // the cast.
    const DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(file), buffer, want, &got, nullptr)) {
        if (::GetLastError() == ERROR_BROKEN_PIPE) {
            return 0;  // a pipe's writer has gone: its end
        }
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}

void CloseFile(std::intptr_t file) {
    ::CloseHandle(reinterpret_cast<HANDLE>(file));
}

}  // namespace files_os

// The result is both stored in error_ and returned. handle_ is set only on success; the failures
// after the open close the file first. Links are followed here, as only folders and devices are
// turned away.
ReadError InputFile::Open(const std::string& path, std::uint64_t max_bytes) {
    Begin(max_bytes);
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD why = ::GetLastError();
        return error_ = (path.empty() || why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND)
                            ? ReadError::kMissing
                            : ReadError::kUnreadable;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return error_ = ReadError::kNotPlainFile;
    }
    const HANDLE file = OpenForReading(path, 0);
    if (file == INVALID_HANDLE_VALUE) {
        return error_ = ReadError::kUnreadable;
    }
    LARGE_INTEGER size{};
    if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return error_ = ReadError::kNotPlainFile;
    }
    size_ = static_cast<std::uint64_t>(size.QuadPart);
    // A file of exactly max_bytes is accepted.
    if (size_ > max_bytes) {
        ::CloseHandle(file);
        return error_ = ReadError::kTooLarge;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return error_ = ReadError::kNone;
}

// With _putenv_s an empty value removes the variable from the environment.
bool SetEnv(const char* name, const std::string& value) {
    return ::_putenv_s(name, value.c_str()) == 0;
}

// USERPROFILE wins over the shell's answer, and the result is empty when neither gives a folder.
std::string HomeDirectory() {
    if (auto home = GetEnvNonEmpty("USERPROFILE")) {
        return *home;
    }
    return ShellFolder(CSIDL_PROFILE).value_or(std::string());
}

std::string TempDirectory() {
    char buffer[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathA(sizeof buffer, buffer);
    // When the buffer is too small, the return value is the size needed, not a length, so it must
    // not be used to build the string.
    if (n == 0 || n >= sizeof buffer) {
        return CurrentDirectory();
    }
    std::string dir(buffer, n);
    // GetTempPathA ends its result with a backslash; it is dropped except at a drive root.
    while (dir.size() > 3 && EndsWithSeparator(dir)) {
        dir.pop_back();
    }
    return dir;
}

std::optional<std::string> DocumentsDirectory() {
    std::optional<std::string> folder = ShellFolder(CSIDL_PERSONAL);
    // The shell can name a folder that is not there, so its existence is checked as well.
    if (!folder || !DirectoryExists(*folder)) {
        return std::nullopt;
    }
    return folder;
}

std::string AppDataDirectory() {
    // The fallback is computed even when the shell answers, because value_or evaluates its
    // argument first.
    return ShellFolder(CSIDL_APPDATA).value_or(JoinPath(HomeDirectory(), "AppData\\Roaming"));
}

std::optional<std::string> PrivateFolder(std::string_view name) {
    const std::optional<std::string> base = ShellFolder(CSIDL_APPDATA);
    if (!base || name.empty() || !CreateDirectories(*base)) {
        return std::nullopt;
    }
    const std::string folder = JoinPath(*base, name);
    // Only this last level is made here. ERROR_ALREADY_EXISTS is also reported when a plain file
    // has the name, so the attributes are checked next.
    if (!::CreateDirectoryA(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return std::nullopt;
    }
    const DWORD attributes = Attributes(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return std::nullopt;
    }
    return folder;
}

namespace files_os {

// The returned text is the error; nullopt means the folder is ready. The parent must exist, as
// only one level is made.
std::optional<std::string> MakeOwnFolder(const std::string& path) {
    if (!::CreateDirectoryA(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return path + ": cannot be made";
    }
    const DWORD attributes = Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return path + ": not a folder of this user's";
    }
    return std::nullopt;
}

}  // namespace files_os

void WriteDiagnostic(std::string_view line) {
    // Named as on Linux: the program's file name without its folder and ".exe".
    char module[MAX_PATH + 1] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    // A count of MAX_PATH means the name was cut; the program name is then left empty and the line
    // starts with ": ".
    std::string program(module, n < MAX_PATH ? n : 0);
    if (const std::size_t separator = FindLastSeparator(program); separator != std::string::npos) {
        program.erase(0, separator + 1);
    }
    // The size test keeps a file named just ".exe" from becoming an empty name.
    if (program.size() > 4 && (program.ends_with(".exe") || program.ends_with(".EXE"))) {
        program.resize(program.size() - 4);
    }
    std::string whole = program + ": ";
    whole.append(line).push_back('\n');
    // A window program may have no error stream at all; the line is then lost, as nobody
    // would see it.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
        ::WriteFile(error, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr);
    }
}

bool StandardErrorIsTerminal() {
    // A console answers GetConsoleMode; a file or a pipe does not.
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return error != nullptr && error != INVALID_HANDLE_VALUE && ::GetConsoleMode(error, &mode) != 0;
}

void IgnoreWriteSignals() {
    // Windows raises no signal for a full pipe or a file-size limit: a failed write already
    // reports itself as an error.
}

std::optional<std::string> PrivateRuntimeFolder() {
    // Markers are named mutexes and windows real ones on Windows: nothing needs this folder.
    return std::nullopt;
}

std::vector<FolderProblem> RuntimeFolderProblems() {
    return {};
}

}  // namespace platform
