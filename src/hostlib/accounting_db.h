// The accounting database: one SQLite file holding the data sets (the management part) and
// their fixed-asset ledgers. Its columns are the field tables here (AssetFields(),
// DataSetFields()), its schema has a version (kSchemaVersion); text is stored as UTF-8 and
// becomes CP932 when a row is packed into its records.
//
// The code: accounting_db.cpp opens and makes the file, accounting_db_schema the tables,
// accounting_db_sql the statements, accounting_db_rows the rows and their values,
// accounting_db_access_word the access word, accounting_db_import the changes and
// accounting_db_queries the reading; asset_fields.cpp holds the field tables and checks.
//
// Errors: operations return DbStatus (ok, a JetResult code and a description naming the data
// set, the asset and the field where one is involved). Opening read-only never changes the
// file; every change is one transaction, so a failed import leaves nothing behind.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hostlib/jet_access.h"
#include "hostlib/records.h"
#include "platform/companion_file.h"

struct sqlite3;

namespace hostlib {

// Version 2 added the data set's earlier periods (data_sets.earlier_from_*, earlier_to_*).
// A version-1 database is read as one whose data sets give none, and is brought to version 2
// by the first import into it.
inline constexpr int kSchemaVersion = 2;
inline constexpr int kOldestSchemaVersion = 1;
// PRAGMA application_id of an accounting database ("KAVJ").
inline constexpr std::int32_t kApplicationId = 0x4B41564A;

// The result of a database operation.
struct DbStatus {
    JetResult code = kJetOk;
    std::string description;  // empty when ok
    // kJetForeignFile: the journal or log beside the database that was not used.
    std::optional<platform::CompanionCheck> companion;

    bool ok() const { return code == kJetOk; }
    explicit operator bool() const { return ok(); }
    static DbStatus Fail(JetResult code, std::string description) {
        return {code, std::move(description), std::nullopt};
    }
};

// --- Fields of a ledger asset (its S_GENKA and S_GENKAHO records) ---------------------------

enum class FieldType { Int8, Int16, Int32, Float, Double, Date, Text };
enum class RecordKind { Genka, GenkaHo };

struct AssetField {
    std::string_view name;  // key of the data-set file and column of the assets table
    RecordKind record;
    FieldType type;
    std::uint16_t offset;  // in the record
    std::uint16_t width;   // bytes in the record; text: including the NUL
};

// The asset fields, in the order of the data-set file format.
std::span<const AssetField> AssetFields();
// The field of that name, or null.
const AssetField* FindAssetField(std::string_view name);

// One value as stored: integers (Int*, Date), reals (Float, Double), UTF-8 text.
using FieldValue = std::variant<std::int64_t, double, std::string>;

// Why the value cannot be held by the field (wrong kind of value, out of its type's range,
// not a calendar date, text not in CP932 or too long), or nullopt when it can.
std::optional<std::string> CheckFieldValue(const AssetField& field, const FieldValue& value);

// Why a text cannot be kept as it is by a record field and the interchange file: it holds a NUL
// (the field would end there) or a control character the file cannot hold (all below U+0020
// but tab, line feed and carriage return, and U+007F; the writer would put '?' for it); nullopt
// when it holds none.
std::optional<std::string> ControlCharacterIn(std::string_view utf8);

// True for 0 and for a real calendar date written yyyymmdd (years 1 to 9999).
bool IsValidDateValue(std::int64_t yyyymmdd);

// One asset: a value per AssetFields() entry, in the same order (0 or "" when unset).
struct AssetRow {
    AssetRow();
    std::vector<FieldValue> values;

    FieldValue& at(std::string_view name);
    const FieldValue& at(std::string_view name) const;
    bool operator==(const AssetRow&) const = default;
};

// A fiscal period as its first and last day (yyyymmdd).
struct PeriodDays {
    std::int64_t first_day = 0;
    std::int64_t last_day = 0;
    bool operator==(const PeriodDays&) const = default;
};

// One data set: what the control records S_KANRI, S_KANRI2, S_KANRI3 and S_ENV hold.
struct DataSetRow {
    std::string data_id;
    std::string company_name;
    std::int64_t business_form = 0;
    std::int64_t period_from = 0;  // yyyymmdd
    std::int64_t period_to = 0;
    std::int64_t rounding_code = 0;
    std::array<std::string, kKindCount> kind_names;
    std::string member_code;
    // The periods before the current one, oldest first, when the data set gives them (at most
    // kEarlierPeriods); empty when it gives none and they are derived a year back each.
    std::vector<PeriodDays> earlier_periods;
    bool operator==(const DataSetRow&) const = default;
};

// --- Fields of a data set (the data_sets table) ----------------------------------------------

// One field of a data set, or a numbered run of them (the kind names, the earlier periods'
// first and last days): its column of the data_sets table (a run's are name_0, name_1, …),
// the key of the data-set file that holds it, and the record field's type and width, by which
// its values are checked as an asset field's are.
struct DataSetField {
    std::string_view name;
    std::string_view key;  // a run's values are one list of the file (two runs share one)
    FieldType type;
    std::uint16_t width;  // bytes in the record; text: including the NUL
    std::uint8_t count;   // 1, or the fields of the run
    std::uint8_t since;   // the schema version that added the column(s)
    // The value of entry i of the field (0 for a single one) in a row, and the setting of it
    // (the value of the field's type: an integer or a text).
    FieldValue (*get)(const DataSetRow& row, std::size_t i);
    void (*set)(DataSetRow* row, std::size_t i, FieldValue value);
};

// The data-set fields in the order of the data_sets columns; the first is the data set's key.
std::span<const DataSetField> DataSetFields();
// The field of that name, or null.
const DataSetField* FindDataSetField(std::string_view name);
// The field as the value checks take it (CheckFieldValue).
AssetField CheckedAs(const DataSetField& field);

// Checks the data set's own fields (not its assets); the description names the field.
DbStatus CheckDataSet(const DataSetRow& row);

// Records of an asset / a data set. Packing fails (description names the field) when a
// stored value does not fit its record field; records are zero-filled first.
DbStatus PackAsset(const AssetRow& row, S_GENKA* genka, S_GENKAHO* genkaho);
AssetRow UnpackAsset(const S_GENKA& genka, const S_GENKAHO& genkaho);
DbStatus PackDataSet(const DataSetRow& row, S_KANRI* kanri, S_KANRI2* kanri2, S_KANRI3* kanri3,
                     S_ENV* env);

// An asset's library row id, kept in the first bytes of its ledger record.
void StoreRowId(S_GENKA* genka, std::int64_t row_id);
std::int64_t LoadRowId(const S_GENKA& genka);

// An asset as the ledger reader hands it out: both records, packed.
struct PackedAsset {
    std::int64_t row_id = 0;
    std::int64_t seq = 0;
    S_GENKA genka{};
    S_GENKAHO genkaho{};
};

// The first sequence number of a ledger, and the one after seq (none after the largest).
inline constexpr std::int64_t kFirstSeq = std::numeric_limits<std::int64_t>::min();
std::optional<std::int64_t> NextSeq(std::int64_t seq);

class AccountingDb;

// One data set stored while its assets arrive one by one (as a data-set file is read), so
// that no asset need be held: Add stores each asset in turn, Commit stores the data set and
// makes the whole visible. It is one transaction, begun by AccountingDb::BeginImport; an
// import destroyed without a successful Commit leaves the database as it was. The database
// outlives the import and serves nothing else meanwhile.
class DataSetImport {
public:
    ~DataSetImport();
    DataSetImport(const DataSetImport&) = delete;
    DataSetImport& operator=(const DataSetImport&) = delete;

    // Checks the asset's values and stores it as the next one; the description names the
    // asset ("assets[I]") and the field. After a failure the import can only be abandoned.
    DbStatus Add(const AssetRow& asset);
    // The same for an asset each of whose values has passed CheckFieldValue already (as the
    // data-set file reader checks them while it reads): they are not checked again.
    DbStatus AddChecked(const AssetRow& asset);
    // Checks and stores the data set (kJetBadArgument when one of that key exists and replace
    // is false; with replace, the old one and its assets go) and commits. The description
    // names the data set.
    DbStatus Commit(const DataSetRow& row, bool replace);
    // The assets stored so far.
    std::size_t size() const;

private:
    friend class AccountingDb;
    struct State;
    explicit DataSetImport(std::unique_ptr<State> state);
    DbStatus Store(const AssetRow& asset);
    std::unique_ptr<State> state_;
};

class AccountingDb {
public:
    enum class Mode { ReadOnly, ReadWrite };

    // Opens an existing accounting database of schema version kOldestSchemaVersion to
    // kSchemaVersion (an older one is read as it is; an import brings it to kSchemaVersion).
    // Fails with kJetNoFile, kJetNotDatabase, kJetWrongVersion or kJetDatabaseError, and read-only
    // with kJetInterrupted when a writer stopped in the middle of a change (a read-write open rolls
    // that change back). A journal or log beside it that someone who may not write the database
    // could have placed or changed is never used (platform/companion_file.h): kJetForeignFile,
    // naming it, and nothing is touched. A locked database is waited for a bounded time. A
    // read-only open leaves the folder as it was: the write-ahead-log files it makes are removed
    // when it closes.
    static DbStatus Open(const std::string& path, Mode mode, std::unique_ptr<AccountingDb>* out);
    // Rolls back the change a stopped writer left (what opening for writing does), so that
    // read-only opens work again. kJetForeignFile, nothing touched, for a journal that may not
    // be used, or one this user could not remove once rolled back.
    static DbStatus RollBackInterruptedChange(const std::string& path);
    // Makes a new, empty accounting database storing the access word (as a salted hash).
    // Fails when the file already exists.
    static DbStatus Create(const std::string& path, std::string_view access_word,
                           std::unique_ptr<AccountingDb>* out);

    ~AccountingDb();
    AccountingDb(const AccountingDb&) = delete;
    AccountingDb& operator=(const AccountingDb&) = delete;

    // True when the word is the one stored. The word itself is never kept or reported.
    bool CheckAccessWord(std::string_view word) const;

    DbStatus ListDataSets(std::vector<DataSetRow>* out) const;
    // kJetNotFound when there is no data set of that key.
    DbStatus LoadDataSet(std::string_view data_id, DataSetRow* out) const;

    // Adds the data set and its assets in one transaction; every value is checked first.
    // kJetBadArgument when the data set exists and replace is false (or a value is bad).
    DbStatus ImportDataSet(const DataSetRow& row, const std::vector<AssetRow>& assets,
                           bool replace);
    // Begins an import whose assets are added one at a time (see DataSetImport).
    DbStatus BeginImport(std::unique_ptr<DataSetImport>* out);
    // kJetNotFound when there is none.
    DbStatus RemoveDataSet(std::string_view data_id);

    // The number of the data set's assets, counted by the database; kJetNotFound when there is
    // no data set of that key.
    DbStatus CountAssets(std::string_view data_id, std::int64_t* out) const;
    // The data set's assets in sequence order (for export).
    DbStatus LoadAssets(std::string_view data_id, std::vector<AssetRow>* out) const;

    // Counts the data set's assets that meet each condition, in one reading of its rows
    // without packing them. A condition is an SQL expression over the columns of the assets
    // table that the program itself writes (never outside input); :period_from and :period_to
    // in it stand for the two days given. counts gets one number per condition.
    DbStatus TallyAssets(std::string_view data_id, std::span<const std::string> conditions,
                         std::int64_t period_from, std::int64_t period_to,
                         std::vector<std::int64_t>* counts) const;

    // A read transaction: every read between BeginRead and EndRead sees one state of the
    // database, and the file is locked and checked once for all of them rather than once per
    // statement. A writer meanwhile waits (rollback journal) or writes beside it (write-ahead
    // log) and its change is seen after EndRead. EndRead ends it; nothing happens without one.
    DbStatus BeginRead();
    void EndRead();

    // The ledger reader: up to limit packed assets of the data set whose sequence number is
    // from_seq or more, in sequence order, skipping the first `skip` of them. kFirstSeq reads
    // from the start (negative sequence numbers too); the next batch starts at NextSeq of the
    // last one read. A stored value of the wrong kind (a sequence number or an integer field
    // holding text or a real number, an amount holding text) fails with kJetDatabaseError,
    // as a value outside its field does.
    DbStatus ReadLedger(std::string_view data_id, std::int64_t from_seq, std::int64_t skip,
                        int limit, std::vector<PackedAsset>* out) const;
    // One packed asset of the data set by its row id; kJetNotFound when not there.
    DbStatus ReadAsset(std::string_view data_id, std::int64_t row_id, PackedAsset* out) const;

private:
    friend class DataSetImport;
    struct Statements;
    explicit AccountingDb(sqlite3* db);
    DbStatus Prepare();
    // The id of the data set of that key: kJetNotFound when there is none, else a failure of
    // what was being done.
    DbStatus FindSetId(std::string_view data_id, const char* what, std::int64_t* id) const;

    sqlite3* db_;
    int schema_version_ = kSchemaVersion;  // of the file opened (kOldestSchemaVersion or later)
    std::unique_ptr<Statements> statements_;
    std::string tidy_wal_path_;  // a read-only open's write-ahead-log files to remove on close
    bool reading_ = false;       // a read transaction of BeginRead is open
};

}  // namespace hostlib
