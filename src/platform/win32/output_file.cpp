// The output file's system calls on Windows: a CRT descriptor on a file made in the target's
// folder, FlushFileBuffers, then MoveFileExA replacing the target, written through.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/output_file_os.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"

namespace platform::output_os {
namespace {

// The system's text for an error code, in English where the system has it.
std::string SystemReason(DWORD error) {
    char* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD n = ::FormatMessageA(flags, nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                               reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason;
    if (n > 0 && text != nullptr) {
        reason.assign(text, n);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                                   reason.back() == ' ' || reason.back() == '.')) {
            reason.pop_back();
        }
    }
    if (text != nullptr) {
        ::LocalFree(text);
    }
    char code[32];
    std::snprintf(code, sizeof code, "error %lu", static_cast<unsigned long>(error));
    return reason.empty() ? std::string(code) : reason + " (" + code + ")";
}

std::string Reason(const std::string& what, const std::string& path, DWORD error) {
    return what + " " + path + ": " + SystemReason(error);
}

HANDLE OsHandle(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

std::string NameStem(std::string_view name, std::size_t max_bytes) {
    return std::string(SjisPrefix(name, max_bytes));
}

int CreateNew(const std::string& path, bool* exists, std::string* error) {
    const int fd = ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        *exists = errno == EEXIST;
        *error = std::strerror(errno);
    }
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size, std::string* error) {
    while (size > 0) {
        const unsigned chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
        const int n = ::_write(fd, data, chunk);
        if (n <= 0) {
            *error = n < 0 ? std::strerror(errno) : "nothing was written";
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

FileResult Replace(int fd, const std::string& temp, const std::string& target) {
    if (!::FlushFileBuffers(OsHandle(fd))) {
        const DWORD error = ::GetLastError();
        Discard(fd, temp);
        return FileResult::Error(Reason("cannot sync", target, error));
    }
    if (::_close(fd) != 0) {
        const int error = errno;
        ::DeleteFileA(temp.c_str());
        return FileResult::Error("cannot close " + target + ": " + std::strerror(error));
    }
    // Written through: the call returns once the new name is on the disk.
    if (!::MoveFileExA(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileA(temp.c_str());
        return FileResult::Error(Reason("cannot replace", target, error));
    }
    return FileResult::Ok();
}

void Discard(int fd, const std::string& temp) {
    ::_close(fd);
    ::DeleteFileA(temp.c_str());
}

}  // namespace platform::output_os
