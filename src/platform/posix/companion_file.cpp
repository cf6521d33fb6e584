// The companion files' checks on Linux: owners, permission bits and the folder's sticky bit.
#include "platform/companion_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/users.h"
#include "platform/shown_text.h"
#include "platform/text.h"

namespace platform {
namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether everyone the bits of `other` let write (its group, everyone) may write the database
// too: those add nothing to what they can do already.
bool WritersWithin(const struct stat& other, const struct stat& database) {
    if ((other.st_mode & S_IWOTH) != 0 && (database.st_mode & S_IWOTH) == 0) {
        return false;
    }
    if ((other.st_mode & S_IWGRP) != 0 && (database.st_mode & S_IWOTH) == 0 &&
        ((database.st_mode & S_IWGRP) == 0 || other.st_gid != database.st_gid)) {
        return false;
    }
    return true;
}

// Whether nobody but those who may write the database can replace a file of its owner in the
// folder: its owner is the database's or the system's, and the others who may write in it
// either may write the database or are held back by the sticky bit.
bool FolderSafe(const struct stat& folder, const struct stat& database) {
    if (folder.st_uid != database.st_uid && folder.st_uid != 0) {
        return false;
    }
    return (folder.st_mode & S_ISVTX) != 0 || WritersWithin(folder, database);
}

// Whether this process may remove a file of that owner from the folder.
bool MayRemove(const std::string& folder_path, const struct stat& folder, uid_t file_owner) {
    if (::access(folder_path.c_str(), W_OK | X_OK) != 0) {
        return false;
    }
    const uid_t me = ::geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || me == 0 || me == file_owner || me == folder.st_uid;
}

}  // namespace

CompanionCheck CompanionCheck::Before(const std::string& database, const std::string& companion,
                                      bool play_back) {
    CompanionCheck check;
    check.database_ = database;
    check.path_ = companion;
    struct stat db {};
    if (::stat(database.c_str(), &db) != 0) {
        // A database being made: its files are this user's, closed to others.
        db.st_uid = ::geteuid();
        db.st_gid = ::getegid();
        db.st_mode = S_IFREG | 0600;
    }
    check.database_owner_ = posix::UserName(db.st_uid);
    struct stat st {};
    if (::lstat(companion.c_str(), &st) != 0) {
        check.trust_ = CompanionTrust::kAbsent;
        return check;
    }
    check.device_ = st.st_dev;
    check.inode_ = st.st_ino;
    check.who_ = posix::UserName(st.st_uid);
    const std::string folder_path = FolderOf(companion);
    struct stat folder {};
    if (!S_ISREG(st.st_mode)) {
        check.trust_ = CompanionTrust::kNotPlainFile;
    } else if (st.st_uid != db.st_uid) {
        check.trust_ = CompanionTrust::kOtherOwner;
    } else if (!WritersWithin(st, db)) {
        check.trust_ = CompanionTrust::kWritableByOthers;
    } else if (::stat(folder_path.c_str(), &folder) != 0 || !FolderSafe(folder, db)) {
        check.trust_ = CompanionTrust::kFolderOpen;
    } else if (play_back && !MayRemove(folder_path, folder, st.st_uid)) {
        check.trust_ = CompanionTrust::kCannotRemove;
    } else {
        check.trust_ = CompanionTrust::kAllowed;
    }
    return check;
}

bool CompanionCheck::StillAllowed() const {
    struct stat st {};
    if (!ok() || ::lstat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (trust_ == CompanionTrust::kAllowed) {
        return st.st_dev == device_ && st.st_ino == inode_;
    }
    // Made just now by SQLite, which gives it the database's owner when it runs as the system.
    struct stat db {};
    const bool owner_ok =
        st.st_uid == ::geteuid() || (::stat(database_.c_str(), &db) == 0 && st.st_uid == db.st_uid);
    return owner_ok;
}

std::string CompanionCheck::Describe() const {
    const std::string path = ShownText(NativeToUtf8(path_), 2 * kShownChars);
    switch (trust_) {
        case CompanionTrust::kAbsent:
        case CompanionTrust::kAllowed:
            return {};
        case CompanionTrust::kNotPlainFile:
            return path + " is not a plain file";
        case CompanionTrust::kOtherOwner:
            return path + " belongs to user " + who_ + ", not to the database's owner " +
                   database_owner_;
        case CompanionTrust::kWritableByOthers:
            return path + " (of user " + who_ +
                   ") may be written by users who may not write "
                   "the database";
        case CompanionTrust::kFolderOpen:
            return "the folder of " + path + " (of user " + who_ +
                   ") lets users who may not write the database replace it";
        case CompanionTrust::kCannotRemove:
            return path + " (of user " + who_ +
                   ") could not be removed by this user once rolled back";
    }
    return {};
}

}  // namespace platform
