// The transcript file on Linux: one descriptor opened for appending, one write per line.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/transcript.h"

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

void Transcript::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool Transcript::Append(const JsonLine& line) {
    if (fd_ < 0) {
        return true;
    }
    const std::string text = line.Text() + '\n';
    // One write puts the whole line at the end of the file; the loop only covers the rare
    // short write (a full disk reports itself as an error on the next round).
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
