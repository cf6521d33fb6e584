// Whether a journal or log beside a database may be used: by its owner, its permission bits and
// its folder's, and whether its name still holds it once opened. The cases that give a file to
// another user need root (they are skipped otherwise).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/companion_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::CompanionCheck;
using platform::CompanionTrust;

// Builds a folder with a database and a companion file on the real file system, sets owners and
// permission bits, and compares the verdict of CompanionCheck with the expected one. The first
// test takes one look per row and varies who owns and who may write the folder, the database and
// the journal. The second keeps a check that was made earlier and asks it again after the file
// under that name has been made or replaced.
constexpr uid_t kOtherUid = 4242;  // users without a name: the check says "uid N"
constexpr gid_t kGroup = 4243;
constexpr gid_t kOtherGroup = 4244;

// The mode is set by chmod and not at creation, so the umask cannot take bits away from a mode
// such as 0666. A failed assertion returns from this helper only, and the calling test goes on.
void Make(const std::string& path, mode_t mode, uid_t uid = ::geteuid(), gid_t gid = ::getegid()) {
    ASSERT_TRUE(std::ofstream(path) << "journal");
    ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(CompanionFile, UsedOnlyWhenNobodyElseCouldHaveWrittenIt) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* id;
        bool needs_root;
        mode_t folder_mode;
        uid_t folder_owner;
        gid_t folder_group;
        mode_t db_mode;
        gid_t db_group;
        std::function<void(const std::string& journal)> make;  // the journal, or nothing
        CompanionTrust trust;
    };
    const uid_t me = ::geteuid();
    const gid_t my_group = ::getegid();
    const auto file = [](mode_t mode, uid_t uid = ::geteuid(), gid_t gid = ::getegid()) {
        // The values are captured by copy, because the function runs in the loop further down,
        // when these parameters are gone.
        return [=](const std::string& journal) { Make(journal, mode, uid, gid); };
    };
    // A group that may write the journal is accepted if it may already write the database, and
    // refused if it is another group. With 01777 the sticky bit lets only an entry's owner, the
    // folder's owner or root rename or remove it. That is why such a folder passes when root owns
    // it and fails when another user does.
    const Case cases[] = {
        {"none there", false, 0700, me, my_group, 0644, my_group, [](const std::string&) {},
         CompanionTrust::kAbsent},
        {"the owner's, in the owner's folder", false, 0755, me, my_group, 0644, my_group,
         file(0644), CompanionTrust::kAllowed},
        {"a link", false, 0755, me, my_group, 0644, my_group,
         [](const std::string& journal) {
             // The target would pass on its own, so the refusal comes from the link.
             Make(journal + ".target", 0644);
             fs::create_symlink(journal + ".target", journal);
         },
         CompanionTrust::kNotPlainFile},
        {"a folder", false, 0755, me, my_group, 0644, my_group,
         [](const std::string& journal) { fs::create_directory(journal); },
         CompanionTrust::kNotPlainFile},
        {"another user's", true, 0755, me, my_group, 0644, my_group, file(0644, kOtherUid),
         CompanionTrust::kOtherOwner},
        {"writable by everyone, the database not", false, 0755, me, my_group, 0644, my_group,
         file(0666), CompanionTrust::kWritableByOthers},
        {"writable by the group that may write the database", true, 0755, me, kGroup, 0664, kGroup,
         file(0664, me, kGroup), CompanionTrust::kAllowed},
        {"writable by another group", true, 0755, me, my_group, 0664, kGroup,
         file(0664, me, kOtherGroup), CompanionTrust::kWritableByOthers},
        {"a folder open to everyone", false, 0777, me, my_group, 0644, my_group, file(0644),
         CompanionTrust::kFolderOpen},
        {"a shared sticky folder of the system", true, 01777, 0, my_group, 0644, my_group,
         file(0644), CompanionTrust::kAllowed},
        {"a sticky folder of another user", true, 01777, kOtherUid, my_group, 0644, my_group,
         file(0644), CompanionTrust::kFolderOpen},
        {"a folder of another user", true, 0755, kOtherUid, my_group, 0644, my_group, file(0644),
         CompanionTrust::kFolderOpen},
        {"a folder of the group that may write the database", true, 0775, me, kGroup, 0664, kGroup,
         file(0644), CompanionTrust::kAllowed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.needs_root && !root) {
            continue;
        }
        testing_support::TempDir dir;
        // Owner and mode are changed on a folder inside the temporary directory, so the directory
        // itself stays as it was made.
        const std::string folder = dir.File("farm");
        fs::create_directory(folder);
        const std::string db = folder + "/books.db";
        Make(db, c.db_mode, me, c.db_group);
        c.make(db + "-journal");
        // The files are put in first, while the folder still belongs to this user. The check then
        // sees the folder in its final state.
        ASSERT_EQ(::chown(folder.c_str(), c.folder_owner, c.folder_group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const CompanionCheck check = CompanionCheck::Before(db, db + "-journal", false);
        EXPECT_EQ(check.trust(), c.trust) << check.Describe();
        // Two verdicts count as ok: no file at all, and a file that may be used. Describe() has
        // text exactly when ok() is false.
        EXPECT_EQ(check.ok(),
                  c.trust == CompanionTrust::kAbsent || c.trust == CompanionTrust::kAllowed);
        EXPECT_EQ(check.Describe().empty(), check.ok());
        if (c.trust == CompanionTrust::kOtherOwner) {
            EXPECT_EQ(check.who(), "uid 4242");
            EXPECT_NE(check.Describe().find("belongs to user uid 4242"), std::string::npos)
                << check.Describe();
        }
        ::chmod(folder.c_str(), 0700);
        ::chown(folder.c_str(), me, my_group);
    }
}

// The name must still hold what was looked at once the file is open: the same file, or where
// none was, one of this user's (the new journal SQLite made).
TEST(CompanionFile, AFileSwappedInAfterTheLookIsNoticed) {
    testing_support::TempDir dir;
    const std::string db = dir.File("books.db");
    Make(db, 0644);
    const std::string journal = db + "-journal";

    // Absent passes before the open, but StillAllowed() wants a file under the name, so it stays
    // false until one of this user's has been made.
    const CompanionCheck none = CompanionCheck::Before(db, journal, false);
    ASSERT_EQ(none.trust(), CompanionTrust::kAbsent);
    EXPECT_FALSE(none.StillAllowed()) << "nothing was made";
    Make(journal, 0644);
    EXPECT_TRUE(none.StillAllowed()) << "made by this user";

    const CompanionCheck there = CompanionCheck::Before(db, journal, false);
    ASSERT_EQ(there.trust(), CompanionTrust::kAllowed);
    EXPECT_TRUE(there.StillAllowed());
    // The newcomer has the same owner and mode as the file it replaces, so those cannot give it
    // away. It is made under another name and renamed, because writing to the journal's own path
    // would keep the same file.
    Make(dir.File("other"), 0644);
    fs::rename(dir.File("other"), journal);
    EXPECT_FALSE(there.StillAllowed()) << "another file put in its place";

    if (::geteuid() == 0) {
        // With the journal gone the look finds nothing, so ownership decides the later answer and
        // not the identity of an earlier file.
        fs::remove(journal);
        const CompanionCheck absent = CompanionCheck::Before(db, journal, false);
        Make(journal, 0644, kOtherUid);
        EXPECT_FALSE(absent.StillAllowed()) << "another user's made in between";
    }
}

}  // namespace
