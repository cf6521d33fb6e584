// What the start-up checks ask of the machine: the memory a program can still get, the kind
// of drive a folder is on, and the calendar year of now. On Windows the real forms ask the
// system (GlobalMemoryStatusEx's free paging-file space, GetDriveTypeA of the folder's
// volume, GetLocalTime); the pure forms over Linux's texts are built everywhere. Each query has a
// pure form over the kernel's text (or a given time) for tests, and a thin form that reads the real
// system.
//
// Errors: the memory figure is nullopt when the kernel's table cannot be read or lacks
// MemAvailable; a path that cannot be examined is DriveKind::Unusable; a time that has no
// local calendar year gives nullopt. Nothing throws.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Bytes a program can still be given: MemAvailable plus SwapFree of /proc/meminfo (the
// counterpart of the free paging-file space). SwapFree missing counts as 0; a sum past
// 2^64 - 1 is held at that value.
std::optional<std::uint64_t> ParseAvailableMemory(std::string_view meminfo);
std::optional<std::uint64_t> AvailableMemoryBytes();  // from /proc/meminfo

// Drive kinds in the numbering of the host library's drive-type query: only Removable,
// Network and Unusable refuse a start.
//   1 Removable: a block device whose /sys/dev/block/MAJ:MIN (or its whole disk) says
//     removable = 1 (USB sticks, card readers), or an optical file system (iso9660, udf).
//   2 Fixed: every other local file system (ext4, xfs, btrfs, tmpfs, overlay, ...).
//   3 Network: nfs, nfs4, cifs, smb3, smbfs, ncpfs, afs, coda, 9p, ceph, glusterfs,
//     lustre, orangefs, davfs, sshfs, and FUSE mounts of sshfs, glusterfs, ceph, davfs2,
//     rclone, s3fs (fuse.sshfs, ...).
//   4 Unusable: the path does not resolve, or no mount holds it, or the mount table
//     cannot be read.
enum class DriveKind : int { Removable = 1, Fixed = 2, Network = 3, Unusable = 4 };

// Whether the block device major:minor is removable media; nullopt when unknown.
using RemovableLookup = std::function<std::optional<bool>(unsigned major, unsigned minor)>;

// The kind of the drive of real_path (absolute, symbolic links already resolved) under the
// mount table mountinfo (the text of /proc/self/mountinfo): the mount with the longest
// mount point that contains the path, the last of equal ones (the one on top).
DriveKind ClassifyDrive(std::string_view mountinfo, std::string_view real_path,
                        const RemovableLookup& is_removable);

// The real query: resolves path, reads /proc/self/mountinfo and looks removable media up
// in /sys.
DriveKind GetDriveKind(const std::string& path);

// The local calendar year of a time; nullopt when the time has no local calendar form.
std::optional<int> LocalYear(std::time_t when);
// The local calendar year of now.
std::optional<int> LocalYearNow();

}  // namespace platform
