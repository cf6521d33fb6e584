// Files, folders, the current directory, the program's own folder and the environment:
// the operating-system services the host libraries and the program use.
//
// Paths are native: UTF-8 with '/' on Linux; on Windows the ANSI code page's bytes (CP932)
// with '\' (a '/' is taken as well), where a 0x5C that is the second byte of a double-byte
// character is no separator.
// std::filesystem takes a narrow path as UTF-8 on Windows (MinGW's), so it cannot be handed a
// native path there: the questions about files go through these functions.
// Errors: the queries answer false or std::nullopt when the object is missing or cannot be
// read; they never throw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace platform {

// The separator of native paths, and whether they are Windows paths (a drive and its colon,
// CP932 bytes under the double-byte rule, names that ignore case).
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
inline constexpr bool kWindowsNativePaths = true;
#else
inline constexpr char kPathSeparator = '/';
inline constexpr bool kWindowsNativePaths = false;
#endif

// Whether a file read in many small pieces (a database's pages) is better read through a
// mapping of it into memory. On Windows each read is a call into the system (under Wine a
// round trip to its server for every page); on Linux a read is cheap, and a
// mapped file that another process shortens would end the program with SIGBUS.
inline constexpr bool kMapFilesForReading = kWindowsNativePaths;

// Whether the path starts at a root: "/..." on Linux; "C:\...", "\\server\..." or
// "\..." on Windows.
bool IsAbsolutePath(std::string_view path);
// Whether the path's last character is a separator (on Windows by the double-byte rule).
bool EndsWithSeparator(std::string_view path);
// The position of the path's last separator (on Windows by the double-byte rule); npos when
// it has none.
std::size_t FindLastSeparator(std::string_view path);

bool FileExists(const std::string& path);       // a file (not a folder) is there
bool DirectoryExists(const std::string& path);  // a folder is there
// A plain file is there: no folder, pipe, socket or device (opening a pipe can wait forever).
bool RegularFileExists(const std::string& path);
// Whether anything is at the path: a file, a folder, a device, or a link (not followed, so
// also one that leads nowhere).
bool AnythingAt(const std::string& path);
// The size of the file at the path; nullopt when there is none or it cannot be asked.
std::optional<std::uint64_t> FileSize(const std::string& path);
// Whether both paths name one existing file (the same file, through any links or names).
bool SameFile(const std::string& a, const std::string& b);
// Creates the folder and any missing parents; true when the folder exists afterwards.
bool CreateDirectories(const std::string& path);
// Removes the file (a link itself, not what it names; never a folder); true when one was there
// and is gone.
bool RemoveFile(const std::string& path);

std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// The folder that holds the running program's executable, without a trailing separator.
std::string ExecutableFolder();

// Joins a folder and a name with one separator (JoinPath(folder, "") ends the folder in one).
std::string JoinPath(std::string_view folder, std::string_view name);

// Makes the folder path in the NUL-terminated buffer of size bytes end in separator. A
// separator byte that is the second byte of a double-byte Shift_JIS character (表 is 0x95
// 0x5C) is no separator. Returns 1 when the path now ends in a separator; 0, path unchanged,
// when path is null or empty, size is 0 or less, or there is no room for the separator.
inline int AppendSeparator(char* path, int size, char separator = kPathSeparator) {
    if (path == nullptr || size <= 0 || path[0] == '\0') {
        return 0;
    }
    const std::size_t length = ::strnlen(path, static_cast<std::size_t>(size));
    const std::string_view text(path, length);
    if (text.back() == separator && SjisByteType(text, length - 1) != SjisByte::Trail) {
        return 1;
    }
    // Room for one more byte and the NUL.
    if (length + 1 >= static_cast<std::size_t>(size)) {
        return 0;
    }
    path[length] = separator;
    path[length + 1] = '\0';
    return 1;
}

// The whole content of a file, at most max_bytes of it; nullopt when it cannot be read. A pipe
// that nobody writes to reads as empty: opening it never waits.
std::optional<std::string> ReadFile(const std::string& path,
                                    std::size_t max_bytes = static_cast<std::size_t>(-1));

// --- Reading a file whole within a bound, and the user's own folders ---

// Why a whole-file read gave nothing.
enum class ReadError { kNone, kMissing, kUnreadable, kTooLarge, kNotOwnFile, kNotPlainFile };

// The whole content of the file when it holds at most max_bytes; otherwise nullopt, and *error
// (when given) says why. A pipe is opened as ReadFile opens it.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t max_bytes,
                                         ReadError* error = nullptr);
// As ReadWholeFile, for a file others may have planted: only a plain file owned by the user and
// not reached through a symbolic link of its own name is read; a link, a folder, a device, a
// pipe or another user's file is kNotOwnFile, and is never opened. (Windows: a reparse point
// of its own name, a folder or anything but a disk file is kNotOwnFile; the user's own
// folders there are closed to others by the system.)
std::optional<std::string> ReadOwnFile(const std::string& path, std::size_t max_bytes,
                                       ReadError* error = nullptr);
// "PATH: REASON" for a failed read, the path shortened for a message.
std::string DescribeReadError(std::string_view path, ReadError error, std::size_t max_bytes);

// A plain file read piece by piece within a bound, for files too large to hold whole. Only a
// plain file is opened (a link to one is followed); a folder, a pipe or a device is refused at
// once, without waiting for a writer or reading an endless stream. A file larger than the bound
// is refused by its size before anything is read, and one that grows past it while read stops
// there.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens the file; kNone when it is open. kMissing, kUnreadable, kNotPlainFile or kTooLarge
    // (size() then tells how large it is) otherwise.
    ReadError Open(const std::string& path, std::uint64_t max_bytes);
    // Reads up to size bytes: how many, 0 at the end. nullopt when the read failed or the file
    // grew past its bound (error() says which); nothing more is read then.
    std::optional<std::size_t> Read(char* buffer, std::size_t size);
    // The file's size when it was opened.
    std::uint64_t size() const { return size_; }
    ReadError error() const { return error_; }

private:
    void Close();
    // Closes what is open and starts counting anew against the bound.
    void Begin(std::uint64_t max_bytes);
    // Counts got bytes just read against the bound: got, or nullopt (closed) beyond it.
    std::optional<std::size_t> Counted(std::size_t got);

    std::intptr_t handle_ = -1;  // the descriptor (Linux) or HANDLE (Windows); -1 when closed
    std::uint64_t size_ = 0;
    std::uint64_t max_bytes_ = 0;
    std::uint64_t read_ = 0;
    ReadError error_ = ReadError::kNone;
};

// The user's documents folder as the desktop reports it: $XDG_DOCUMENTS_DIR, else the
// XDG_DOCUMENTS_DIR entry of ${XDG_CONFIG_HOME:-~/.config}/user-dirs.dirs, else ~/Documents;
// the first of them that is given, without a trailing separator (Windows: SHGetFolderPathA with
// CSIDL_PERSONAL). nullopt when that folder is not there.
std::optional<std::string> DocumentsDirectory();

// The folder of that name in the user's configuration folder (${XDG_CONFIG_HOME:-~/.config}),
// created private (mode 0700, and its missing parents too) when it is not there, without a
// trailing separator. nullopt when it cannot be made, or is no private folder of the user's: a
// symbolic link or another user's folder. One of the user's own that others may enter is made
// private again. (Windows: in the user's roaming application data folder, SHGetFolderPathA with
// CSIDL_APPDATA, which the system keeps the user's; a reparse point there is refused.)
std::optional<std::string> PrivateFolder(std::string_view name);

// The folders of relative (names separated by kPathSeparator) under base: each one missing is
// made closed to others (mode 0700), each one there must be a folder of this user's reached
// through no link of its own name. The whole path (without a trailing separator), or nullopt
// when one is not (a link, another user's folder: left as it is; *why says which and why) or
// cannot be made. (Windows: a reparse point or a file there is refused; the user's folders are
// closed to others by the system.)
std::optional<std::string> OwnFolders(const std::string& base, std::string_view relative,
                                      std::string* why = nullptr);

// Writes "PROGRAM: line" to the process's standard error, for what no dialog reports (a
// settings file not read, say), in one write.
void WriteDiagnostic(std::string_view line);

// Whether the process's standard error is a terminal (Windows: a console), where a progress
// bar may be drawn and redrawn in place.
bool StandardErrorIsTerminal();

// An environment variable; nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);
// An environment variable that is set and not empty.
std::optional<std::string> GetEnvNonEmpty(const char* name);
// Sets an environment variable of this process (and the programs it starts); false when the
// system refuses it.
bool SetEnv(const char* name, const std::string& value);

// The user's home folder ($HOME, else the password database; Windows: %USERPROFILE%),
// without a trailing separator.
std::string HomeDirectory();

// The system's temporary folder, without a trailing separator: $TMPDIR, else /tmp
// (Windows: GetTempPathA).
std::string TempDirectory();

// Makes a write beyond the process's file-size limit, and a write to a pipe nobody reads any
// more, fail with an error (as a full disk does) instead of ending the process: the program
// then cleans up and reports the failure. Called once at the start of a program. (Windows has
// no such signals: nothing to do there.)
void IgnoreWriteSignals();

// The user's private folder for markers and windows, which no other user may enter:
// "kavhjn" in $XDG_RUNTIME_DIR when that is a folder of this user closed to others, else
// "kavhjn-<uid>" in the temporary folder, else (when another user took that name, say)
// "kavhjn" in ${XDG_CACHE_HOME:-~/.cache}. Made (mode 0700, missing parents of the last too)
// when missing. nullopt when none can be had: what is at each place that is no folder of this
// user's alone (another owner, a mode that lets others in, a link) is left as it is and never
// used. (Windows: markers are named mutexes of the session and windows real ones, so none is
// needed: always nullopt.)
std::optional<std::string> PrivateRuntimeFolder();

// What was wrong at a place PrivateRuntimeFolder tried.
enum class FolderFault {
    kNotFolder,     // a file or a link there
    kOtherOwner,    // another user's folder
    kOpenToOthers,  // this user's, but others may enter it
    kCannotMake,    // it could not be made
};
struct FolderProblem {
    std::string path;
    FolderFault fault = FolderFault::kCannotMake;
    std::string owner;  // kOtherOwner: the user's name ("uid N" without one)
    unsigned mode = 0;  // kOpenToOthers: its permission bits
    std::string error;  // kCannotMake: the system's reason
};
// Why PrivateRuntimeFolder gives none: each place tried, in order, and what was wrong there.
// Empty when it gives one (and always on Windows).
std::vector<FolderProblem> RuntimeFolderProblems();

// The user's folder for the data of programs, without a trailing separator: $XDG_DATA_HOME,
// else $HOME/.local/share (Windows: SHGetFolderPathA with CSIDL_APPDATA).
std::string AppDataDirectory();

}  // namespace platform
