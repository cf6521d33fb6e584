// The transcript file on Windows: a CRT descriptor opened for appending, in binary mode (the
// lines end in LF, as on Linux).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/transcript.h"

namespace platform {

Transcript Transcript::Open(const std::string& path) {
    const int fd =
        ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_APPEND | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        throw UiScriptError("cannot open the transcript file " + path);
    }
    return Transcript(fd);
}

void Transcript::Close() {
    if (fd_ >= 0) {
        ::_close(fd_);
        fd_ = -1;
    }
}

bool Transcript::Append(const JsonLine& line) {
    if (fd_ < 0) {
        return true;
    }
    const std::string text = line.Text() + '\n';
    // The file is in append mode: each write goes to its end; the loop only covers a short
    // write (a full disk reports itself as an error on the next round).
    std::size_t done = 0;
    while (done < text.size()) {
        const int n = ::_write(fd_, text.data() + done, static_cast<unsigned>(text.size() - done));
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace platform
