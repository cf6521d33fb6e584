// The output file's system calls on Windows. The temporary file is opened shared with nobody,
// so that nobody can read it while it is written or delete it while its writer lives: a
// DeleteFileA that succeeds on one therefore means its writer is gone. The data are flushed with
// FlushFileBuffers, then MoveFileExA replaces the target, written through to the disk.
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "platform/files.h"
#include "platform/output_file_os.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"

namespace platform::output_os {
namespace {

// What a new file takes over from the target it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// "The disk quota has been exceeded", which MinGW's headers do not name.
constexpr DWORD kDiskQuotaExceeded = 1295;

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

// Descriptions are text: the native (CP932) path in them is converted.
std::string Reason(const std::string& what, const std::string& path, DWORD error) {
    return what + " " + NativeToUtf8(path) + ": " + SystemReason(error);
}

FileError KindOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
            return FileError::FolderNotWritable;
        case ERROR_WRITE_PROTECT:
            return FileError::ReadOnlyFileSystem;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded:
            return FileError::DiskFull;
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return FileError::NameTooLong;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return FileError::NotFound;
        case ERROR_DIRECTORY:
            return FileError::NotAFile;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return FileError::InvalidName;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return FileError::InUse;
        case ERROR_NOT_READY:
            return FileError::NotReady;
        case ERROR_CRC:
        case ERROR_GEN_FAILURE:
        case ERROR_IO_DEVICE:
            return FileError::DeviceError;
        default:
            return FileError::Other;
    }
}

FileResult SystemError(const std::string& what, const std::string& path, DWORD error,
                       FileError kind) {
    return FileResult::Error(kind, Reason(what, path, error), static_cast<int>(error));
}

FileResult SystemError(const std::string& what, const std::string& path, DWORD error) {
    return SystemError(what, path, error, KindOf(error));
}

HANDLE OsHandle(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

std::string NameStem(std::string_view name, std::size_t max_bytes) {
    return std::string(SjisPrefix(name, max_bytes));
}

FileResult CheckTarget(const std::string& target, int* keep) {
    *keep = -1;
    const DWORD attributes = ::GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // A missing folder is reported when the temporary file cannot be made in it.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? FileResult::Ok()
                   : SystemError("cannot look at", target, error);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return FileResult::Ok();  // a link is replaced itself, so it keeps nothing
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return FileResult::Error(FileError::NotAFile, "not a plain file: " + NativeToUtf8(target));
    }
    const HANDLE file =
        ::CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        const DWORD type = ::GetFileType(file);
        ::CloseHandle(file);
        if (type != FILE_TYPE_DISK) {
            return FileResult::Error(FileError::NotAFile,
                                     "not a plain file: " + NativeToUtf8(target));
        }
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return FileResult::Error(FileError::ReadOnlyFile,
                                 "read-only file: " + NativeToUtf8(target));
    }
    *keep = static_cast<int>(attributes & kKeptAttributes);
    return FileResult::Ok();
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found{};
    const HANDLE search = ::FindFirstFileA(JoinPath(folder, "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.emplace_back(found.cFileName);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

void RemoveIfUnheld(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        return;
    }
    // Fails with a sharing violation while the writer holds the file open.
    ::DeleteFileA(path.c_str());
}

int CreateHeld(const std::string& path, const std::string& folder, const std::string& /*target*/,
               int keep, bool* taken, FileResult* error) {
    *taken = false;
    const DWORD attributes = FILE_ATTRIBUTE_NORMAL | (keep > 0 ? static_cast<DWORD>(keep) : 0);
    // Shared with nobody: no one else may read it while it is written (it is closed once
    // complete, just before the move), and without FILE_SHARE_DELETE it cannot be removed under
    // its writer.
    const HANDLE file =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = ::GetLastError();
        if (why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ||
            why == ERROR_SHARING_VIOLATION) {
            *taken = true;
        } else {
            *error = SystemError("cannot create a file in", folder, why);
        }
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        ::CloseHandle(file);
        ::DeleteFileA(path.c_str());
        *error = FileResult::Error(FileError::Other,
                                   "cannot open " + NativeToUtf8(path) + ": no descriptor left");
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size, FileError* kind, std::string* reason) {
    const HANDLE file = OsHandle(fd);
    while (size > 0) {
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!::WriteFile(file, data, chunk, &n, nullptr) || n == 0) {
            const DWORD error = ::GetLastError();
            *kind = n == 0 && error == ERROR_SUCCESS ? FileError::DiskFull : KindOf(error);
            *reason = error == ERROR_SUCCESS ? "nothing was written" : SystemReason(error);
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

void Writeback(int fd, std::int64_t /*earlier_from*/, std::int64_t /*from*/, std::int64_t /*to*/) {
    // Windows has no call that starts a part of a file on its way to the disk: the writer
    // thread flushes what it has written so far, so that the flush of Replace finds only the
    // last stretch. A failure here is met by that flush.
    ::FlushFileBuffers(OsHandle(fd));
}

FileResult Replace(int fd, const std::string& temp, const std::string& target,
                   const std::string& /*folder*/, int /*keep*/) {
    if (!::FlushFileBuffers(OsHandle(fd))) {
        const DWORD error = ::GetLastError();
        Discard(fd, temp);
        return SystemError("cannot sync", target, error);
    }
    // Closed first: the move needs the delete access the open file does not share. A run that
    // clears leftovers in this instant can take the file; the move then fails and says so.
    ::_close(fd);
    // Written through: the call returns once the new name is on the disk, so there is no
    // folder to sync afterwards.
    if (!::MoveFileExA(temp.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileA(temp.c_str());
        // The folder took the temporary file: a target that is not let go is held by another
        // program (Windows refuses to replace a file open without delete sharing).
        const bool held = error == ERROR_ACCESS_DENIED || KindOf(error) == FileError::InUse;
        return SystemError("cannot replace", target, error,
                           held ? FileError::InUse : KindOf(error));
    }
    return FileResult::Ok();
}

void Discard(int fd, const std::string& temp) {
    ::_close(fd);
    ::DeleteFileA(temp.c_str());
}

}  // namespace platform::output_os
