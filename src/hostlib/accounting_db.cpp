// The accounting database's file: opening it (and the checks of what is opened), making a
// new one, and closing it.
#include "hostlib/accounting_db.h"

#include <sqlite3.h>

#include <cstdio>

#include "hostlib/accounting_db_access_word.h"
#include "hostlib/accounting_db_schema.h"
#include "hostlib/accounting_db_sql.h"
#include "hostlib/guarded_vfs.h"
#include "platform/files.h"
#include "platform/shown_text.h"
#include "platform/text.h"

namespace hostlib {
namespace {

// A path as a message shows it.
std::string ShownPath(std::string_view path) {
    return platform::ShownText(platform::NativeToUtf8(path), 2 * platform::kShownChars);
}

// How long a reader waits for a database locked by a writer's commit.
constexpr int kBusyTimeoutMs = 3000;
// How long a writer waits for the lock: also for the readers to finish, and a reader holds its
// read transaction for its whole reading of a ledger (BeginRead), seconds for a large one.
constexpr int kWriterBusyTimeoutMs = 120000;

// SQLite takes file names in UTF-8 on every system; ours are native (CP932 on Windows). Every
// database is opened through the guarded file layer (its journal and log checked).
int OpenSqlite(const std::string& path, sqlite3** db, int flags) {
    return sqlite3_open_v2(platform::NativeToUtf8(path).c_str(), db, flags, GuardedVfsName());
}

// Whether SQLite's companion files of a write-ahead log are beside the database.
bool WalFilesThere(const std::string& path) {
    return platform::FileExists(path + "-wal") || platform::FileExists(path + "-shm");
}

// Removes the write-ahead log files a read-only connection leaves (it cannot remove them
// itself): a short read-write connection is opened and closed, and SQLite removes them on
// that close only when no other connection uses the database; a log holding changes is first
// written into the database, as any writer's close does. Nothing happens when the database
// cannot be opened for writing.
void TidyWalFiles(const std::string& path) {
    if (!WalFilesThere(path)) {
        return;
    }
    sqlite3* raw = nullptr;
    // SQLite may fall back to a read-only connection when the file cannot be written, and still
    // report success; the second test catches that.
    if (OpenSqlite(path, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX) == SQLITE_OK &&
        !sqlite3_db_readonly(raw, "main")) {
        // Opening alone does not touch the file. This read makes the connection join the
        // write-ahead log, without which its close would have nothing to clean up.
        sqlite3_exec(raw, "PRAGMA application_id", nullptr, nullptr, nullptr);
    }
    // The handle must be closed after a failed open as well; closing null does nothing.
    sqlite3_close_v2(raw);
}

}  // namespace

// Takes over the connection, also one whose open failed: the destructor closes it in every case.
AccountingDb::AccountingDb(sqlite3* db) : db_(db), statements_(std::make_unique<Statements>()) {}

// The order matters. The read transaction ends first, then the statements are finalized, because a
// connection with live statements is not really closed by sqlite3_close_v2. Tidying comes after
// the close, since SQLite removes the log files only when no other connection uses the database,
// and ours would be one.
AccountingDb::~AccountingDb() {
    EndRead();
    statements_.reset();
    sqlite3_close_v2(db_);
    if (!tidy_wal_path_.empty()) {
        TidyWalFiles(tidy_wal_path_);
    }
}

// Opens the database for writing just long enough for SQLite to restore it, which lets a later
// read-only Open succeed. The wrapper object serves only to close the connection on each return.
// When no journal was left behind the read simply succeeds, so calling this without need does no
// harm to the data.
DbStatus AccountingDb::RollBackInterruptedChange(const std::string& path) {
    if (!platform::RegularFileExists(path)) {
        return DbStatus::Fail(kJetNoFile, ShownPath(path) + " is not a plain file");
    }
    sqlite3* raw = nullptr;
    std::unique_ptr<AccountingDb> db;
    const int rc = OpenSqlite(path, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    db.reset(new AccountingDb(raw));
    if (rc != SQLITE_OK || sqlite3_db_readonly(raw, "main")) {
        return DbStatus::Fail(kJetInterrupted,
                              "the change a stopped writer left cannot be rolled back: the "
                              "database cannot be opened for writing");
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    // The first read of a writer rolls the journal back.
    if (sqlite3_exec(raw, "PRAGMA application_id", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return SqlFailure(raw, "cannot roll back the interrupted change");
    }
    return {};
}

DbStatus AccountingDb::Open(const std::string& path, Mode mode,
                            std::unique_ptr<AccountingDb>* out) {
    if (!platform::FileExists(path)) {
        return DbStatus::Fail(kJetNoFile,
                              "the accounting database " + ShownPath(path) + " is not there");
    }
    // SQLite would wait forever to open a pipe for reading; no such file is a database.
    if (!platform::RegularFileExists(path)) {
        return DbStatus::Fail(kJetNotDatabase, ShownPath(path) + " is not a plain file");
    }
    // A read-only connection to a database in write-ahead-log mode makes the log's companion
    // files and cannot remove them: the ones it made are removed after it closes.
    const bool wal_files_were_there = WalFilesThere(path);
    sqlite3* raw = nullptr;
    const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = OpenSqlite(path, &raw, flags);
    // The wrapper takes the handle before the result is looked at: SQLite normally hands out a
    // connection even when opening fails, and it has to stay open for SqlFailure to read the error
    // and be closed afterwards.
    std::unique_ptr<AccountingDb> db(new AccountingDb(raw));
    if (rc != SQLITE_OK) {
        return SqlFailure(raw, "cannot open the accounting database");
    }
    // A writer waits up to 120000 ms, two minutes, for long readers to finish; a reader waits 3
    // seconds, enough for a commit.
    sqlite3_busy_timeout(raw, mode == Mode::ReadWrite ? kWriterBusyTimeoutMs : kBusyTimeoutMs);
    // Keeps the result codes at their primary values, which the code compares with. SqlFailure
    // still gets the detailed code, because it asks for that one separately.
    sqlite3_extended_result_codes(raw, 0);

    // Log files that were already there belong to another connection or to a stopped writer and
    // are left alone. The path is set before the first read below, as it is that read which makes
    // the files; from here on failing returns tidy up too.
    if (mode == Mode::ReadOnly && !wal_files_were_there) {
        db->tidy_wal_path_ = path;
    }

    // Declared after db, so it is destroyed first on a failing return and no live statement stands
    // in the way of closing the connection.
    Statement pragma;
    // This is the first real read of the file. Something that is no SQLite database passes
    // sqlite3_open_v2 and fails only here.
    if (pragma.Prepare(raw, "PRAGMA application_id") != SQLITE_OK ||
        sqlite3_step(pragma.get()) != SQLITE_ROW) {
        return SqlFailure(raw, "not an accounting database");
    }
    if (sqlite3_column_int(pragma.get(), 0) != kApplicationId) {
        return DbStatus::Fail(kJetNotDatabase, ShownPath(path) + " is not an accounting database");
    }
    if (pragma.Prepare(raw, "PRAGMA user_version") != SQLITE_OK ||
        sqlite3_step(pragma.get()) != SQLITE_ROW) {
        return SqlFailure(raw, "cannot read the schema version");
    }
    const int version = sqlite3_column_int(pragma.get(), 0);
    // Older versions down to kOldestSchemaVersion are read as they are, through column lists made
    // for their version. Only an import raises them to the current one.
    if (version < kOldestSchemaVersion || version > kSchemaVersion) {
        return DbStatus::Fail(kJetWrongVersion, ShownPath(path) + " has schema version " +
                                                    std::to_string(version) +
                                                    "; this library reads versions " +
                                                    std::to_string(kOldestSchemaVersion) + " to " +
                                                    std::to_string(kSchemaVersion));
    }
    db->schema_version_ = version;
    // Preparing the shared statements also proves that the tables and asset columns exist. *out is
    // set only after this, so a failed Open leaves the caller's pointer as it was.
    if (DbStatus status = db->Prepare(); !status) {
        return status;
    }
    *out = std::move(db);
    return {};
}

DbStatus AccountingDb::Create(const std::string& path, std::string_view access_word,
                              std::unique_ptr<AccountingDb>* out) {
    if (platform::FileExists(path) || platform::DirectoryExists(path)) {
        return DbStatus::Fail(kJetBadArgument, ShownPath(path) + " already exists");
    }
    sqlite3* raw = nullptr;
    const int rc =
        OpenSqlite(path, &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    std::unique_ptr<AccountingDb> db(new AccountingDb(raw));
    if (rc != SQLITE_OK) {
        return SqlFailure(raw, "cannot create the accounting database");
    }
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    const std::string sql = "BEGIN;\n" + SchemaSql() + StoreAccessWordSql(access_word) + "COMMIT;";
    if (sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        DbStatus status = SqlFailure(raw, "cannot create the schema");
        db.reset();
        std::remove(path.c_str());
        return status;
    }
    if (DbStatus status = db->Prepare(); !status) {
        return status;
    }
    *out = std::move(db);
    return {};
}

DbStatus AccountingDb::Prepare() {
    const std::string ledger = "SELECT id, seq, " + AssetColumns() +
                               " FROM assets WHERE set_id = ?1 AND seq >= ?2 ORDER BY seq"
                               " LIMIT ?3 OFFSET ?4";
    const std::string by_id =
        "SELECT id, seq, " + AssetColumns() + " FROM assets WHERE set_id = ?1 AND id = ?2";
    if (statements_->set_id.Prepare(db_, "SELECT id FROM data_sets WHERE data_id = ?1") !=
            SQLITE_OK ||
        statements_->ledger.Prepare(db_, ledger) != SQLITE_OK ||
        statements_->asset_by_id.Prepare(db_, by_id) != SQLITE_OK) {
        return SqlFailure(db_, "the accounting database does not have the expected tables");
    }
    return {};
}

}  // namespace hostlib
