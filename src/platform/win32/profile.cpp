// Profile files on Windows: the system's own GetPrivateProfileStringA.
#include "platform/profile.h"

#include <vector>

#include "platform/files.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

// The system looks a bare name up in the Windows folder; our paths are relative to the
// current directory, as everywhere else.
std::string FullPath(const char* path) {
    const std::string given = path != nullptr ? path : "";
    return given.empty() || IsAbsolutePath(given) ? given : JoinPath(CurrentDirectory(), given);
}

}  // namespace

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value) {
    const std::string section_z(section);
    const std::string key_z(key);
    const std::string default_z(default_value);
    const std::string file = FullPath(path.c_str());
    // The value is cut to the buffer; a longer buffer is tried until the value fits.
    std::vector<char> buffer(1024);
    while (true) {
        const DWORD n = ::GetPrivateProfileStringA(section_z.c_str(), key_z.c_str(),
                                                   default_z.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), file.c_str());
        if (n + 1 < buffer.size() || buffer.size() >= (1u << 24)) {
            return std::string(buffer.data(), n);
        }
        buffer.resize(buffer.size() * 4);
    }
}

std::size_t GetPrivateProfileString(const char* section, const char* key, const char* default_value,
                                    char* out, std::size_t size, const char* path) {
    if (out == nullptr || size == 0) {
        return 0;
    }
    const std::string file = FullPath(path);
    const DWORD capacity = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
    return ::GetPrivateProfileStringA(section != nullptr ? section : "", key != nullptr ? key : "",
                                      default_value != nullptr ? default_value : "", out, capacity,
                                      file.c_str());
}

}  // namespace platform
