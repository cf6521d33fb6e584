// The output file's system calls on Linux: the temporary file is made 0600 and held by an
// flock lock, which goes with the writer's process; once complete it gets its kept bits, then
// fsync, rename while still locked, then fsync of the folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/files.h"
#include "platform/output_file_os.h"

namespace platform::output_os {
namespace {

constexpr int kFolderSyncAttempts = 2;

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

FileError KindOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return FileError::FolderNotWritable;
        case EROFS:
            return FileError::ReadOnlyFileSystem;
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
        case EILSEQ:
        case EINVAL:
            return FileError::InvalidName;
        case ETXTBSY:
        case EBUSY:
            return FileError::InUse;
        case ENOMEDIUM:
            return FileError::NotReady;
        case EIO:
            return FileError::DeviceError;
        default:
            return FileError::Other;
    }
}

FileResult SystemError(const std::string& what, const std::string& path, int error) {
    return FileResult::Error(KindOf(error), Reason(what, path, error), error);
}

// The process's umask, read without changing it (the system's file says it; else it is set
// and put back at once).
mode_t CurrentUmask() {
    if (const auto status = ReadFile("/proc/self/status", 64 * 1024)) {
        const std::size_t at = status->find("\nUmask:");
        if (at != std::string::npos) {
            return static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8) & 0777);
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Whether every process that holds a lock on the file (by /proc/locks) belongs to another user:
// false when one of this user's holds it, or when a holder cannot be told.
bool HeldOnlyByOthers(const struct stat& file) {
    const auto locks = ReadFile("/proc/locks", 4 << 20);
    if (!locks) {
        return false;
    }
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%llu ", major(file.st_dev), minor(file.st_dev),
                  static_cast<unsigned long long>(file.st_ino));
    bool any = false;
    std::size_t line = 0;
    while (line < locks->size()) {
        const std::size_t end = std::min(locks->find('\n', line), locks->size());
        const std::string_view text(locks->data() + line, end - line);
        line = end + 1;
        const std::size_t at = text.find(id);
        // "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END"; "-> " lines wait for one.
        if (at == std::string_view::npos || text.find("->") != std::string_view::npos) {
            continue;
        }
        const std::size_t pid_end = at;
        const std::size_t pid_start = text.rfind(' ', pid_end - 1);
        if (pid_start == std::string_view::npos) {
            return false;
        }
        const std::string pid(text.substr(pid_start + 1, pid_end - pid_start - 1));
        struct stat holder {};
        if (pid.empty() || pid == "0" || ::stat(("/proc/" + pid).c_str(), &holder) != 0 ||
            holder.st_uid == ::geteuid()) {
            return false;
        }
        any = true;
    }
    return any;
}

// Whether fd is still the file at path (no other run has removed or replaced it).
bool StillAt(int fd, const std::string& path) {
    struct stat by_fd {};
    struct stat by_path {};
    return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_path) == 0 &&
           by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

}  // namespace

std::string NameStem(std::string_view name, std::size_t max_bytes) {
    std::size_t n = std::min(name.size(), max_bytes);
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::string(name.substr(0, n));
}

FileResult CheckTarget(const std::string& target, int* keep) {
    *keep = -1;
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) {
        const int error = errno;
        return error == ENOENT ? FileResult::Ok() : SystemError("cannot look at", target, error);
    }
    if (S_ISLNK(st.st_mode)) {
        return FileResult::Ok();  // a link is replaced itself, so it keeps nothing
    }
    if (!S_ISREG(st.st_mode)) {
        return FileResult::Error(FileError::NotAFile, "not a plain file: " + target);
    }
    // No write bit at all is read-only even for a user whom the system lets write anyway; a
    // file system that takes no change is said as such.
    const bool writable = ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0;
    if (!writable && errno == EROFS) {
        return FileResult::Error(FileError::ReadOnlyFileSystem,
                                 "on a read-only file system: " + target);
    }
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !writable) {
        return FileResult::Error(FileError::ReadOnlyFile, "read-only file: " + target);
    }
    *keep = static_cast<int>(st.st_mode & 0777);
    return FileResult::Ok();
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

void RemoveIfUnheld(const std::string& path) {
    // A lock needs an open file, in whichever direction its permission bits allow.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) {
        fd = ::open(path.c_str(), O_WRONLY | kFlags);
    }
    if (fd < 0) {
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && StillAt(fd, path)) {
        // Gone writers hold no lock. A leftover of this user's that only another user holds
        // (one that could read it when it was left) is not being written either.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 ||
            (st.st_uid == ::geteuid() && HeldOnlyByOthers(st))) {
            ::unlink(path.c_str());
        }
    }
    ::close(fd);
}

int CreateHeld(const std::string& path, const std::string& folder, const std::string& /*target*/,
               int /*keep*/, bool* taken, FileResult* error) {
    *taken = false;
    // Closed to others from the start: the kept bits come only once the file is complete.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) {
            *taken = true;
        } else {
            *error = SystemError("cannot create a file in", folder, errno);
        }
        return -1;
    }
    // Locked at once, and still there once locked: another run clearing leftovers may have
    // taken the new file for one in the moment between.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillAt(fd, path)) {
        ::close(fd);
        *taken = true;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size, FileError* kind, std::string* reason) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *kind = KindOf(errno);
            *reason = std::strerror(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void Writeback(int fd, std::int64_t earlier_from, std::int64_t from, std::int64_t to) {
    if (to > from) {
        ::sync_file_range(fd, from, to - from, SYNC_FILE_RANGE_WRITE);
    }
    if (from > earlier_from) {
        ::sync_file_range(
            fd, earlier_from, from - earlier_from,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
}

FileResult Replace(int fd, const std::string& temp, const std::string& target,
                   const std::string& folder, int keep) {
    // Complete: it may now be seen as the target is, or as a new file of the user's would be.
    const mode_t mode = keep >= 0 ? static_cast<mode_t>(keep) : 0666 & ~CurrentUmask();
    if (mode != 0600 && ::fchmod(fd, mode) != 0) {
        const int error = errno;
        Discard(fd, temp);
        return SystemError("cannot give the permissions to", target, error);
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        Discard(fd, temp);
        return SystemError("cannot sync", target, error);
    }
    // Renamed while the file is still locked, so that no run clearing leftovers can take it.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        Discard(fd, temp);
        return SystemError("cannot replace", target, error);
    }
    // The data are synced: a failing close loses nothing.
    ::close(fd);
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

void Discard(int fd, const std::string& temp) {
    // Removed while still locked: the name cannot have been taken by another file.
    ::unlink(temp.c_str());
    ::close(fd);
}

}  // namespace platform::output_os
