// The SQLite pieces the accounting database's files share: a prepared statement, a write
// transaction, binding and reading texts, and a failure as a DbStatus.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "hostlib/accounting_db.h"

namespace hostlib {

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
    sqlite3_stmt* Use() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        return stmt_;
    }
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The statements an open database keeps prepared.
struct AccountingDb::Statements {
    Statement set_id;  // ?1 data_id → the data set's id
    Statement ledger;
    Statement asset_by_id;
};

// A write transaction, rolled back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db) : db_(db) {
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Transaction() {
        if (ok_ && !done_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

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

// Binds a text, copied (the caller's text may go before the statement runs).
void BindText(sqlite3_stmt* stmt, int index, std::string_view text);
// The column's text ("" for NULL).
std::string ColumnText(sqlite3_stmt* stmt, int column);

// The connection's last failure: kJetForeignFile naming a journal or log that was refused,
// kJetInterrupted for a stopped writer's change a read-only connection cannot roll back,
// kJetNotDatabase, or else kJetDatabaseError with what failed and SQLite's reason.
DbStatus SqlFailure(sqlite3* db, const char* what);

}  // namespace hostlib
