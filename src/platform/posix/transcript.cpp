// The transcript file on Linux: one descriptor opened for appending.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/transcript.h"
#include "platform/transcript_os.h"

namespace platform {

Transcript Transcript::Open(const std::string& path) {
    // Not waiting in the open: a pipe without a reader is refused at once (ENXIO), not waited
    // for. Writes then block as usual.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        const bool no_reader = errno == ENXIO;
        throw UiScriptError("cannot open the transcript file " + path +
                            (no_reader ? " (a pipe that nobody reads)" : ""));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return Transcript(fd);
}

namespace transcript_os {

long WriteSome(int fd, const char* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::write(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
}

void CloseFile(int fd) {
    ::close(fd);
}

}  // namespace transcript_os

}  // namespace platform
