/*
 * Answers questions about paths, opens and reads files through descriptors, and finds or makes the
 * user's own folders, all with POSIX calls. Failures come back as false, nullopt, an empty string
 * or a ReadError. OpenToReadWhole and OpenToRead hand out a descriptor as an intptr_t for
 * PlainFileSize, ReadSome and CloseFile, while InputFile::Open keeps its own in handle_. Folder
 * lookups start from environment variables and fall back to the home directory; the private ones
 * end with an lstat check of type, owner and permission bits. The only state shared is the
 * process's own: environment, working directory, signal dispositions and errno.
 */
#include "platform/files.h"
#include "platform/files_os.h"
#include "platform/posix/users.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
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

// Compares device and inode after following links, so two spellings of a path, a link and its
// target, or two hard links count as one file. A path that cannot be looked up matches nothing,
// not even itself.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RegularFileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Wider than RegularFileExists: pipes, sockets and devices count too, and only folders are left
// out. A link whose target is gone counts as missing, because stat follows it.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat looks at the name itself, so a dangling link still counts as something here although
// FileExists denies it.
bool AnythingAt(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// For a pipe or device st_size does not tell how much can be read; PlainFileSize refuses those.
std::optional<std::uint64_t> FileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading separator, so the root itself is not tried.
        // "/a/b" gives "/a", then find returns npos and substr takes the whole "/a/b", which also
        // ends the loop.
        pos = path.find(kPathSeparator, pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty() && !DirectoryExists(partial)) {
            // EEXIST is accepted because another process may make the folder between the check and
            // mkdir. If a file holds the name instead, the last DirectoryExists returns false.
            if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return DirectoryExists(path);
}

// lstat and unlink both act on the name itself, so a link is removed and its target stays. Folders
// are refused before unlink is tried.
bool RemoveFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
           ::unlink(path.c_str()) == 0;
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
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), PATH_MAX);
    if (n <= 0) {
        return CurrentDirectory();
    }
    std::string exe(buffer.data(), static_cast<std::size_t>(n));
    const auto slash = exe.rfind(kPathSeparator);
    // A program directly in the root, such as "/tool", has its slash at 0; substr would give an
    // empty string there instead of "/".
    return slash == 0 ? std::string(1, kPathSeparator) : exe.substr(0, slash);
}

namespace {

// The descriptor, opened without waiting (a pipe nobody writes to would block the open for
// good), made to wait as usual in its reads.
void ReadsWait(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
}

}  // namespace

namespace files_os {

// On kNone the caller owns the descriptor in *file and closes it with CloseFile; on any other
// result *file is left untouched. With own_only the path must name a regular file of the effective
// user, and a link is refused even when its target would qualify.
ReadError OpenToReadWhole(const std::string& path, bool own_only, std::intptr_t* file) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT || path.empty() ? ReadError::kMissing : ReadError::kUnreadable;
    }
    if (own_only && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())) {
        return ReadError::kNotOwnFile;
    }
    // Follows links, unlike the lstat above: a dangling link gets past that one and is reported as
    // kMissing here, while a folder is kUnreadable.
    if (!FileExists(path)) {
        return DirectoryExists(path) ? ReadError::kUnreadable : ReadError::kMissing;
    }
    const int fd =
        ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (own_only ? O_NOFOLLOW : 0));
    if (fd < 0) {
        // With O_NOFOLLOW, open fails with ELOOP when the last name is a link, which means it
        // became one after the lstat.
        return own_only && errno == ELOOP ? ReadError::kNotOwnFile : ReadError::kUnreadable;
    }
    if (own_only) {
        // The file opened must be the one checked, not one put in its place since.
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            ::close(fd);
            return ReadError::kNotOwnFile;
        }
    }
    ReadsWait(fd);
    *file = fd;
    return ReadError::kNone;
}

// Does not look at what was opened: a folder opens as well, and ReadSome then fails on it.
// PlainFileSize tells a regular file from the rest.
std::intptr_t OpenToRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ReadsWait(fd);
    }
    return fd < 0 ? kNoFile : fd;
}

// Asks the open descriptor, not a path, so the answer stays about the opened file even if its name
// now leads elsewhere.
std::optional<std::uint64_t> PlainFileSize(std::intptr_t file) {
    struct stat st {};
    if (::fstat(static_cast<int>(file), &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

// Returns 0 at the end of the file and nullopt on an error. A count below size is not the end,
// since pipes and terminals often give less; only 0 is. A read interrupted by a signal before any
// data came is tried again.
std::optional<std::size_t> ReadSome(std::intptr_t file, char* buffer, std::size_t size) {
    ssize_t got;
    do {
        got = ::read(static_cast<int>(file), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(got);
}

void CloseFile(std::intptr_t file) {
    ::close(static_cast<int>(file));
}

}  // namespace files_os

// handle_ is set only on success; the failures after the open close the descriptor first. The
// checks use fstat on the open descriptor, so type and size belong to the file that will be read.
ReadError InputFile::Open(const std::string& path, std::uint64_t max_bytes) {
    Begin(max_bytes);
    // Opened without waiting: a pipe nobody writes to would block the open for good.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return error_ =
                   (errno == ENOENT || path.empty()) ? ReadError::kMissing : ReadError::kUnreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return error_ = ReadError::kUnreadable;
    }
    // The type comes before the size because st_size bounds the content only for a regular file. A
    // pipe reaches this point, thanks to the open without waiting, and is turned down.
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return error_ = ReadError::kNotPlainFile;
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    // The limit is inclusive: with max_bytes 100, a file of 100 bytes opens and one of 101 is
    // kTooLarge.
    if (size_ > max_bytes) {
        ::close(fd);
        return error_ = ReadError::kTooLarge;
    }
    ReadsWait(fd);
    handle_ = fd;
    return error_ = ReadError::kNone;
}

namespace {

// ${XDG_CONFIG_HOME:-~/.config}
std::string ConfigHome() {
    // A relative value is ignored, as the XDG base directory rules ask, and the default is used.
    if (auto config = GetEnvNonEmpty("XDG_CONFIG_HOME"); config && config->front() == '/') {
        return *config;
    }
    return JoinPath(HomeDirectory(), ".config");
}

// The XDG_DOCUMENTS_DIR entry of a user-dirs file: its last assignment, "$HOME/..." or an
// absolute path in double quotes, shell escapes undone. nullopt when there is none.
std::optional<std::string> UserDirsDocuments(std::string_view content) {
    // The opening quote is part of the key, so an unquoted assignment or a line starting with #
    // does not match.
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
    std::optional<std::string> found;
    while (!content.empty()) {
        const std::size_t eol = content.find('\n');
        std::string_view line = content.substr(0, eol);
        // A last line without a newline empties content, which ends the loop.
        content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.starts_with(kKey)) {
            continue;
        }
        line.remove_prefix(kKey.size());
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // A backslash gives the next character as it is, so an escaped quote joins the value
            // instead of closing it.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value.push_back(line[++i]);
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value.push_back(line[i]);
            }
        }
        // A line without its closing quote is skipped, and a value found earlier stays.
        if (!closed) {
            continue;
        }
        // substr(5) drops "$HOME" and keeps the slash: with home "/home/u", "$HOME/Docs" becomes
        // "/home/u/Docs". "$HOMEX/Docs" matches neither form and is skipped below.
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            value = HomeDirectory() + value.substr(5);
        } else if (value.empty() || value.front() != '/') {
            continue;  // the file allows no other form
        }
        // The loop goes on, so a later valid assignment replaces this one, as it would in a shell.
        found = std::move(value);
    }
    return found;
}

std::string WithoutTrailingSeparators(std::string path) {
    // The size test keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.back() == kPathSeparator) {
        path.pop_back();
    }
    return path;
}

// True when path is a folder of the user's that no one else may enter (made so when it is the
// user's own and open to others), reached without a symbolic link of its own name.
bool MakePrivate(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return false;
    }
    // 077 covers all the bits of group and others. chmod is reached only after the type and owner
    // tests, so it is not applied to a link or to another user's folder.
    return (st.st_mode & 077) == 0 || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

// Tries the environment, then the user-dirs file, then Documents in the home folder. The first
// that gives a name decides: if that folder does not exist the result is nullopt, with no step to
// the next source. Nothing is created.
std::optional<std::string> DocumentsDirectory() {
    constexpr std::size_t kUserDirsMaxBytes = 64 * 1024;
    std::optional<std::string> folder = GetEnvNonEmpty("XDG_DOCUMENTS_DIR");
    if (!folder) {
        // Only the user's own plain file: a link or another user's file could name any folder.
        const std::string dirs_file = JoinPath(ConfigHome(), "user-dirs.dirs");
        ReadError error = ReadError::kNone;
        if (auto dirs = ReadOwnFile(dirs_file, kUserDirsMaxBytes, &error)) {
            folder = UserDirsDocuments(*dirs);
        } else if (error != ReadError::kMissing) {
            WriteDiagnostic(DescribeReadError(dirs_file, error, kUserDirsMaxBytes));
        }
    }
    if (!folder) {
        if (const std::string home = HomeDirectory(); !home.empty()) {
            folder = JoinPath(home, "Documents");
        }
    }
    if (!folder || !DirectoryExists(*folder)) {
        return std::nullopt;
    }
    return WithoutTrailingSeparators(std::move(*folder));
}

// Makes the folder if needed and returns it only when MakePrivate accepts it. Parents that already
// exist keep their permission bits; only the last folder is tightened. A configuration home that
// is not absolute gives nullopt, so nothing is made relative to the working directory.
std::optional<std::string> PrivateFolder(std::string_view name) {
    const std::string config = ConfigHome();
    if (config.empty() || config.front() != kPathSeparator || name.empty()) {
        return std::nullopt;
    }
    // The missing parents are made private too, as a configuration folder should be.
    std::string partial;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = config.find(kPathSeparator, pos + 1);
        partial = config.substr(0, pos);
        if (!partial.empty() && !DirectoryExists(partial) && ::mkdir(partial.c_str(), 0700) != 0 &&
            errno != EEXIST) {
            return std::nullopt;
        }
    }
    const std::string folder = JoinPath(config, name);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    if (!MakePrivate(folder)) {
        return std::nullopt;
    }
    return folder;
}

namespace files_os {

// The result is the problem's text, so nullopt means success. An existing folder is accepted when
// it is this user's own; its permission bits are not looked at, unlike in NotPrivate.
std::optional<std::string> MakeOwnFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return path + ": cannot be made: " + std::strerror(errno);
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
        return path + (S_ISLNK(st.st_mode)   ? ": a link, not a folder of this user's"
                       : S_ISDIR(st.st_mode) ? ": a folder of another user"
                                             : ": not a folder");
    }
    return std::nullopt;
}

}  // namespace files_os

void WriteDiagnostic(std::string_view line) {
    // The line goes out in a single write from one string, so that output of other threads or
    // processes is less likely to land inside it. A failed write is ignored, as there is nowhere
    // left to report it.
    std::string whole = std::string(program_invocation_short_name) + ": ";
    whole.append(line).push_back('\n');
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, whole.data(), whole.size());
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

bool SetEnv(const char* name, const std::string& value) {
    // The 1 makes setenv replace a value that is already there.
    return ::setenv(name, value.c_str(), 1) == 0;
}

std::string HomeDirectory() {
    if (auto home = GetEnvNonEmpty("HOME")) {
        return *home;
    }
    // getpwuid returns storage that later calls may overwrite; returning a std::string copies the
    // text out at once. An empty result means that no home is known, which callers test for.
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return pw->pw_dir;
    }
    return {};
}

std::string TempDirectory() {
    std::string dir = GetEnvNonEmpty("TMPDIR").value_or("/tmp");
    while (dir.size() > 1 && dir.back() == kPathSeparator) {
        dir.pop_back();
    }
    return dir;
}

namespace {

// What keeps path from being a folder (not a link to one) owned by this user that no one else
// may read, write or enter; nullopt when it is one.
std::optional<FolderProblem> NotPrivate(const std::string& path) {
    // Reports the first fault found, in the order type, owner, permission bits, so the bits are
    // judged only on a folder of this user's.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return FolderProblem{path, FolderFault::kCannotMake, {}, 0, std::strerror(errno)};
    }
    if (!S_ISDIR(st.st_mode)) {
        return FolderProblem{path, FolderFault::kNotFolder, {}, 0, {}};
    }
    if (st.st_uid != ::geteuid()) {
        return FolderProblem{path, FolderFault::kOtherOwner, posix::UserName(st.st_uid), 0, {}};
    }
    if ((st.st_mode & 077) != 0) {
        // 07777 strips the file type from the mode, so 040755 is reported as 0755.
        return FolderProblem{path, FolderFault::kOpenToOthers, {}, st.st_mode & 07777u, {}};
    }
    return std::nullopt;
}

// base/name, made 0700 when missing; nullopt (and the problem, when asked) unless private.
std::optional<std::string> PrivateFolderIn(const std::string& base, const std::string& name,
                                           std::vector<FolderProblem>* problems) {
    const std::string path = JoinPath(base, name);
    // EEXIST is no proof that the folder is ours, so NotPrivate judges it either way. Unlike
    // MakePrivate, nothing here changes the bits of an existing folder: an open one is reported
    // and refused.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        if (problems != nullptr) {
            problems->push_back({path, FolderFault::kCannotMake, {}, 0, std::strerror(errno)});
        }
        return std::nullopt;
    }
    if (std::optional<FolderProblem> problem = NotPrivate(path)) {
        if (problems != nullptr) {
            problems->push_back(std::move(*problem));
        }
        return std::nullopt;
    }
    return path;
}

// Makes the folder's missing parents, private (0700); false when one cannot be made.
bool MakeMissingParents(const std::string& folder) {
    std::size_t pos = 0;
    // Stops at separators only, so the last part is left to the caller: "/home/u/.cache/x" covers
    // "/home", "/home/u" and "/home/u/.cache".
    while ((pos = folder.find(kPathSeparator, pos + 1)) != std::string::npos) {
        const std::string partial = folder.substr(0, pos);
        if (!DirectoryExists(partial) && ::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// ${XDG_CACHE_HOME:-~/.cache}, when absolute.
std::string CacheHome() {
    if (auto cache = GetEnvNonEmpty("XDG_CACHE_HOME"); cache && cache->front() == '/') {
        return *cache;
    }
    const std::string home = HomeDirectory();
    return home.empty() || home.front() != '/' ? std::string() : JoinPath(home, ".cache");
}

// The runtime folder, trying each place in turn; what was wrong at each is added to problems.
std::optional<std::string> FindRuntimeFolder(std::vector<FolderProblem>* problems) {
    const std::optional<std::string> runtime = GetEnvNonEmpty("XDG_RUNTIME_DIR");
    if (runtime && runtime->front() == kPathSeparator) {
        if (std::optional<FolderProblem> problem = NotPrivate(*runtime); !problem) {
            // Once the runtime directory itself is private, the result inside it is final, even
            // when it is nullopt; the places below are tried only when the variable is unset,
            // relative or names a folder that is not private.
            return PrivateFolderIn(*runtime, "kavhjn", problems);
        } else if (problems != nullptr) {
            problems->push_back(std::move(*problem));
        }
    }
    // The usual place of per-user sockets in the shared temporary folder (its sticky bit keeps
    // others from renaming ours)...
    if (auto shared =
            PrivateFolderIn(TempDirectory(), "kavhjn-" + std::to_string(::geteuid()), problems)) {
        return shared;
    }
    // ...unless another user took the name first: then one in the user's own cache folder.
    const std::string cache = CacheHome();
    if (cache.empty()) {
        return std::nullopt;
    }
    // The joined name gives MakeMissingParents a last part to skip, so the cache folder itself
    // gets made. PrivateFolderIn then makes the part left out.
    if (!MakeMissingParents(JoinPath(cache, "kavhjn"))) {
        if (problems != nullptr) {
            problems->push_back({cache, FolderFault::kCannotMake, {}, 0, std::strerror(errno)});
        }
        return std::nullopt;
    }
    return PrivateFolderIn(cache, "kavhjn", problems);
}

}  // namespace

// With these ignored, a write past the file size limit or to a pipe without readers fails with
// EFBIG or EPIPE instead of ending the process. The setting holds for the whole process and is
// inherited through exec.
void IgnoreWriteSignals() {
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
}

std::optional<std::string> PrivateRuntimeFolder() {
    return FindRuntimeFolder(nullptr);
}

// Runs the full search again, so it may make the folder as a side effect. Problems met on the way
// are dropped when a later place worked.
std::vector<FolderProblem> RuntimeFolderProblems() {
    std::vector<FolderProblem> problems;
    if (FindRuntimeFolder(&problems)) {
        problems.clear();
    }
    return problems;
}

std::string AppDataDirectory() {
    return GetEnvNonEmpty("XDG_DATA_HOME").value_or(JoinPath(HomeDirectory(), ".local/share"));
}

}  // namespace platform
