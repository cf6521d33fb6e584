// Records and periods that cannot be true stop the run before anything is written, with the
// message naming the asset (or the period) and the field: an acquisition date of 0 or before
// 明治, a negative cost or opening book value, an opening book value on an asset acquired after
// the period, negative months of use or more than the months held, a life outside 1 to 100
// years or a percentage outside 0 to 100 on a depreciable asset; a period of no days, of more
// than a year, and earlier periods that do not follow each other. Records at the edge of each
// rule, and values no schedule reads, are aggregated.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "aggregate/builder_support.h"
#include "support/test_db.h"

namespace {

using aggregate_test::Asset;
using aggregate_test::RunFixture;
using V = std::int64_t;

constexpr const char* kHead = "出力できない値があります。\n";

// A straight-line asset of the sample period 20230401-20240331, acquired before it.
hostlib::AssetRow Straight(aggregate_test::FieldValues more = {}) {
    return aggregate_test::With(
        aggregate_test::HeldStraightLine("トラクター", {{"months_used", V{12}}}), more);
}

// A small-amount asset of the period and a deferred one, to stand before the one judged.
hostlib::AssetRow Desk() {
    return Asset("机", {{"method", V{3}}, {"acquire_date", V{20230601}}, {"cost", 150000.0}});
}

struct RunOutcome {
    int result;
    std::vector<std::string> messages;
    bool written;
};

RunOutcome RunOver(const hostlib::DataSetRow& set, const std::vector<hostlib::AssetRow>& assets) {
    RunFixture run(set, assets);
    EXPECT_TRUE(run.ok());
    if (!run.ok()) {
        return {};
    }
    const auto kai = run.Ready();
    const int result = kai->Execute(1);
    return {result, run.ui().MessageTexts(), std::filesystem::exists(run.OutPath())};
}

TEST(RecordRulesTest, ARecordThatCannotBeTrueStopsTheRun) {
    struct Case {
        const char* id;
        hostlib::AssetRow asset;
        std::string message;  // after kHead and the asset's place
    } cases[] = {
        {"no acquisition date", Straight({{"acquire_date", V{0}}}),
         "項目：取得年月日\n理由：取得年月日がありません。"},
        {"before 明治", Straight({{"acquire_date", V{18680907}}}),
         "項目：取得年月日\n理由：18680907 は明治より前の日付です。"},
        {"negative cost", Straight({{"cost", -1.0}}),
         "項目：取得価額\n理由：-1 円は負の金額です。"},
        {"negative opening book value", Straight({{"opening_book_value", -500.0}}),
         "項目：期首帳簿価額\n理由：-500 円は負の金額です。"},
        {"book value on an asset acquired after the period",
         Straight({{"acquire_date", V{20240401}}}),
         "項目：期首帳簿価額\n理由：当期の末日 20240331 より後（20240401）に取得した資産に期首帳簿"
         "価額 500000 円があります。"},
        {"negative months of use", Straight({{"months_used", V{-1}}}),
         "項目：当期に事業の用に供した月数\n理由：-1 か月は負の月数です。"},
        // Acquired 20231015: 5 months 17 days, 6 held.
        {"more months of use than held",
         Straight(
             {{"acquire_date", V{20231015}}, {"opening_book_value", 0.0}, {"months_used", V{7}}}),
         "項目：当期に事業の用に供した月数\n理由：7 か月は、当期に保有した 6 か月を超えています。"},
        {"more months of use than held until it left",
         Straight({{"status", V{3}}, {"disposal_date", V{20230615}}, {"months_used", V{4}}}),
         "項目：当期に事業の用に供した月数\n理由：4 か月は、当期に保有した 3 か月を超えています。"},
        {"life 0", Straight({{"life_years", V{0}}}),
         "項目：耐用年数\n理由：0 年は 1～100 年の範囲にありません。"},
        {"life 101, declining balance", Straight({{"method", V{0}}, {"life_years", V{101}}}),
         "項目：耐用年数\n理由：101 年は 1～100 年の範囲にありません。"},
        {"residual 101 %", Straight({{"residual_pct", V{101}}}),
         "項目：残存割合\n理由：101％は 0～100％の範囲にありません。"},
        {"floor -1 %", Straight({{"limit_pct", V{-1}}}),
         "項目：償却可能限度額の割合\n理由：-1％は 0～100％の範囲にありません。"},
        // Not listed this period (under 2 yen), yet of a schedule: a life of 0 cannot be true.
        {"life 0 on an asset not listed",
         Straight({{"opening_book_value", 1.0}, {"life_years", V{0}}}),
         "項目：耐用年数\n理由：0 年は 1～100 年の範囲にありません。"},
        {"small-amount asset without a date", Asset("棚", {{"method", V{3}}, {"cost", 100000.0}}),
         "項目：取得年月日\n理由：取得年月日がありません。"},
        {"lump-sum asset of negative cost",
         Asset("棚", {{"method", V{2}},
                      {"lump_sum", V{1}},
                      {"months_used", V{12}},
                      {"acquire_date", V{20230601}},
                      {"cost", -150000.0}}),
         "項目：取得価額\n理由：-150000 円は負の金額です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string name = std::get<std::string>(c.asset.at("name"));
        const RunOutcome run = RunOver(testing_support::SampleDataSet(), {Desk(), c.asset});
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(run.messages, (std::vector<std::string>{std::string(kHead) + "資産：2件目「" +
                                                          name + "」\n" + c.message}));
        EXPECT_FALSE(run.written);
    }
}

TEST(RecordRulesTest, RecordsAtTheEdgesAreAggregated) {
    const std::vector<hostlib::AssetRow> assets = {
        Desk(),
        Straight({{"acquire_date", V{18680908}}}),  // the first day of 明治
        Straight({{"life_years", V{1}}, {"rate", 1.0}}),
        Straight({{"method", V{0}}, {"life_years", V{100}}, {"rate", 0.02}}),
        Straight({{"new_method_flag", V{0}},
                  {"acquire_date", V{20000401}},
                  {"residual_pct", V{100}},
                  {"limit_pct", V{0}}}),
        Straight({{"cost", 0.0}, {"opening_book_value", 0.0}, {"acquire_date", V{20230401}}}),
        // Months of use at the months held, and none recorded.
        Straight(
            {{"acquire_date", V{20231015}}, {"opening_book_value", 0.0}, {"months_used", V{6}}}),
        Straight({{"months_used", V{0}}}),
        // Acquired after the period with nothing on the books: not listed, nothing refused.
        Straight({{"acquire_date", V{20240401}}, {"opening_book_value", 0.0}}),
        // Values no schedule reads: land, and a method of no schedule.
        Asset("土地", {{"kind_no", V{10}}, {"cost", -1.0}, {"life_years", V{0}}}),
        Asset("その他", {{"method", V{4}}, {"months_used", V{-5}}}),
        // A lump-sum asset of 0 months is not counted at all.
        Asset("一括", {{"method", V{2}}, {"lump_sum", V{1}}, {"cost", -1.0}}),
    };
    const RunOutcome run = RunOver(testing_support::SampleDataSet(), assets);
    EXPECT_EQ(run.result, 1) << testing::PrintToString(run.messages);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_TRUE(run.written);
}

TEST(RecordRulesTest, APeriodThatCannotBeTrueStopsBeforeTheCount) {
    struct Case {
        const char* id;
        std::int64_t from, to;
        std::vector<hostlib::PeriodDays> earlier;
        std::string message;  // after kHead
    } cases[] = {
        {"no days", 0, 0, {}, "項目：会計期間（0～0）\n理由：期首日または期末日がありません。"},
        {"no last day",
         20230401,
         0,
         {},
         "項目：会計期間（20230401～0）\n理由：期首日または期末日がありません。"},
        // 24 months would give two years' limits.
        {"24 months",
         20230401,
         20250331,
         {},
         "項目：会計期間（20230401～20250331）\n理由：24か月あります。事業年度は1年（12か月）を"
         "超えられません。"},
        {"a year and a day from the 21st",
         20240121,
         20250121,
         {},
         "項目：会計期間（20240121～20250121）\n理由：13か月あります。事業年度は1年（12か月）を"
         "超えられません。"},
        {"earlier periods with a gap",
         20230401,
         20240331,
         {{20210401, 20220331}, {20220501, 20230331}},
         "項目：前期以前の事業年度（20220501～20230331）\n理由：前の事業年度の末日 20220331 の"
         "翌日に始まっていません。"},
        {"earlier periods not up to the current one",
         20230401,
         20240331,
         {{20210401, 20220331}, {20220401, 20230330}},
         "項目：前期以前の事業年度（20220401～20230330）\n理由：当期の期首日 20230401 の前日に"
         "終わっていません。"},
        {"an earlier period of 13 months",
         20230401,
         20240331,
         {{20220301, 20230331}},
         "項目：前期以前の事業年度（20220301～20230331）\n理由：事業年度は1年（12か月）を超えられ"
         "ません。"},
        {"an earlier period ending before it begins",
         20230401,
         20240331,
         {{20230331, 20220401}},
         "項目：前期以前の事業年度（20230331～20220401）\n理由：期末日が期首日より前です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        hostlib::DataSetRow set = testing_support::SampleDataSet();
        set.period_from = c.from;
        set.period_to = c.to;
        set.earlier_periods = c.earlier;
        RunFixture run(set, {Desk()});
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        EXPECT_EQ(kai->Execute(1), 0);
        EXPECT_EQ(run.ui().MessageTexts(), std::vector<std::string>{kHead + c.message});
        EXPECT_TRUE(run.ui().progress.empty());
        EXPECT_FALSE(std::filesystem::exists(run.OutPath()));
    }
}

}  // namespace
