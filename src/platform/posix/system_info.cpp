/*
 * Answers questions about memory, drives and the local year from /proc, /sys and the C library.
 * The functions here fetch the raw text and leave its parsing to ParseAvailableMemory and
 * ClassifyDrive; the latter also gets SysRemovable to call for a device's flag. A source that
 * cannot be read gives nullopt, or Unusable for a drive.
 */
#include "platform/system_info.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/files.h"

namespace platform {

namespace {

// The removable flag of a block device from /sys; a partition asks its whole disk.
std::optional<bool> SysRemovable(unsigned major, unsigned minor) {
    const std::string link =
        "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(link.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return std::nullopt;
    }
    std::string device = resolved.get();
    if (FileExists(device + "/partition")) {
        // A partition's folder lies inside its disk's: .../block/sda/sda1 becomes .../block/sda,
        // where the removable file is.
        device = device.substr(0, device.rfind('/'));
    }
    const auto flag = ReadFile(device + "/removable", 16);
    if (!flag || flag->empty()) {
        return std::nullopt;
    }
    return (*flag)[0] == '1';
}

}  // namespace

std::optional<std::uint64_t> AvailableMemoryBytes() {
    const auto meminfo = ReadFile("/proc/meminfo", 1 << 16);
    if (!meminfo) {
        return std::nullopt;
    }
    return ParseAvailableMemory(*meminfo);
}

DriveKind GetDriveKind(const std::string& path) {
    // Links are resolved first, so the path is matched to the mount it really lies on; a path that
    // does not exist is Unusable.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
        return DriveKind::Unusable;
    }
    const auto mountinfo = ReadFile("/proc/self/mountinfo");
    if (!mountinfo) {
        return DriveKind::Unusable;
    }
    return ClassifyDrive(*mountinfo, resolved.get(), SysRemovable);
}

std::optional<int> LocalYear(std::time_t when) {
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) {
        return std::nullopt;
    }
    // tm_year counts from 1900, so 124 means 2024; the check keeps the addition below from
    // overflowing.
    if (local.tm_year > INT_MAX - 1900) {
        return std::nullopt;
    }
    return local.tm_year + 1900;
}

std::optional<int> LocalYearNow() {
    return LocalYear(std::time(nullptr));
}

}  // namespace platform
