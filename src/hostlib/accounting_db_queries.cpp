// Reading the accounting database: the data sets, the ledger in batches, one asset, and
// counts made by the database.
#include "hostlib/accounting_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <optional>

#include "hostlib/accounting_db_rows.h"
#include "hostlib/accounting_db_schema.h"
#include "hostlib/accounting_db_sql.h"
#include "platform/files.h"
#include "platform/shown_text.h"

namespace hostlib {

// Leaves *id untouched unless a row is found. DataSetImport::Commit relies on this: its old_id
// stays 0 for a new key, and 0 there means there is nothing to replace.
DbStatus AccountingDb::FindSetId(std::string_view data_id, const char* what,
                                 std::int64_t* id) const {
    sqlite3_stmt* stmt = statements_->set_id.Use();
    BindText(stmt, 1, data_id);
    const int rc = sqlite3_step(stmt);
    DbStatus status;
    if (rc == SQLITE_ROW) {
        *id = sqlite3_column_int64(stmt, 0);
    } else if (rc == SQLITE_DONE) {
        status = DbStatus::Fail(kJetNotFound, "no data set " + platform::ShownText(data_id));
    } else {
        status = SqlFailure(db_, what);
    }
    // The statement is shared by later calls. Left on its row it would keep a read open on the
    // connection, and the column had to be read before the reset.
    sqlite3_reset(stmt);
    return status;
}

DbStatus AccountingDb::ListDataSets(std::vector<DataSetRow>* out) const {
    out->clear();
    Statement stmt;
    // The columns are those of the opened file's version: a version 1 file lacks the
    // earlier-period columns, and naming them would make the statement fail to prepare.
    if (stmt.Prepare(db_, "SELECT " + DataSetColumns(schema_version_) +
                              " FROM data_sets ORDER BY data_id") != SQLITE_OK) {
        return SqlFailure(db_, "cannot list the data sets");
    }
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // The row is filled in place, so after a failure out still holds the rows read so far and
        // the unfinished one; callers go by the status.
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
    if (rc == SQLITE_ROW) {
        return ReadDataSetRow(stmt.get(), schema_version_, out);
    }
    if (rc == SQLITE_DONE) {
        return DbStatus::Fail(kJetNotFound, "no data set " + platform::ShownText(data_id));
    }
    return SqlFailure(db_, "cannot read the data set");
}

DbStatus AccountingDb::CountAssets(std::string_view data_id, std::int64_t* out) const {
    Statement stmt;
    // The count hangs on the data set's own row: a data set without assets gives one row holding
    // 0, while an unknown key gives no row and so kJetNotFound.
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
    // Reads batches of 1000, each starting after the last sequence number seen. 2500 assets take
    // three reads (1000, 1000, 500), and the short one ends the loop; 2000 also take three, the
    // last one empty. Each batch is a read of its own, so a caller that needs them all from one
    // state of the database calls BeginRead first.
    do {
        if (DbStatus status = ReadLedger(data_id, *from, 0, 1000, &batch); !status) {
            return status;
        }
        for (const PackedAsset& asset : batch) {
            out->push_back(UnpackAsset(asset.genka, asset.genkaho));
        }
        // back() needs an element; after an empty batch the loop ends on its size anyway.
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
    // Sized before anything can fail, so the caller finds one number per condition, all 0, even
    // after an error.
    counts->assign(conditions.size(), 0);
    std::int64_t set_id = 0;
    if (DbStatus status = FindSetId(data_id, "cannot count the assets", &set_id); !status) {
        return status;
    }
    // Tested after the lookup, so an unknown data set is reported even without conditions. An
    // empty select list would not be valid SQL.
    if (conditions.empty()) {
        return {};
    }
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        // A condition that comes out NULL takes the ELSE branch and is not counted. SUM over no
        // rows is NULL, which COALESCE turns into 0. For five assets of which three meet the
        // condition, the column gives 1+1+1+0+0 = 3.
        sql += (i == 0 ? "" : ", ") + std::string("COALESCE(SUM(CASE WHEN (") + conditions[i] +
               ") THEN 1 ELSE 0 END), 0)";
    }
    sql += " FROM assets WHERE set_id = :set_id";
    Statement stmt;
    if (stmt.Prepare(db_, sql) != SQLITE_OK) {
        return SqlFailure(db_, "cannot count the assets");
    }
    const auto bind = [&stmt](const char* name, std::int64_t value) {
        // The index is 0 when no condition mentions the name, which is allowed. A name used in
        // several conditions is one parameter, so binding it once serves them all.
        if (const int index = sqlite3_bind_parameter_index(stmt.get(), name); index > 0) {
            sqlite3_bind_int64(stmt.get(), index, value);
        }
    };
    bind(":set_id", set_id);
    bind(":period_from", period_from);
    bind(":period_to", period_to);
    // An aggregate without GROUP BY gives one row even for an empty ledger, so any other result is
    // a failure.
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) {
        return SqlFailure(db_, "cannot count the assets");
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        (*counts)[i] = sqlite3_column_int64(stmt.get(), static_cast<int>(i));
    }
    return {};
}

// Where reads through a mapping are cheaper, the ledger's pages are read so for the read
// transaction only: a file mapped by one process cannot be shortened by another on Windows,
// so the mapping is let go with the transaction, when writers may change the file again.
// SQLite caps the size at what the build allows.
constexpr const char* kMapTheFile = "PRAGMA mmap_size = 4294967296";
constexpr const char* kUnmapTheFile = "PRAGMA mmap_size = 0";

DbStatus AccountingDb::BeginRead() {
    // Calls do not nest: a second BeginRead does nothing, and the first EndRead ends the
    // transaction for both.
    if (reading_) {
        return {};
    }
    if (platform::kMapFilesForReading) {
        // Without a mapping the pages are read as before: nothing to report.
        sqlite3_exec(db_, kMapTheFile, nullptr, nullptr, nullptr);
    }
    // A plain BEGIN is deferred: SQLite takes the lock and fixes the state seen at the first read
    // that follows, not here.
    if (sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        return SqlFailure(db_, "cannot begin reading");
    }
    // Set only once BEGIN has succeeded, so that EndRead after a failed BeginRead sends no stray
    // COMMIT.
    reading_ = true;
    return {};
}

void AccountingDb::EndRead() {
    if (reading_) {
        // Nothing was changed: the end of a read cannot fail in a way that matters.
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        reading_ = false;
        if (platform::kMapFilesForReading) {
            sqlite3_exec(db_, kUnmapTheFile, nullptr, nullptr, nullptr);
        }
    }
}

// Adding 1 to the largest value would overflow, which is undefined for signed integers. So 41
// gives 42 and the largest gives nullopt, on which LoadAssets stops before it dereferences the
// value again.
std::optional<std::int64_t> NextSeq(std::int64_t seq) {
    if (seq == std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return seq + 1;
}

DbStatus AccountingDb::ReadLedger(std::string_view data_id, std::int64_t from_seq,
                                  std::int64_t skip, int limit,
                                  std::vector<PackedAsset>* out) const {
    out->clear();
    std::int64_t set_id = 0;
    if (DbStatus status = FindSetId(data_id, "cannot read the ledger", &set_id); !status) {
        return status;
    }

    // The clamp keeps a negative limit from becoming a huge size_t, and a very large one from
    // claiming memory for rows that may not exist; beyond 1024 the vector grows as usual.
    out->reserve(static_cast<std::size_t>(std::clamp(limit, 0, 1024)));  // one allocation a batch
    sqlite3_stmt* stmt = statements_->ledger.Use();
    sqlite3_bind_int64(stmt, 1, set_id);
    sqlite3_bind_int64(stmt, 2, from_seq);
    // The statement takes the limit as its third parameter and the skip as its fourth, the reverse
    // of this method's argument order.
    sqlite3_bind_int64(stmt, 3, limit);
    sqlite3_bind_int64(stmt, 4, skip);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (DbStatus status = PackLedgerRow(stmt, &out->emplace_back()); !status) {
            // This early return needs its own reset, or the shared statement would stay in the
            // middle of the ledger.
            sqlite3_reset(stmt);
            return DbStatus::Fail(status.code, "data set " + platform::ShownText(data_id) + ": " +
                                                   status.description);
        }
    }
    sqlite3_reset(stmt);
    return rc == SQLITE_DONE ? DbStatus{} : SqlFailure(db_, "cannot read the ledger");
}

// kJetNotFound has two causes here, an unknown data set or no such row in it, and the description
// tells which.
DbStatus AccountingDb::ReadAsset(std::string_view data_id, std::int64_t row_id,
                                 PackedAsset* out) const {
    std::int64_t set_id = 0;
    if (DbStatus status = FindSetId(data_id, "cannot read the asset", &set_id); !status) {
        return status;
    }
    sqlite3_stmt* stmt = statements_->asset_by_id.Use();
    sqlite3_bind_int64(stmt, 1, set_id);
    sqlite3_bind_int64(stmt, 2, row_id);
    const int rc = sqlite3_step(stmt);
    DbStatus status;
    if (rc == SQLITE_ROW) {
        status = PackLedgerRow(stmt, out);
    } else if (rc == SQLITE_DONE) {
        status = DbStatus::Fail(kJetNotFound, "no asset of row id " + std::to_string(row_id));
    } else {
        status = SqlFailure(db_, "cannot read the asset");
    }
    // Reset only after PackLedgerRow, because the column values belong to the current row and end
    // with it.
    sqlite3_reset(stmt);
    return status;
}

}  // namespace hostlib
