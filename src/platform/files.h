// Files, folders, the current directory, the program's own folder and the environment:
// the operating-system services the host libraries and the program use.
//
// Paths are native: UTF-8 with '/' on Linux; on Windows the ANSI code page's bytes (CP932)
// with '\' (a '/' is taken as well), where a 0x5C that is the second byte of a double-byte
// character is no separator.
// Errors: the queries answer false or std::nullopt when the object is missing or cannot be
// read; they never throw.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The separator of native paths.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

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
// Whether both paths name one existing file (the same file, through any links or names).
bool SameFile(const std::string& a, const std::string& b);
// Creates the folder and any missing parents; true when the folder exists afterwards.
bool CreateDirectories(const std::string& path);

std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// The folder that holds the running program's executable, without a trailing separator.
std::string ExecutableFolder();

// Joins a folder and a name with one separator.
std::string JoinPath(std::string_view folder, std::string_view name);

// The whole content of a file, at most max_bytes of it; nullopt when it cannot be read. A pipe
// that nobody writes to reads as empty: opening it never waits.
std::optional<std::string> ReadFile(const std::string& path,
                                    std::size_t max_bytes = static_cast<std::size_t>(-1));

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

// The user's documents folder, without a trailing separator: $XDG_DOCUMENTS_DIR, else
// $HOME/Documents (Windows: SHGetFolderPathA with CSIDL_PERSONAL). nullopt when unknown.
std::optional<std::string> DocumentsDirectory();
// The user's folder for the data of programs, without a trailing separator: $XDG_DATA_HOME,
// else $HOME/.local/share (Windows: SHGetFolderPathA with CSIDL_APPDATA).
std::string AppDataDirectory();

}  // namespace platform
