// Changing the accounting database: importing a data set (its assets one by one, then the
// data set, in one transaction) and removing one.
#include "hostlib/accounting_db.h"

#include <sqlite3.h>

#include "hostlib/accounting_db_rows.h"
#include "hostlib/accounting_db_schema.h"
#include "hostlib/accounting_db_sql.h"
#include "platform/shown_text.h"

namespace hostlib {
namespace {

// The parameters ?1 to ?n, joined by ", ".
std::string Placeholders(std::size_t n) {
    std::string text;
    for (std::size_t i = 1; i <= n; ++i) {
        text += (i == 1 ? "?" : ", ?") + std::to_string(i);
    }
    return text;
}

}  // namespace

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
        if (!UpgradeSchema(db_, schema_version_)) {
            const std::string what =
                "cannot bring the database to schema version " + std::to_string(kSchemaVersion);
            return SqlFailure(db_, what.c_str());
        }
        state->upgraded = true;
    }
    // The assets are stored before their data set: they take the id the data set will get, one
    // above any in use (by a data set or, in a database edited by hand, by a stray asset). The
    // transaction holds the write lock, so no one else takes it meanwhile.
    Statement next_id;
    if (next_id.Prepare(db_,
                        "SELECT MAX(COALESCE((SELECT MAX(id) FROM data_sets), 0),"
                        " COALESCE((SELECT MAX(set_id) FROM assets), 0)) + 1") != SQLITE_OK ||
        sqlite3_step(next_id.get()) != SQLITE_ROW) {
        return SqlFailure(db_, "cannot start the import");
    }
    state->set_id = sqlite3_column_int64(next_id.get(), 0);
    if (state->insert_asset.Prepare(db_, "INSERT INTO assets(set_id, seq, " + AssetColumns() +
                                             ") VALUES(" + Placeholders(2 + AssetFields().size()) +
                                             ")") != SQLITE_OK) {
        return SqlFailure(db_, "cannot store the assets");
    }
    out->reset(new DataSetImport(std::move(state)));
    return {};
}

DbStatus DataSetImport::Add(const AssetRow& asset) {
    State& s = *state_;
    const auto fields = AssetFields();
    if (!s.failed && asset.values.size() == fields.size()) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (auto reason = CheckFieldValue(fields[f], asset.values[f])) {
                s.failed = true;
                return DbStatus::Fail(kJetBadArgument, "assets[" + std::to_string(s.assets) +
                                                           "]: \"" + std::string(fields[f].name) +
                                                           "\": " + *reason);
            }
        }
    }
    return AddChecked(asset);  // which refuses a row of another shape, or after a failure
}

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
    // Every parameter is bound anew, and the texts stay until the row is stored.
    sqlite3_stmt* stmt = s.insert_asset.get();
    sqlite3_reset(stmt);
    sqlite3_bind_int64(stmt, 1, s.set_id);
    sqlite3_bind_int64(stmt, 2, static_cast<std::int64_t>(s.assets));
    BindAssetRow(stmt, 3, asset);
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        s.failed = true;
        return SqlFailure(s.raw, ("cannot store " + index()).c_str());
    }
    ++s.assets;
    return {};
}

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
    if (DbStatus status = s.db.FindSetId(row.data_id, "cannot store the data set", &old_id);
        !status && status.code != kJetNotFound) {
        return status;
    }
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
    if (insert_set.Prepare(
            s.raw, "INSERT INTO data_sets(id, " + DataSetColumns(kSchemaVersion) + ") VALUES(" +
                       Placeholders(1 + DataSetColumnCount(kSchemaVersion)) + ")") != SQLITE_OK) {
        return SqlFailure(s.raw, "cannot store the data set");
    }
    sqlite3_stmt* stmt = insert_set.get();
    sqlite3_bind_int64(stmt, 1, s.set_id);
    BindDataSetRow(stmt, 2, row);
    if (sqlite3_step(stmt) != SQLITE_DONE) {
        return SqlFailure(s.raw, "cannot store the data set");
    }
    if (!s.tx.Commit()) {
        return SqlFailure(s.raw, "cannot commit the import");
    }
    if (s.upgraded) {
        s.db.schema_version_ = kSchemaVersion;
    }
    return {};
}

DbStatus AccountingDb::ImportDataSet(const DataSetRow& row, const std::vector<AssetRow>& assets,
                                     bool replace) {
    const std::string where = "data set " + platform::ShownText(row.data_id);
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
    Transaction tx(db_);
    if (!tx.ok()) {
        return SqlFailure(db_, "cannot start the removal");
    }
    std::int64_t id = 0;
    if (DbStatus status = FindSetId(data_id, "cannot remove the data set", &id); !status) {
        return status;
    }
    const std::string sql = "DELETE FROM assets WHERE set_id = " + std::to_string(id) +
                            "; DELETE FROM data_sets WHERE id = " + std::to_string(id);
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK || !tx.Commit()) {
        return SqlFailure(db_, "cannot remove the data set");
    }
    return {};
}

}  // namespace hostlib
