// Profile files on Windows: the system's own GetPrivateProfileStringA.
#include "platform/profile.h"

#include <vector>

#include "platform/files.h"
#include "platform/profile_os.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

// The system looks a bare name up in the Windows folder; our paths are relative to the
// current directory, as everywhere else.
std::string FullPath(const char* path) {
    const std::string given = path != nullptr ? path : "";
    return given.empty() || IsAbsolutePath(given) ? given : JoinPath(CurrentDirectory(), given);
}

// A file larger than the bound is not read, as on Linux: its defaults are used, and standard
// error says so.
bool TooLarge(const std::string& file) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (file.empty() || !::GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    const unsigned long long size =
        (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size <= kProfileMaxBytes) {
        return false;
    }
    profile_os::ReportTooLarge(file);
    return true;
}

}  // namespace

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value) {
    const std::string section_z(section);
    const std::string key_z(key);
    const std::string default_z(default_value);
    const std::string file = FullPath(path.c_str());
    if (TooLarge(file)) {
        return ProfileLookup({}, section, key, default_value);
    }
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
    if (TooLarge(file)) {
        const std::string value =
            ProfileLookup({}, section != nullptr ? section : "", key != nullptr ? key : "",
                          default_value != nullptr ? default_value : "");
        return profile_os::CopyValue(value, out, size);
    }
    const DWORD capacity = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
    return ::GetPrivateProfileStringA(section != nullptr ? section : "", key != nullptr ? key : "",
                                      default_value != nullptr ? default_value : "", out, capacity,
                                      file.c_str());
}

}  // namespace platform
