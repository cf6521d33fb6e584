/*
 * Tests a folder by probing the file system rather than by parsing text alone. The constructor
 * records the current directory; change() moves into the folder and back to that record, and the
 * destructor goes back again if the directory still differs.
 */
#include "dialog/dir_ope.h"

#include "platform/files.h"
#include "platform/system_info.h"

namespace dialog {

DirOpe::DirOpe() : start_dir_(platform::CurrentDirectory()) {}

DirOpe::~DirOpe() {
    if (!start_dir_.empty() && platform::CurrentDirectory() != start_dir_) {
        platform::SetCurrentDirectory(start_dir_);
    }
}

int DirOpe::CheckDrive(std::string_view folder) const {
    if (!platform::IsAbsolutePath(folder) || folder.find('\0') != std::string_view::npos) {
        return -1;
    }
    // The nearest part of the folder that exists: what the drive query can look at.
    std::string existing(folder);
    while (existing.size() > 1 && !platform::DirectoryExists(existing)) {
        // Searching from size() - 2 passes over a trailing separator: "/a/b/" is cut to "/a", then
        // "/a" to "/", where the loop ends.
        const std::size_t cut =
            existing.find_last_of(platform::kPathSeparator, existing.size() - 2);
        existing.resize(cut == std::string::npos || cut == 0 ? 1 : cut);
    }
    return platform::GetDriveKind(existing) == platform::DriveKind::Unusable ? 0 : 1;
}

int DirOpe::change(std::string_view folder) {
    const std::string target(folder);
    if (target.empty() || target.find('\0') != std::string::npos ||
        !platform::SetCurrentDirectory(target)) {
        return 0;
    }
    platform::SetCurrentDirectory(start_dir_);
    return 1;
}

}  // namespace dialog
