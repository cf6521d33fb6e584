/*
 * Answers questions about paths, files and folders through POSIX calls and turns their failures
 * into false, nullopt, an empty string or a fallback folder. The separator helpers look only at
 * the path's bytes, while the existence queries call stat and so follow symbolic links.
 * SetCurrentDirectory and SetEnv change state of the whole process, which later relative paths and
 * environment lookups then see.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

bool IsAbsolutePath(std::string_view path) {
    return !path.empty() && path.front() == kPathSeparator;
}

bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && path.back() == kPathSeparator;
}

std::size_t FindLastSeparator(std::string_view path) {
    return path.rfind(kPathSeparator);
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    // Inode numbers are unique only within one device, so both fields must match.
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RegularFileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // Pipes, sockets and devices count as files here; RegularFileExists is the narrower test.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 passes over a leading separator: "/a/b" is tried as "/a", then,
        // once find gives npos, as the whole path.
        pos = path.find(kPathSeparator, pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty() && !DirectoryExists(partial)) {
            // EEXIST is let through because another process may make the folder between the check
            // and this call; if a file holds the name, the final DirectoryExists answers false.
            if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return DirectoryExists(path);
}

std::string CurrentDirectory() {
    std::vector<char> buffer(PATH_MAX);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        return {};
    }
    return buffer.data();
}

bool SetCurrentDirectory(const std::string& path) {
    return ::chdir(path.c_str()) == 0;
}

std::string ExecutableFolder() {
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (n <= 0) {
        return CurrentDirectory();
    }
    // readlink writes no terminating NUL, so the length has to come from n.
    std::string exe(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = exe.rfind(kPathSeparator);
    // A program directly under the root has its only separator at 0, where substr would give an
    // empty string instead of "/".
    return slash == 0 ? std::string(1, kPathSeparator) : exe.substr(0, slash);
}

std::optional<std::string> ReadFile(const std::string& path, std::size_t max_bytes) {
    if (!FileExists(path)) {
        return std::nullopt;
    }
    // Opened without waiting, so that a pipe nobody writes to reads as empty instead of
    // blocking the open for good; the reads then wait as usual.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    std::string content;
    char chunk[65536];
    while (content.size() < max_bytes) {
        // The last read is cut to what the bound leaves: with max_bytes 100000, at most 65536
        // bytes are asked for first, and 34464 after a full chunk.
        const std::size_t want = std::min(sizeof chunk, max_bytes - content.size());
        const ssize_t got = ::read(fd, chunk, want);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A real error drops the part already read, so a caller never gets it as the content.
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        content.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

bool SetEnv(const char* name, const std::string& value) {
    return ::setenv(name, value.c_str(), 1) == 0;
}

std::string HomeDirectory() {
    if (auto home = GetEnvNonEmpty("HOME")) {
        return *home;
    }
    // The entry belongs to the C library and a later lookup may overwrite it, so the folder is
    // returned as a string copy.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return {};
}

std::string TempDirectory() {
    std::string dir = GetEnvNonEmpty("TMPDIR").value_or("/tmp");
    // Stopping at one character keeps "/" whole, while "/tmp//" becomes "/tmp".
    while (dir.size() > 1 && dir.back() == kPathSeparator) {
        dir.pop_back();
    }
    return dir;
}

std::optional<std::string> DocumentsDirectory() {
    return GetEnvNonEmpty("XDG_DOCUMENTS_DIR").value_or(JoinPath(HomeDirectory(), "Documents"));
}

std::string AppDataDirectory() {
    return GetEnvNonEmpty("XDG_DATA_HOME").value_or(JoinPath(HomeDirectory(), ".local/share"));
}

}  // namespace platform
