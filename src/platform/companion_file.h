// The files SQLite keeps beside a database and plays back into it: its rollback journal
// ("-journal") and its write-ahead log ("-wal"). Whoever can write such a file can write the
// database through it, since opening the database for writing copies the journal's pages into
// it and every reader takes the log's pages for the database's. So a journal or log is used
// only when nobody who may not write the database itself could have placed or changed it: it is
// a plain file of the database file's owner, none but those who may write the database may
// write it, and its folder lets nobody else replace it (a folder others may write to is safe
// only with the sticky bit, owned by the database's owner or the system).
//
// The check is made when SQLite is about to open the file and again right after, so that a file
// put in its place in between is noticed (CompanionCheck::StillAllowed).
// On Windows the files are protected by the folders' access rights: every file is allowed.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What is at a companion file's name, as far as using it goes.
enum class CompanionTrust {
    kAbsent,            // nothing there
    kAllowed,           // a file that may be used
    kNotPlainFile,      // a link, a folder, a pipe or a device
    kOtherOwner,        // a file of another user than the database's owner
    kWritableByOthers,  // a file that someone who may not write the database may write
    kFolderOpen,        // the folder lets someone who may not write the database replace it
    kCannotRemove,      // a journal to play back that this user may not remove afterwards
};

class CompanionCheck {
public:
    // Looks at companion, the file SQLite is about to open beside database. play_back: a journal
    // to be rolled back into the database, which SQLite removes afterwards (so this user must
    // be able to remove it: else the database would be changed and the rollback then fail).
    static CompanionCheck Before(const std::string& database, const std::string& companion,
                                 bool play_back);

    CompanionTrust trust() const { return trust_; }
    // True when SQLite may open the file: absent (it makes a new one) or allowed.
    bool ok() const {
        return trust_ == CompanionTrust::kAbsent || trust_ == CompanionTrust::kAllowed;
    }

    // After SQLite opened the file: whether the name holds what was allowed, the same file that
    // was looked at, or where none was, a plain file of this user or of the database's owner
    // (one that SQLite has just made) in a folder that is still safe.
    bool StillAllowed() const;

    const std::string& path() const { return path_; }
    // The user the verdict is about: the file's owner, or the folder's for kFolderOpen
    // ("name", or "uid N" for a number without a name).
    const std::string& who() const { return who_; }
    // The owner of the database file, in the same form.
    const std::string& database_owner() const { return database_owner_; }
    // "PATH: why it is not used" in English, empty when ok().
    std::string Describe() const;

private:
    CompanionTrust trust_ = CompanionTrust::kAbsent;
    std::string database_;
    std::string path_;
    std::string who_;
    std::string database_owner_;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace platform
