#include "platform/named_marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "platform/files.h"

namespace platform {

namespace {

// Longest marker name accepted.
constexpr std::size_t kMaxNameBytes = 80;

// The lock file of the marker name; nullopt for an unusable name or no private folder.
std::optional<std::string> MarkerPath(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes ||
        name.find_first_of(std::string_view("\0/", 2)) != std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<std::string> folder = PrivateRuntimeFolder();
    if (!folder) {
        return std::nullopt;
    }
    return JoinPath(*folder, "marker-" + std::string(name));
}

// A lock on the whole file. Open file description locks: they belong to the open file, not
// the process, so a second Create in the same process is refused as in another one.
struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

// Opens the marker's file: a plain file of this user, never through a link.
int OpenMarkerFile(const std::string& path, int flags) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

bool NamedMarker::Open(std::string_view name) {
    const auto path = MarkerPath(name);
    if (!path) {
        return false;
    }
    const int fd = OpenMarkerFile(*path, O_RDONLY);
    if (fd < 0) {
        return false;  // never made: nobody holds it
    }
    // Asks who would block a write lock without taking any lock itself.
    struct flock lock = WholeFile(F_WRLCK);
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

NamedMarker NamedMarker::Create(std::string_view name, MarkerRefusal* refusal) {
    MarkerRefusal ignored;
    MarkerRefusal& why = refusal ? *refusal : ignored;
    why = MarkerRefusal::Unavailable;
    const auto path = MarkerPath(name);
    if (!path) {
        return NamedMarker();
    }
    // A holder that gives a marker up may remove its file (the windows' markers do): a lock
    // taken on a file no longer at the name holds nothing, and the name is tried again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const int fd = OpenMarkerFile(*path, O_RDWR | O_CREAT);
        if (fd < 0) {
            return NamedMarker();
        }
        struct flock lock = WholeFile(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EAGAIN || error == EACCES) {
                why = MarkerRefusal::HeldAlready;
            }
            return NamedMarker();
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) == 0 && ::lstat(path->c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            why = MarkerRefusal::None;
            return NamedMarker(fd);
        }
        ::close(fd);
    }
    return NamedMarker();
}

void NamedMarker::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
