#include "hostlib/accounting_db_sql.h"

#include <optional>
#include <utility>

#include "platform/companion_file.h"

namespace hostlib {
namespace {

// The journal or log beside the connection's database that may not be used, if one is there.
std::optional<platform::CompanionCheck> RefusedCompanion(sqlite3* db) {
    const char* name = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
    if (name == nullptr || *name == '\0') {
        return std::nullopt;
    }
    const std::string database = name;
    const bool writer = !sqlite3_db_readonly(db, "main");
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const bool play_back = writer && std::string_view(suffix) == "-journal";
        platform::CompanionCheck check =
            platform::CompanionCheck::Before(database, database + suffix, play_back);
        if (!check.ok()) {
            return check;
        }
    }
    return std::nullopt;
}

}  // namespace

void BindText(sqlite3_stmt* stmt, int index, std::string_view text) {
    sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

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

}  // namespace hostlib
