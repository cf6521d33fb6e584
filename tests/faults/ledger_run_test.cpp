// Whole runs of the program folder over the sample ledger: the 6-month data set K2 gives its
// golden interchange file byte for byte, and a ledger edited with the sqlite3 tool behind the
// library into records that cannot be true (a disposal date of 0, after the period, before the
// period with the asset still on the books; a period that ends before it begins, of no days or
// of two years; a life, a percentage, an amount, an acquisition date or months of use that no
// asset can have; earlier periods that do not follow each other) stops the run with the
// message naming the asset or the period, code 1 and no file. Months of use that can be true,
// a small-amount asset of an earlier period, a period from the 21st and the earlier periods a
// data set gives come out in the document as the rules work them out.
#include <gtest/gtest.h>

#include <algorithm>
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
        // 24 months would give two years' limits.
        {"a period of 24 months", "K1",
         "UPDATE data_sets SET period_from = 20220401 WHERE data_id = 'K1';",
         "項目：会計期間（20220401～20240331）\n理由：24か月あります。事業年度は1年（12か月）を"
         "超えられません。"},
        {"a period of no days", "K2",
         "UPDATE data_sets SET period_from = 0, period_to = 0 WHERE data_id = 'K2';",
         "項目：会計期間（0～0）\n理由：期首日または期末日がありません。"},
        {"earlier periods not up to the current one", "K2",
         "UPDATE data_sets SET earlier_from_0 = 20210101, earlier_to_0 = 20211231 "
         "WHERE data_id = 'K2';",
         "項目：前期以前の事業年度（20210101～20211231）\n理由：当期の期首日 20231001 の前日に"
         "終わっていません。"},
        // 籾摺機 is the 6th record of K2 (200 % declining balance, life 7, acquired 20221015,
        // opening book value 2,570,400, 6 months of use); ライスセンター建屋 the 1st (old rules).
        {"life 0", "K2", "UPDATE assets SET life_years = 0 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：耐用年数\n理由：0 年は 1～100 年の範囲にありません。"},
        {"life 101", "K2", "UPDATE assets SET life_years = 101 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：耐用年数\n理由：101 年は 1～100 年の範囲にありません。"},
        {"negative months of use", "K2",
         "UPDATE assets SET months_used = -1 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：当期に事業の用に供した月数\n理由：-1 か月は負の月数です。"},
        {"months of use above the period's", "K2",
         "UPDATE assets SET months_used = 7 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：当期に事業の用に供した月数\n理由：7 か月は、当期に保有した "
         "6 か月を超えています。"},
        {"acquisition date 0", "K2", "UPDATE assets SET acquire_date = 0 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：取得年月日\n理由：取得年月日がありません。"},
        {"acquired before 明治", "K2",
         "UPDATE assets SET acquire_date = 18000101 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：取得年月日\n理由：18000101 は明治より前の日付です。"},
        {"negative cost", "K2", "UPDATE assets SET cost = -1 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：取得価額\n理由：-1 円は負の金額です。"},
        {"negative opening book value", "K2",
         "UPDATE assets SET opening_book_value = -1 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：期首帳簿価額\n理由：-1 円は負の金額です。"},
        {"a book value before it was acquired", "K2",
         "UPDATE assets SET acquire_date = 20240415 WHERE name = '籾摺機';",
         "資産：6件目「籾摺機」\n項目：期首帳簿価額\n理由：当期の末日 20240331 より後（20240415）"
         "に取得した資産に期首帳簿価額 2570400 円があります。"},
        {"residual value of 101 %", "K2",
         "UPDATE assets SET residual_pct = 101 WHERE name = 'ライスセンター建屋';",
         "資産：1件目「ライスセンター建屋」\n項目：残存割合\n理由：101％は 0～100％の範囲にあり"
         "ません。"},
        {"floor of -1 %", "K2",
         "UPDATE assets SET limit_pct = -1 WHERE name = 'ライスセンター建屋';",
         "資産：1件目「ライスセンター建屋」\n項目：償却可能限度額の割合\n理由：-1％は 0～100％の"
         "範囲にありません。"},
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

// The text of the first leaf `tag` after the first place `after` stands in the document (UTF-8).
std::string LeafAfter(const std::string& document, const std::string& after,
                      const std::string& tag) {
    const std::size_t at = document.find(after);
    if (at == std::string::npos) {
        return "(no " + after + ")";
    }
    const std::string open = "<" + tag + ">";
    const std::size_t start = document.find(open, at);
    if (start == std::string::npos) {
        return "(no " + tag + ")";
    }
    const std::size_t text = start + open.size();
    return document.substr(text, document.find('<', text) - text);
}

// How often piece stands in the document.
std::size_t Count(const std::string& document, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = document.find(piece); at != std::string::npos;
         at = document.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

// Months of use below the months held govern the amount and are what the line shows; 0
// counts the months held. 籾摺機 in K2's 6 months: 2,570,400 × 0.143 × 4 / 6 = 245,044.8.
TEST_F(LedgerRunTest, MonthsOfUseThatCanBeTrueAreTheMonthsOfTheLine) {
    struct Case {
        const char* id;
        int months_used;
        const char* shown;
        const char* limit;
    } cases[] = {
        {"below the months held", 4, "4", "245044"},
        {"at the months held", 6, "6", "367567"},
        {"not recorded", 0, "6", "367567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove(db_);
        MakeSampleDatabase();
        Sqlite("UPDATE assets SET months_used = " + std::to_string(c.months_used) +
               " WHERE name = '籾摺機';");
        const std::string target = dir_.File("K2.xml");
        const RunResult run = Host(RunAnswers({.data_id = "K2"}), {"--path", target});
        ASSERT_EQ(run.Code(), 0) << run.err;
        const std::string doc = platform::Cp932ToUtf8Lossy(Bytes(target));
        EXPECT_EQ(LeafAfter(doc, "籾摺機", "TEIRITU_MEISAI_19_0540"), c.shown);
        EXPECT_EQ(LeafAfter(doc, "籾摺機", "TEIRITU_MEISAI_19_3300"), c.limit);
    }
}

// A small-amount asset put into service in an earlier period was deducted then: K1's
// ノートパソコン moved into the year before is no longer listed, 動力噴霧器 still is.
TEST_F(LedgerRunTest, SmallAmountAssetOfAnEarlierPeriodIsNotListed) {
    Sqlite("UPDATE assets SET acquire_date = 20220615 WHERE name = 'ノートパソコン';");
    const std::string target = dir_.File("K1.xml");
    const RunResult run = Host(RunAnswers({.data_id = "K1"}), {"--path", target});
    ASSERT_EQ(run.Code(), 0) << run.err;
    const std::string doc = platform::Cp932ToUtf8Lossy(Bytes(target));
    EXPECT_EQ(Count(doc, "<SHOUGAKU_MEISAI line="), 1u);
    EXPECT_EQ(doc.find("ノートパソコン"), std::string::npos);
    EXPECT_NE(doc.find("動力噴霧器"), std::string::npos);
}

// Data sets of other periods through kavjet and the program: a year from the 21st has 12
// months (13 by month numbers), and a data set that changed its year-end from June to March
// gives its earlier periods, whose lump-sum groups keep their own dates and months. Each
// document passes kavjet check.
TEST_F(LedgerRunTest, PeriodsFromAnyDayAndEarlierPeriodsOfTheDataSet) {
    // R 0.100 on 1,200,000: 120,000 a year; in service from 20240305, 11 months: 110,000.
    const std::string y21 = dir_.Write("Y21.json", R"({"data_id": "Y21",
        "company_name": "株式会社二十一日農園", "business_form": 1,
        "period_from": 20240121, "period_to": 20250120, "rounding_code": 0,
        "kind_names": ["建物", "", "構築物", "", "機械装置", "", "", "器具備品", "", "", "", ""],
        "assets": [
          {"name": "用水路", "kind_no": 2, "method": 1, "acquire_date": 20200101,
           "cost": 1200000, "opening_book_value": 900000, "life_years": 10, "rate": 0.1,
           "months_used": 12, "new_method_flag": 1},
          {"name": "乾燥機", "kind_no": 4, "method": 1, "acquire_date": 20240305,
           "cost": 1200000, "life_years": 10, "rate": 0.1, "months_used": 11,
           "new_method_flag": 1},
          {"name": "古い机", "kind_no": 7, "method": 3, "acquire_date": 20231220,
           "cost": 150000},
          {"name": "新しい机", "kind_no": 7, "method": 3, "acquire_date": 20240121,
           "cost": 160000},
          {"name": "暖房機", "kind_no": 4, "method": 2, "lump_sum": 1, "months_used": 12,
           "acquire_date": 20240601, "cost": 360000}]})");
    // The published example: periods of July to June, then 20240701-20250331 (9 months), now
    // 20250401-20260331. 33 of 36 months used of the 20220701 group (30,000 left of 360,000),
    // 21 of the 20230701 one (60,000 of 180,000 this period), 9 of the 20240701 one (48,000 of
    // 144,000), the current group 90,000 × 12 / 36.
    const std::string e1 = dir_.Write("E1.json", R"({"data_id": "E1",
        "company_name": "株式会社決算期変更", "business_form": 1,
        "period_from": 20250401, "period_to": 20260331,
        "earlier_periods": [[20210701, 20220630], [20220701, 20230630], [20230701, 20240630],
                            [20240701, 20250331]],
        "assets": [
          {"name": "噴霧器", "kind_no": 4, "method": 2, "lump_sum": 1, "months_used": 12,
           "acquire_date": 20220801, "cost": 120000, "opening_book_value": 10000},
          {"name": "計量器", "kind_no": 4, "method": 2, "lump_sum": 1, "months_used": 12,
           "acquire_date": 20230301, "cost": 240000, "opening_book_value": 20000},
          {"name": "運搬車", "kind_no": 4, "method": 2, "lump_sum": 1, "months_used": 12,
           "acquire_date": 20231015, "cost": 60000, "opening_book_value": 25000},
          {"name": "選別機", "kind_no": 4, "method": 2, "lump_sum": 1, "months_used": 12,
           "acquire_date": 20240520, "cost": 120000, "opening_book_value": 50000},
          {"name": "洗浄機", "kind_no": 4, "method": 2, "lump_sum": 1, "months_used": 12,
           "acquire_date": 20241201, "cost": 144000, "opening_book_value": 108000},
          {"name": "パソコン", "kind_no": 7, "method": 2, "lump_sum": 1, "months_used": 12,
           "acquire_date": 20250601, "cost": 90000}]})");
    int status = -1;
    Kavjet({"import", db_, y21, e1}, &status);
    ASSERT_EQ(status, 0);

    const std::string y21_doc = dir_.File("Y21.xml");
    RunResult run = Host(RunAnswers({.data_id = "Y21"}), {"--path", y21_doc});
    ASSERT_EQ(run.Code(), 0) << run.err;
    std::string doc = platform::Cp932ToUtf8Lossy(Bytes(y21_doc));
    EXPECT_EQ(LeafAfter(doc, "用水路", "TEIGAKU_MEISAI_19_0550"), "12");
    EXPECT_EQ(LeafAfter(doc, "用水路", "TEIGAKU_MEISAI_19_3000"), "120000");
    EXPECT_EQ(LeafAfter(doc, "乾燥機", "TEIGAKU_MEISAI_19_0540"), "11");
    EXPECT_EQ(LeafAfter(doc, "乾燥機", "TEIGAKU_MEISAI_19_3000"), "110000");
    EXPECT_EQ(doc.find("古い机"), std::string::npos);
    EXPECT_NE(doc.find("新しい机"), std::string::npos);
    EXPECT_EQ(LeafAfter(doc, "<IKKATU_TOUKI>", "IKKATU_TOUKI_0300"), "12");
    EXPECT_EQ(LeafAfter(doc, "<IKKATU_TOUKI>", "IKKATU_TOUKI_0400"), "120000");

    // The default flow: the path the conditions dialog proposes, in the documents folder.
    run = Host(RunAnswers({.data_id = "E1"}));
    ASSERT_EQ(run.Code(), 0) << run.err;
    const std::vector<std::string> written = Names(docs_);
    const auto proposed = std::find_if(written.begin(), written.end(), [](const std::string& n) {
        return n.starts_with("法人税(減価償却用)_株式会社決算期変更_") && n.ends_with(".xml");
    });
    ASSERT_NE(proposed, written.end()) << testing::PrintToString(written);
    const std::string e1_doc = docs_ + "/" + *proposed;
    doc = platform::Cp932ToUtf8Lossy(Bytes(e1_doc));
    EXPECT_EQ(Count(doc, "<IKKATU_MEISAI line="), 3u);
    struct Line {
        const char* number;
        const char *from_year, *from_month, *to_year, *to_month, *to_day;
        const char *cost, *limit;
    } lines[] = {{"1", "04", "07", "05", "06", "30", "360000", "30000"},
                 {"2", "05", "07", "06", "06", "30", "180000", "60000"},
                 {"3", "06", "07", "07", "03", "31", "144000", "48000"}};
    for (const Line& line : lines) {
        SCOPED_TRACE(line.number);
        const std::string at = std::string("<IKKATU_MEISAI line=\"") + line.number + "\">";
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0110"), line.from_year);
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0120"), line.from_month);
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0130"), "01");
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0140"), line.to_year);
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0150"), line.to_month);
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0160"), line.to_day);
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0200"), line.cost);
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0300"), "12");
        EXPECT_EQ(LeafAfter(doc, at, "IKKATU_MEISAI_0400"), line.limit);
    }
    EXPECT_EQ(LeafAfter(doc, "<IKKATU_TOUKI>", "IKKATU_TOUKI_0400"), "30000");

    const std::string checked = Kavjet({"check", y21_doc, e1_doc}, &status);
    EXPECT_EQ(status, 0) << checked;
}

}  // namespace
}  // namespace faults
