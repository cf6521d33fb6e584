// Files, folders, the current directory, the program's own folder and the environment:
// the operating-system services the host libraries and the program use.
//
// Paths are native: UTF-8 with '/' on Linux.
// Errors: the queries answer false or std::nullopt when the object is missing or cannot be
// read; they never throw.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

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

// An environment variable; nullopt when it is not set.
std::optional<std::string> GetEnv(const char* name);
// An environment variable that is set and not empty.
std::optional<std::string> GetEnvNonEmpty(const char* name);

// The user's home folder ($HOME, else the password database), without a trailing separator.
std::string HomeDirectory();

// The system's temporary folder: $TMPDIR, else /tmp, without a trailing separator.
std::string TempDirectory();

}  // namespace platform
