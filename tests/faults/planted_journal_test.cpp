// Another local user plants a rollback journal or a write-ahead log beside the accounting
// database in a shared folder (sticky and open to all, as a farm's shared folder or /tmp):
// pages of their choosing that SQLite would copy into the database or read as its own. Neither
// the program nor the tool uses such a file; each says whose file it is and where, and the
// database keeps every byte. The owner's own journal in the same folder is still rolled back.
// The tests need root (to make the second user) and setpriv; they skip otherwise.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <optional>
#include <string>

#include "faults/fault_run.h"
#include "support/posix/local_user.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kForeignFile =
    "会計データベースの横にある次のファイルは、データベースに書き込めない人が置いたり"
    "書き換えたりできるため、使いません（データベースは変更していません）。";
constexpr const char* kAdvice =
    "データベースの所有者が内容を確かめてから、このファイルを取り除いてください。";

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

class PlantedJournalTest : public FaultTest {
protected:
    void SetUp() override {
        std::string why;
        user_ = testing_support::SecondLocalUser(&why);
        if (!user_) {
            GTEST_SKIP() << why;
        }
        // The other user may pass through the test's folder into the shared one.
        ASSERT_EQ(::chmod(dir_.path().c_str(), 0711), 0);
        ASSERT_TRUE(fs::create_directory(farm_));
        ASSERT_EQ(::chmod(farm_.c_str(), 01777), 0);
        MakeSampleDatabase();
        const std::string shared = farm_ + "/books.db";
        fs::rename(db_, shared);
        db_ = shared;
        export_k1_ = Kavjet({"export", db_, "K1"});
    }

    // The file that hands a changed copy of the database over (K1's costs ten times, K2 gone):
    // the journal of a change that would roll the copy back to them, or the log holding them.
    std::string CraftPages(bool wal) {
        const std::string copy = dir_.File("evil.db");
        const std::string crafted = dir_.File(wal ? "evil.wal" : "evil.journal");
        fs::copy_file(db_, copy);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
        const std::string changes =
            "UPDATE assets SET cost = cost * 10 WHERE set_id = (SELECT id FROM data_sets WHERE "
            "data_id = 'K1'); DELETE FROM assets WHERE set_id = (SELECT id FROM data_sets WHERE "
            "data_id = 'K2'); DELETE FROM data_sets WHERE data_id = 'K2';";
        if (wal) {
            Exec(db, "PRAGMA wal_autocheckpoint = 0; " + changes);
            fs::copy_file(copy + "-wal", crafted);
        } else {
            Exec(db, changes);
            // A change to every page, caught half-way: its journal holds the pages above.
            Exec(db, "PRAGMA cache_size = 2; BEGIN; DELETE FROM assets; DELETE FROM data_sets;");
            fs::copy_file(copy + "-journal", crafted);
            Exec(db, "ROLLBACK;");
        }
        sqlite3_close(db);
        ::chmod(crafted.c_str(), 0644);
        return crafted;
    }

    // The other user copies the file into the shared folder; true when it is there, theirs.
    bool Plant(const std::string& from, const std::string& to) {
        std::vector<std::string> argv = testing_support::AsUser(*user_);
        argv.insert(argv.end(), {"/bin/cp", from, to});
        Child cp = Child::Start(argv, {}, dir_.File("cp.out"), dir_.File("cp.err"));
        cp.Wait(std::chrono::seconds(10));
        struct stat st {};
        return ::lstat(to.c_str(), &st) == 0 && st.st_uid == user_->uid;
    }

    // Puts in the shared folder the owner's database of 3,000 assets as a writer of theirs left
    // it, stopped half-way through a change: changed pages written, the journal that undoes
    // them beside it. Its export from before the change.
    std::string LeaveAnInterruptedChange() {
        const std::string writing = dir_.File("writing.db");
        MakeLargeDatabase(writing, 3000);  // large enough for changed pages to reach the file
        const std::string before = Kavjet({"export", writing, "K1"});
        sqlite3* writer = nullptr;
        EXPECT_EQ(sqlite3_open(writing.c_str(), &writer), SQLITE_OK);
        Exec(writer, "PRAGMA cache_size = 2; BEGIN; UPDATE assets SET name = name || 'x';");
        fs::copy_file(writing, db_, fs::copy_options::overwrite_existing);
        fs::copy_file(writing + "-journal", db_ + "-journal");
        Exec(writer, "ROLLBACK;");
        sqlite3_close(writer);
        return before;
    }

    std::optional<testing_support::LocalUser> user_;
    std::string farm_ = dir_.File("farm");
    std::string export_k1_;
};

TEST_F(PlantedJournalTest, AnotherUsersJournalOrLogIsNeverUsed) {
    struct Case {
        const char* what;
        bool wal;
        const char* suffix;
    };
    // The log's index ("-shm"), planted where no log is yet: it would tell the readers of the
    // log made next which of its pages to take.
    for (const Case& c : {Case{"rollback journal", false, "-journal"},
                          Case{"write-ahead log", true, "-wal"}, Case{"log index", true, "-shm"}}) {
        SCOPED_TRACE(c.what);
        if (c.wal) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
            Exec(db, "PRAGMA journal_mode = WAL;");
            sqlite3_close(db);
        }
        const std::string planted = db_ + c.suffix;
        const std::string index = dir_.Write("evil.shm", std::string(32768, '\0'));
        ::chmod(index.c_str(), 0644);
        ASSERT_TRUE(Plant(std::string(c.suffix) == "-shm" ? index : CraftPages(c.wal), planted));
        const std::string planted_bytes = Bytes(planted);
        const std::string bytes = Bytes(db_);

        const RunResult run = Host(StartFailureAnswers());
        EXPECT_EQ(run.Code(), 2) << run.err;
        EXPECT_EQ(
            run.Messages(),
            std::vector<std::string>{
                std::string(kForeignFile) + "\nファイル：" + planted + "\n所有者：" + user_->name +
                "\nデータベースの所有者（root）のファイルではありません。\n" + kAdvice});
        int status = -1;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"list", db_},
              {"export", db_, "K2"},
              {"import", db_, std::string(KAV_SOURCE_DIR) + "/data/sample/K3.json"}}) {
            const std::string said = Kavjet(args, &status);
            EXPECT_EQ(status, 1) << args[0] << ": " << said;
            EXPECT_NE(said.find(planted + " belongs to user " + user_->name +
                                ", not to the database's owner root; it was not used and "
                                "nothing was changed"),
                      std::string::npos)
                << args[0] << ": " << said;
        }
        EXPECT_TRUE(Bytes(db_) == bytes) << "the database changed";
        EXPECT_TRUE(Bytes(planted) == planted_bytes);

        // Once the owner has taken it away, every data set is there as it was.
        fs::remove(planted);
        const std::string listed = Kavjet({"list", db_}, &status);
        EXPECT_EQ(status, 0) << listed;
        EXPECT_NE(listed.find("K2\t"), std::string::npos) << listed;
        EXPECT_EQ(Kavjet({"export", db_, "K1"}), export_k1_);
        for (const char* name : {"evil.db", "evil.db-wal", "evil.db-shm", "evil.wal", "evil.shm"}) {
            fs::remove(dir_.File(name));
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            EXPECT_FALSE(fs::exists(db_ + suffix)) << "left after the readers: " << suffix;
        }
    }
}

// The owner's own journal, left by a writer of theirs that stopped half-way, in the same shared
// folder: nobody else can replace it there (the sticky bit), so the tool rolls it back as ever.
TEST_F(PlantedJournalTest, TheOwnersOwnJournalInTheSharedFolderIsRolledBack) {
    const std::string before = LeaveAnInterruptedChange();

    const std::string listed = Kavjet({"list", db_});
    EXPECT_NE(listed.find("rolled back"), std::string::npos) << listed;
    EXPECT_FALSE(fs::exists(db_ + "-journal"));
    EXPECT_EQ(Kavjet({"export", db_, "K1"}), before);
}

// A user who may write the database but not remove its owner's journal from the sticky folder:
// rolling it back would change the database and then fail to remove the journal (which would
// then undo the change again at the next open). The tool refuses before touching a page; the
// owner's own open rolls it back. Before: the pages were written, then "disk I/O error".
TEST_F(PlantedJournalTest, AJournalThisUserCouldNotRemoveIsNotRolledBack) {
    const std::string before = LeaveAnInterruptedChange();
    // The other user may write the database, and so its journal.
    ASSERT_EQ(::chmod(db_.c_str(), 0666), 0);
    ASSERT_EQ(::chmod((db_ + "-journal").c_str(), 0666), 0);
    const std::string bytes = Bytes(db_);

    std::vector<std::string> argv = testing_support::AsUser(*user_);
    argv.insert(argv.end(), {prog_ + "/kavjet", "list", db_});
    Child child = Child::Start(argv, {}, dir_.File("list.out"), dir_.File("list.err"));
    const std::optional<int> status = child.Wait(std::chrono::seconds(30));
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string said = Bytes(dir_.File("list.err"));
    EXPECT_NE(said.find(db_ + "-journal (of user root) could not be removed by this user once "
                              "rolled back"),
              std::string::npos)
        << said;
    EXPECT_TRUE(Bytes(db_) == bytes) << "a page was written";
    EXPECT_TRUE(fs::exists(db_ + "-journal"));

    const std::string listed = Kavjet({"list", db_});
    EXPECT_NE(listed.find("rolled back"), std::string::npos) << listed;
    EXPECT_EQ(Kavjet({"export", db_, "K1"}), before);
}

}  // namespace
}  // namespace faults
