// The accounting database library over a real SQLite file: opening and its failures, the
// control records, and the ledger read in batches.
#include "hostlib/jet_access.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fstream>

#include "hostlib/accounting_db.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

using hostlib::AccountingDb;
using hostlib::AssetRow;
using testing_support::MakeTestDatabase;
using testing_support::SampleAsset;
using testing_support::SampleDataSet;
using testing_support::TempDir;

// Builds small accounting databases in a temporary folder and reads them back through CJetAccess.
// The order of calls matters: SetDatabasePath, then Init with the access word, then OpenDataSet,
// and only then the control records and the ledger; Term drops it all again. NumberedAssets gives
// each asset its position in its name and costs, so that a row read back shows which one it is and
// a wrong order or a mixed-up supplementary record is noticed. Some tests open the file with
// SQLite directly to prepare states the library must refuse.
std::vector<AssetRow> NumberedAssets(int n) {
    std::vector<AssetRow> assets;
    for (int i = 0; i < n; ++i) {
        AssetRow row = SampleAsset("asset " + std::to_string(i));
        row.at("cost") = 1000.0 * i;
        row.at("revised_cost") = 10.0 * i;
        row.at("kind_no") = std::int64_t{i % 12};
        assets.push_back(row);
    }
    return assets;
}

// Holds one database file and one library object per test. The temporary folder is declared before
// jet_, so jet_ is destroyed first, while the folder is still there.
class JetTest : public ::testing::Test {
protected:
    // Leaves the database open but no data set chosen; a test calls OpenDataSet itself. The ASSERT
    // checks return from this method only, so after a failure the calling test goes on.
    void Open(const std::vector<testing_support::TestDataSet>& sets) {
        path_ = dir_.File("accounting.db");
        ASSERT_TRUE(MakeTestDatabase(path_, sets));
        jet_.SetDatabasePath(path_);
        ASSERT_EQ(jet_.Init("TOBI", 0, 0, nullptr), kJetOk);
    }

    // Reads the whole ledger as the aggregator does: batches of 30 from start 0, 30, 60 ...
    std::vector<S_GENKA> ReadAll(int* calls = nullptr) {
        FIND_PARAM param{};
        // The search kind has to be set: 0, as the empty initializer leaves it, is refused.
        param.search_kind = 1;
        std::vector<S_GENKA> all;
        S_GENKA buffer[kGenkaBatch];
        short got = 0;
        long start = 0;
        int n = 0;
        do {
            // EXPECT rather than ASSERT, because an ASSERT returns without a value and does not
            // compile in a method that returns a vector.
            EXPECT_EQ(jet_.FindGenka(&param, buffer, start, kGenkaBatch, &got, 0), kJetOk);
            ++n;
            all.insert(all.end(), buffer, buffer + got);
            // Advances by the rows received. A full batch says nothing about whether more rows
            // follow, so the loop ends only on a short one: 30 assets take a second call that
            // brings none.
            start += got;
        } while (got == kGenkaBatch);
        if (calls) {
            *calls = n;
        }
        return all;
    }

    TempDir dir_;
    std::string path_;
    CJetAccess jet_;
};

TEST(Jet, VersionIsSixFifteenN) {
    CJetAccess jet;
    JET_VERSION v{};
    ASSERT_EQ(jet.GetVersion(&v), kJetOk);
    EXPECT_EQ(v.major, 6);
    EXPECT_EQ(v.minor, 15);
    EXPECT_EQ(v.letter, 'N');
    EXPECT_NE(jet.GetVersion(nullptr), kJetOk);
}

// A bare name is looked up in the program folder, while a full path is used as it stands. Folders,
// empty names and null are refused like missing files.
TEST(Jet, CheckFileResolvesBareNamesInTheProgramFolder) {
    TempDir dir;
    dir.Write("DA12.EXE", "x");
    CJetAccess jet;
    jet.SetProgramFolder(dir.path());
    EXPECT_EQ(jet.CheckFile("DA12.EXE"), kJetOk);
    EXPECT_NE(jet.CheckFile("SUPPORT.INF"), kJetOk);
    EXPECT_EQ(jet.CheckFile(dir.File("DA12.EXE").c_str()), kJetOk);
    EXPECT_NE(jet.CheckFile(dir.path().c_str()), kJetOk) << "a folder is not a file";
    EXPECT_NE(jet.CheckFile(""), kJetOk);
    EXPECT_NE(jet.CheckFile(nullptr), kJetOk);
}

// The two tables are filled at different positions, so exchanging them would show: the other table
// holds 0 there.
TEST(Jet, MasterInitKeepsTheTables) {
    MAXDATACOUNT first{}, second{};
    first[27] = 4000000;
    second[24] = 75;
    CJetAccess jet;
    jet.MasterInit(first, second);
    EXPECT_EQ(jet.MasterTable(0)[27], 4000000);
    EXPECT_EQ(jet.MasterTable(1)[24], 75);
}

// Every way the database can fail to open gives its result and leaves nothing open.
TEST(Jet, InitFailsWithTheDocumentedResult) {
    TempDir dir;
    const std::string good = dir.File("good.db");
    ASSERT_TRUE(MakeTestDatabase(good, {{SampleDataSet(), {}}}));
    const std::string text = dir.Write("text.db", "this is not a database at all, just text\n");
    const std::string empty = dir.Write("empty.db", "");
    const std::string other_sqlite = dir.File("other.db");
    {
        // A sound SQLite file with a foreign table. It has to be told apart from a damaged one by
        // content, as SQLite itself opens it without complaint.
        sqlite3* db = nullptr;
        sqlite3_open(other_sqlite.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string old_version = dir.File("old.db");
    // Starts from a database the library's own test helper made and then overwrites only the
    // version number, so the version is the sole reason for refusal.
    ASSERT_TRUE(MakeTestDatabase(old_version, {}));
    {
        sqlite3* db = nullptr;
        sqlite3_open(old_version.c_str(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 7", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // Half of a good database keeps its beginning, with the SQLite header, so the damage may come
    // to light only when later pages are read.
    std::string truncated_bytes = platform::ReadFile(good).value();
    truncated_bytes.resize(truncated_bytes.size() / 2);
    const std::string truncated = dir.Write("truncated.db", truncated_bytes);

    struct Case {
        const char* id;
        std::string path;
        const char* word;
        short expected;
    } cases[] = {
        {"open-1 good", good, "TOBI", kJetOk},
        {"open-2 missing", dir.File("missing.db"), "TOBI", kJetNoFile},
        {"open-3 text file", text, "TOBI", kJetNotDatabase},
        {"open-4 empty file", empty, "TOBI", kJetNotDatabase},
        {"open-5 another SQLite file", other_sqlite, "TOBI", kJetNotDatabase},
        {"open-6 other schema version", old_version, "TOBI", kJetWrongVersion},
        {"open-7 wrong access word", good, "TOBY", kJetAccessDenied},
        {"open-8 access word case", good, "tobi", kJetAccessDenied},
        {"open-9 no access word", good, nullptr, kJetAccessDenied},
        {"open-10 folder", dir.path(), "TOBI", kJetNoFile},
    };
    for (const Case& c : cases) {
        // A new object for each case, so a database opened by an earlier one cannot make
        // ListDataSets succeed.
        CJetAccess jet;
        jet.SetDatabasePath(c.path);
        const short result = jet.Init(c.word, 0, 0, nullptr);
        EXPECT_EQ(result, c.expected) << c.id;
        std::vector<JetDataSetInfo> sets;
        // Listing must work exactly when Init did, which shows that a failed Init leaves no usable
        // connection behind.
        EXPECT_EQ(jet.ListDataSets(&sets) == kJetOk, c.expected == kJetOk) << c.id;
    }
    // A truncated database either fails to open or fails to read; it never crashes.
    CJetAccess jet;
    jet.SetDatabasePath(truncated);
    // Both outcomes of Init are accepted and the result of the listing is not checked; the point
    // is that the calls return.
    if (jet.Init("TOBI", 0, 0, nullptr) == kJetOk) {
        std::vector<JetDataSetInfo> sets;
        jet.ListDataSets(&sets);
    }
}

// Compares the file byte for byte before and after a full session. The 45 assets make ReadAll go
// through a full batch and a short one.
TEST_F(JetTest, ReadingNeverChangesTheFile) {
    Open({{SampleDataSet(), NumberedAssets(45)}});
    const std::string before = platform::ReadFile(path_).value();
    ASSERT_EQ(jet_.OpenDataSet("K1"), kJetOk);
    ReadAll();
    S_KANRI kanri;
    jet_.ReadKanri(&kanri);
    // Closes the database before the file is read again, so anything written on closing would be
    // seen as well.
    jet_.Term();
    EXPECT_EQ(platform::ReadFile(path_).value(), before);
}

// The two data sets differ in company name and rounding code, so a record taken from the wrong one
// is noticed.
TEST_F(JetTest, ControlRecordsComeFromTheChosenDataSet) {
    auto second = SampleDataSet("K2");
    second.company_name = "農事組合法人ひかり";
    second.rounding_code = 2;
    Open({{SampleDataSet(), {}}, {second, {}}});

    S_KANRI kanri;
    // Init alone is not enough for the control record; a data set has to be opened first.
    EXPECT_EQ(jet_.ReadKanri(&kanri), kJetNotOpen) << "nothing chosen yet";
    std::vector<JetDataSetInfo> sets;
    ASSERT_EQ(jet_.ListDataSets(&sets), kJetOk);
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[1].company_name, "農事組合法人ひかり");

    // Other objects can compare this number to notice a new selection. Only its change is checked,
    // not its direction.
    const auto serial = jet_.SelectionSerial();
    ASSERT_EQ(jet_.OpenDataSet("K2"), kJetOk);
    EXPECT_NE(jet_.SelectionSerial(), serial);
    ASSERT_EQ(jet_.ReadKanri(&kanri), kJetOk);
    // The packed record holds its text in code page 932, whereas the list above returns UTF-8, so
    // the expected name is converted before comparing.
    EXPECT_EQ(platform::FieldText(kanri.company_name),
              *platform::Utf8ToCp932("農事組合法人ひかり"));
    EXPECT_EQ(kanri.period_start_year, 2023);
    S_KANRI2 kanri2;
    ASSERT_EQ(jet_.ReadKanri2(&kanri2), kJetOk);
    EXPECT_EQ(platform::FieldText(kanri2.data_id), "K2");
    S_KANRI3 kanri3;
    ASSERT_EQ(jet_.ReadKanri3(&kanri3), kJetOk);
    EXPECT_EQ(kanri3.rounding_code, 2);
    S_ENV env;
    ASSERT_EQ(jet_.ReadEnv(&env), kJetOk);
    EXPECT_EQ(platform::FieldText(env.data_id), "K2");

    // An unknown id is reported without giving up the current choice, so K2 can still be read
    // afterwards.
    EXPECT_EQ(jet_.OpenDataSet("K9"), kJetNotFound);
    EXPECT_EQ(jet_.OpenDataSetId(), "K2") << "a failed choice keeps the open data set";
    jet_.Term();
    EXPECT_EQ(jet_.ReadKanri(&kanri), kJetNotOpen);
}

// Ledgers of 0, 1, 29, 30, 31, 60 and 61 assets: full batches, then one short (maybe empty).
TEST_F(JetTest, LedgerComesInBatchesOfThirty) {
    // The number of calls is assets / 30 + 1 in whole numbers: 29 gives 1, 30 gives 2, and 61
    // gives 3 with batches of 30, 30 and 1.
    struct Case {
        int assets;
        int calls;
    } cases[] = {{0, 1}, {1, 1}, {29, 1}, {30, 2}, {31, 2}, {60, 3}, {61, 3}};
    // All ledgers lie in one file under ids N0 to N61, so a row leaking from one data set into
    // another would spoil the counts.
    std::vector<testing_support::TestDataSet> sets;
    for (const Case& c : cases) {
        sets.push_back({SampleDataSet("N" + std::to_string(c.assets)), NumberedAssets(c.assets)});
    }
    Open(sets);
    for (const Case& c : cases) {
        ASSERT_EQ(jet_.OpenDataSet("N" + std::to_string(c.assets)), kJetOk);
        for (int pass = 0; pass < 2; ++pass) {  // the same sequence on every pass
            int calls = 0;
            const std::vector<S_GENKA> all = ReadAll(&calls);
            ASSERT_EQ(static_cast<int>(all.size()), c.assets);
            EXPECT_EQ(calls, c.calls) << c.assets << " assets";
            for (int i = 0; i < c.assets; ++i) {
                // Names are checked by position, which proves that no row is skipped, repeated or
                // moved where one batch ends and the next begins.
                EXPECT_EQ(platform::FieldText(all[static_cast<std::size_t>(i)].name),
                          "asset " + std::to_string(i));
            }
        }
    }
}

// The lookup works from the ledger record itself, not from the batch read last. NumberedAssets
// sets the revised cost to ten times the position, so asset 17 must bring 170 and asset 39 must
// bring 390.
TEST_F(JetTest, SupplementaryRecordBelongsToItsAsset) {
    Open({{SampleDataSet(), NumberedAssets(40)}, {SampleDataSet("K2"), NumberedAssets(3)}});
    ASSERT_EQ(jet_.OpenDataSet("K1"), kJetOk);
    const std::vector<S_GENKA> all = ReadAll();
    ASSERT_EQ(all.size(), 40u);
    for (std::size_t i : {0u, 17u, 39u}) {  // from the last batch and from earlier ones
        S_GENKA genka = all[i];
        S_GENKAHO genkaho{};
        ASSERT_EQ(jet_.ReadGenkaHoCode(&genka, &genkaho), kJetOk);
        // + compares a copy: a reference to a packed record's field would be misaligned
        EXPECT_EQ(+genkaho.revised_cost, 10.0 * static_cast<double>(i));
    }
    ASSERT_EQ(jet_.OpenDataSet("K2"), kJetOk);
    // A record kept from K1 while K2 is open. It must not be matched to an asset of K2.
    S_GENKA foreign = all[17];
    S_GENKAHO genkaho{};
    EXPECT_EQ(jet_.ReadGenkaHoCode(&foreign, &genkaho), kJetNotFound)
        << "an asset of another data set";
}

TEST_F(JetTest, BadSearchArgumentsAreRefused) {
    Open({{SampleDataSet(), NumberedAssets(5)}});
    ASSERT_EQ(jet_.OpenDataSet("K1"), kJetOk);
    FIND_PARAM param{};
    S_GENKA buffer[kGenkaBatch];
    // Starts at a value no call returns, so the 0 checked below proves that a refused call resets
    // the count.
    short got = 99;
    EXPECT_EQ(jet_.FindGenka(&param, buffer, 0, 30, &got, 0), kJetBadArgument) << "kind 0";
    EXPECT_EQ(got, 0);
    param.search_kind = 1;
    EXPECT_EQ(jet_.FindGenka(&param, buffer, -1, 30, &got, 0), kJetBadArgument);
    // 31 is more than the kGenkaBatch records a buffer holds, and is refused rather than cut to
    // 30.
    EXPECT_EQ(jet_.FindGenka(&param, buffer, 0, 31, &got, 0), kJetBadArgument);
    EXPECT_EQ(jet_.FindGenka(&param, nullptr, 0, 30, &got, 0), kJetBadArgument);
    // The start is a row position counted from 0, not a batch number: from 3 in a ledger of five,
    // rows 3 and 4 remain.
    EXPECT_EQ(jet_.FindGenka(&param, buffer, 3, 30, &got, 0), kJetOk) << "any start works";
    EXPECT_EQ(got, 2);
    EXPECT_EQ(platform::FieldText(buffer[0].name), "asset 3");
}

TEST_F(JetTest, DamagedRowIsReportedNotPacked) {
    Open({{SampleDataSet(), NumberedAssets(3)}});
    // Closes the library's connection before the file is changed through another one.
    jet_.Term();
    {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        // 300 lies far outside the 0 to 11 that NumberedAssets writes, and only one of the three
        // rows is changed.
        sqlite3_exec(db, "UPDATE assets SET kind_no = 300 WHERE seq = 1", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    }
    // Term dropped both the connection and the choice of data set, so both steps are needed again.
    ASSERT_EQ(jet_.Init("TOBI", 0, 0, nullptr), kJetOk);
    ASSERT_EQ(jet_.OpenDataSet("K1"), kJetOk);
    FIND_PARAM param{};
    param.search_kind = 1;
    S_GENKA buffer[kGenkaBatch];
    short got = 0;
    // One bad row makes the whole batch fail with an error, instead of a record with a shortened
    // number or a silently missing asset.
    EXPECT_EQ(jet_.FindGenka(&param, buffer, 0, 30, &got, 0), kJetDatabaseError);
}

}  // namespace
