// Files, folders, the current directory, the program's own folder and the environment:
// the operating-system services the host libraries and the program use.
//
// Paths are native: UTF-8 with '/' on Linux.
// Errors: the queries answer false or std::nullopt when the object is missing or cannot be
// read; they never throw.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The separator of native paths.
inline constexpr char kPathSeparator = '/';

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

// The user's home folder ($HOME, else the password database), without a trailing separator.
std::string HomeDirectory();

// The system's temporary folder: $TMPDIR, else /tmp, without a trailing separator.
std::string TempDirectory();

// Makes a write beyond the process's file-size limit, and a write to a pipe nobody reads any
// more, fail with an error (as a full disk does) instead of ending the process: the program
// then cleans up and reports the failure. Called once at the start of a program.
void IgnoreWriteSignals();

// The user's private folder for markers and windows, which no other user may enter:
// "kavhjn" in $XDG_RUNTIME_DIR when that is a folder of this user closed to others, else
// "kavhjn-<uid>" in the temporary folder. Made (mode 0700) when missing. nullopt when it cannot
// be made, or when what is there is no folder of this user's alone (another owner, a mode that
// lets others in, a link): it is then left as it is and never used.
std::optional<std::string> PrivateRuntimeFolder();

}  // namespace platform
