// The pure readings of the start-up checks' system data, the same on every system.
#include "platform/system_info.h"

#include <charconv>
#include <limits>
#include <vector>

namespace platform {

namespace {

constexpr std::uint64_t kMaxBytes = std::numeric_limits<std::uint64_t>::max();

// The lines of a text, without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
    // The lines are views into text, which must outlive them. A newline at the very end adds no
    // empty line, but empty lines in between are kept.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        lines.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return lines;
}

// The blank-separated words of a line.
std::vector<std::string_view> Words(std::string_view line) {
    // A run of blanks separates like a single one, so no word is empty and the column padding of
    // the kernel's tables does not shift the word positions.
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const auto start = line.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) {
            break;
        }
        auto end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        words.push_back(line.substr(start, end - start));
        pos = end;
    }
    return words;
}

// The whole text must be the number: from_chars stops at the first character that does not fit, so
// "12kB" is refused by the end test. Empty text and values too large for T are refused through the
// error code.
template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// One /proc/meminfo field in bytes: "Name:  123 kB". nullopt when absent or malformed.
std::optional<std::uint64_t> MeminfoField(std::string_view meminfo, std::string_view name) {
    for (const auto line : Lines(meminfo)) {
        const auto words = Words(line);
        // The first word must be the name and a colon exactly, so a longer field name that merely
        // starts with name does not match.
        if (words.size() < 2 || words[0].size() != name.size() + 1 ||
            words[0].substr(0, name.size()) != name || words[0].back() != ':') {
            continue;
        }
        const auto value = ParseNumber<std::uint64_t>(words[1]);
        if (!value) {
            return std::nullopt;
        }
        if (words.size() >= 3 && words[2] == "kB") {
            // Compared before multiplying, since the product could wrap round to a small figure; a
            // value too large is held at kMaxBytes.
            return *value > kMaxBytes / 1024 ? kMaxBytes : *value * 1024;
        }
        return value;
    }
    return std::nullopt;
}

// Mount points are written with octal escapes for blanks, tabs, newlines and backslashes.
std::string UnescapeMountPoint(std::string_view text) {
    const auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash without three octal digits after it is kept as an ordinary character. For
        // "\040" the sum is 0 * 64 + 4 * 8 + 0 = 32, a blank.
        if (text[i] == '\\' && i + 3 < text.size() && is_octal(text[i + 1]) &&
            is_octal(text[i + 2]) && is_octal(text[i + 3])) {
            out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                            (text[i + 3] - '0')));
            // Together with the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool MountHolds(std::string_view mount_point, std::string_view path) {
    // The root needs its own case: in "/home" the character after "/" is 'h', so the test below
    // would refuse it.
    if (mount_point == "/") {
        return true;
    }
    // The match must end at a path component: "/mnt/a" holds "/mnt/a" and "/mnt/a/b" but not
    // "/mnt/ab". The prefix is compared first, which keeps the index within path.
    return path.substr(0, mount_point.size()) == mount_point &&
           (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

bool IsNetworkFileSystem(std::string_view type) {
    static constexpr std::string_view kNetwork[] = {
        "nfs",         "nfs4",           "cifs",
        "smb3",        "smbfs",          "ncpfs",
        "afs",         "coda",           "9p",
        "ceph",        "glusterfs",      "lustre",
        "orangefs",    "davfs",          "sshfs",
        "fuse.sshfs",  "fuse.glusterfs", "fuse.ceph-fuse",
        "fuse.cephfs", "fuse.davfs2",    "fuse.rclone",
        "fuse.s3fs"};
    for (const auto network : kNetwork) {
        if (type == network) {
            return true;
        }
    }
    return false;
}

bool IsOpticalFileSystem(std::string_view type) {
    return type == "iso9660" || type == "udf";
}

// The device number "MAJ:MIN" of a mount line.
std::optional<std::pair<unsigned, unsigned>> DeviceNumber(std::string_view text) {
    // Both halves must be whole numbers: "8:1" gives 8 and 1, while "8:" gives nullopt.
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto major = ParseNumber<unsigned>(text.substr(0, colon));
    const auto minor = ParseNumber<unsigned>(text.substr(colon + 1));
    if (!major || !minor) {
        return std::nullopt;
    }
    return std::pair{*major, *minor};
}

}  // namespace

std::optional<std::uint64_t> ParseAvailableMemory(std::string_view meminfo) {
    const auto available = MeminfoField(meminfo, "MemAvailable");
    if (!available) {
        return std::nullopt;
    }
    const std::uint64_t swap = MeminfoField(meminfo, "SwapFree").value_or(0);
    // The room left is compared instead of the sum, because the unsigned sum itself would wrap.
    return swap > kMaxBytes - *available ? kMaxBytes : *available + swap;
}

DriveKind ClassifyDrive(std::string_view mountinfo, std::string_view real_path,
                        const RemovableLookup& is_removable) {
    if (real_path.empty() || real_path[0] != '/') {
        return DriveKind::Unusable;
    }
    // "/mnt/usb//" becomes "/mnt/usb"; the size test keeps "/" from becoming empty.
    while (real_path.size() > 1 && real_path.back() == '/') {
        real_path.remove_suffix(1);
    }
    std::optional<DriveKind> best;
    std::size_t best_length = 0;
    for (const auto line : Lines(mountinfo)) {
        // id parent MAJ:MIN root mount-point options [optional...] - type source super
        const auto words = Words(line);
        // The number of optional fields varies, so the type is found from the "-" and not at a
        // fixed place. With none, the "-" is word 6 and the type word 7; one such as "shared:1"
        // moves both up by one. Starting at 6 passes over the fixed fields.
        std::size_t separator = 6;
        while (separator < words.size() && words[separator] != "-") {
            ++separator;
        }
        // Without a "-" the search stops at words.size(), so this also skips lines that have no
        // separator or no type after it.
        if (words.size() < 5 || separator + 1 >= words.size()) {
            continue;
        }
        const std::string mount_point = UnescapeMountPoint(words[4]);
        // Only a shorter mount point is passed over. One of equal length replaces the earlier
        // choice, as later lines are mounts on top of it.
        if (!MountHolds(mount_point, real_path) || mount_point.size() < best_length) {
            continue;
        }
        best_length = mount_point.size();
        const std::string_view type = words[separator + 1];
        if (IsNetworkFileSystem(type)) {
            best = DriveKind::Network;
        } else if (IsOpticalFileSystem(type)) {
            best = DriveKind::Removable;
        } else {
            // Linux gives major 0 to file systems without a block device of their own, so the
            // lookup is not asked about them. An unreadable number, an empty lookup or an unknown
            // answer all count as Fixed.
            const auto device = DeviceNumber(words[2]);
            const bool removable = device && device->first != 0 && is_removable &&
                                   is_removable(device->first, device->second).value_or(false);
            best = removable ? DriveKind::Removable : DriveKind::Fixed;
        }
    }
    // Still empty when no usable line held the path, as with an empty mount table.
    return best.value_or(DriveKind::Unusable);
}

}  // namespace platform
