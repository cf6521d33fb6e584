// The file services on Windows, through the ANSI API: paths are in the ANSI code page
// (932), separators '\' and '/', judged by the double-byte rule.
#include "platform/files.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/text.h"
#include "platform/win32/windows_api.h"

#include <shlobj.h>

namespace platform {
namespace {

bool IsSeparatorAt(std::string_view path, std::size_t i) {
    return (path[i] == '\\' || path[i] == '/') && SjisByteType(path, i) != SjisByte::Trail;
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

DWORD Attributes(const std::string& path) {
    return path.empty() || path.find('\0') != std::string::npos
               ? INVALID_FILE_ATTRIBUTES
               : ::GetFileAttributesA(path.c_str());
}

// A handle that closes itself.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (ok()) {
            ::CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Opens an existing file or folder only to ask about it.
HANDLE OpenForQuery(const std::string& path, DWORD access) {
    return ::CreateFileA(path.c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<std::string> ShellFolder(int csidl) {
    char buffer[MAX_PATH + 1] = {};
    if (::SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK ||
        buffer[0] == '\0') {
        return std::nullopt;
    }
    std::string folder = buffer;
    while (folder.size() > 3 && EndsWithSeparator(folder)) {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

bool IsAbsolutePath(std::string_view path) {
    if (!path.empty() && (path[0] == '\\' || path[0] == '/')) {
        return true;
    }
    return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == ':' &&
           (path[2] == '\\' || path[2] == '/');
}

bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && IsSeparatorAt(path, path.size() - 1);
}

std::size_t FindLastSeparator(std::string_view path) {
    std::size_t last = std::string_view::npos;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSeparatorAt(path, i)) {
            last = i;
        }
    }
    return last;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool RegularFileExists(const std::string& path) {
    if (!FileExists(path)) {
        return false;
    }
    const Handle file(OpenForQuery(path, 0));
    return file.ok() && ::GetFileType(file.get()) == FILE_TYPE_DISK;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (Attributes(a) == INVALID_FILE_ATTRIBUTES || Attributes(b) == INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const Handle fa(OpenForQuery(a, 0));
    const Handle fb(OpenForQuery(b, 0));
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    return fa.ok() && fb.ok() && ::GetFileInformationByHandle(fa.get(), &ia) &&
           ::GetFileInformationByHandle(fb.get(), &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
           ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool CreateDirectories(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (IsSeparatorAt(path, i)) {
            const std::string partial = path.substr(0, i);
            // "C:" and the folders above it need no creating; failures show at the end.
            if (partial.back() != ':' && !DirectoryExists(partial)) {
                ::CreateDirectoryA(partial.c_str(), nullptr);
            }
        }
    }
    if (!DirectoryExists(path)) {
        ::CreateDirectoryA(path.c_str(), nullptr);
    }
    return DirectoryExists(path);
}

std::string CurrentDirectory() {
    const DWORD needed = ::GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) {
        return {};
    }
    std::vector<char> buffer(needed + 1);
    const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data());
    return n == 0 || n >= buffer.size() ? std::string() : std::string(buffer.data(), n);
}

bool SetCurrentDirectory(const std::string& path) {
    return !path.empty() && ::SetCurrentDirectoryA(path.c_str()) != 0;
}

std::string ExecutableFolder() {
    std::vector<char> buffer(MAX_PATH);
    DWORD n = 0;
    while (true) {
        n = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) {
            return CurrentDirectory();
        }
        if (n < buffer.size()) {
            break;
        }
        buffer.resize(buffer.size() * 2);  // the name was cut
    }
    const std::string exe(buffer.data(), n);
    const std::size_t separator = FindLastSeparator(exe);
    if (separator == std::string::npos) {
        return CurrentDirectory();
    }
    // The root keeps its separator ("C:\"), as a folder name without it would be relative.
    return exe.substr(0, separator > 0 && exe[separator - 1] == ':' ? separator + 1 : separator);
}

std::optional<std::string> ReadFile(const std::string& path, std::size_t max_bytes) {
    if (!FileExists(path)) {
        return std::nullopt;
    }
    const Handle file(::CreateFileA(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        return std::nullopt;
    }
    std::string content;
    std::vector<char> chunk(65536);
    while (content.size() < max_bytes) {
        const std::size_t want = std::min(chunk.size(), max_bytes - content.size());
        DWORD got = 0;
        if (!::ReadFile(file.get(), chunk.data(), static_cast<DWORD>(want), &got, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) {
                break;  // a pipe's writer has gone: its end
            }
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        content.append(chunk.data(), got);
    }
    return content;
}

bool SetEnv(const char* name, const std::string& value) {
    return ::_putenv_s(name, value.c_str()) == 0;
}

std::string HomeDirectory() {
    if (auto home = GetEnvNonEmpty("USERPROFILE")) {
        return *home;
    }
    return ShellFolder(CSIDL_PROFILE).value_or(std::string());
}

std::string TempDirectory() {
    char buffer[MAX_PATH + 2] = {};
    const DWORD n = ::GetTempPathA(sizeof buffer, buffer);
    if (n == 0 || n >= sizeof buffer) {
        return CurrentDirectory();
    }
    std::string dir(buffer, n);
    while (dir.size() > 3 && EndsWithSeparator(dir)) {
        dir.pop_back();
    }
    return dir;
}

std::optional<std::string> DocumentsDirectory() {
    return ShellFolder(CSIDL_PERSONAL);
}

std::string AppDataDirectory() {
    return ShellFolder(CSIDL_APPDATA).value_or(JoinPath(HomeDirectory(), "AppData\\Roaming"));
}

}  // namespace platform
