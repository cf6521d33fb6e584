// The accounting database on its own: the file it makes, the versions it reads, the access
// word, an import as one transaction, and what reading a stored row refuses.
#include "hostlib/accounting_db.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/sql.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

using hostlib::AccountingDb;
using hostlib::AssetRow;
using hostlib::DataSetImport;
using hostlib::DataSetRow;
using hostlib::DbStatus;
using hostlib::FieldValue;
using hostlib::PackedAsset;
using testing::HasSubstr;
using testing_support::SampleAsset;
using testing_support::SampleDataSet;
using testing_support::Sql;
using testing_support::TempDir;

// Each test gets its own fixture object, and SetUp puts a new sample database in that object's own
// folder, so a test may damage or replace the file without touching another. The helpers open the
// database anew on each call. In a line such as Open()->ImportDataSet(...) the database object
// lives only to the end of that statement, which keeps it out of the way of the raw SQL and the
// byte comparisons that follow.
class AccountingDbTest : public testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("accounting.db");
        ASSERT_TRUE(testing_support::MakeTestDatabase(path_, {}));
    }

    // EXPECT is used here because the ASSERT macros return without a value and so can't stand in a
    // function that returns one. A refused open is recorded as a test failure with its
    // description.
    std::unique_ptr<AccountingDb> Open(AccountingDb::Mode mode = AccountingDb::Mode::ReadWrite) {
        std::unique_ptr<AccountingDb> db;
        const DbStatus status = AccountingDb::Open(path_, mode, &db);
        EXPECT_TRUE(status.ok()) << status.description;
        return db;
    }
    // Stores a new data set: replace is passed as false, so a data_id already in the file makes
    // this fail. The ASSERT leaves only this helper. The calling test is marked as failed but goes
    // on with its next line.
    void Import(const DataSetRow& row, const std::vector<AssetRow>& assets) {
        const DbStatus status = Open()->ImportDataSet(row, assets, false);
        ASSERT_TRUE(status.ok()) << status.description;
    }
    // Reads from the lowest sequence number, skipping none, and takes at most 1000 assets, so a
    // test with more than that must call ReadLedger itself. The status goes back to the caller
    // because some reads are expected to be judged by it and not by the size of the result.
    std::vector<PackedAsset> Ledger(const std::string& data_id, DbStatus* status) {
        std::vector<PackedAsset> assets;
        *status = Open(AccountingDb::Mode::ReadOnly)
                      ->ReadLedger(data_id, hostlib::kFirstSeq, 0, 1000, &assets);
        return assets;
    }

    TempDir dir_;
    std::string path_;
};

// A data set giving every field, three earlier periods among them.
DataSetRow FullDataSet(const std::string& data_id) {
    // Starts from the sample row and changes the fields the sample may leave at their defaults.
    // Index 11 is the last of the twelve kind names, and three periods fill three of the five
    // earlier_from and earlier_to column pairs, so a test that compares the whole row also covers
    // a list that is partly filled.
    DataSetRow row = SampleDataSet(data_id);
    row.business_form = 2;
    row.rounding_code = 1;
    row.member_code = "M-0012";
    row.kind_names[11] = "予備";
    row.earlier_periods = {{20200401, 20210331}, {20210401, 20220331}, {20220401, 20230331}};
    return row;
}

// --- The file ------------------------------------------------------------------------------

// The tables as every existing database has them: the columns, their order, types and
// defaults are the file format, which the library must keep.
constexpr const char* kExpectedSchema[] = {
    "settings|CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "data_sets|CREATE TABLE data_sets(\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  data_id TEXT NOT NULL UNIQUE,\n"
    "  company_name TEXT NOT NULL DEFAULT '',\n"
    "  business_form INTEGER NOT NULL DEFAULT 0,\n"
    "  period_from INTEGER NOT NULL DEFAULT 0,\n"
    "  period_to INTEGER NOT NULL DEFAULT 0,\n"
    "  rounding_code INTEGER NOT NULL DEFAULT 0,\n"
    "  kind_name_0 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_1 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_2 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_3 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_4 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_5 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_6 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_7 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_8 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_9 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_10 TEXT NOT NULL DEFAULT '',\n"
    "  kind_name_11 TEXT NOT NULL DEFAULT '',\n"
    "  member_code TEXT NOT NULL DEFAULT '',\n"
    "  earlier_from_0 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_from_1 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_from_2 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_from_3 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_from_4 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_to_0 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_to_1 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_to_2 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_to_3 INTEGER NOT NULL DEFAULT 0,\n"
    "  earlier_to_4 INTEGER NOT NULL DEFAULT 0)",
    "assets|CREATE TABLE assets(\n"
    "  id INTEGER PRIMARY KEY,\n"
    "  set_id INTEGER NOT NULL REFERENCES data_sets(id),\n"
    "  seq INTEGER NOT NULL,\n"
    "  acquire_date INTEGER NOT NULL DEFAULT 0,\n"
    "  kind_no INTEGER NOT NULL DEFAULT 0,\n"
    "  status INTEGER NOT NULL DEFAULT 0,\n"
    "  name TEXT NOT NULL DEFAULT '',\n"
    "  cost REAL NOT NULL DEFAULT 0,\n"
    "  opening_book_value REAL NOT NULL DEFAULT 0,\n"
    "  method INTEGER NOT NULL DEFAULT 0,\n"
    "  life_years INTEGER NOT NULL DEFAULT 0,\n"
    "  rate REAL NOT NULL DEFAULT 0,\n"
    "  residual_pct INTEGER NOT NULL DEFAULT 0,\n"
    "  limit_pct INTEGER NOT NULL DEFAULT 0,\n"
    "  limit_amount INTEGER NOT NULL DEFAULT 0,\n"
    "  months_used INTEGER NOT NULL DEFAULT 0,\n"
    "  depreciation REAL NOT NULL DEFAULT 0,\n"
    "  extra_depreciation REAL NOT NULL DEFAULT 0,\n"
    "  closing_book_value REAL NOT NULL DEFAULT 0,\n"
    "  disposal_date INTEGER NOT NULL DEFAULT 0,\n"
    "  lump_sum INTEGER NOT NULL DEFAULT 0,\n"
    "  new_method_flag INTEGER NOT NULL DEFAULT 0,\n"
    "  old_method_state INTEGER NOT NULL DEFAULT 0,\n"
    "  revised_cost REAL NOT NULL DEFAULT 0,\n"
    "  alt_cost REAL NOT NULL DEFAULT 0,\n"
    "  compression_amount REAL NOT NULL DEFAULT 0,\n"
    "  alt_cost_flag INTEGER NOT NULL DEFAULT 0,\n"
    "  rate_table_flag INTEGER NOT NULL DEFAULT 0,\n"
    "  compression_flag INTEGER NOT NULL DEFAULT 0,\n"
    "  UNIQUE(set_id, seq))",
};

TEST_F(AccountingDbTest, ANewDatabaseHasTheFileFormat) {
    // SQLite keeps the text of each CREATE TABLE in sqlite_master, so this comparison covers
    // spacing and line breaks as well as columns. Ordering by rowid gives the order in which the
    // tables were made, and the type filter leaves out the indexes SQLite adds by itself for the
    // UNIQUE and PRIMARY KEY clauses.
    Sql sql(path_);
    EXPECT_THAT(sql.Rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid"),
                testing::ElementsAreArray(kExpectedSchema));
    // These two numbers sit in the database file's header and not in a table, so the schema
    // comparison above can't notice a change to them. Open depends on both: a different
    // application_id is reported as no database, an unknown user_version as a wrong version.
    EXPECT_EQ(sql.Value("PRAGMA user_version"), std::to_string(hostlib::kSchemaVersion));
    EXPECT_EQ(sql.Value("PRAGMA application_id"), std::to_string(hostlib::kApplicationId));
    // The access word is kept as a salted hash only.
    EXPECT_THAT(sql.Rows("SELECT key FROM settings ORDER BY key"),
                testing::ElementsAre("access_word_hash", "access_word_salt"));
    // The search runs over the raw bytes of the whole file, so the word would be found in any
    // table, column or unused page, not just in the settings rows.
    const std::string bytes = platform::ReadFile(path_).value_or("");
    EXPECT_EQ(bytes.find(testing_support::kTestAccessWord), std::string::npos);
}

TEST_F(AccountingDbTest, CreateRefusesAnExistingFile) {
    // The bytes are taken before the refused call and compared after it, because an error code
    // alone would not show that the file had been emptied or given new settings. The access word
    // check at the end confirms the same through the library: the word in force is still the first
    // one, not OTHER.
    const std::string before = platform::ReadFile(path_).value_or("");
    std::unique_ptr<AccountingDb> db;
    const DbStatus status = AccountingDb::Create(path_, "OTHER", &db);
    EXPECT_EQ(status.code, kJetBadArgument);
    EXPECT_THAT(status.description, HasSubstr("already exists"));
    EXPECT_EQ(db, nullptr);
    EXPECT_EQ(platform::ReadFile(path_).value_or(""), before);
    EXPECT_TRUE(Open()->CheckAccessWord(testing_support::kTestAccessWord));
}

TEST_F(AccountingDbTest, OnlyTheStoredAccessWordIsTaken) {
    // The wrong words each stand for one way a loose comparison would let them in: other letter
    // case, a prefix, one letter too many, nothing at all, and a leading space that trimming would
    // remove.
    const struct {
        const char* word;
        bool taken;
    } cases[] = {{"TOBI", true},   {"tobi", false}, {"TOB", false},
                 {"TOBII", false}, {"", false},     {" TOBI", false}};
    const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
    for (const auto& c : cases) {
        EXPECT_EQ(db->CheckAccessWord(c.word), c.taken) << "\"" << c.word << "\"";
    }
    // Without the stored hash no word is taken.
    Sql(path_).Exec("DELETE FROM settings WHERE key = 'access_word_hash'");
    // The database is opened again after the row is deleted. Opening still succeeds without the
    // hash, so it is the word check that has to answer false when there is nothing to compare
    // with.
    EXPECT_FALSE(Open(AccountingDb::Mode::ReadOnly)->CheckAccessWord("TOBI"));
}

// Files that are no database of a version the library reads: each gives its result and no
// database object.
TEST_F(AccountingDbTest, OpenRefusesWhatIsNoReadableDatabase) {
    // The cases go from the outside in. Text and a foreign application_id are not taken as a
    // database of this program, versions below and above the readable ones get their own code, and
    // a file whose header is right but which lacks a table is a database error. The last case
    // shows that Open looks further than the header.
    const struct {
        const char* id;
        std::string sql;  // run on a fresh database; empty: the file is text
        JetResult code;
    } cases[] = {
        {"text-file", "", kJetNotDatabase},
        {"foreign-application", "PRAGMA application_id = 7", kJetNotDatabase},
        {"version-0", "PRAGMA user_version = 0", kJetWrongVersion},
        {"version-3", "PRAGMA user_version = 3", kJetWrongVersion},
        {"no-assets-table", "DROP TABLE assets", kJetDatabaseError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string path = dir_.File(std::string(c.id) + ".db");
        if (c.sql.empty()) {
            dir_.Write(std::string(c.id) + ".db", "not a database, only text\n");
        } else {
            ASSERT_TRUE(testing_support::MakeTestDatabase(path, {}));
            // The change is made through a temporary object that is gone before the library opens
            // the file, so both modes below see the finished edit.
            Sql(path).Exec(c.sql);
        }
        // Both modes must refuse alike. A writing open may not repair, upgrade or fill in what a
        // reading open turns down, and since the read-only open comes first, the second also shows
        // that the file is still refused afterwards.
        for (const auto mode : {AccountingDb::Mode::ReadOnly, AccountingDb::Mode::ReadWrite}) {
            std::unique_ptr<AccountingDb> db;
            const DbStatus status = AccountingDb::Open(path, mode, &db);
            EXPECT_EQ(status.code, c.code) << status.description;
            EXPECT_EQ(db, nullptr);
        }
    }
    std::unique_ptr<AccountingDb> db;
    EXPECT_EQ(AccountingDb::Open(dir_.File("absent.db"), AccountingDb::Mode::ReadOnly, &db).code,
              kJetNoFile);
}

// A database of version 1 (no earlier periods) is read as one whose data sets give none. The
// first import brings it to the current version in its own transaction, with the columns a
// new database has; an import that fails leaves it at version 1.
TEST_F(AccountingDbTest, AVersionOneDatabaseIsReadAndUpgradedByTheFirstImport) {
    Import(SampleDataSet("K1"), {SampleAsset("トラクター")});
    // The column list of a current database is kept as text, with type, default and NOT NULL flag,
    // to be compared with the upgraded table later. It has to be read before the columns are
    // dropped below.
    const std::string current_columns =
        testing::PrintToString(Sql(path_).Rows("SELECT name, type, dflt_value, \"notnull\" FROM "
                                               "pragma_table_info('data_sets')"));
    {
        Sql sql(path_);
        // Turns the file back into version 1 by dropping the ten earlier period columns, from 0 to
        // 4 on each side, and then setting the version number. Both steps are needed: the number
        // alone would leave a version 1 file that already has the columns.
        for (const char* side : {"from", "to"}) {
            for (int i = 0; i < kEarlierPeriods; ++i) {
                sql.Exec(std::string("ALTER TABLE data_sets DROP COLUMN earlier_") + side + "_" +
                         std::to_string(i));
            }
        }
        sql.Exec("PRAGMA user_version = 1");
    }
    std::vector<DataSetRow> rows;
    ASSERT_TRUE(Open(AccountingDb::Mode::ReadOnly)->ListDataSets(&rows).ok());
    ASSERT_EQ(rows.size(), 1u);
    // Equality with the sample row covers the missing columns too: they must come back as an empty
    // list of earlier periods, not as an error or as five zero pairs.
    EXPECT_EQ(rows[0], SampleDataSet("K1"));

    AssetRow bad = SampleAsset("bad");
    // The field is a signed 8-bit integer, so 1000 lies far above its top value of 127 and the
    // import must fail. The version is then read by raw SQL, which shows that the upgrade belongs
    // to the import's transaction and does not outlive a failed one.
    bad.at("kind_no") = std::int64_t{1000};
    EXPECT_EQ(Open()->ImportDataSet(FullDataSet("K2"), {bad}, false).code, kJetBadArgument);
    EXPECT_EQ(Sql(path_).Value("PRAGMA user_version"), "1");

    Import(FullDataSet("K2"), {SampleAsset("コンバイン")});
    Sql sql(path_);
    EXPECT_EQ(sql.Value("PRAGMA user_version"), std::to_string(hostlib::kSchemaVersion));
    // The comparison is by position as well as by content. SQLite puts an added column at the end
    // of the table, so the upgrade has to add the from columns 0 to 4 and then the to columns 0 to
    // 4 to match a new database.
    EXPECT_EQ(testing::PrintToString(sql.Rows("SELECT name, type, dflt_value, \"notnull\" FROM "
                                              "pragma_table_info('data_sets')")),
              current_columns);
    // The same vector, which still holds one row from the first listing, is passed again. The
    // expected size of 2 therefore also requires ListDataSets to replace what the vector held;
    // adding to it would give 3.
    ASSERT_TRUE(Open(AccountingDb::Mode::ReadOnly)->ListDataSets(&rows).ok());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], SampleDataSet("K1"));
    EXPECT_EQ(rows[1], FullDataSet("K2"));
}

// --- Importing -----------------------------------------------------------------------------

TEST_F(AccountingDbTest, ADataSetComesBackAsItWasStored) {
    DataSetRow five = FullDataSet("K3");
    five.earlier_periods = {{20180401, 20190331},
                            {20190401, 20200331},
                            {20200401, 20210331},
                            {20210401, 20220331},
                            {20220401, 20230331}};
    // The rows are imported as K2, K1, K3, so a listing in order of storage would differ from the
    // expected order by key. K3 fills all five period slots, K2 three of them and K1 the sample's
    // own, which covers the full and the partly filled list.
    const DataSetRow rows[] = {FullDataSet("K2"), SampleDataSet("K1"), five};
    for (const DataSetRow& row : rows) {
        Import(row, {});
    }
    const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
    std::vector<DataSetRow> listed;
    ASSERT_TRUE(db->ListDataSets(&listed).ok());
    EXPECT_THAT(listed, testing::ElementsAre(rows[1], rows[0], rows[2]));  // by data_id
    for (const DataSetRow& row : rows) {
        DataSetRow loaded;
        ASSERT_TRUE(db->LoadDataSet(row.data_id, &loaded).ok());
        EXPECT_EQ(loaded, row);
    }
    DataSetRow none;
    EXPECT_EQ(db->LoadDataSet("K9", &none).code, kJetNotFound);
}

// Every field of a data set is checked at the width and type of its record field, the fault
// naming it; a value at the limit is stored, read back and packed as it was given.
TEST_F(AccountingDbTest, EachDataSetFieldIsCheckedAtItsRecordField) {
    // One function per case produces both values, so the accepted and the refused one differ only
    // in the step over the limit. The texts use ASCII letters, which take one byte each in
    // Shift_JIS: 40 letters fill the data_id field and 41 are refused. For control characters the
    // pair is a tab, which passes, and an escape character, which does not.
    const struct {
        const char* id;
        void (*change)(DataSetRow* row, bool over);  // to the limit, or one past it
        const char* fault;
    } cases[] = {
        {"data-id", [](DataSetRow* r, bool over) { r->data_id = std::string(over ? 41 : 40, 'K'); },
         "\"data_id\": the text is 41 bytes in Shift_JIS; at most 40 fit"},
        {"company-name",
         [](DataSetRow* r, bool over) { r->company_name = std::string(over ? 169 : 168, 'c'); },
         "\"company_name\": the text is 169 bytes in Shift_JIS; at most 168 fit"},
        {"kind-name",
         [](DataSetRow* r, bool over) { r->kind_names[11] = std::string(over ? 19 : 18, 'k'); },
         "\"kind_names[11]\": the text is 19 bytes in Shift_JIS; at most 18 fit"},
        {"member-code",
         [](DataSetRow* r, bool over) { r->member_code = std::string(over ? 21 : 20, '9'); },
         "\"member_code\": the text is 21 bytes in Shift_JIS; at most 20 fit"},
        {"company-control",
         [](DataSetRow* r, bool over) { r->company_name = over ? "a\x1b" : "a\tb"; },
         "\"company_name\": the text holds the control character U+001B"},
        {"business-form", [](DataSetRow* r, bool over) { r->business_form = over ? 32768 : 32767; },
         "\"business_form\": 32768 does not fit a signed 16-bit integer"},
        {"rounding-code",
         [](DataSetRow* r, bool over) { r->rounding_code = over ? -32769 : -32768; },
         "\"rounding_code\": -32769 does not fit a signed 16-bit integer"},
        {"period-from",
         [](DataSetRow* r, bool over) { r->period_from = over ? 20230230 : 20230228; },
         "\"period_from\": 20230230 is neither 0 nor a calendar date"},
        {"period-to", [](DataSetRow* r, bool over) { r->period_to = over ? 20241301 : 20241231; },
         "\"period_to\": 20241301 is neither 0 nor a calendar date"},
        {"earlier-count",
         [](DataSetRow* r, bool over) {
             // The list is filled with copies of one period. Five equal periods are accepted and
             // stored, so the check is on their number and dates and does not ask that they
             // differ.
             r->earlier_periods.assign(over ? 6 : 5, {20220401, 20230331});
         },
         "\"earlier_periods\": 6 periods are given; at most 5 are kept"},
        {"earlier-day",
         [](DataSetRow* r, bool over) {
             // Zero is refused here although period_from and period_to may be 0. Inside the list a
             // zero day would look like a slot that was left out.
             r->earlier_periods = {{over ? 0 : 20220401, 20230331}};
         },
         "\"earlier_periods[0]\": 0 is not a calendar date"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        DataSetRow row = SampleDataSet("K1");
        c.change(&row, true);
        // The check on its own must begin with the fault, while the import may put its own words
        // in front of it, hence the looser match below. Running both shows that the import applies
        // the same check and doesn't store the row first.
        EXPECT_THAT(hostlib::CheckDataSet(row).description, testing::StartsWith(c.fault));
        const DbStatus refused = Open()->ImportDataSet(row, {}, true);
        EXPECT_EQ(refused.code, kJetBadArgument);
        EXPECT_THAT(refused.description, HasSubstr(c.fault));

        row = SampleDataSet("K1");
        c.change(&row, false);
        // Replace is true although the data set is absent, since the refused import before it
        // stored nothing. Asking to replace what isn't there is no error and simply adds the row.
        ASSERT_TRUE(Open()->ImportDataSet(row, {}, true).ok());
        DataSetRow loaded;
        ASSERT_TRUE(Open(AccountingDb::Mode::ReadOnly)->LoadDataSet(row.data_id, &loaded).ok());
        EXPECT_EQ(loaded, row);
        S_KANRI kanri;
        S_KANRI2 kanri2;
        S_KANRI3 kanri3;
        S_ENV env;
        EXPECT_TRUE(hostlib::PackDataSet(loaded, &kanri, &kanri2, &kanri3, &env).ok());
        // The key is taken from the row because the first case stores forty letters K and not K1.
        // Removing it lets each case start without data sets left by the one before.
        ASSERT_TRUE(Open()->RemoveDataSet(row.data_id).ok());
    }
}

// An existing data set is replaced only when asked, and then with all of its assets.
TEST_F(AccountingDbTest, AnExistingDataSetIsReplacedOnlyWhenAsked) {
    Import(SampleDataSet("K1"), {SampleAsset("a"), SampleAsset("b"), SampleAsset("c")});
    DataSetRow renamed = SampleDataSet("K1");
    renamed.company_name = "新社名";
    const DbStatus refused = Open()->ImportDataSet(renamed, {SampleAsset("d")}, false);
    EXPECT_EQ(refused.code, kJetBadArgument);
    EXPECT_THAT(refused.description, HasSubstr("data set K1 is already in the database"));
    // The refused import must leave both the row and its assets alone, so the count is still the
    // three from the first import and not one or four.
    std::int64_t count = 0;
    ASSERT_TRUE(Open()->CountAssets("K1", &count).ok());
    EXPECT_EQ(count, 3);

    ASSERT_TRUE(Open()->ImportDataSet(renamed, {SampleAsset("d")}, true).ok());
    const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
    DataSetRow loaded;
    ASSERT_TRUE(db->LoadDataSet("K1", &loaded).ok());
    EXPECT_EQ(loaded.company_name, "新社名");
    std::vector<AssetRow> assets;
    ASSERT_TRUE(db->LoadAssets("K1", &assets).ok());
    EXPECT_EQ(assets, std::vector<AssetRow>{SampleAsset("d")});
    // This counts the rows of the whole table and not those of one data set. Assets of the
    // replaced data set left behind under an old set_id would not show in LoadAssets, but would
    // make this 4.
    EXPECT_EQ(Sql(path_).Value("SELECT COUNT(*) FROM assets"), "1");
}

// An import is one transaction: abandoned, or failed at any step, it leaves nothing; a failure
// names the data set, the asset and the field.
TEST_F(AccountingDbTest, AnImportThatDoesNotCommitLeavesNothing) {
    Import(SampleDataSet("K1"), {SampleAsset("kept")});
    // The whole file is the measure: every case below must leave it byte for byte as it was here,
    // which also rules out changes that no query would show.
    const std::string before = platform::ReadFile(path_).value_or("");
    AssetRow too_long = SampleAsset(std::string(73, 'x'));
    AssetRow bad_date = SampleAsset("date");
    bad_date.at("acquire_date") = std::int64_t{20230231};
    DataSetRow no_key = SampleDataSet("");
    const struct {
        const char* id;
        DataSetRow row;
        std::vector<AssetRow> assets;
        const char* words;  // in the description; null: abandoned before Commit
    } cases[] = {
        {"abandoned", SampleDataSet("K2"), {SampleAsset("a"), SampleAsset("b")}, nullptr},
        {"name-too-long",
         SampleDataSet("K2"),
         {SampleAsset("a"), too_long},
         "assets[1]: \"name\": the text is 73 bytes in Shift_JIS; at most 72 fit"},
        {"not-a-date",
         SampleDataSet("K2"),
         {bad_date},
         "assets[0]: \"acquire_date\": 20230231 is neither 0 nor a calendar date"},
        {"no-key", no_key, {SampleAsset("a")}, "\"data_id\": a data set needs a key"},
        {"existing", SampleDataSet("K1"), {SampleAsset("a")}, "already in the database"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        {
            // The inner block ends the import before the file is compared. The import is declared
            // after the database, so it is destroyed first, while the database it works on still
            // exists. For the abandoned case this destruction is the only thing that ends the
            // transaction.
            const std::unique_ptr<AccountingDb> db = Open();
            std::unique_ptr<DataSetImport> import;
            ASSERT_TRUE(db->BeginImport(&import).ok());
            DbStatus status;
            for (const AssetRow& asset : c.assets) {
                // Adding stops at the first refusal, and status keeps that first message for the
                // checks below. In the name-too-long case one good asset has already been added by
                // then, so there is something to undo.
                if (status = import->Add(asset); !status) {
                    break;
                }
            }
            if (c.words != nullptr) {
                // Two kinds of failure meet here. A bad asset is refused by Add, while a missing
                // key or an existing data set is noticed only by Commit, which is the first call
                // to receive the data set's row. After a failed Add, Commit must refuse too, or
                // the assets accepted before the bad one would be stored as a ledger with a gap.
                if (status) {
                    status = import->Commit(c.row, false);
                } else {
                    EXPECT_FALSE(import->Commit(c.row, false).ok());  // the import is over
                }
                EXPECT_FALSE(status.ok());
                EXPECT_THAT(status.description, HasSubstr(c.words));
            }
        }
        EXPECT_EQ(platform::ReadFile(path_).value_or(""), before);
        EXPECT_EQ(Sql(path_).Value("SELECT COUNT(*) FROM assets"), "1");
    }
}

// A stray asset (its set_id naming no data set, as after a hand edit) is not taken into the
// next data set imported.
TEST_F(AccountingDbTest, AStrayAssetIsNotTakenIntoAnImportedDataSet) {
    Import(SampleDataSet("K1"), {SampleAsset("a")});
    // Without AUTOINCREMENT, SQLite normally gives a new row the largest id plus one, so the stray
    // asset is filed under just the id that K2 will receive. With K1 at id 1 it carries set_id 2.
    // It also takes sequence number 0, which the UNIQUE(set_id, seq) rule would not allow twice.
    Sql(path_).Exec(
        "INSERT INTO assets(set_id, seq, name) SELECT MAX(id) + 1, 0, '迷子' FROM data_sets");
    Import(SampleDataSet("K2"), {SampleAsset("新規")});
    std::vector<AssetRow> assets;
    ASSERT_TRUE(Open()->LoadAssets("K2", &assets).ok());
    EXPECT_EQ(assets, std::vector<AssetRow>{SampleAsset("新規")});
}

// The values stored are those the records will hold: a single-precision field keeps its float,
// an integer given for a real field is stored as a real.
TEST_F(AccountingDbTest, StoredValuesAreThoseOfTheRecords) {
    AssetRow asset = SampleAsset("a");
    asset.at("rate") = 0.1;
    asset.at("cost") = std::int64_t{3000000};
    Import(SampleDataSet("K1"), {asset});
    Sql sql(path_);
    EXPECT_EQ(sql.Value("SELECT typeof(cost) || ' ' || typeof(rate) FROM assets"), "real real");
    // As a float, 0.1 becomes about 0.1000000015. That is off by roughly 1.5e-9, so the stored
    // value must differ from the double 0.1 and yet lie within 1e-8 of it. A value stored in
    // double precision would fail the first half.
    EXPECT_EQ(sql.Value("SELECT rate <> 0.1 AND abs(rate - 0.1) < 1e-8 FROM assets"), "1");
}

// --- Reading -------------------------------------------------------------------------------

// A stored value its field cannot hold (a database edited by hand) fails the read with the
// damaged-row result, naming the asset or data set and the field; it is never read as a number.
TEST_F(AccountingDbTest, AStoredValueItsFieldCannotHoldFailsTheRead) {
    // SQLite column types are only a preference: text that isn't wholly a number, such as
    // '1e6yen', stays text in a REAL column, 1.5 stays a real in an INTEGER column, and a blob is
    // never converted. That is how these values get into the file at all. SQLite's own conversion
    // on reading would turn '1e6yen' into 1000000 without a word, which is why the stored type has
    // to be looked at first.
    const struct {
        const char* table;  // the row of seq 1 in assets, or the data set
        const char* set;    // SQL after SET
        const char* words;
    } cases[] = {
        {"assets", "seq = 'x'", "its sequence number: the stored value is text, not an integer"},
        {"assets", "seq = 1.5", "its sequence number: the stored value is a real number"},
        {"assets", "kind_no = 1.5",
         "\"kind_no\": the stored value is a real number, not an integer"},
        {"assets", "kind_no = 'x3'", "\"kind_no\": the stored value is text, not an integer"},
        {"assets", "kind_no = 128", "\"kind_no\": 128 does not fit a signed 8-bit integer"},
        {"assets", "life_years = -32769", "\"life_years\": -32769 does not fit a signed 16-bit"},
        {"assets", "acquire_date = 20230231", "\"acquire_date\": 20230231 is neither 0 nor a"},
        {"assets", "cost = '1e6yen'", "\"cost\": the stored value is text, not a number"},
        {"assets", "cost = x'00'", "\"cost\": the stored value is not a number"},
        {"assets", "name = x'41'", "\"name\": the stored value is not a text"},
        {"assets", "name = 'a' || char(1)",
         "\"name\": the stored text: the text holds the control"},
        {"assets", "name = 'a' || char(0) || 'b'",
         "\"name\": the stored text: the text holds a NUL"},
        {"assets", "name = printf('%.73c', 'x')",
         "\"name\": the stored text does not fit the record"},
        {"data_sets", "company_name = x'41'", "\"company_name\": the stored value is not a text"},
        {"data_sets", "kind_name_11 = 'a' || char(127)", "\"kind_name_11\": the stored text: the"},
        {"data_sets", "member_code = 'a' || char(27)", "\"member_code\": the stored text: the"},
        {"data_sets", "period_from = '2023-04-01'", "\"period_from\": the stored value is text"},
        {"data_sets", "earlier_to_4 = 0.5", "\"earlier_to_4\": the stored value is a real number"},
    };
    Import(SampleDataSet("K1"), {SampleAsset("a"), SampleAsset("b")});
    // Taken once after the import and written back after each case, so that the damages don't add
    // up and each message comes from its own case.
    const std::string intact = platform::ReadFile(path_).value_or("");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        const bool asset = std::string_view(c.table) == "assets";
        // Sequence number 1 is the second of the two assets, as an import counts from 0. The read
        // therefore passes one good row before it meets the damaged one. The data set table holds
        // a single row and needs no condition.
        Sql(path_).Exec(std::string("UPDATE ") + c.table + " SET " + c.set +
                        (asset ? " WHERE seq = 1" : ""));
        const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
        std::vector<PackedAsset> ledger;
        DataSetRow row;
        std::vector<DataSetRow> rows;
        // Only the branch that is chosen runs its reads. A data set row is read in two ways, by
        // key and in the listing, and both must refuse it with the same code and name the data
        // set.
        const std::vector<DbStatus> reads =
            asset ? std::vector<DbStatus>{db->ReadLedger("K1", hostlib::kFirstSeq, 0, 10, &ledger)}
                  : std::vector<DbStatus>{db->LoadDataSet("K1", &row), db->ListDataSets(&rows)};
        for (const DbStatus& status : reads) {
            EXPECT_EQ(status.code, kJetDatabaseError);
            EXPECT_THAT(status.description,
                        HasSubstr(asset ? "data set K1: asset" : "data set \"K1\": "));
            EXPECT_THAT(status.description, HasSubstr(c.words));
        }
        dir_.Write("accounting.db", intact);
    }
    DbStatus status;
    // With the intact bytes back in place both assets are read again, which ties the failures
    // above to the edits and not to the imported data.
    EXPECT_EQ(Ledger("K1", &status).size(), 2u);
    EXPECT_TRUE(status.ok()) << status.description;
}

// The earlier periods are read up to the last one given: one left out inside the list (0, 0)
// stays in its place, for the data set's check to refuse, and is not closed up.
TEST_F(AccountingDbTest, AnEarlierPeriodLeftOutInsideTheListStays) {
    Import(SampleDataSet("K1"), {});
    Sql(path_).Exec("UPDATE data_sets SET earlier_from_2 = 20220401, earlier_to_2 = 20230331");
    DataSetRow row;
    ASSERT_TRUE(Open(AccountingDb::Mode::ReadOnly)->LoadDataSet("K1", &row).ok());
    // The data set has five slots and only slot 2 is filled. Slots 0 and 1 come back as zero pairs
    // to keep the period in its place, while the empty slots 3 and 4 behind it are cut off, which
    // gives three entries. CheckDataSet then refuses the row because a day of 0 isn't allowed
    // inside the list.
    const std::vector<hostlib::PeriodDays> expected = {{0, 0}, {0, 0}, {20220401, 20230331}};
    EXPECT_EQ(row.earlier_periods, expected);
    EXPECT_EQ(hostlib::CheckDataSet(row).code, kJetBadArgument);
}

// Sequence numbers of any integer are read in their order, in batches from a cursor; the
// largest one ends the ledger.
TEST_F(AccountingDbTest, TheLedgerIsReadInSequenceOrderFromACursor) {
    Import(SampleDataSet("K1"), {SampleAsset("a"), SampleAsset("b"), SampleAsset("c"),
                                 SampleAsset("d"), SampleAsset("e")});
    // The numbers include both ends of the 64-bit range and are given out of step with the order
    // of storage. Sorted, they give b (lowest), c (-5), d (0), e (40) and a (highest), which is
    // the order the batches below must follow.
    Sql(path_).Exec(
        "UPDATE assets SET seq = CASE name WHEN 'a' THEN 9223372036854775807 WHEN 'b' THEN "
        "-9223372036854775808 WHEN 'c' THEN -5 WHEN 'd' THEN 0 ELSE 40 END");
    const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
    const auto names = [](const std::vector<PackedAsset>& batch) {
        std::string text;
        for (const PackedAsset& asset : batch) {
            text += asset.genka.name;
        }
        return text;
    };
    std::vector<PackedAsset> batch;
    ASSERT_TRUE(db->ReadLedger("K1", hostlib::kFirstSeq, 0, 2, &batch).ok());
    EXPECT_EQ(names(batch), "bc");
    // The next batch starts at the number NextSeq makes from the last one read, so nothing is read
    // twice and gaps don't matter: after -5 come 0 and 40. The lambda's joined names make both the
    // order and the batch limit visible in one string.
    ASSERT_TRUE(db->ReadLedger("K1", *hostlib::NextSeq(batch.back().seq), 0, 2, &batch).ok());
    EXPECT_EQ(names(batch), "de");
    ASSERT_TRUE(db->ReadLedger("K1", *hostlib::NextSeq(batch.back().seq), 0, 2, &batch).ok());
    EXPECT_EQ(names(batch), "a");
    // The last number read is the largest 64-bit integer, and adding one to it would overflow.
    // NextSeq gives no value instead, so a caller that pages through a ledger must test the result
    // before using it.
    EXPECT_EQ(hostlib::NextSeq(batch.back().seq), std::nullopt);
    // The starting number itself is included: from -5 on there are c, d, e and a, and skipping two
    // leaves e and a.
    ASSERT_TRUE(db->ReadLedger("K1", -5, 2, 10, &batch).ok());  // skipping c and d
    EXPECT_EQ(names(batch), "ea");
    std::vector<AssetRow> all;
    ASSERT_TRUE(db->LoadAssets("K1", &all).ok());
    EXPECT_EQ(all.size(), 5u);
    EXPECT_EQ(db->ReadLedger("K9", hostlib::kFirstSeq, 0, 2, &batch).code, kJetNotFound);
}

// A ledger read leaves the file to the writers once it ends: another connection shortens
// the file (Windows refuses that while a reader still maps it), and the reader, still open,
// then reads the shortened file.
TEST_F(AccountingDbTest, AfterALedgerReadAWriterMayShortenTheFile) {
    std::vector<AssetRow> assets;
    // So many assets make the file large enough that the shortening below is plain to see, well
    // beyond the few pages that an empty database needs anyway.
    for (int i = 0; i < 3000; ++i) {
        assets.push_back(SampleAsset("asset " + std::to_string(i)));
    }
    Import(SampleDataSet("K1"), assets);
    const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
    std::vector<PackedAsset> batch;
    ASSERT_TRUE(db->BeginRead().ok());
    ASSERT_TRUE(db->ReadLedger("K1", hostlib::kFirstSeq, 0, 5000, &batch).ok());
    EXPECT_EQ(batch.size(), 3000u);
    db->EndRead();

    const std::uint64_t before = platform::FileSize(path_).value_or(0);
    // DELETE alone would leave the freed pages inside the file. VACUUM rebuilds the file and cuts
    // it short, and it can't finish while another connection holds a read transaction, so EndRead
    // has to come first.
    Sql(path_).Exec("DELETE FROM assets; VACUUM;");
    EXPECT_LT(platform::FileSize(path_).value_or(0), before / 4);
    ASSERT_TRUE(db->BeginRead().ok());
    ASSERT_TRUE(db->ReadLedger("K1", hostlib::kFirstSeq, 0, 5000, &batch).ok());
    // The data set's own row was not deleted, so its empty ledger is a success with no assets and
    // not kJetNotFound. The vector held 3000 assets before, so this also shows that a read clears
    // it.
    EXPECT_TRUE(batch.empty());
    db->EndRead();
}

// An asset found again by the row id its ledger record carries, only in its own data set.
TEST_F(AccountingDbTest, AnAssetIsFoundByItsRowIdInItsDataSet) {
    Import(SampleDataSet("K1"), {SampleAsset("a"), SampleAsset("b")});
    Import(SampleDataSet("K2"), {SampleAsset("c")});
    const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
    std::vector<PackedAsset> ledger;
    ASSERT_TRUE(db->ReadLedger("K1", hostlib::kFirstSeq, 0, 10, &ledger).ok());
    ASSERT_EQ(ledger.size(), 2u);
    // The row id is stored inside the packed ledger record itself and must agree with the one
    // beside it, since a caller that keeps only the record has no other way back to the asset.
    const std::int64_t row_id = hostlib::LoadRowId(ledger[1].genka);
    EXPECT_EQ(row_id, ledger[1].row_id);
    PackedAsset found;
    ASSERT_TRUE(db->ReadAsset("K1", row_id, &found).ok());
    EXPECT_STREQ(found.genka.name, "b");
    EXPECT_EQ(hostlib::LoadRowId(found.genka), row_id);
    // The asset exists but belongs to K1, so the lookup has to test the data set as well as the
    // id. An id in no data set and a data set that doesn't exist give the same code.
    EXPECT_EQ(db->ReadAsset("K2", row_id, &found).code, kJetNotFound);
    EXPECT_EQ(db->ReadAsset("K1", row_id + 100, &found).code, kJetNotFound);
    EXPECT_EQ(db->ReadAsset("K9", row_id, &found).code, kJetNotFound);
}

// Counting by the database: all assets, and those meeting each condition over the columns,
// with the period's days bound where a condition names them.
TEST_F(AccountingDbTest, AssetsAreCountedAndTalliedByTheDatabase) {
    std::vector<AssetRow> assets;
    for (const std::int64_t acquired : {20230101, 20230401, 20231001, 20240331, 20240401}) {
        AssetRow asset = SampleAsset("a");
        asset.at("acquire_date") = acquired;
        // All five dates are odd numbers, so each asset gets kind 1 and the condition on kind 8
        // below counts none.
        asset.at("kind_no") = std::int64_t{acquired % 2 == 0 ? 8 : 1};
        assets.push_back(asset);
    }
    Import(SampleDataSet("K1"), assets);
    Import(SampleDataSet("K2"), {});
    const std::unique_ptr<AccountingDb> db = Open(AccountingDb::Mode::ReadOnly);
    // Starts at a value no count can have, so a call that reports success without writing the
    // result would be noticed.
    std::int64_t count = -1;
    ASSERT_TRUE(db->CountAssets("K1", &count).ok());
    EXPECT_EQ(count, 5);
    ASSERT_TRUE(db->CountAssets("K2", &count).ok());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(db->CountAssets("K9", &count).code, kJetNotFound);

    // Each condition is an SQL expression tested for every asset, and the counts come back in the
    // same order. BETWEEN includes both ends, so the days 20230401, 20231001 and 20240331 count
    // and the days before and after do not, which gives 3. The constants 1 and 0 hold for all five
    // assets and for none.
    const std::vector<std::string> conditions = {"acquire_date BETWEEN :period_from AND :period_to",
                                                 "kind_no = 8", "1", "0"};
    std::vector<std::int64_t> counts;
    ASSERT_TRUE(db->TallyAssets("K1", conditions, 20230401, 20240331, &counts).ok());
    EXPECT_EQ(counts, (std::vector<std::int64_t>{3, 0, 5, 0}));
    // A data set without assets must give a zero for each condition. In SQLite a plain SUM over no
    // rows is NULL, so this case needs its own care.
    ASSERT_TRUE(db->TallyAssets("K2", conditions, 20230401, 20240331, &counts).ok());
    EXPECT_EQ(counts, (std::vector<std::int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(db->TallyAssets("K9", conditions, 0, 0, &counts).code, kJetNotFound);
}

TEST_F(AccountingDbTest, RemovingADataSetTakesItsAssetsOnly) {
    Import(SampleDataSet("K1"), {SampleAsset("a"), SampleAsset("b")});
    Import(SampleDataSet("K2"), {SampleAsset("c")});
    const std::unique_ptr<AccountingDb> db = Open();
    ASSERT_TRUE(db->RemoveDataSet("K1").ok());
    EXPECT_EQ(db->RemoveDataSet("K1").code, kJetNotFound);
    std::vector<DataSetRow> rows;
    ASSERT_TRUE(db->ListDataSets(&rows).ok());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].data_id, "K2");
    // Read from the table itself, because assets of K1 left without their data set would not
    // appear in any call that starts from a data set.
    EXPECT_EQ(Sql(path_).Value("SELECT group_concat(name) FROM assets"), "c");
}

}  // namespace
