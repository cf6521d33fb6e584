// Whole runs of the program folder over the sample ledger: the 6-month data set K2 gives its
// golden interchange file byte for byte, and a ledger edited with the sqlite3 tool behind the
// library into records that cannot be true (a disposal date of 0, after the period, before the
// period with the asset still on the books; a period that ends before it begins) stops the run
// with the message naming the asset or the period, code 1 and no file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "faults/fault_run.h"
#include "platform/files.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

class LedgerRunTest : public FaultTest {
protected:
    void SetUp() override { MakeSampleDatabase(); }

    // Runs the sqlite3 command-line tool on the database.
    void Sqlite(const std::string& sql) {
        const std::string command = "sqlite3 '" + db_ + "' \"" + sql + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
};

TEST_F(LedgerRunTest, SixMonthDataSetGivesItsGoldenFile) {
    const std::string target = dir_.File("K2.xml");
    const RunResult run = Host(RunAnswers({.data_id = "K2"}), {"--path", target});
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_TRUE(run.Messages().empty());
    const auto golden = platform::ReadFile(KAV_SOURCE_DIR "/tests/xmlout/golden/sample_K2.xml");
    ASSERT_TRUE(golden.has_value());
    EXPECT_TRUE(Bytes(target) == *golden) << "the written K2 file differs from its golden file";
}

TEST_F(LedgerRunTest, RecordsEditedIntoImpossibleOnesStopTheRun) {
    constexpr const char* kHead = "出力できない値があります。\n";
    struct Case {
        const char* id;
        std::string data_id;
        std::string sql;
        std::string message;  // after kHead
    } cases[] = {
        // 色彩選別機 is the 8th record of K2, scrapped on 2024-01-31.
        {"disposal date 0", "K2", "UPDATE assets SET disposal_date = 0 WHERE name = '色彩選別機';",
         "資産：8件目「色彩選別機」\n項目：除売却年月日\n理由：除売却した資産に除売却年月日が"
         "ありません。"},
        {"disposal after the period", "K2",
         "UPDATE assets SET disposal_date = 20240415 WHERE name = '色彩選別機';",
         "資産：8件目「色彩選別機」\n項目：除売却年月日\n理由：20240415 は当期の末日 20240331 "
         "より後です。"},
        // K1's 軽トラック（4WD）, sold on 2023-09-20, moved before the period.
        {"left before the period, still on the books", "K1",
         "UPDATE assets SET disposal_date = 20230320 WHERE name = '軽トラック（4WD）';",
         "資産：12件目「軽トラック（4WD）」\n項目：除売却年月日\n理由：当期首より前（20230320）に"
         "除売却した資産に期首帳簿価額が残っています。"},
        {"period ending before it begins", "K2",
         "UPDATE data_sets SET period_to = 20230331 WHERE data_id = 'K2';",
         "項目：会計期間（20231001～20230331）\n理由：期末日が期首日より前です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove(db_);
        MakeSampleDatabase();
        Sqlite(c.sql);
        const std::string target = dir_.File("out.xml");
        std::vector<std::string> answers = RunAnswers({.data_id = c.data_id});
        answers.push_back("ok");  // the aggregator's message
        const RunResult run = Host(answers, {"--path", target});
        EXPECT_EQ(run.Code(), 1) << run.err;
        EXPECT_EQ(run.Messages(), std::vector<std::string>{kHead + c.message});
        EXPECT_FALSE(fs::exists(target));
    }
}

}  // namespace
}  // namespace faults
