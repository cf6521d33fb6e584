// Fiscal periods shorter than 12 months, per rule, with the figures of the published rules
// (the rate R × M / 12 rounded up at the third decimal, the old declining-balance life
// stretched to floor(life × 12 / M), months in service over M, deferred and lump-sum months),
// beside the 12-month figures they must leave alone; the livestock floor of the older rules;
// the one rounding of an amount with a months factor. Over real accounting databases of
// 12-, 9-, 6- and 3-month periods (all truncating).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "aggregate/builtin_rates.h"
#include "aggregate/kavhjn_g_kai.h"
#include "line_test_support.h"
#include "platform/text.h"
#include "schedules/schedule_records.h"
#include "support/test_db.h"

namespace {

using aggregate_test::Declining200;
using aggregate_test::OldDeclining;
using aggregate_test::OldStraightLine;
using Asset = aggregate_test::AssetRecords;
using aggregate_test::Expected;

// The older rules' table built into the program, against rows of the published table.
TEST(OldRateTable, AgreesWithThePublishedTable) {
    const struct {
        int life;
        const char* straight_line;
        const char* declining;
    } rows[] = {{0, "0.000", "0.000"},  {1, "0.000", "0.000"},  {2, "0.500", "0.684"},
                {8, "0.125", "0.250"},  {10, "0.100", "0.206"}, {16, "0.062", "0.134"},
                {32, "0.032", "0.069"}, {50, "0.020", "0.045"}, {100, "0.010", "0.023"},
                {101, "0.010", "0.023"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.life);
        const hostlib::OldRateRow& rates = hostlib::kOldRateTable[row.life];
        EXPECT_EQ(rates.life, row.life);
        char text[16];
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rates.straight_line_rate));
        EXPECT_STREQ(text, row.straight_line);
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rates.declining_balance_rate));
        EXPECT_STREQ(text, row.declining);
    }
}

// Data sets by their months: K1 20230401-20240331, M9 20230701-20240331, M6 20231001-20240331,
// M3 20240101-20240331.
hostlib::DataSetRow Months(const char* id, std::int64_t from) {
    hostlib::DataSetRow set = testing_support::SampleDataSet(id);
    set.period_from = from;
    set.period_to = 20240331;
    return set;
}

// New straight line, R 0.167, cost 2,400,000, acquired before the period, held all of it.
Asset NewStraightLine() {
    Asset a;
    platform::SetField(a.genka.name, "PIPES");
    a.genka.acquire_date = 20200401;
    a.genka.kind_no = 2;
    a.genka.method = 1;
    a.genka.cost = 2400000;
    a.genka.opening_book_value = 2000000;
    a.genka.life_years = 6;
    a.genka.rate = 0.167f;
    a.genka.months_used = 6;
    a.genkaho.new_method_flag = 1;
    return a;
}

// The same life-10 asset on the revised rate (R 0.200, revised 0.250, guarantee 65,520 of a
// 1,000,000 cost; 300,000 × 0.200 = 60,000 falls below it), revised cost 400,807.
Asset Revised200() {
    Asset a = Declining200();
    a.genka.cost = 1000000;
    a.genka.opening_book_value = 300000;
    a.genka.life_years = 10;
    a.genka.rate = 0.2f;
    a.genkaho.revised_cost = 400807;
    return a;
}

using Case = aggregate_test::LineCase;

class ShortPeriodTest : public aggregate_test::LineBuilderTest {
protected:
    static void SetUpTestSuite() {
        MakeDatabase({testing_support::SampleDataSet("K1"), Months("M9", 20230701),
                      Months("M6", 20231001), Months("M3", 20240101)});
    }

    // The months of the data set's period: a base asset is in use all of it, unless the case
    // says otherwise.
    static std::int8_t MonthsOf(const std::string& data_id) {
        return data_id == "M9" ? 9 : data_id == "M6" ? 6 : data_id == "M3" ? 3 : 12;
    }

    template <typename Line, std::size_t N>
    void RunCases(const Case (&cases)[N]) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            Open(c.data_id);
            Asset asset = c.base();
            asset.genka.months_used = MonthsOf(c.data_id);
            c.change(asset);
            ExpectLine<Line>(asset, c.expected);
        }
    }
};

void Same(Asset&) {}

TEST_F(ShortPeriodTest, StraightLineRateAndMonthsInService) {
    const Case cases[] = {
        // 12 months: R itself, 2,400,000 × 0.167.
        {"12 months",
         "K1",
         NewStraightLine,
         [](Asset& a) { a.genka.months_used = 12; },
         {{"period_months", "12"}, {"new_rate", "0.167"}, {"limit", "400800"}}},
        // 0.167 × 6 / 12 = 0.0835 → 0.084: 201,600, not the 200,400 of months / 12.
        {"6 months, held all of it",
         "M6",
         NewStraightLine,
         Same,
         {{"period_months", "6"},
          {"new_rate", "0.084"},
          {"new_amount", "201600"},
          {"limit", "201600"}}},
        // Put into service two months before the period end: 201,600 × 2 / 6.
        {"6 months, in service for 2",
         "M6",
         NewStraightLine,
         [](Asset& a) {
             a.genka.acquire_date = 20240215;
             a.genka.opening_book_value = 0;
             a.genka.months_used = 2;
         },
         {{"new_rate", "0.084"}, {"limit", "67200"}}},
        // Left in January: October to January, 201,600 × 4 / 6.
        {"6 months, left in the 4th",
         "M6",
         NewStraightLine,
         [](Asset& a) {
             a.genka.status = 3;
             a.genka.disposal_date = 20240120;
         },
         {{"limit", "134400"}}},
        // 0.167 × 3 / 12 = 0.04175 → 0.042: 100,800; in service for the last month a third.
        {"3 months, held all of it",
         "M3",
         NewStraightLine,
         Same,
         {{"new_rate", "0.042"}, {"limit", "100800"}}},
        {"3 months, in service for 1",
         "M3",
         NewStraightLine,
         [](Asset& a) {
             a.genka.acquire_date = 20240301;
             a.genka.opening_book_value = 0;
         },
         {{"limit", "33600"}}},
        // Old straight line, rate 0.050: 0.050 × 9 / 12 = 0.0375 → 0.038; 900,000 × 0.038.
        {"old, 9 months",
         "M9",
         OldStraightLine,
         Same,
         {{"old_base", "900000"},
          {"old_rate", "0.038"},
          {"old_amount", "34200"},
          {"limit", "34200"}}},
        {"old, 6 months",
         "M6",
         OldStraightLine,
         Same,
         {{"old_rate", "0.025"}, {"old_amount", "22500"}, {"limit", "22500"}}},
        {"old, 12 months",
         "K1",
         OldStraightLine,
         Same,
         {{"old_rate", "0.050"}, {"old_amount", "45000"}, {"limit", "45000"}}},
        // Near the floor 50,000 in 6 months: 22,500 a period, 3,750 a month; 60,000 − 50,000
        // takes 3 months (11,250 shown) and the limit stops at the floor.
        {"old, 6 months, reaching the floor",
         "M6",
         OldStraightLine,
         [](Asset& a) { a.genka.opening_book_value = 60000; },
         {{"old_amount", "11250"}, {"limit", "10000"}}},
        // The older rules on an asset of the new period take the same short rate.
        {"older rules, 6 months",
         "M6",
         NewStraightLine,
         [](Asset& a) {
             a.genkaho.new_method_flag = 0;
             a.genka.residual_pct = 10;
             a.genka.limit_pct = 5;
         },
         {{"limit", "181440"}}},
    };
    RunCases<S_TEIGAKU_MEI>(cases);
}

TEST_F(ShortPeriodTest, DecliningBalanceRatesAndTheGuaranteeTest) {
    const Case cases[] = {
        {"12 months",
         "K1",
         Declining200,
         [](Asset& a) { a.genka.months_used = 12; },
         {{"new_rate", "0.250"}, {"guarantee_amount", "158180"}, {"limit", "250000"}}},
        // Full-year 250,000 ≥ 158,180: the ordinary rate, 0.125 for 6 months, although the
        // period's 125,000 is below the guarantee amount.
        {"6 months, the guarantee judged on the full year",
         "M6",
         Declining200,
         Same,
         {{"new_rate", "0.125"},
          {"new_amount", "125000"},
          {"guarantee_amount", "158180"},
          {"revised_amount", ""},
          {"limit", "125000"}}},
        // 0.250 × 3 / 12 = 0.0625 → 0.063.
        {"3 months", "M3", Declining200, Same, {{"new_rate", "0.063"}, {"limit", "63000"}}},
        // Acquired in the 6-month period, in service for 4 months: 2,000,000 × 0.125 × 4 / 6.
        {"6 months, in service for 4",
         "M6",
         Declining200,
         [](Asset& a) {
             a.genka.acquire_date = 20231205;
             a.genka.opening_book_value = 0;
             a.genka.months_used = 4;
         },
         {{"new_rate", "0.125"}, {"limit", "166666"}}},
        // Revised rate 0.250, one rounding: 400,807 × 0.250 × 7 / 12 = 58,451.02 → 58,451
        // (rounding 100,201.75 first would give 58,450).
        {"12 months, revised, 7 months of use",
         "K1",
         Revised200,
         [](Asset& a) { a.genka.months_used = 7; },
         {{"revised_rate", "0.250"}, {"revised_amount", "58451"}, {"limit", "58451"}}},
        {"12 months, revised, whole year",
         "K1",
         Revised200,
         [](Asset& a) { a.genka.months_used = 12; },
         {{"revised_amount", "100201"}, {"limit", "100201"}}},
        // 0.250 × 6 / 12 = 0.125: 400,807 × 0.125 = 50,100.875 → 50,100.
        {"6 months, revised",
         "M6",
         Revised200,
         Same,
         {{"new_rate", ""},
          {"revised_rate", "0.125"},
          {"revised_amount", "50100"},
          {"limit", "50100"}}},
        // 0.250 × 3 / 12 = 0.0625 → 0.063: 25,250.841 → 25,250.
        {"3 months, revised",
         "M3",
         Revised200,
         [](Asset& a) { a.genka.months_used = 3; },
         {{"revised_rate", "0.063"}, {"limit", "25250"}}},
        // Left in January of the 6-month period: 400,807 × 0.125 × 4 / 6 = 33,400.58.
        {"6 months, revised, left in the 4th",
         "M6",
         Revised200,
         [](Asset& a) {
             a.genka.status = 4;
             a.genka.disposal_date = 20240131;
             a.genka.months_used = 4;
         },
         {{"revised_amount", "33400"}, {"limit", "33400"}}},
    };
    RunCases<S_TEIRITU_MEI>(cases);
}

TEST_F(ShortPeriodTest, OldDecliningBalanceTakesTheRateOfTheStretchedLife) {
    const Case cases[] = {
        {"12 months: the ledger's rate",
         "K1",
         OldDeclining,
         Same,
         {{"old_rate", "0.250"}, {"old_amount", "100000"}, {"limit", "100000"}}},
        // Life 8 × 12 / 6 = 16 → 0.134: 400,000 × 0.134.
        {"6 months: life 16",
         "M6",
         OldDeclining,
         Same,
         {{"old_rate", "0.134"}, {"old_amount", "53600"}, {"limit", "53600"}}},
        // 8 × 12 / 9 = 10.67 → life 10 (0.206); 8 × 12 / 3 = 32 (0.069).
        {"9 months: life 10",
         "M9",
         OldDeclining,
         Same,
         {{"old_rate", "0.206"}, {"limit", "82400"}}},
        {"3 months: life 32",
         "M3",
         OldDeclining,
         Same,
         {{"old_rate", "0.069"}, {"limit", "27600"}}},
        // Life 50 × 4 = 200 lies beyond the table: its last row, life 100 (0.023).
        {"3 months: beyond the table",
         "M3",
         OldDeclining,
         [](Asset& a) { a.genka.life_years = 50; },
         {{"old_rate", "0.023"}, {"limit", "9200"}}},
        // Left in February: October to February, 53,600 × 5 / 6 = 44,666.67 → 44,666.
        {"6 months, left in the 5th",
         "M6",
         OldDeclining,
         [](Asset& a) {
             a.genka.status = 3;
             a.genka.disposal_date = 20240210;
         },
         {{"limit", "44666"}}},
    };
    RunCases<S_TEIRITU_MEI>(cases);
}

// The floor of livestock under the older rules is its residual value, cost × residual_pct /
// 100, capped at 100,000 yen, on both schedules and on both older-rules paths. With a 9 %
// residual value the cap starts above a cost of 1,111,111.
TEST_F(ShortPeriodTest, LivestockFloorIsTheResidualValueCapped) {
    const Case declining[] = {
        {"cost 300,000, residual 20 %: 60,000",
         "K1",
         OldDeclining,
         [](Asset& a) { a.genka.kind_no = 9, a.genka.cost = 300000, a.genka.residual_pct = 20; },
         {{"floor", "60000"}}},
        {"cost 800,000, residual 20 %: 160,000 capped",
         "K1",
         OldDeclining,
         [](Asset& a) { a.genka.kind_no = 9, a.genka.cost = 800000, a.genka.residual_pct = 20; },
         {{"floor", "100000"}}},
        // 1,111,100 − 1,011,101 = 99,999; 1,111,200 − 1,011,192 = 100,008, capped.
        {"cost 1,111,100, residual 9 %: below the cap",
         "K1",
         OldDeclining,
         [](Asset& a) { a.genka.kind_no = 9, a.genka.cost = 1111100, a.genka.residual_pct = 9; },
         {{"floor", "99999"}}},
        {"cost 1,111,200, residual 9 %: above it",
         "K1",
         OldDeclining,
         [](Asset& a) { a.genka.kind_no = 9, a.genka.cost = 1111200, a.genka.residual_pct = 9; },
         {{"floor", "100000"}}},
        // An animal that cost 100,000 with a 10 % residual value depreciates to 10,000, not
        // to 90,000: opening 50,000 is above the floor, 50,000 × 0.250.
        {"cost 100,000 goes on below 90,000",
         "K1",
         OldDeclining,
         [](Asset& a) {
             a.genka.kind_no = 9, a.genka.cost = 100000, a.genka.opening_book_value = 50000;
         },
         {{"floor", "10000"}, {"old_amount", "12500"}, {"limit", "12500"}}},
        // The older rules on an asset of the new period: floor 60,000 caps 70,000 − 14,000.
        {"older rules, declining",
         "K1",
         Declining200,
         [](Asset& a) {
             a.genkaho.new_method_flag = 0;
             a.genka.kind_no = 9, a.genka.cost = 300000, a.genka.residual_pct = 20;
             a.genka.opening_book_value = 70000;
             a.genka.rate = 0.2f;
         },
         {{"limit", "10000"}}},
    };
    RunCases<S_TEIRITU_MEI>(declining);
    const Case straight[] = {
        {"cost 300,000, residual 20 %",
         "K1",
         OldStraightLine,
         [](Asset& a) { a.genka.kind_no = 9, a.genka.cost = 300000, a.genka.residual_pct = 20; },
         {{"residual", "60000"}, {"floor", "60000"}, {"old_base", "240000"}}},
        {"cost 1,111,200, residual 9 %",
         "K1",
         OldStraightLine,
         [](Asset& a) { a.genka.kind_no = 9, a.genka.cost = 1111200, a.genka.residual_pct = 9; },
         {{"residual", "100000"}, {"floor", "100000"}, {"old_base", "1011200"}}},
        // Floor 60,000 caps 70,000 − 24,000 (240,000 × 0.100) at 10,000.
        {"older rules, straight line",
         "K1",
         NewStraightLine,
         [](Asset& a) {
             a.genkaho.new_method_flag = 0;
             a.genka.kind_no = 9, a.genka.cost = 300000, a.genka.residual_pct = 20;
             a.genka.limit_pct = 5;
             a.genka.opening_book_value = 70000;
             a.genka.rate = 0.1f;
             a.genka.months_used = 12;
         },
         {{"limit", "10000"}}},
    };
    RunCases<S_TEIGAKU_MEI>(straight);
}

// The old straight-line amount is rounded by the data set's rule, as every other amount:
// 1,217,664 × 0.034 = 41,400.576 shows 41,400 under truncation.
TEST_F(ShortPeriodTest, OldStraightLineAmountFollowsTheRoundingRule) {
    const Case cases[] = {
        {"truncated",
         "K1",
         OldStraightLine,
         [](Asset& a) {
             a.genka.cost = 1352961;  // residual 1,352,961 − 1,217,664 = 135,297
             a.genka.rate = 0.034f;
             a.genka.opening_book_value = 800000;
         },
         {{"old_base", "1217664"}, {"old_amount", "41400"}, {"limit", "41400"}}},
    };
    RunCases<S_TEIGAKU_MEI>(cases);
}

}  // namespace
