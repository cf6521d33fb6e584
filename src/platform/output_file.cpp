#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/files.h"

namespace platform {
namespace {

constexpr std::size_t kMaxNameStem = 100;  // bytes of the target name kept in the temporary one
constexpr int kNameAttempts = 100;

constexpr int kFolderSyncAttempts = 2;
constexpr std::size_t kRandomDigits = 8;  // hexadecimal digits of a temporary name
constexpr const char* kTempSuffix = ".tmp";

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

FileError KindOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
            return FileError::FolderNotWritable;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileError::DiskFull;
        case ENAMETOOLONG:
            return FileError::NameTooLong;
        case ENOENT:
        case ENOTDIR:
            return FileError::NotFound;
        case EISDIR:
            return FileError::NotAFile;
        default:
            return FileError::Other;
    }
}

FileResult SystemError(const std::string& what, const std::string& path, int error) {
    return FileResult::Error(KindOf(error), Reason(what, path, error));
}

// The folder part of a path ("." for a bare name) and the name part.
struct PathParts {
    std::string folder;
    std::string name;
};

PathParts SplitPath(std::string_view path) {
    const auto slash = path.rfind(kPathSeparator);
    if (slash == std::string_view::npos) {
        return {".", std::string(path)};
    }
    return {std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

// The first bytes of name, not ending inside a UTF-8 sequence.
std::string NameStem(const std::string& name) {
    std::size_t n = std::min(name.size(), kMaxNameStem);
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        --n;
    }
    return name.substr(0, n);
}

// The existing target's permission bits (-1 when there is none to keep), or why it cannot be
// replaced. A link is replaced itself, so it keeps nothing.
FileResult CheckTarget(const std::string& target, int* mode) {
    *mode = -1;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        const int error = errno;
        return error == ENOENT ? FileResult::Ok() : SystemError("cannot look at", target, error);
    }
    if (S_ISLNK(st.st_mode)) {
        return FileResult::Ok();
    }
    if (!S_ISREG(st.st_mode)) {
        return FileResult::Error(FileError::NotAFile, "not a plain file: " + target);
    }
    // No write bit at all is read-only even for a user whom the system lets write anyway.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return FileResult::Error(FileError::ReadOnlyFile, "read-only file: " + target);
    }
    *mode = static_cast<int>(st.st_mode & 0777);
    return FileResult::Ok();
}

// Whether name is a temporary name of the stem: "." stem "." eight hex digits ".tmp".
bool IsTemporaryName(const std::string& name, const std::string& stem) {
    const std::size_t tail = std::strlen(kTempSuffix);
    const std::size_t digits = stem.size() + 2;
    if (name.size() != digits + kRandomDigits + tail || name[0] != '.' ||
        name.compare(1, stem.size(), stem) != 0 || name[digits - 1] != '.' ||
        name.compare(digits + kRandomDigits, tail, kTempSuffix) != 0) {
        return false;
    }
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(digits),
                       name.begin() + static_cast<std::ptrdiff_t>(digits + kRandomDigits),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Whether fd is still the file at path (no other run has removed or replaced it).
bool StillAt(int fd, const std::string& path) {
    struct stat by_fd {};
    struct stat by_path {};
    return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_path) == 0 &&
           by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

// Removes the stem's temporary files in folder that no writer holds locked: those of writers
// that are gone. A file whose lock is held is being written and stays.
void RemoveLeftovers(const std::string& folder, const std::string& stem) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, stem)) {
            continue;
        }
        const std::string path = JoinPath(folder, name);
        // A lock needs an open file, in whichever direction its permission bits allow.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::open(path.c_str(), O_RDONLY | kFlags);
        if (fd < 0 && errno == EACCES) {
            fd = ::open(path.c_str(), O_WRONLY | kFlags);
        }
        if (fd < 0) {
            continue;
        }
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            StillAt(fd, path)) {
            ::unlink(path.c_str());
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool WriteAll(int fd, const char* data, std::size_t size, int* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

OutputFile::~OutputFile() {
    Abandon();
}

FileResult OutputFile::Open(const std::string& target) {
    if (is_open()) {
        return FileResult::Error(FileError::Other, "a file is already open: " + target_);
    }
    const auto [folder, name] = SplitPath(target);
    if (name.empty() || name == "." || name == "..") {
        return FileResult::Error(FileError::NotAFile, "not a file path: " + target);
    }
    int mode = -1;
    if (FileResult checked = CheckTarget(target, &mode); !checked) {
        return checked;
    }
    const std::string stem = NameStem(name);
    RemoveLeftovers(folder, stem);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
        std::string temp_name = ".";
        temp_name.append(stem).append(".").append(digits).append(kTempSuffix);
        const std::string temp = JoinPath(folder, temp_name);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno != EEXIST) {
                return SystemError("cannot create a file in", folder, errno);
            }
            continue;
        }
        // Locked at once, and still there once locked: another run clearing leftovers may
        // have taken the new file for one in the moment between.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillAt(fd, temp)) {
            ::close(fd);
            continue;
        }
        if (mode >= 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return SystemError("cannot keep the permissions of", target, error);
        }
        fd_ = fd;
        target_ = target;
        temp_path_ = temp;
        buffer_.assign(kBufferSize, '\0');
        buffered_ = 0;
        error_.clear();
        error_kind_ = FileError::None;
        return FileResult::Ok();
    }
    return FileResult::Error(FileError::Other, "no free temporary name in " + folder);
}

bool OutputFile::WriteUnbuffered(std::string_view bytes) {
    if (!is_open() || failed()) {
        return false;
    }
    if (buffered_ + bytes.size() > kBufferSize) {
        if (!FlushBuffer()) {
            return false;
        }
        if (bytes.size() >= kBufferSize) {
            int error = 0;
            if (!WriteAll(fd_, bytes.data(), bytes.size(), &error)) {
                error_ = Reason("cannot write", temp_path_, error);
                error_kind_ = KindOf(error);
                return false;
            }
            return true;
        }
    }
    if (!bytes.empty()) {
        std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
        buffered_ += bytes.size();
    }
    return true;
}

bool OutputFile::FlushBuffer() {
    if (failed()) {
        return false;
    }
    int error = 0;
    if (!WriteAll(fd_, buffer_.data(), buffered_, &error)) {
        error_ = Reason("cannot write", temp_path_, error);
        error_kind_ = KindOf(error);
        return false;
    }
    buffered_ = 0;
    return true;
}

FileResult OutputFile::Commit() {
    if (!is_open()) {
        return FileResult::Error(FileError::Other, "no file is open");
    }
    if (!FlushBuffer()) {
        const FileResult error = write_error();
        Abandon();
        return error;
    }
    if (::fsync(fd_) != 0) {
        const int error = errno;
        Abandon();
        return SystemError("cannot sync", target_, error);
    }
    // Renamed while the file is still locked, so that no run clearing leftovers can take it.
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        const std::string target = target_;
        Abandon();
        return SystemError("cannot replace", target, error);
    }
    // The data are synced: a failing close loses nothing.
    ::close(fd_);
    fd_ = -1;
    const std::string folder = SplitPath(target_).folder;
    Close();
    // The new file is in place: from here on the result is ok. A folder that cannot be synced
    // (one the user may write to but not read, say) leaves the rename as lasting as the file
    // system makes it without; that is noted.
    FileResult result = FileResult::Ok();
    for (int attempt = 0; attempt < kFolderSyncAttempts; ++attempt) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) {
            result.note = Reason("cannot open the folder to sync it:", folder, errno);
            continue;
        }
        // Some file systems cannot sync a folder (EINVAL); nothing more can be done there.
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
        result.note = synced ? std::string() : Reason("cannot sync the folder", folder, errno);
        ::close(dir);
        if (synced) {
            break;
        }
    }
    return result;
}

void OutputFile::Abandon() {
    if (fd_ >= 0) {
        // Removed while still locked: the name cannot have been taken by another file.
        ::unlink(temp_path_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    Close();
}

void OutputFile::Close() {
    target_.clear();
    temp_path_.clear();
    buffer_.clear();
    buffer_.shrink_to_fit();
    buffered_ = 0;
    error_.clear();
    error_kind_ = FileError::None;
}

}  // namespace platform
