// The start-up checks' questions to Windows: GlobalMemoryStatusEx, GetDriveTypeA, the local
// calendar.
#include "platform/system_info.h"

#include <climits>
#include <vector>

#include "platform/files.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

// The root folder of the volume that holds path ("C:\", "\\server\share\"); nullopt when the
// path cannot be resolved.
std::optional<std::string> VolumeRoot(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<char> full(MAX_PATH * 4);
    const DWORD n =
        ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) {
        return std::nullopt;
    }
    std::vector<char> root(full.size());
    if (!::GetVolumePathNameA(full.data(), root.data(), static_cast<DWORD>(root.size()))) {
        return std::nullopt;
    }
    return std::string(root.data());
}

}  // namespace

std::optional<std::uint64_t> AvailableMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) {
        return std::nullopt;
    }
    // The paging-file space still free: what the system can still commit to a program.
    return status.ullAvailPageFile;
}

DriveKind GetDriveKind(const std::string& path) {
    if (!DirectoryExists(path) && !FileExists(path)) {
        return DriveKind::Unusable;
    }
    const std::optional<std::string> root = VolumeRoot(path);
    if (!root) {
        return DriveKind::Unusable;
    }
    switch (::GetDriveTypeA(root->c_str())) {
        case DRIVE_REMOVABLE:
        case DRIVE_CDROM:
            return DriveKind::Removable;
        case DRIVE_FIXED:
        case DRIVE_RAMDISK:
            return DriveKind::Fixed;
        case DRIVE_REMOTE:
            return DriveKind::Network;
        default:  // DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR
            return DriveKind::Unusable;
    }
}

std::optional<int> LocalYear(std::time_t when) {
    std::tm local{};
    if (::localtime_s(&local, &when) != 0) {
        return std::nullopt;
    }
    if (local.tm_year > INT_MAX - 1900) {
        return std::nullopt;
    }
    return local.tm_year + 1900;
}

std::optional<int> LocalYearNow() {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    return now.wYear;
}

}  // namespace platform
