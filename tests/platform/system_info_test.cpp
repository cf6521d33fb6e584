// The machine queries of the start-up checks: the memory figure from a kernel table, the
// drive kind from fake mount tables, and the local year at the 2035/2036 turn.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "platform/system_info.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using platform::DriveKind;

// The two figures are added in kB and then multiplied by 1024. A table without SwapFree counts it
// as zero, but one without a readable MemAvailable has no result at all.
TEST(AvailableMemory, IsMemAvailablePlusSwapFreeInBytes) {
    struct Case {
        const char* id;
        const char* meminfo;
        std::optional<std::uint64_t> bytes;
    };
    // In the last case each figure is 2^54 - 1 kB, which still fits 64 bits as bytes. Their sum
    // comes to 2^65 - 2048 bytes, so the result must stop at the maximum instead of wrapping to a
    // small number.
    const Case cases[] = {
        {"sample",
         "MemTotal:       24680452 kB\nMemFree:        23397684 kB\n"
         "MemAvailable:   24278048 kB\nSwapCached:            0 kB\n"
         "SwapTotal:       2097148 kB\nSwapFree:        1048576 kB\n",
         (24278048ull + 1048576ull) * 1024},
        // The figure of the check's boundary: 5,242,880 bytes exactly.
        {"boundary", "MemAvailable: 4096 kB\nSwapFree: 1024 kB\n", 5242880},
        {"boundary-less-1k", "MemAvailable: 4095 kB\nSwapFree: 1024 kB\n", 5241856},
        {"no-swap-line", "MemFree: 10 kB\nMemAvailable: 5120 kB\n", 5242880},
        {"swap-first-no-newline", "SwapFree: 1 kB\nMemAvailable: 2 kB", 3072},
        {"similar-names-ignored", "SwapFreeX: 99 kB\nXMemAvailable: 99 kB\nMemAvailable: 1 kB\n",
         1024},
        {"no-memavailable", "MemTotal: 100 kB\nSwapFree: 100 kB\n", std::nullopt},
        {"malformed-number", "MemAvailable: 12a kB\nSwapFree: 0 kB\n", std::nullopt},
        {"negative", "MemAvailable: -1 kB\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"saturates", "MemAvailable: 18014398509481983 kB\nSwapFree: 18014398509481983 kB\n",
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ParseAvailableMemory(c.meminfo), c.bytes) << c.id;
    }
    EXPECT_TRUE(platform::AvailableMemoryBytes()) << "the real table has MemAvailable";
}

// A mount table with one mount of every kind; 8:16 is a USB stick (removable), 8:0 the
// system disk, 8:32 a fixed data disk.
constexpr const char* kMountInfo =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 28 0:50 / /mnt/nfs rw,relatime shared:7 master:2 - nfs4 server:/export rw,vers=4.2\n"
    "41 28 0:51 / /mnt/smb rw - cifs //server/share rw\n"
    "42 28 0:52 / /home/u/remote rw - fuse.sshfs u@host:/ rw\n"
    "43 28 0:53 / /mnt/share rw - 9p hostshare rw\n"
    "44 28 8:17 / /media/u/STICK rw - vfat /dev/sdb1 rw\n"
    "45 28 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
    "46 28 8:33 / /mnt/data rw - ext4 /dev/sdc1 rw\n"
    "47 28 0:54 / /mnt/my\\040files rw - nfs server:/x rw\n"
    "48 40 8:34 / /mnt/nfs/local rw - ext4 /dev/sdc2 rw\n"
    "49 28 8:35 / /mnt/stack rw - ext4 /dev/sdc3 rw\n"
    "50 49 0:55 / /mnt/stack rw - cifs //server/over rw\n"
    "51 28 0:56 / /tmp rw - tmpfs tmpfs rw\n"
    "garbage line without fields\n";

// Stands in for the system's removable flag, keyed by the major:minor pair in the mount line. A
// device not listed gives no answer, which differs from false: 8:34 under /mnt/nfs/local is
// unknown here and still expected to be Fixed.
std::optional<bool> FakeRemovable(unsigned major, unsigned minor) {
    static const std::map<std::pair<unsigned, unsigned>, bool> kDevices = {
        {{8, 1}, false}, {{8, 17}, true}, {{8, 33}, false}};
    const auto it = kDevices.find({major, minor});
    return it == kDevices.end() ? std::nullopt : std::optional<bool>(it->second);
}

// The deepest mount point that holds the path decides, compared by whole path components:
// /mnt/nfsdata falls back to the root mount, although its text starts with /mnt/nfs. A relative or
// empty path belongs to no mount.
TEST(DriveKind, ComesFromTheMountHoldingThePath) {
    struct Case {
        const char* path;
        DriveKind kind;
    };
    const Case cases[] = {
        {"/home/u/ヨルミナ", DriveKind::Fixed},  // ext4 root
        {"/", DriveKind::Fixed},
        {"/tmp/x", DriveKind::Fixed},  // tmpfs is local
        {"/mnt/nfs", DriveKind::Network},
        {"/mnt/nfs/", DriveKind::Network},
        {"/mnt/nfs/deep/er", DriveKind::Network},
        {"/mnt/nfsdata/x", DriveKind::Fixed},    // not under /mnt/nfs
        {"/mnt/nfs/local/x", DriveKind::Fixed},  // the deeper mount wins
        {"/mnt/smb/prog", DriveKind::Network},
        {"/home/u/remote/prog", DriveKind::Network},
        {"/mnt/share/prog", DriveKind::Network},
        {"/mnt/my files/prog", DriveKind::Network},  // escaped blank in the mount point
        {"/media/u/STICK/prog", DriveKind::Removable},
        {"/mnt/cd/prog", DriveKind::Removable},
        {"/mnt/data/prog", DriveKind::Fixed},
        {"/mnt/stack/prog", DriveKind::Network},  // the later of two equal mounts is on top
        {"relative/prog", DriveKind::Unusable},
        {"", DriveKind::Unusable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ClassifyDrive(kMountInfo, c.path, FakeRemovable), c.kind) << c.path;
    }
}

TEST(DriveKind, UnknownOrMissingFactsDoNotRefuseALocalDisk) {
    // No lookup at all, or a lookup that knows nothing: a local block device counts as fixed.
    EXPECT_EQ(platform::ClassifyDrive(kMountInfo, "/media/u/STICK", nullptr), DriveKind::Fixed);
    // This lookup can be called but returns no value, unlike the null one above; both must lead to
    // the same kind.
    EXPECT_EQ(platform::ClassifyDrive(kMountInfo, "/mnt/data",
                                      [](unsigned, unsigned) { return std::optional<bool>(); }),
              DriveKind::Fixed);
    // An empty or unreadable table holds no path.
    EXPECT_EQ(platform::ClassifyDrive("", "/home", FakeRemovable), DriveKind::Unusable);
    // The table is valid, but its one mount, /srv, does not hold /home, and there is no root entry
    // to fall back on.
    EXPECT_EQ(
        platform::ClassifyDrive("28 1 8:1 / /srv rw - ext4 /dev/sda1 rw\n", "/home", FakeRemovable),
        DriveKind::Unusable);
}

TEST(DriveKind, OfTheRealSystem) {
    testing_support::TempDir dir;
    EXPECT_NE(platform::GetDriveKind(dir.path()), DriveKind::Unusable);
    // A path that does not exist is refused, even though its parent folder lies on a usable mount.
    // ClassifyDrive alone works from the table text and could not tell.
    EXPECT_EQ(platform::GetDriveKind(dir.File("missing/folder")), DriveKind::Unusable);
}

// Pins the time zone to UTC for a test. The C library keeps its own copy of the zone, so each
// change of TZ here is followed by tzset.
class LocalYearTest : public testing::Test {
protected:
    // Members are initialised before this body runs, so TZ is already UTC0 when tzset reads it.
    LocalYearTest() { ::tzset(); }
    ~LocalYearTest() override {
        // Ends the override before tzset runs. Left to the implicit member destruction, that would
        // happen after this body, and the library would keep UTC for the tests that follow.
        tz_.reset();
        ::tzset();
    }
    // An optional, so that the destructor can end the override early; in_place builds the
    // ScopedEnv directly inside it.
    std::optional<testing_support::ScopedEnv> tz_{std::in_place, "TZ", "UTC0"};
};

TEST_F(LocalYearTest, TurnsAtLocalMidnight) {
    // Midnight of 1 January 2036 in UTC: 24106 days of 86400 seconds after the epoch, made up of
    // 66 years of 365 days and 16 leap days.
    const std::time_t new_year_2036_utc = 2082758400;
    EXPECT_EQ(platform::LocalYear(new_year_2036_utc - 1), 2035);
    EXPECT_EQ(platform::LocalYear(new_year_2036_utc), 2036);
    {
        // POSIX zone strings count westwards, so JST-9 is nine hours ahead of UTC and the new year
        // comes 32400 seconds earlier. The inner scope ends the override before the next tzset.
        testing_support::ScopedEnv tokyo("TZ", "JST-9");
        ::tzset();
        EXPECT_EQ(platform::LocalYear(new_year_2036_utc - 9 * 3600 - 1), 2035);
        EXPECT_EQ(platform::LocalYear(new_year_2036_utc - 9 * 3600), 2036);
    }
    ::tzset();
    EXPECT_FALSE(platform::LocalYear(std::numeric_limits<std::time_t>::max()))
        << "a time past every calendar year has none";
    // A missing year becomes 0 and so fails the comparison instead of throwing.
    EXPECT_GE(platform::LocalYearNow().value_or(0), 2024);
}

}  // namespace
