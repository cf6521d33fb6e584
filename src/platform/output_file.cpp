// The output file's system calls on Linux.
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/output_file_os.h"

namespace platform::output_os {
namespace {

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::string NameStem(std::string_view name, std::size_t max_bytes) {
    std::size_t n = std::min(name.size(), max_bytes);
    // name[n] is the first byte left out; while it is a UTF-8 continuation byte (10xxxxxx) the cut
    // lies inside a character and moves back. With bytes 61 C3 A9 and max_bytes 2, name[2] is A9,
    // so n drops to 1 and only 61 is kept.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        --n;
    }
    return std::string(name.substr(0, n));
}

int CreateNew(const std::string& path, bool* exists, std::string* error) {
    // O_EXCL makes creation itself the test: a name already there, even as a symbolic link, fails
    // with EEXIST and is never opened or truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        *exists = errno == EEXIST;
        *error = std::strerror(errno);
    }
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size, std::string* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = std::strerror(errno);
            return false;
        }
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The data are synced before the rename, so that the target's name does not come to stand for
// contents still missing from the disk.
FileResult Replace(int fd, const std::string& temp, const std::string& target) {
    if (::fsync(fd) != 0) {
        // Kept at once, because the system calls in Discard can overwrite errno.
        const int error = errno;
        Discard(fd, temp);
        return FileResult::Error(Reason("cannot sync", target, error));
    }
    // Linux gives up the descriptor even when close reports an error, so this failure path removes
    // the file without closing again.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return FileResult::Error(Reason("cannot close", target, error));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return FileResult::Error(Reason("cannot replace", target, error));
    }
    const std::size_t slash = target.rfind(kPathSeparator);
    // "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? std::string(1, kPathSeparator)
                                                          : target.substr(0, slash);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return FileResult::Error(Reason("cannot open the folder to sync it:", folder, errno));
    }
    // Some file systems cannot sync a folder (EINVAL); the rename is then as lasting as it gets.
    int error = 0;
    if (::fsync(dir) != 0 && errno != EINVAL) {
        error = errno;
    }
    ::close(dir);
    if (error != 0) {
        return FileResult::Error(Reason("cannot sync the folder", folder, error));
    }
    return FileResult::Ok();
}

void Discard(int fd, const std::string& temp) {
    ::close(fd);
    ::unlink(temp.c_str());
}

}  // namespace platform::output_os
