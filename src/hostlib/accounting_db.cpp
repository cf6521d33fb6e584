// The SQLite schema of the accounting database and its reading and writing.
#include "hostlib/accounting_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <span>

#include "hostlib/guarded_vfs.h"
#include "hostlib/sha256.h"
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

// Int8, Int16, Int32 and Date share the default branch. SQLite's column types do not enforce a
// width, or even a kind, which is why PackLedgerRow tests each stored value again before it
// narrows it.
const char* SqlType(FieldType type) {
    switch (type) {
        case FieldType::Float:
        case FieldType::Double:
            return "REAL NOT NULL DEFAULT 0";
        case FieldType::Text:
            return "TEXT NOT NULL DEFAULT ''";
        default:
            return "INTEGER NOT NULL DEFAULT 0";
    }
}

// The columns of the data set's earlier periods (schema version 2): earlier_from_0 …
// earlier_from_4, then earlier_to_0 … earlier_to_4; a period not given is 0, 0.
const std::vector<std::string>& EarlierPeriodColumns() {
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> names;
        // All starts come before all ends: with five periods, positions 0 to 4 are the first days
        // and 5 to 9 the last days. ReadDataSetRow and DataSetImport::Commit walk the periods in
        // this same order, so a change here has to be made there too.
        for (const char* side : {"earlier_from_", "earlier_to_"}) {
            for (int i = 0; i < kEarlierPeriods; ++i) {
                names.push_back(side + std::to_string(i));
            }
        }
        return names;
    }();
    return columns;
}

// The schema, version kSchemaVersion.
std::string SchemaSql() {
    std::string sql =
        "CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
        "CREATE TABLE data_sets(\n"
        "  id INTEGER PRIMARY KEY,\n"
        "  data_id TEXT NOT NULL UNIQUE,\n"
        "  company_name TEXT NOT NULL DEFAULT '',\n"
        "  business_form INTEGER NOT NULL DEFAULT 0,\n"
        "  period_from INTEGER NOT NULL DEFAULT 0,\n"
        "  period_to INTEGER NOT NULL DEFAULT 0,\n"
        "  rounding_code INTEGER NOT NULL DEFAULT 0,\n";
    for (int i = 0; i < kKindCount; ++i) {
        sql += "  kind_name_" + std::to_string(i) + " TEXT NOT NULL DEFAULT '',\n";
    }
    sql += "  member_code TEXT NOT NULL DEFAULT ''";
    for (const std::string& column : EarlierPeriodColumns()) {
        sql += ",\n  " + column + " INTEGER NOT NULL DEFAULT 0";
    }
    sql +=
        ");\n"
        "CREATE TABLE assets(\n"
        "  id INTEGER PRIMARY KEY,\n"
        "  set_id INTEGER NOT NULL REFERENCES data_sets(id),\n"
        "  seq INTEGER NOT NULL,\n";
    for (const AssetField& field : AssetFields()) {
        sql += "  " + std::string(field.name) + " " + SqlType(field.type) + ",\n";
    }
    sql += "  UNIQUE(set_id, seq));\n";
    sql += "PRAGMA application_id = " + std::to_string(kApplicationId) + ";\n";
    sql += "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";\n";
    return sql;
}

// The names come in the order of AssetFields(). PackLedgerRow counts its result columns, and
// DataSetImport::Store its parameters, by that same order, so the three stay in step only through
// this table. With the prefix "a." two fields x and y give "a.x, a.y".
std::string AssetColumns(const char* prefix) {
    std::string columns;
    for (const AssetField& field : AssetFields()) {
        columns += (columns.empty() ? "" : ", ") + std::string(prefix) + std::string(field.name);
    }
    return columns;
}

// The data-set columns of a schema version, in the order ReadDataSetRow reads them.
std::string DataSetColumns(int version = kSchemaVersion) {
    std::string columns =
        "data_id, company_name, business_form, period_from, period_to, rounding_code";
    for (int i = 0; i < kKindCount; ++i) {
        columns += ", kind_name_" + std::to_string(i);
    }
    columns += ", member_code";
    // A version-1 table has no such columns, and naming them would make the whole SELECT fail to
    // prepare. Readers therefore pass the database's own version, while Commit uses the default
    // because BeginImport has upgraded the schema by then.
    if (version >= 2) {
        for (const std::string& column : EarlierPeriodColumns()) {
            columns += ", " + column;
        }
    }
    return columns;
}

// Brings a version-1 database to version 2 inside the caller's transaction: the earlier
// periods' columns, 0 for every data set (none given).
bool UpgradeSchema(sqlite3* db) {
    // SQLite adds a NOT NULL column to a table only with a default that is not NULL, so the 0 is
    // needed. The version number is written last and is part of the transaction: a rollback takes
    // back the columns and the number together.
    std::string sql;
    for (const std::string& column : EarlierPeriodColumns()) {
        sql += "ALTER TABLE data_sets ADD COLUMN " + column + " INTEGER NOT NULL DEFAULT 0;\n";
    }
    sql += "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One prepared statement, finalized on scope exit; reset and unbound on every use.
class Statement {
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const std::string& sql) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    }
    // Resetting a statement does not clear its parameters, so both calls are needed to keep a
    // value of the last use from leaking into the next. The reset's result is ignored because it
    // only repeats the error of the previous step.
    sqlite3_stmt* Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return stmt_;
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view need not outlive it.
// Parameter indexes count from 1.
void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    // The text must be fetched before its length: fetching may convert the value, and the byte
    // count then refers to the converted form. Taking the length from SQLite keeps a NUL inside
    // the text, which ControlCharacterIn can then report. An SQL NULL becomes the empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

// The journal or log beside the connection's database that may not be used, if one is there.
std::optional<platform::CompanionCheck> RefusedCompanion(sqlite3* db) {
    // SQLite gives a null or empty name for a connection without a file on disk, which has no
    // companion files to check.
    const char* name = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    const std::string database = name;
    const bool writer = !sqlite3_db_readonly(db, "main");
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        // Only a connection that can write rolls a journal back into the database, so only then is
        // the journal checked as one about to be played back.
        const bool play_back = writer && std::string_view(suffix) == "-journal";
        platform::CompanionCheck check =
            platform::CompanionCheck::Before(database, database + suffix, play_back);
        if (!check.ok()) {
            return check;
        }
    }
    return std::nullopt;
}

// Call this directly after the failing SQLite call and while the connection is still open, because
// code and message are those of the connection's latest call. The causes are tried from the most
// specific to the most general: a refused companion file, an interrupted change, then whatever
// SQLite reports. The companion files are looked up anew here, so a refused one explains the
// failure whatever code SQLite gave.
DbStatus SqlFailure(sqlite3* db, const char* what) {
    // A journal or log that may not be used was refused before a page of it was read.
    if (std::optional<platform::CompanionCheck> refused = RefusedCompanion(db)) {
        DbStatus status = DbStatus::Fail(
            kJetForeignFile, refused->Describe() + "; it was not used and nothing was changed");
        status.companion = std::move(refused);
        return status;
    }
    // A read-only connection cannot roll back the journal a stopped writer left: the data are
    // intact, but only a writer's open restores them.
    if (sqlite3_extended_errcode(db) == SQLITE_READONLY_ROLLBACK) {
        return DbStatus::Fail(kJetInterrupted,
                              "a writer stopped in the middle of a change; the change is rolled "
                              "back when the database is next opened for writing");
    }
    const int code = sqlite3_errcode(db);
    const JetResult result = (code == SQLITE_NOTADB) ? kJetNotDatabase : kJetDatabaseError;
    return DbStatus::Fail(result, std::string(what) + ": " + sqlite3_errmsg(db));
}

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

// True when the integer can be held by a field of the type (Int8, Int16, Int32 or Date), as
// CheckFieldValue judges it; checked without building a FieldValue, row after row.
bool FitsIntegerField(FieldType type, std::int64_t n) {
    switch (type) {
        case FieldType::Int8:
            return n >= -128 && n <= 127;
        case FieldType::Int16:
            return n >= -32768 && n <= 32767;
        case FieldType::Date:
            return IsValidDateValue(n);
        default:
            return n >= std::numeric_limits<std::int32_t>::min() &&
                   n <= std::numeric_limits<std::int32_t>::max();
    }
}

// Why the stored value of the column is of the wrong kind for a field of the type (a database
// edited by hand: SQLite keeps text or a real number in an integer column), or nullopt. Such
// a value is never read as a number: 'abc' would read as 0 and '1e6yen' as 1000000.
std::optional<std::string> WrongStoredType(sqlite3_stmt* stmt, int column, FieldType type) {
    // The type has to be asked before any value is fetched from the column, since a fetch may
    // convert the value and the reported type is undefined afterwards. A number field also takes a
    // stored integer, whereas an integer field refuses a real number, even 5.0. SQL NULL and blobs
    // end in the last message of their branch.
    const int stored = sqlite3_column_type(stmt, column);
    switch (type) {
        case FieldType::Float:
        case FieldType::Double:
            if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
                return std::nullopt;
            }
            return stored == SQLITE_TEXT ? "the stored value is text, not a number"
                                         : "the stored value is not a number";
        case FieldType::Text:
            if (stored == SQLITE_TEXT) {
                return std::nullopt;
            }
            return std::string("the stored value is not a text");
        default:
            if (stored == SQLITE_INTEGER) {
                return std::nullopt;
            }
            return stored == SQLITE_FLOAT  ? "the stored value is a real number, not an integer"
                   : stored == SQLITE_TEXT ? "the stored value is text, not an integer"
                                           : "the stored value is not an integer";
    }
}

// Packs one ledger row of the reader statement (row id, seq, then the asset columns).
DbStatus PackLedgerRow(sqlite3_stmt* stmt, PackedAsset* out) {
    // Clearing the records gives every byte that no field covers a defined value. It also supplies
    // the NUL that ends a text: the conversion below is given one byte less than the field's
    // width, so the field's last byte keeps this zero.
    std::memset(&out->genka, 0, sizeof out->genka);
    std::memset(&out->genkaho, 0, sizeof out->genkaho);
    // Needs no type test: id is the table's INTEGER PRIMARY KEY, in which SQLite stores nothing
    // but integers. It is read first so that the message about a bad sequence number can name the
    // row.
    out->row_id = sqlite3_column_int64(stmt, 0);
    // The sequence number orders the ledger and carries its cursor: it must be an integer.
    if (auto wrong = WrongStoredType(stmt, 1, FieldType::Int32)) {
        return DbStatus::Fail(kJetDatabaseError, "asset of row id " + std::to_string(out->row_id) +
                                                     ": its sequence number: " + *wrong);
    }
    out->seq = sqlite3_column_int64(stmt, 1);
    // Columns 0 and 1 are id and seq in both statements that are packed here; the asset columns
    // follow in AssetFields() order, one step per field.
    int column = 2;
    for (const AssetField& field : AssetFields()) {
        // The field table says in which of the two records a field lies and at which byte. Values
        // are written there with memcpy, which makes no demand on the alignment of that byte.
        unsigned char* at =
            (field.record == RecordKind::Genka ? reinterpret_cast<unsigned char*>(&out->genka)
                                               : reinterpret_cast<unsigned char*>(&out->genkaho)) +
            field.offset;
        const auto bad = [&](const std::string& reason) {
            return DbStatus::Fail(kJetDatabaseError, "asset " + std::to_string(out->seq) + ": \"" +
                                                         std::string(field.name) + "\": " + reason);
        };
        if (auto wrong = WrongStoredType(stmt, column, field.type)) {
            return bad(*wrong);
        }
        switch (field.type) {
            case FieldType::Int8:
            case FieldType::Int16:
            case FieldType::Int32:
            case FieldType::Date: {
                const std::int64_t n = sqlite3_column_int64(stmt, column);
                // After this test the narrowing casts below cannot change the value: 127 goes into
                // an Int8 field, 128 is refused. CheckFieldValue supplies the wording, with "out
                // of range" for the case that it names no reason.
                if (!FitsIntegerField(field.type, n)) {
                    return bad(CheckFieldValue(field, FieldValue{n}).value_or("out of range"));
                }
                if (field.type == FieldType::Int8) {
                    const auto x = static_cast<std::int8_t>(n);
                    std::memcpy(at, &x, 1);
                } else if (field.type == FieldType::Int16) {
                    const auto x = static_cast<std::int16_t>(n);
                    std::memcpy(at, &x, 2);
                } else {
                    const auto x = static_cast<std::int32_t>(n);
                    std::memcpy(at, &x, 4);
                }
                break;
            }
            case FieldType::Float: {
                // Single precision keeps about seven digits. DataSetImport::Store rounds in the
                // same way before it writes, so an imported value reads back as the number that
                // was stored.
                const auto x = static_cast<float>(sqlite3_column_double(stmt, column));
                std::memcpy(at, &x, sizeof x);
                break;
            }
            case FieldType::Double: {
                const double x = sqlite3_column_double(stmt, column);
                std::memcpy(at, &x, sizeof x);
                break;
            }
            case FieldType::Text: {
                // The stored bytes as they are (a TEXT value, checked above): the blob form
                // needs no copy to add a NUL, as the text form would.
                const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, column));
                const std::string_view utf8(
                    text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
                // A NUL would cut the text short in its field, a control character become '?'.
                if (auto control = ControlCharacterIn(utf8)) {
                    return bad("the stored text: " + *control);
                }
                // The limit counts CP932 bytes, not characters: a field of width 9 takes 8 bytes,
                // which is eight single-byte or four double-byte characters. A text that fails to
                // convert into that room fails the row; it is not cut.
                if (!platform::Utf8ToCp932Into(
                        utf8, std::span<char>(reinterpret_cast<char*>(at), field.width - 1u))) {
                    return bad("the stored text does not fit the record");
                }
                break;
            }
        }
        ++column;
    }
    // Comes last, after the memset and the field loop, so that neither of them overwrites it.
    StoreRowId(&out->genka, out->row_id);
    return {};
}

// A transaction rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {
        // IMMEDIATE takes the write lock here, so waiting for other connections happens at the
        // start under the busy timeout and not in the middle of the changes. SQLite does not nest
        // transactions: while a BeginRead is open on the same connection this fails and ok() is
        // false.
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        // A transaction that never began has nothing to roll back. After a failed COMMIT done_ is
        // still false, so the changes are undone here.
        if (ok_ && !done_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    bool ok() const { return ok_; }
    bool Commit() {
        done_ = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
        return done_;
    }

private:
    sqlite3* db_;
    bool ok_ = false;
    bool done_ = false;
};

std::string RandomSalt() {
    std::random_device device;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string salt;
    // Each round adds one hex digit from the low four bits of a draw, 32 digits or 128 bits in
    // all. Hex digits need no quoting, which lets Create put the salt straight into its SQL text.
    for (int i = 0; i < 32; ++i) {
        salt.push_back(kHex[device() & 15]);
    }
    return salt;
}

// Salt "ab" and word "x" give the hash of "ab:x". Stored hashes were made from this form, so
// changing it would make CheckAccessWord refuse the right word for every existing database.
std::string HashWord(std::string_view salt, std::string_view word) {
    return Sha256Hex(std::string(salt) + ":" + std::string(word));
}

}  // namespace

// The statements used again and again, prepared once per connection by Prepare and taken through
// Use(). Sharing them means that a row read from one must be finished with before the same
// statement is used again.
struct AccountingDb::Statements {
    Statement set_id;
    Statement ledger;
    Statement asset_by_id;
};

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
    const std::string salt = RandomSalt();
    // Tables, marks and both settings go in as one transaction. Salt and hash are hex text and can
    // stand inside the quotes unescaped; the access word itself is not stored.
    const std::string sql = "BEGIN;\n" + SchemaSql() +
                            "INSERT INTO settings VALUES('access_word_salt', '" + salt + "');\n" +
                            "INSERT INTO settings VALUES('access_word_hash', '" +
                            HashWord(salt, access_word) + "');\nCOMMIT;";
    if (sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The message has to be taken before the connection is closed, and the connection closed
        // before the file is removed, because Windows does not delete a file that is still open.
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
    // The parameters are the data set's id, the lowest sequence number, the row limit and the
    // number of rows to skip; ReadLedger binds them by these numbers. SQLite takes a negative
    // limit as no limit.
    const std::string ledger = "SELECT id, seq, " + AssetColumns("") +
                               " FROM assets WHERE set_id = ?1 AND seq >= ?2 ORDER BY seq"
                               " LIMIT ?3 OFFSET ?4";
    // Asks for the set as well as the row id, so an asset of another data set is not found under
    // this one.
    const std::string by_id =
        "SELECT id, seq, " + AssetColumns("") + " FROM assets WHERE set_id = ?1 AND id = ?2";
    if (statements_->set_id.Prepare(db_, "SELECT id FROM data_sets WHERE data_id = ?1") !=
            SQLITE_OK ||
        statements_->ledger.Prepare(db_, ledger) != SQLITE_OK ||
        statements_->asset_by_id.Prepare(db_, by_id) != SQLITE_OK) {
        return SqlFailure(db_, "the accounting database does not have the expected tables");
    }
    return {};
}

bool AccountingDb::CheckAccessWord(std::string_view word) const {
    Statement stmt;
    if (stmt.Prepare(db_, "SELECT key, value FROM settings WHERE key LIKE 'access_word_%'") !=
        SQLITE_OK) {
        return false;
    }
    std::string salt, hash;
    // Whatever the pattern matches besides the salt is taken for the hash, so no third setting may
    // have a key beginning with access_word_.
    while (sqlite3_step(stmt.get()) == SQLITE_ROW) {
        const std::string key = ColumnText(stmt.get(), 0);
        (key == "access_word_salt" ? salt : hash) = ColumnText(stmt.get(), 1);
    }
    // A database lacking either value accepts no word at all.
    if (salt.empty() || hash.empty()) {
        return false;
    }
    const std::string given = HashWord(salt, word);
    // The differences of all positions are gathered with OR and looked at once at the end, so the
    // running time does not show where the first difference lies. 'a' against 'b' gives 0x61 ^
    // 0x62 = 3, and a single non-zero result is enough to refuse; unequal lengths start the value
    // at 1.
    unsigned char diff = given.size() == hash.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size() && i < hash.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ hash[i]);
    }
    return diff == 0;
}

namespace {

// Reads the data-set columns (DataSetColumns(version) order); a stored value of the wrong kind
// fails, naming the column.
DbStatus ReadDataSetRow(sqlite3_stmt* stmt, int version, DataSetRow* row) {
    // c moves on only after a column was read successfully. The first bad value sets wrong, every
    // later call then returns at once, and c still points at the failing column when its name is
    // looked up for the message. The calls must therefore follow the order of DataSetColumns
    // exactly.
    int c = 0;
    std::optional<std::string> wrong;
    const auto text = [&](std::string* out) {
        if (wrong || (wrong = WrongStoredType(stmt, c, FieldType::Text))) {
            return;
        }
        std::string read = ColumnText(stmt, c);
        if (auto control = ControlCharacterIn(read)) {
            wrong = "the stored text: " + *control;
            return;
        }
        *out = std::move(read);
        ++c;
    };
    const auto integer = [&](std::int64_t* out) {
        if (wrong || (wrong = WrongStoredType(stmt, c, FieldType::Int32))) {
            return;
        }
        *out = sqlite3_column_int64(stmt, c++);
    };
    text(&row->data_id);
    text(&row->company_name);
    integer(&row->business_form);
    integer(&row->period_from);
    integer(&row->period_to);
    integer(&row->rounding_code);
    for (auto& name : row->kind_names) {
        text(&name);
    }
    text(&row->member_code);
    if (version >= 2) {
        // Every position up to the last one given: a period left out inside the list (0, 0)
        // stays, for the data set's check to refuse.
        std::array<PeriodDays, kEarlierPeriods> periods{};
        for (PeriodDays& period : periods) {
            integer(&period.first_day);
        }
        for (PeriodDays& period : periods) {
            integer(&period.last_day);
        }
        row->earlier_periods.clear();
        std::size_t given = 0;
        // given ends up one past the last period that is not 0, 0. For the stored periods A, none,
        // B, none, none it becomes 3, and the list holds A, the empty one and B; with none at all
        // it stays 0 and the list is empty.
        for (std::size_t i = 0; i < periods.size(); ++i) {
            if (periods[i] != PeriodDays{}) {
                given = i + 1;
            }
        }
        row->earlier_periods.assign(periods.begin(),
                                    periods.begin() + static_cast<std::ptrdiff_t>(given));
    }
    if (wrong) {
        return DbStatus::Fail(kJetDatabaseError, "data set " + platform::QuotedText(row->data_id) +
                                                     ": \"" + sqlite3_column_name(stmt, c) +
                                                     "\": " + *wrong);
    }
    return {};
}

}  // namespace

DbStatus AccountingDb::ListDataSets(std::vector<DataSetRow>* out) const {
    out->clear();
    Statement stmt;
    if (stmt.Prepare(db_, "SELECT " + DataSetColumns(schema_version_) +
                              " FROM data_sets ORDER BY data_id") != SQLITE_OK) {
        return SqlFailure(db_, "cannot list the data sets");
    }
    int rc;
    // The row is added before it is read. When a row fails, *out holds the good rows before it and
    // the incomplete one, so callers must go by the status and not by the size of the list.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        if (DbStatus status = ReadDataSetRow(stmt.get(), schema_version_, &out->emplace_back());
            !status) {
            return status;
        }
    }
    return rc == SQLITE_DONE ? DbStatus{} : SqlFailure(db_, "cannot list the data sets");
}

DbStatus AccountingDb::LoadDataSet(std::string_view data_id, DataSetRow* out) const {
    Statement stmt;
    if (stmt.Prepare(db_, "SELECT " + DataSetColumns(schema_version_) +
                              " FROM data_sets WHERE data_id = ?1") != SQLITE_OK) {
        return SqlFailure(db_, "cannot read the data set");
    }
    BindText(stmt.get(), 1, data_id);
    const int rc = sqlite3_step(stmt.get());
    // data_id is UNIQUE, so there is at most one row and one step is enough.
    if (rc == SQLITE_ROW) {
        return ReadDataSetRow(stmt.get(), schema_version_, out);
    }
    if (rc == SQLITE_DONE) {
        return DbStatus::Fail(kJetNotFound, "no data set " + platform::ShownText(data_id));
    }
    return SqlFailure(db_, "cannot read the data set");
}

// What an import keeps between its calls. Members are destroyed in reverse order: insert_asset is
// finalized before tx rolls back. The state refers to the database object and its connection,
// which must therefore outlive the import.
struct DataSetImport::State {
    explicit State(AccountingDb& owner, sqlite3* connection)
        : db(owner), raw(connection), tx(connection) {}
    AccountingDb& db;
    sqlite3* raw;
    Transaction tx;
    Statement insert_asset;
    std::int64_t set_id = 0;  // the id the data set will take; its assets carry it at once
    std::size_t assets = 0;
    bool failed = false;
    bool upgraded = false;  // the schema was brought to kSchemaVersion in this transaction
};

DataSetImport::DataSetImport(std::unique_ptr<State> state) : state_(std::move(state)) {}
// An import destroyed without a successful Commit is undone here, through the destructor of the
// state's transaction. Until then it holds the write lock.
DataSetImport::~DataSetImport() = default;

std::size_t DataSetImport::size() const {
    return state_->assets;
}

DbStatus AccountingDb::BeginImport(std::unique_ptr<DataSetImport>* out) {
    auto state = std::make_unique<DataSetImport::State>(*this, db_);
    if (!state->tx.ok()) {
        return SqlFailure(db_, "cannot start the import");
    }
    // An older database takes the newer columns first, in the import's transaction: a failed
    // import leaves it at its old version.
    if (schema_version_ < kSchemaVersion) {
        if (!UpgradeSchema(db_)) {
            const std::string what =
                "cannot bring the database to schema version " + std::to_string(kSchemaVersion);
            return SqlFailure(db_, what.c_str());
        }
        // Only noted for now. The database object takes the new version after the commit, so a
        // rolled-back import leaves both the file and schema_version_ at the old one.
        state->upgraded = true;
    }
    // The assets are stored before their data set: they take the id the data set will get, one
    // above any in use (by a data set or, in a database edited by hand, by a stray asset). The
    // transaction holds the write lock, so no one else takes it meanwhile.
    Statement next_id;
    // With 4 as the highest data-set id and a stray asset of set 7 the new id is 8; in an empty
    // database it is 1. A data set about to be replaced keeps its own id, so old and new assets
    // lie side by side until Commit deletes the old ones.
    if (next_id.Prepare(db_,
                        "SELECT MAX(COALESCE((SELECT MAX(id) FROM data_sets), 0),"
                        " COALESCE((SELECT MAX(set_id) FROM assets), 0)) + 1") != SQLITE_OK ||
        sqlite3_step(next_id.get()) != SQLITE_ROW) {
        return SqlFailure(db_, "cannot start the import");
    }
    state->set_id = sqlite3_column_int64(next_id.get(), 0);
    std::string placeholders = "?1, ?2";
    // ?1 is the set and ?2 the sequence number, so field f takes parameter f + 3. Store computes
    // the same numbers.
    for (std::size_t f = 0; f < AssetFields().size(); ++f) {
        placeholders += ", ?" + std::to_string(f + 3);
    }
    if (state->insert_asset.Prepare(db_, "INSERT INTO assets(set_id, seq, " + AssetColumns("") +
                                             ") VALUES(" + placeholders + ")") != SQLITE_OK) {
        return SqlFailure(db_, "cannot store the assets");
    }
    out->reset(new DataSetImport(std::move(state)));
    return {};
}

// Refuses the first bad asset for good: failed stays set, so later calls and Commit refuse as
// well, and a ledger with a gap cannot be committed. The index in the message counts the assets
// stored so far, from 0, which is the position of the refused one.
DbStatus DataSetImport::Add(const AssetRow& asset) {
    State& s = *state_;
    const auto index = [&s] { return "assets[" + std::to_string(s.assets) + "]"; };
    const auto fields = AssetFields();
    if (s.failed || asset.values.size() != fields.size()) {
        s.failed = true;
        return DbStatus::Fail(kJetBadArgument, index() + " does not hold one value per field");
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (auto reason = CheckFieldValue(fields[f], asset.values[f])) {
            s.failed = true;
            return DbStatus::Fail(
                kJetBadArgument, index() + ": \"" + std::string(fields[f].name) + "\": " + *reason);
        }
    }
    return Store(asset);
}

// For assets whose values have already passed CheckFieldValue. Only the number of values is tested
// here, so an unchecked value would be stored as it is and might be refused when the ledger is
// read.
DbStatus DataSetImport::AddChecked(const AssetRow& asset) {
    State& s = *state_;
    if (s.failed || asset.values.size() != AssetFields().size()) {
        s.failed = true;
        return DbStatus::Fail(kJetBadArgument, "assets[" + std::to_string(s.assets) +
                                                   "] does not hold one value per field");
    }
    return Store(asset);
}

DbStatus DataSetImport::Store(const AssetRow& asset) {
    State& s = *state_;
    const auto index = [&s] { return "assets[" + std::to_string(s.assets) + "]"; };
    const auto fields = AssetFields();
    // Every parameter is bound anew, and the texts stay until the row is stored.
    sqlite3_stmt* stmt = s.insert_asset.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, s.set_id);
    // The sequence numbers run 0, 1, 2 and so on without a gap, which makes the ledger's order the
    // order in which the assets were added.
    sqlite3_bind_int64(stmt, 2, static_cast<std::int64_t>(s.assets));
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const FieldValue& v = asset.values[f];
        const int p = static_cast<int>(f) + 3;
        if (const auto* n = std::get_if<std::int64_t>(&v)) {
            // A whole number given for a Float or Double field is bound as a real number, matching
            // the column's type.
            if (fields[f].type == FieldType::Float || fields[f].type == FieldType::Double) {
                sqlite3_bind_double(stmt, p, static_cast<double>(*n));
            } else {
                sqlite3_bind_int64(stmt, p, *n);
            }
        } else if (const auto* x = std::get_if<double>(&v)) {
            // A single-precision field keeps the value the record will hold.
            sqlite3_bind_double(stmt, p,
                                fields[f].type == FieldType::Float
                                    ? static_cast<double>(static_cast<float>(*x))
                                    : *x);
        } else {
            const std::string& text = std::get<std::string>(v);
            // SQLITE_STATIC saves a copy: SQLite reads the caller's bytes directly, and they live
            // until the step below is done. The statement keeps the stale pointer afterwards,
            // which is why each parameter has to be bound again before the next step.
            sqlite3_bind_text(stmt, p, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        s.failed = true;
        return SqlFailure(s.raw, ("cannot store " + index()).c_str());
    }
    ++s.assets;
    return {};
}

// Looks for a data set of the same data_id, removes it if replace allows, then adds the new row
// and commits everything since BeginImport at once. A failing return commits nothing, but the
// rollback happens only when the import object is destroyed.
DbStatus DataSetImport::Commit(const DataSetRow& row, bool replace) {
    State& s = *state_;
    const std::string where = "data set " + platform::ShownText(row.data_id);
    if (s.failed) {
        return DbStatus::Fail(kJetBadArgument, where + ": an asset could not be stored");
    }
    s.failed = true;  // whatever happens below, this import is over
    if (DbStatus status = CheckDataSet(row); !status) {
        return DbStatus::Fail(status.code, where + ": " + status.description);
    }
    std::int64_t old_id = 0;
    {
        sqlite3_stmt* stmt = s.db.statements_->set_id.Use();
        BindText(stmt, 1, row.data_id);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            old_id = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_reset(stmt);
    }
    // 0 can stand for "none" because BeginImport gives out ids from 1 upward. The old row must be
    // gone before the insert, as data_id is UNIQUE; the new assets carry another set_id and are
    // not touched by the delete.
    if (old_id != 0) {
        if (!replace) {
            return DbStatus::Fail(kJetBadArgument, where + " is already in the database");
        }
        const std::string sql = "DELETE FROM assets WHERE set_id = " + std::to_string(old_id) +
                                "; DELETE FROM data_sets WHERE id = " + std::to_string(old_id);
        if (sqlite3_exec(s.raw, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            return SqlFailure(s.raw, "cannot replace the data set");
        }
    }
    Statement insert_set;
    std::string placeholders = "?1";
    // The 20 covers the id, the six columns up to rounding_code, the kind names and member_code,
    // which leaves 12 for the kind names. It has to change together with kKindCount and the list
    // in DataSetColumns.
    for (int i = 2; i <= 20 + 2 * kEarlierPeriods; ++i) {
        placeholders += ", ?" + std::to_string(i);
    }
    if (insert_set.Prepare(s.raw, "INSERT INTO data_sets(id, " + DataSetColumns() + ") VALUES(" +
                                      placeholders + ")") != SQLITE_OK) {
        return SqlFailure(s.raw, "cannot store the data set");
    }
    sqlite3_stmt* stmt = insert_set.get();
    // p counts through id and then the columns of DataSetColumns() in their order; nothing but
    // this order ties a value to its column.
    int p = 1;
    sqlite3_bind_int64(stmt, p++, s.set_id);
    BindText(stmt, p++, row.data_id);
    BindText(stmt, p++, row.company_name);
    sqlite3_bind_int64(stmt, p++, row.business_form);
    sqlite3_bind_int64(stmt, p++, row.period_from);
    sqlite3_bind_int64(stmt, p++, row.period_to);
    sqlite3_bind_int64(stmt, p++, row.rounding_code);
    for (const auto& name : row.kind_names) {
        BindText(stmt, p++, name);
    }
    BindText(stmt, p++, row.member_code);
    // The first pass binds every first day, the second every last day, as the columns are laid
    // out. Two given periods fill earlier_from_0 and earlier_from_1, then three zeros, then the
    // same again for the ends.
    for (const auto day : {&PeriodDays::first_day, &PeriodDays::last_day}) {
        for (std::size_t i = 0; i < kEarlierPeriods; ++i) {
            sqlite3_bind_int64(stmt, p++,
                               i < row.earlier_periods.size() ? row.earlier_periods[i].*day : 0);
        }
    }
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        return SqlFailure(s.raw, "cannot store the data set");
    }
    if (!s.tx.Commit()) {
        return SqlFailure(s.raw, "cannot commit the import");
    }
    // Only now is the upgrade permanent, and later reads on this connection may name the newer
    // columns.
    if (s.upgraded) {
        s.db.schema_version_ = kSchemaVersion;
    }
    return {};
}

DbStatus AccountingDb::ImportDataSet(const DataSetRow& row, const std::vector<AssetRow>& assets,
                                     bool replace) {
    const std::string where = "data set " + platform::ShownText(row.data_id);
    // Commit makes this check too, but doing it first refuses a bad row before any asset is
    // written or the write lock is taken. On any later failure the import object goes out of scope
    // and everything is rolled back.
    if (DbStatus status = CheckDataSet(row); !status) {
        return DbStatus::Fail(status.code, where + ": " + status.description);
    }
    std::unique_ptr<DataSetImport> import;
    if (DbStatus status = BeginImport(&import); !status) {
        return status;
    }
    for (const AssetRow& asset : assets) {
        if (DbStatus status = import->Add(asset); !status) {
            return DbStatus::Fail(status.code, where + ": " + status.description);
        }
    }
    return import->Commit(row, replace);
}

DbStatus AccountingDb::RemoveDataSet(std::string_view data_id) {
    // The write lock is taken before the id is looked up, so no other connection can replace the
    // data set between the lookup and the delete. Every early return rolls back.
    Transaction tx(db_);
    if (!tx.ok()) {
        return SqlFailure(db_, "cannot start the removal");
    }
    sqlite3_stmt* stmt = statements_->set_id.Use();
    BindText(stmt, 1, data_id);
    if (sqlite3_step(stmt) != SQLITE_ROW) {
        return DbStatus::Fail(kJetNotFound, "no data set " + platform::ShownText(data_id));
    }
    const std::int64_t id = sqlite3_column_int64(stmt, 0);
    sqlite3_reset(stmt);
    const std::string sql = "DELETE FROM assets WHERE set_id = " + std::to_string(id) +
                            "; DELETE FROM data_sets WHERE id = " + std::to_string(id);
    // The commit is tried only when both deletes succeeded, so assets cannot lose their data set
    // or the reverse.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK || !tx.Commit()) {
        return SqlFailure(db_, "cannot remove the data set");
    }
    return {};
}

DbStatus AccountingDb::CountAssets(std::string_view data_id, std::int64_t* out) const {
    Statement stmt;
    // Counting inside a row of data_sets tells two cases apart: a data set without assets gives
    // one row holding 0, a missing data set gives no row.
    if (stmt.Prepare(db_,
                     "SELECT (SELECT COUNT(*) FROM assets WHERE set_id = data_sets.id)"
                     " FROM data_sets WHERE data_id = ?1") != SQLITE_OK) {
        return SqlFailure(db_, "cannot count the assets");
    }
    BindText(stmt.get(), 1, data_id);
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        *out = sqlite3_column_int64(stmt.get(), 0);
        return {};
    }
    return rc == SQLITE_DONE ? DbStatus::Fail(kJetNotFound, "no data set " + std::string(data_id))
                             : SqlFailure(db_, "cannot count the assets");
}

DbStatus AccountingDb::LoadAssets(std::string_view data_id, std::vector<AssetRow>* out) const {
    out->clear();
    std::vector<PackedAsset> batch;
    std::optional<std::int64_t> from = kFirstSeq;
    // Reads batches of 1000, each starting just after the last sequence number seen, so gaps in
    // the numbering do no harm. 2500 assets take batches of 1000, 1000 and 500; 2000 take a third,
    // empty one. Without BeginRead each batch is a read of its own, and a writer may commit
    // between two of them.
    do {
        if (DbStatus status = ReadLedger(data_id, *from, 0, 1000, &batch); !status) {
            return status;
        }
        for (const PackedAsset& asset : batch) {
            out->push_back(UnpackAsset(asset.genka, asset.genkaho));
        }
        if (!batch.empty()) {
            from = NextSeq(batch.back().seq);
        }
    } while (batch.size() == 1000 && from);
    return {};
}

DbStatus AccountingDb::TallyAssets(std::string_view data_id,
                                   std::span<const std::string> conditions,
                                   std::int64_t period_from, std::int64_t period_to,
                                   std::vector<std::int64_t>* counts) const {
    // Sized and zeroed before anything can fail, so the caller finds one count per condition even
    // after an error.
    counts->assign(conditions.size(), 0);
    sqlite3_stmt* set = statements_->set_id.Use();
    BindText(set, 1, data_id);
    const int found = sqlite3_step(set);
    if (found != SQLITE_ROW) {
        sqlite3_reset(set);
        return found == SQLITE_DONE
                   ? DbStatus::Fail(kJetNotFound, "no data set " + platform::ShownText(data_id))
                   : SqlFailure(db_, "cannot count the assets");
    }
    const std::int64_t set_id = sqlite3_column_int64(set, 0);
    sqlite3_reset(set);
    // An empty SELECT list would be no valid SQL. The data set has been looked up by now, so a
    // missing one is reported even without conditions.
    if (conditions.empty()) {
        return {};
    }
    std::string sql = "SELECT ";
    // Each condition must be a complete SQL expression over the columns of assets; the parentheses
    // keep its operators together. All of them are counted in one pass over the ledger. A
    // condition that comes out NULL for an asset falls into ELSE and adds 0, and COALESCE turns
    // the NULL that SUM gives for no assets into 0.
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sql += (i == 0 ? "" : ", ") + std::string("COALESCE(SUM(CASE WHEN (") + conditions[i] +
               ") THEN 1 ELSE 0 END), 0)";
    }
    sql += " FROM assets WHERE set_id = :set_id";
    Statement stmt;
    if (stmt.Prepare(db_, sql) != SQLITE_OK) {
        return SqlFailure(db_, "cannot count the assets");
    }
    const auto bind = [&stmt](const char* name, std::int64_t value) {
        // A name that no condition uses has index 0 and is skipped, so conditions need not mention
        // the period.
        if (const int index = sqlite3_bind_parameter_index(stmt.get(), name); index > 0) {
            sqlite3_bind_int64(stmt.get(), index, value);
        }
    };
    bind(":set_id", set_id);
    bind(":period_from", period_from);
    bind(":period_to", period_to);
    // An aggregate without GROUP BY gives exactly one row, also for an empty ledger, so anything
    // else is an error.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        return SqlFailure(db_, "cannot count the assets");
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        (*counts)[i] = sqlite3_column_int64(stmt.get(), static_cast<int>(i));
    }
    return {};
}

DbStatus AccountingDb::BeginRead() {
    // Calls are not counted: a second BeginRead does nothing, and the first EndRead ends the
    // reading for all. The plain BEGIN fixes the state that is seen only at the first read after
    // it. While it is open, BeginImport and RemoveDataSet on this object cannot start their own
    // transaction.
    if (reading_) {
        return {};
    }
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return SqlFailure(db_, "cannot begin reading");
    }
    reading_ = true;
    return {};
}

void AccountingDb::EndRead() {
    if (reading_) {
        // Nothing was changed: the end of a read cannot fail in a way that matters.
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        reading_ = false;
    }
}

std::optional<std::int64_t> NextSeq(std::int64_t seq) {
    // Adding 1 to the largest value would overflow, which is undefined for signed integers;
    // nullopt tells the caller that no later number exists.
    if (seq == std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return seq + 1;
}

DbStatus AccountingDb::ReadLedger(std::string_view data_id, std::int64_t from_seq,
                                  std::int64_t skip, int limit,
                                  std::vector<PackedAsset>* out) const {
    // *out is emptied first, also for a data set that is not found. from_seq is inclusive, and
    // skip counts rows from there, not sequence numbers: with the numbers 0, 5, 9, a from_seq of 1
    // and a skip of 1 the reading starts at 9.
    out->clear();
    sqlite3_stmt* set = statements_->set_id.Use();
    BindText(set, 1, data_id);
    const int found = sqlite3_step(set);
    if (found != SQLITE_ROW) {
        return found == SQLITE_DONE
                   ? DbStatus::Fail(kJetNotFound, "no data set " + platform::ShownText(data_id))
                   : SqlFailure(db_, "cannot read the ledger");
    }
    const std::int64_t set_id = sqlite3_column_int64(set, 0);
    sqlite3_reset(set);

    // The clamp bounds only the memory taken in advance: 1000 reserves 1000, -1 reserves none, a
    // million reserves 1024, and the vector grows from there as rows arrive.
    out->reserve(static_cast<std::size_t>(std::clamp(limit, 0, 1024)));  // one allocation a batch
    sqlite3_stmt* stmt = statements_->ledger.Use();
    sqlite3_bind_int64(stmt, 1, set_id);
    sqlite3_bind_int64(stmt, 2, from_seq);
    sqlite3_bind_int64(stmt, 3, limit);
    sqlite3_bind_int64(stmt, 4, skip);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (DbStatus status = PackLedgerRow(stmt, &out->emplace_back()); !status) {
            // Both ways out of the loop reset the statement. Left in the middle of its rows it
            // would keep a read open and hold up a writer's commit. After a failure here *out
            // still holds the rows before the bad one and the bad one itself.
            sqlite3_reset(stmt);
            return DbStatus::Fail(status.code, "data set " + platform::ShownText(data_id) + ": " +
                                                   status.description);
        }
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? DbStatus{} : SqlFailure(db_, "cannot read the ledger");
}

DbStatus AccountingDb::ReadAsset(std::string_view data_id, std::int64_t row_id,
                                 PackedAsset* out) const {
    sqlite3_stmt* set = statements_->set_id.Use();
    BindText(set, 1, data_id);
    if (sqlite3_step(set) != SQLITE_ROW) {
        sqlite3_reset(set);
        return DbStatus::Fail(kJetNotFound, "no data set " + platform::ShownText(data_id));
    }
    const std::int64_t set_id = sqlite3_column_int64(set, 0);
    sqlite3_reset(set);
    sqlite3_stmt* stmt = statements_->asset_by_id.Use();
    sqlite3_bind_int64(stmt, 1, set_id);
    sqlite3_bind_int64(stmt, 2, row_id);
    const int rc = sqlite3_step(stmt);
    // The status is made before the statement is reset, because the row's values are gone after
    // the reset.
    DbStatus status;
    if (rc == SQLITE_ROW) {
        status = PackLedgerRow(stmt, out);
    } else if (rc == SQLITE_DONE) {
        status = DbStatus::Fail(kJetNotFound, "no asset of row id " + std::to_string(row_id));
    } else {
        status = SqlFailure(db_, "cannot read the asset");
    }
    sqlite3_reset(stmt);
    return status;
}

}  // namespace hostlib
