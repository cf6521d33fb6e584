// A faulty accounting database: missing, damaged, foreign, of another version, locked by a
// writer, or changed by a writer while a run reads it. Each gives its
// message and result code, and nothing waits longer than the library's bounded lock wait.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "aggregate/kavhjn_g_kai.h"
#include "faults/fault_run.h"
#include "hostlib/accounting_db.h"
#include "hostlib/jet_access.h"
#include "platform/files.h"
#include "support/fake_ui.h"
#include "support/host_objects.h"
#include "support/sql.h"
#include "support/test_db.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScanFailed = "減価償却データの読み込みに失敗しました。";

using testing_support::Sql;

class DatabaseRunTest : public FaultTest {
protected:
    void SetUp() override { MakeSampleDatabase(); }
};

// Files in place of the database: the start stops with code 2 and its one message.
TEST_F(DatabaseRunTest, UnusableDatabaseFilesStopTheStartWithCodeTwo) {
    const std::string good = Bytes(db_);
    ASSERT_GT(good.size(), 8192u);
    struct Case {
        const char* id;
        std::function<void(const std::string&)> make;  // makes the file at the path
        const char* message;
    };
    const std::string path = dir_.File("faulty.db");
    const std::string no_database = NoDatabaseMessage(path);
    const auto write = [](std::string bytes) {
        return [bytes](const std::string& file) { std::ofstream(file, std::ios::binary) << bytes; };
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, no_database.c_str()},
        {"a folder", [](const std::string& file) { fs::create_directory(file); },
         no_database.c_str()},
        // Opening a pipe for reading waits for a writer: it used to hang the start for good.
        {"a named pipe", [](const std::string& file) { ::mkfifo(file.c_str(), 0600); },
         kInitFailed},
        {"empty", write(""), kInitFailed},
        {"text", write("[Database]\nPath=accounting.db\n"), kInitFailed},
        {"binary noise", write(std::string(20000, '\xA5')), kInitFailed},
        {"cut inside the header", write(good.substr(0, 60)), kInitFailed},
        {"cut after the first page", write(good.substr(0, 4096)), kInitFailed},
        {"the last two pages cut away", write(good.substr(0, good.size() - 8192)), kInitFailed},
        {"another program's database",
         [](const std::string& file) {
             Sql(file).Exec("CREATE TABLE data_sets(id INTEGER); PRAGMA user_version = 1;");
         },
         kInitFailed},
        // A newer version than the library reads (1 and 2 it reads).
        {"schema version 3",
         [&](const std::string& file) {
             std::ofstream(file, std::ios::binary) << good;
             Sql(file).Exec("PRAGMA user_version = 3;");
         },
         kInitFailed},
        {"tables missing",
         [&](const std::string& file) {
             std::ofstream(file, std::ios::binary) << good;
             Sql(file).Exec("DROP TABLE assets;");
         },
         kInitFailed},
    };
    db_ = path;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove_all(path);
        c.make(path);
        const std::string before = fs::is_regular_file(path) ? Bytes(path) : "";
        const RunResult run = Host(StartFailureAnswers(), {}, std::chrono::seconds(20));
        EXPECT_EQ(run.Code(), 2) << run.err;
        EXPECT_EQ(run.Messages(), std::vector<std::string>{c.message});
        EXPECT_LT(run.seconds, 10.0);
        if (fs::is_regular_file(path)) {
            EXPECT_TRUE(Bytes(path) == before) << "the program changed the file";
        }
        // The database tool refuses the same files, as quickly.
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        Kavjet({"list", path}, &status);
        EXPECT_NE(status, 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

// A database damaged behind the library after it was made: a page cut away at the end, or a
// stored value that no field can hold. The run stops with a message, never a wrong file.
TEST_F(DatabaseRunTest, DamagedContentStopsTheRun) {
    const std::string target = dir_.File("out.xml");
    std::vector<std::string> run_then_ok = RunAnswers({});
    run_then_ok.push_back("ok");
    struct Case {
        const char* id;
        const char* damage;  // SQL run on the database before the run
        std::vector<std::string> answers;
        int code;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // The database counts without packing a record: the scan meets the value and says so.
        {"an asset value outside its field",
         "UPDATE assets SET kind_no = 1000 WHERE seq = 3;",
         run_then_ok,
         1,
         {kScanFailed}},
        // The count cannot read the ledger; its message is the memory one, as documented.
        {"ledger pages overwritten with zeros", "zero", run_then_ok, 1, {"ﾒﾓﾘが不足しています。"}},
        // The chosen data set does not open; the selection is offered again and cancelled.
        {"a data set period that is no date",
         "UPDATE data_sets SET period_to = 20241399 WHERE data_id = 'K1';",
         {"select K1", "ok", "cancel"},
         1,
         {"選択されたデータを開けませんでした。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove(db_);
        if (std::string(c.damage) == "zero") {
            // A ledger of many pages whose last pages (ledger rows, written last) are zeros.
            MakeLargeDatabase(db_, 3000);
            std::string bytes = Bytes(db_);
            bytes.replace(bytes.size() - 4 * 4096, 4 * 4096, 4 * 4096, '\0');
            std::ofstream(db_, std::ios::binary | std::ios::trunc) << bytes;
        } else {
            MakeSampleDatabase();
            Sql(db_).Exec(c.damage);
        }
        const RunResult run = Host(c.answers, {"--path", target}, std::chrono::seconds(20));
        EXPECT_EQ(run.Code(), c.code) << run.err;
        EXPECT_EQ(run.Messages(), c.messages);
        EXPECT_FALSE(fs::exists(target));
    }
}

// Values of the wrong kind put in by hand (SQLite keeps them in any column): the read fails with
// the damaged-row result, as a value outside its field does, in the program and in the tool,
// and the ledger cursor never restarts. The damaged asset is the last of two full batches,
// where a cursor that read a text as 0 would start again from the beginning for good.
TEST_F(DatabaseRunTest, ValuesOfTheWrongKindFailTheRead) {
    const std::string target = dir_.File("out.xml");
    struct Case {
        const char* id;
        const char* damage;
        const char* named;  // what the tool's message names
    };
    const Case cases[] = {
        {"a sequence number that is text", "UPDATE assets SET seq = 'abc' WHERE seq = 59;",
         "sequence number"},
        {"a sequence number that is a real number", "UPDATE assets SET seq = 2.5 WHERE seq = 59;",
         "sequence number"},
        {"text in an integer field", "UPDATE assets SET kind_no = 'abc' WHERE seq = 59;",
         "\"kind_no\": the stored value is text"},
        {"a real number in an integer field", "UPDATE assets SET kind_no = 7.5 WHERE seq = 59;",
         "\"kind_no\": the stored value is a real number"},
        {"text in an amount", "UPDATE assets SET cost = 'abc' WHERE seq = 59;",
         "\"cost\": the stored value is text"},
        {"a number with a unit in an amount", "UPDATE assets SET cost = '1e6yen' WHERE seq = 59;",
         "\"cost\": the stored value is text"},
        {"bytes in a name", "UPDATE assets SET name = X'8C8B' WHERE seq = 59;",
         "\"name\": the stored value is not a text"},
        // Before: the name was cut at the NUL, and the control character written as '?'.
        {"a NUL inside a name",
         "UPDATE assets SET name = CAST(X'41004200' AS TEXT) WHERE seq = 59;",
         "\"name\": the stored text: the text holds a NUL character"},
        {"a control character in a name",
         "UPDATE assets SET name = 'A' || char(7) || 'B' WHERE seq = 59;",
         "\"name\": the stored text: the text holds the control character U+0007"},
    };
    std::vector<std::string> run_then_ok = RunAnswers({});
    run_then_ok.push_back("ok");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove(db_);
        MakeLargeDatabase(db_, 60);
        Sql(db_).Exec(c.damage);
        const RunResult run = Host(run_then_ok, {"--path", target}, std::chrono::seconds(20));
        EXPECT_EQ(run.Code(), 1) << run.err;
        EXPECT_EQ(run.Messages(), std::vector<std::string>{kScanFailed});
        EXPECT_FALSE(fs::exists(target));
        // The export reads every row and stops at the damaged one; the listing only counts
        // rows in the database, so it still lists the data set.
        int status = 0;
        const std::string said = Kavjet({"export", db_, "K1"}, &status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
        EXPECT_NE(Kavjet({"list", db_}, &status).find("\t60\n"), std::string::npos);
        EXPECT_EQ(status, 0);
    }
    // The data set's own values too.
    for (const auto& [damage, named] :
         {std::pair<const char*, const char*>{
              "UPDATE data_sets SET period_to = '2024-03-31' WHERE data_id = 'K1';",
              "\"period_to\": the stored value is text"},
          {"UPDATE data_sets SET company_name = 'みどり' || char(27) || '農園' WHERE data_id = "
           "'K1';",
           "\"company_name\": the stored text: the text holds the control character U+001B"}}) {
        SCOPED_TRACE(damage);
        fs::remove(db_);
        MakeSampleDatabase();
        Sql(db_).Exec(damage);
        int status = 0;
        EXPECT_NE(Kavjet({"list", db_}, &status).find(named), std::string::npos);
        EXPECT_EQ(status, 1);
    }
}

// Sequence numbers set by hand below zero or far apart are read like any others: every asset
// is in the document and in the tool's count and export, in sequence order. The largest
// possible number ends the second batch, after which the cursor has nowhere to go.
TEST_F(DatabaseRunTest, AnyIntegerSequenceNumbersKeepEveryAsset) {
    const std::string target = dir_.File("out.xml");
    fs::remove(db_);
    MakeLargeDatabase(db_, 60);
    Sql(db_).Exec(
        "UPDATE assets SET seq = -5 WHERE seq = 59;"
        "UPDATE assets SET seq = -9223372036854775808 WHERE seq = 58;"
        "UPDATE assets SET seq = 9223372036854775807 WHERE seq = 29;");
    const RunResult run = Host(RunAnswers({}), {"--path", target});
    EXPECT_EQ(run.Code(), 0) << run.err;
    const std::string doc = Bytes(target);
    std::size_t lines = 0;
    for (std::size_t at = doc.find("<TEIGAKU_MEISAI_19 "); at != std::string::npos;
         at = doc.find("<TEIGAKU_MEISAI_19 ", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 60u);
    EXPECT_NE(Kavjet({"list", db_}).find("\t60\n"), std::string::npos);
    const std::string exported = Kavjet({"export", db_, "K1"});
    EXPECT_LT(exported.find("備品58"), exported.find("備品59"));
    EXPECT_LT(exported.find("備品0\""), exported.find("備品29"));
}

// A database of schema version 1 (before data sets could give their earlier periods) is read
// as it is: the run writes the golden file from it and leaves the file unchanged, kavjet lists
// and exports it. The first import brings it to version 2 in its own transaction; an import
// that fails leaves it at version 1.
TEST_F(DatabaseRunTest, ASchemaVersionOneDatabaseIsReadAndUpgradedByAnImport) {
    {
        Sql sql(db_);
        std::string drop;
        for (const char* side : {"from", "to"}) {
            for (int i = 0; i < 5; ++i) {
                drop += std::string("ALTER TABLE data_sets DROP COLUMN earlier_") + side + "_" +
                        std::to_string(i) + ";";
            }
        }
        sql.Exec(drop + "PRAGMA user_version = 1; VACUUM;");
        ASSERT_EQ(sql.Value("SELECT COUNT(*) FROM pragma_table_info('data_sets')"), "20");
    }
    const std::string before = Bytes(db_);
    const std::string target = dir_.File("K2.xml");
    const RunResult run = Host(RunAnswers({.data_id = "K2"}), {"--path", target});
    EXPECT_EQ(run.Code(), 0) << run.err;
    const auto golden = platform::ReadFile(KAV_SOURCE_DIR "/tests/xmlout/golden/sample_K2.xml");
    ASSERT_TRUE(golden.has_value());
    EXPECT_TRUE(Bytes(target) == *golden) << "the K2 file differs from its golden file";
    EXPECT_TRUE(Bytes(db_) == before) << "the read-only run changed the database";
    EXPECT_NE(Kavjet({"list", db_}).find("K2\t"), std::string::npos);
    EXPECT_EQ(Kavjet({"export", db_, "K2"}).find("earlier_periods"), std::string::npos);

    const std::string bad = dir_.Write(
        "bad.json", R"({"data_id": "K8", "period_from": 20250401, "period_to": 20260331, )"
                    R"("earlier_periods": [[20230701, 20240630]]})");
    int status = 0;
    Kavjet({"import", db_, bad}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(Sql(db_).Value("PRAGMA user_version"), "1");

    const std::string good = dir_.Write(
        "good.json", R"({"data_id": "K8", "period_from": 20250401, "period_to": 20260331, )"
                     R"("earlier_periods": [[20230701, 20240630], [20240701, 20250331]]})");
    Kavjet({"import", db_, good}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Sql(db_).Value("PRAGMA user_version"), "2");
    EXPECT_NE(Kavjet({"export", db_, "K8"})
                  .find("\"earlier_periods\": [[20230701, 20240630], [20240701, 20250331]]"),
              std::string::npos);
    EXPECT_EQ(Kavjet({"export", db_, "K2"}).find("earlier_periods"), std::string::npos);
    const RunResult again = Host(RunAnswers({.data_id = "K2"}), {"--path", target});
    EXPECT_EQ(again.Code(), 0) << again.err;
    EXPECT_TRUE(Bytes(target) == *golden);
}

// A stray asset (its set_id names no data set, as after a hand edit) is not taken into the
// next data set imported: that one gets an id of its own and exactly its own assets.
TEST_F(DatabaseRunTest, AStrayAssetIsNotTakenIntoAnImportedDataSet) {
    Sql(db_).Exec(
        "INSERT INTO assets(set_id, seq, name) SELECT MAX(id) + 1, 0, '迷子' FROM data_sets;");
    const std::string file = dir_.Write(
        "k9.json", R"({"data_id": "K9", "period_from": 20230401, "period_to": 20240331, )"
                   R"("assets": [{"name": "新規", "kind_no": 10}]})");
    int status = -1;
    Kavjet({"import", db_, file}, &status);
    EXPECT_EQ(status, 0);
    const std::string exported = Kavjet({"export", db_, "K9"});
    EXPECT_NE(exported.find("新規"), std::string::npos);
    EXPECT_EQ(exported.find("迷子"), std::string::npos);
}

// A database in write-ahead-log mode: the read-only run and the tool's reading leave the
// folder as it was (SQLite's read-only connections leave the log's files behind otherwise).
TEST_F(DatabaseRunTest, ReadingADatabaseInWalModeLeavesTheFolderAsItWas) {
    const std::string folder = dir_.File("books");
    fs::create_directories(folder);
    fs::rename(db_, folder + "/books.db");
    db_ = folder + "/books.db";
    { Sql(db_).Exec("PRAGMA journal_mode = WAL;"); }
    const std::vector<std::string> before = Names(folder);
    ASSERT_EQ(before, std::vector<std::string>{"books.db"});
    const std::string bytes = Bytes(db_);
    const RunResult run = Host(RunAnswers({}), {"--path", dir_.File("out.xml")});
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_EQ(Names(folder), before) << "after the run";
    Kavjet({"list", db_});
    Kavjet({"export", db_, "K1"});
    EXPECT_EQ(Names(folder), before) << "after the tool";
    EXPECT_TRUE(Bytes(db_) == bytes) << "the database changed";
    // A writer's log files stay while it works, and its changes are read.
    Sql writer(db_);
    writer.Exec("UPDATE data_sets SET company_name = '株式会社あおば' WHERE data_id = 'K1';");
    const std::vector<std::string> with_writer = Names(folder);
    EXPECT_NE(Kavjet({"list", db_}).find("株式会社あおば"), std::string::npos);
    EXPECT_EQ(Names(folder), with_writer);
}

// A writer killed in the middle of a change leaves its journal (a hot journal; the data are
// intact). The program, which only reads, says so and how to recover; the tool rolls the
// change back when it opens the file, and the run then works.
TEST_F(DatabaseRunTest, ChangeLeftByAStoppedWriterIsNamedAndRecovered) {
    fs::remove(db_);
    const std::string original = dir_.File("original.db");
    MakeLargeDatabase(original, 3000);
    const std::string export_before = Kavjet({"export", original, "K1"});
    {
        // The writer's state mid-change, copied while it holds it: the database with some
        // changed pages written and the journal that undoes them, no longer locked by anyone.
        Sql writer(original);
        writer.Exec("PRAGMA cache_size = 2; BEGIN; UPDATE assets SET name = name || 'x';");
        ASSERT_TRUE(fs::exists(original + "-journal"));
        fs::copy_file(original, db_);
        fs::copy_file(original + "-journal", db_ + "-journal");
        writer.Exec("ROLLBACK;");
    }
    const std::string damaged = Bytes(db_);
    ASSERT_FALSE(damaged == Bytes(original)) << "no changed page reached the file";
    const RunResult stopped = Host(StartFailureAnswers());
    EXPECT_EQ(stopped.Code(), 2) << stopped.err;
    ASSERT_EQ(stopped.Messages().size(), 1u);
    EXPECT_EQ(stopped.Messages()[0],
              "会計データベースは、更新の途中で中断されたままです（データは失われていません）。\n"
              "元に戻すには、データベースツールで一度 kavjet list " +
                  db_ + " を実行してください。");
    EXPECT_TRUE(Bytes(db_) == damaged) << "the read-only run changed the file";
    EXPECT_TRUE(fs::exists(db_ + "-journal"));

    const std::string listed = Kavjet({"list", db_});
    EXPECT_NE(listed.find("rolled back"), std::string::npos) << listed;
    EXPECT_NE(listed.find("\t3000\n"), std::string::npos) << listed;
    EXPECT_FALSE(fs::exists(db_ + "-journal"));
    EXPECT_EQ(Kavjet({"export", db_, "K1"}), export_before);
    EXPECT_EQ(Host(RunAnswers({}), {"--path", dir_.File("out.xml")}).Code(), 0);
}

// A writer holding the database locked: the program waits the bounded time, then gives the
// open-failure message and code 2.
TEST_F(DatabaseRunTest, LockedByAWriterGivesUpAfterTheBoundedWait) {
    Sql writer(db_);
    writer.Exec("BEGIN EXCLUSIVE; UPDATE data_sets SET company_name = company_name;");
    const RunResult run = Host(StartFailureAnswers(), {}, std::chrono::seconds(30));
    writer.Exec("ROLLBACK;");
    EXPECT_EQ(run.Code(), 2) << run.err;
    EXPECT_EQ(run.Messages(), std::vector<std::string>{kInitFailed});
    EXPECT_GE(run.seconds, 2.5);  // it did wait
    EXPECT_LT(run.seconds, 10.0);
    // Once the writer is gone the same database works.
    EXPECT_EQ(Host(RunAnswers({}), {"--path", dir_.File("out.xml")}).Code(), 0);
}

// --- A writer while the run reads the ledger: the aggregator over a real database, with a
// writer that acts when the scan starts (or after its first batch). The count and the scan
// read one state; the writer's change lands once the read is over. ---

class ChangingJet : public CJetAccess {
public:
    short FindGenka(FIND_PARAM* param, S_GENKA* buffer, long start, short max, short* got,
                    short flag) override {
        const bool act = change && start == (after_first_batch ? 30 : 0);
        if (act) {
            change();
            change = nullptr;
        }
        return CJetAccess::FindGenka(param, buffer, start, max, got, flag);
    }

    bool after_first_batch = false;
    std::function<void()> change;
};

hostlib::AssetRow Listed(int i) {
    hostlib::AssetRow row = testing_support::SampleAsset("機械" + std::to_string(i));
    row.at("kind_no") = std::int64_t{4};
    row.at("method") = std::int64_t{1};
    row.at("acquire_date") = std::int64_t{20230501};
    row.at("life_years") = std::int64_t{10};
    row.at("rate") = 0.1;
    row.at("months_used") = std::int64_t{11};
    row.at("cost") = 1000000.0;
    row.at("opening_book_value") = 1000000.0;
    row.at("new_method_flag") = std::int64_t{1};
    return row;
}

std::vector<hostlib::AssetRow> ListedAssets(int n, std::int64_t kind = 4) {
    std::vector<hostlib::AssetRow> rows;
    for (int i = 0; i < n; ++i) {
        rows.push_back(Listed(i));
        rows.back().at("kind_no") = kind;
    }
    return rows;
}

std::size_t StraightLineLines(const std::string& doc) {
    std::size_t lines = 0;
    for (std::size_t at = doc.find("<TEIGAKU_MEISAI_19 "); at != std::string::npos;
         at = doc.find("<TEIGAKU_MEISAI_19 ", at + 1)) {
        ++lines;
    }
    return lines;
}

// A writer (in a thread of its own, as the bookkeeping product or kavjet would be) that
// removes or replaces the data set while it is read: the file is of the state the count saw,
// and the change lands after the read, without a failure on either side.
TEST(WriterDuringTheRead, TheFileIsOfOneStateAndTheChangeLandsAfterTheRead) {
    struct Case {
        const char* id;
        bool after_first_batch;
        std::function<hostlib::DbStatus(hostlib::AccountingDb&)> change;
        std::int64_t assets_after;  // in K1 once the writer is done; -1: no K1
    };
    const hostlib::DataSetRow set = testing_support::SampleDataSet();
    const Case cases[] = {
        {"data set removed", false,
         [](hostlib::AccountingDb& db) { return db.RemoveDataSet("K1"); }, -1},
        {"replaced by more assets", false,
         [&](hostlib::AccountingDb& db) { return db.ImportDataSet(set, ListedAssets(100), true); },
         100},
        {"replaced by assets that never take part", false,
         [&](hostlib::AccountingDb& db) {
             return db.ImportDataSet(set, ListedAssets(60, 10), true);
         },
         60},
        {"replaced after the first batch of the scan", true,
         [&](hostlib::AccountingDb& db) { return db.ImportDataSet(set, ListedAssets(45), true); },
         45},
        {"removed after the first batch of the scan", true,
         [](hostlib::AccountingDb& db) { return db.RemoveDataSet("K1"); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::TempDir dir;
        const std::string path = dir.File("books.db");
        ASSERT_TRUE(testing_support::MakeTestDatabase(path, {{set, ListedAssets(60)}}));
        auto jet = std::make_unique<ChangingJet>();
        ChangingJet* changing = jet.get();
        changing->after_first_batch = c.after_first_batch;
        std::thread writer;
        hostlib::DbStatus changed = hostlib::DbStatus::Fail(kJetNotOpen, "not run");
        changing->change = [&] {
            writer = std::thread([&] {
                std::unique_ptr<hostlib::AccountingDb> db;
                changed =
                    hostlib::AccountingDb::Open(path, hostlib::AccountingDb::Mode::ReadWrite, &db);
                if (changed) {
                    changed = c.change(*db);
                }
            });
            // Time for the writer to come as far as the lock the read holds.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        };
        testing_support::ScopedFakeUi ui;
        testing_support::ScopedHostObjects objects(path, "K1", std::move(jet));
        ASSERT_TRUE(objects.ok());
        const std::string out = dir.File("out.xml");
        CKavHjn_G_Kai kai(platform::kNoWindow);
        ASSERT_EQ(kai.SetCondition(out, 1), 1);
        EXPECT_EQ(kai.Execute(platform::kNoWindow), 1);
        ASSERT_TRUE(writer.joinable()) << "the change was not made";
        writer.join();
        EXPECT_TRUE(changed.ok()) << changed.description;
        EXPECT_TRUE(ui->MessageTexts().empty()) << ::testing::PrintToString(ui->MessageTexts());
        const std::string doc = Bytes(out);
        EXPECT_TRUE(IsCompleteDocument(doc));
        EXPECT_EQ(StraightLineLines(doc), 60u);
        std::unique_ptr<hostlib::AccountingDb> db;
        ASSERT_TRUE(hostlib::AccountingDb::Open(path, hostlib::AccountingDb::Mode::ReadOnly, &db));
        std::int64_t assets = -1;
        if (!db->CountAssets("K1", &assets).ok()) {
            assets = -1;
        }
        EXPECT_EQ(assets, c.assets_after);
    }
}

// The read holds the database for its whole length: a writer that will not wait is refused
// during the scan, and the run goes on to its file.
TEST(WriterDuringTheRead, AWriterThatWillNotWaitIsRefusedDuringTheScan) {
    testing_support::TempDir dir;
    const std::string path = dir.File("books.db");
    ASSERT_TRUE(testing_support::MakeTestDatabase(
        path, {{testing_support::SampleDataSet(), ListedAssets(60)}}));
    auto jet = std::make_unique<ChangingJet>();
    jet->after_first_batch = true;
    int locked = SQLITE_OK;
    jet->change = [&] {
        sqlite3* writer = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
        locked = sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
        sqlite3_close(writer);
    };
    testing_support::ScopedFakeUi ui;
    testing_support::ScopedHostObjects objects(path, "K1", std::move(jet));
    ASSERT_TRUE(objects.ok());
    const std::string out = dir.File("out.xml");
    CKavHjn_G_Kai kai(platform::kNoWindow);
    ASSERT_EQ(kai.SetCondition(out, 1), 1);
    EXPECT_EQ(kai.Execute(platform::kNoWindow), 1);
    EXPECT_EQ(locked, SQLITE_BUSY);
    EXPECT_TRUE(ui->MessageTexts().empty());
    EXPECT_EQ(StraightLineLines(Bytes(out)), 60u);
}

// kavjet import, the real program, replacing the data set while the component reads a ledger
// of thousands of assets: the import waits for the read, then lands; the file is of the
// ledger as the run found it.
TEST_F(DatabaseRunTest, AnImportDuringALongExportWaitsForTheReadAndLands) {
    fs::remove(db_);
    constexpr int kAssets = 20000;
    MakeLargeDatabase(db_, kAssets);
    auto jet = std::make_unique<ChangingJet>();
    Child import;
    bool waited = false;
    jet->change = [&] {
        import = Child::Start(
            {prog_ + "/kavjet", "import", db_, "--replace", KAV_SOURCE_DIR "/data/sample/K1.json"},
            {}, dir_.File("import.out"), dir_.File("import.err"));
        // The import parses its file and comes to its commit while the scan reads.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        waited = import.running();
    };
    testing_support::ScopedFakeUi ui;
    testing_support::ScopedHostObjects objects(db_, "K1", std::move(jet));
    ASSERT_TRUE(objects.ok());
    const std::string out = dir_.File("out.xml");
    CKavHjn_G_Kai kai(platform::kNoWindow);
    ASSERT_EQ(kai.SetCondition(out, 1), 1);
    EXPECT_EQ(kai.Execute(platform::kNoWindow), 1);
    EXPECT_TRUE(ui->MessageTexts().empty()) << ::testing::PrintToString(ui->MessageTexts());
    EXPECT_TRUE(waited) << "the import did not wait for the read";
    const std::optional<int> status = import.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Bytes(dir_.File("import.err"));
    EXPECT_NE(Bytes(dir_.File("import.out")).find("imported K1"), std::string::npos);
    EXPECT_EQ(StraightLineLines(Bytes(out)), static_cast<std::size_t>(kAssets));
    std::unique_ptr<hostlib::AccountingDb> db;
    ASSERT_TRUE(hostlib::AccountingDb::Open(db_, hostlib::AccountingDb::Mode::ReadOnly, &db));
    std::int64_t assets = 0;
    ASSERT_TRUE(db->CountAssets("K1", &assets).ok());
    EXPECT_LT(assets, kAssets);  // the sample's ledger
}

}  // namespace
}  // namespace faults
