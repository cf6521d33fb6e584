// The transcript file on Windows: a CRT descriptor opened for appending, in binary mode (the
// lines end in LF, as on Linux).
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/transcript.h"
#include "platform/transcript_os.h"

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

namespace transcript_os {

long WriteSome(int fd, const char* data, std::size_t size) {
    return ::_write(fd, data, static_cast<unsigned>(size));
}

void CloseFile(int fd) {
    ::_close(fd);
}

}  // namespace transcript_os

}  // namespace platform
