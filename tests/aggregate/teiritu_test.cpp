// Declining-balance schedule lines: the built-in 200% rates, the 2012 mark, the guarantee
// amount and the revised rate of the new method, the old method's floor and rounding, over
// real accounting databases (a 12-month truncating data set K1, a 12-month data set K2 that
// rounds half up, and a 6-month data set H6).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aggregate/builtin_rates.h"
#include "aggregate/kavhjn_g_kai.h"
#include "line_test_support.h"
#include "platform/text.h"
#include "schedules/schedule_records.h"
#include "support/host_objects.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

// Checks the table in two passes: chosen rows against known rates, then the life stored in every
// row against its index.
TEST(BuiltinRates, AgreeWithThePublishedTable) {
    // Several rows sit in pairs around a step of the revised rate. From life 72 to 73 it falls
    // from 0.029 to 0.027 while the guarantee rate rises from 0.01006 to 0.01063, so neither
    // column can be checked by assuming a steady trend.
    const struct {
        int life;
        const char* revised;
        const char* guarantee;
    } rows[] = {
        {0, "0.000", "0.00000"},  {1, "0.000", "0.00000"},   {2, "0.000", "0.00000"},
        {3, "1.000", "0.11089"},  {4, "1.000", "0.12499"},   {5, "0.500", "0.10800"},
        {6, "0.334", "0.09911"},  {8, "0.334", "0.07909"},   {10, "0.250", "0.06552"},
        {20, "0.112", "0.03486"}, {50, "0.042", "0.01440"},  {72, "0.029", "0.01006"},
        {73, "0.027", "0.01063"}, {81, "0.026", "0.00884"},  {82, "0.024", "0.00929"},
        {85, "0.024", "0.00864"}, {86, "0.023", "0.00885"},  {88, "0.023", "0.00844"},
        {89, "0.022", "0.00863"}, {100, "0.020", "0.00742"}, {101, "0.020", "0.00742"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.life);
        const hostlib::RateRow& rates = hostlib::kDb200Table[row.life];
        EXPECT_EQ(rates.life, row.life);
        char text[16];
        // The rates are compared as printed text, with 3 decimals for the revised rate and 5 for
        // the guarantee rate, since a stored binary fraction need not equal the decimal one
        // exactly.
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(rates.revised_rate));
        EXPECT_STREQ(text, row.revised);
        std::snprintf(text, sizeof text, "%.5f", static_cast<double>(rates.guarantee_rate));
        EXPECT_STREQ(text, row.guarantee);
    }
    // Rows are picked by using the life as the index, without a search. A row missing or inserted
    // would shift all the later lives, and this loop would show it.
    for (int life = 0; life < hostlib::kRateTableSize; ++life) {
        EXPECT_EQ(hostlib::kDb200Table[life].life, life);
    }
}

// An asset's two records, filled by a test.
using Asset = aggregate_test::AssetRecords;

// The text of a field of the line, by name.
std::string Field(const S_TEIRITU_MEI& line, const std::string& name) {
    return aggregate_test::FieldOf(line, aggregate_test::kTeirituFields, name);
}

// A new-method asset with the built-in rates: life 10 (rate 0.200), cost 1,000,000, acquired
// before the period, opening book value 400,000, revised cost 327,680.
Asset NewAsset() {
    // Unchanged, this asset takes the ordinary path: 400,000 × 0.2 = 80,000 against a guarantee
    // amount of 1,000,000 × 0.06552 = 65,520. Lowering the opening book value to 300,000 gives
    // 60,000 and moves it to the revised rate.
    Asset a;
    platform::SetField(a.genka.name, "TRACTOR");
    a.genka.acquire_date = 20200401;
    a.genka.kind_no = 4;
    a.genka.status = 1;
    a.genka.method = 0;
    a.genka.cost = 1000000;
    a.genka.opening_book_value = 400000;
    a.genka.life_years = 10;
    a.genka.rate = 0.2f;
    a.genka.months_used = 12;
    a.genkaho.new_method_flag = 1;
    // Selects the built-in table for the guarantee and revised rates. Cases that set it to 0 take
    // the other source, which also affects the 2012 mark.
    a.genkaho.rate_table_flag = 1;
    // Equals 1,000,000 × 0.8 five times over. It is used as it stands in the record: the revised
    // amount comes from this figure, not from the opening book value.
    a.genkaho.revised_cost = 327680;
    return a;
}

// An old-method asset: cost 1,000,000, residual 10%, floor 5% of the cost, rate 0.100,
// opening book value 500,000.
Asset OldAsset() {
    // The rate works on the opening book value, not on the cost less the residual: 500,000 × 0.1 =
    // 50,000. That the floor, 5% of the cost, is also 50,000 is a coincidence of these numbers.
    Asset a;
    platform::SetField(a.genka.name, "BARN");
    a.genka.acquire_date = 19990401;
    a.genka.kind_no = 4;
    a.genka.status = 1;
    a.genka.method = 0;
    a.genka.cost = 1000000;
    a.genka.opening_book_value = 500000;
    a.genka.life_years = 22;
    a.genka.rate = 0.1f;
    a.genka.residual_pct = 10;
    a.genka.limit_pct = 5;
    a.genka.months_used = 12;
    return a;
}

using aggregate_test::Expected;

using Case = aggregate_test::LineCase;

// Fixture over three data sets in one database, made once for the suite. Nothing is opened before
// a test starts, so each test has to call Open, directly or through RunCases, before it uses the
// builder.
class TeirituTest : public aggregate_test::LineBuilderTest {
protected:
    static void SetUpTestSuite() {
        hostlib::DataSetRow half_up = testing_support::SampleDataSet("K2");
        // Only the rounding differs from K1, so a K1 and a K2 case with the same asset show the
        // effect of the rule alone.
        half_up.rounding_code = 2;  // round_code 1: half away from zero
        hostlib::DataSetRow six_months = testing_support::SampleDataSet("H6");
        // October to March, half the length of the other two periods, for the amounts that have to
        // be scaled to the period.
        six_months.period_from = 20231001;
        six_months.period_to = 20240331;
        MakeDatabase({testing_support::SampleDataSet("K1"), half_up, six_months});
    }

    // The line one asset gives.
    S_TEIRITU_MEI Build(const Asset& asset) {
        CKavHjn_G_Kai::List<S_TEIRITU_MEI> list;
        EXPECT_EQ(kai_->MakeTeirituMei(asset.genka, asset.genkaho, list), 1);
        EXPECT_EQ(list.GetCount(), 1u);
        return list.IsEmpty() ? S_TEIRITU_MEI{} : list.GetAt(0);
    }

    // Builds each case's line on its data set and compares the fields it names.
    template <std::size_t N>
    void RunCases(const Case (&cases)[N]) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            // Opened again for every case, because one table mixes data sets and a line depends on
            // the period and rounding of the one that is open.
            Open(c.data_id);
            Asset asset = c.base();
            // The change comes after the base asset is made, so it overrides the defaults and
            // leaves the other fields as they were.
            c.change(asset);
            ExpectLine<S_TEIRITU_MEI>(asset, c.expected);
        }
    }
};

TEST_F(TeirituTest, NewMethodGuaranteeAndRevisedRate) {
    // In revised_keeps_one_yen the book value is 60,000, the ordinary amount 12,000 is below the
    // guarantee amount, and the revised 81,920 is more than is left. Both the amount and the limit
    // then stop at 59,999, leaving one yen on the books.
    const Case cases[] = {
        // J = 80,000 is not below the guarantee amount 65,520 (cost × 0.06552).
        {"ordinary",
         "K1",
         NewAsset,
         [](Asset&) {},
         {{"mark_2012", "0"},
          {"base_book", "400000"},
          {"calc_base", "400000"},
          {"new_rate", "0.200"},
          {"new_amount", "80000"},
          {"guarantee_rate", "0.06552"},
          {"guarantee_amount", "65520"},
          {"revised_cost", ""},
          {"revised_rate", ""},
          {"revised_amount", ""},
          {"limit", "80000"},
          {"floor", ""},
          {"old_rate", ""},
          {"old_amount", ""},
          {"floor_amount", ""}}},
        // J = 60,000 is below it: 0.250 × 327,680.
        {"revised",
         "K1",
         NewAsset,
         [](Asset& a) { a.genka.opening_book_value = 300000; },
         {{"new_rate", ""},
          {"new_amount", ""},
          {"guarantee_rate", "0.06552"},
          {"guarantee_amount", "65520"},
          {"revised_cost", "327680"},
          {"revised_rate", "0.250"},
          {"revised_amount", "81920"},
          {"limit", "81920"}}},
        {"revised_left_3rd_month",
         "K1",
         NewAsset,
         [](Asset& a) {
             a.genka.opening_book_value = 300000;
             a.genka.status = 3;
             // The revised amount is cut to the months up to the disposal like any other: 81,920 ×
             // 3/12 = 20,480 for April to June.
             a.genka.disposal_date = 20230615;
         },
         {{"revised_amount", "20480"}, {"limit", "20480"}}},
        {"revised_keeps_one_yen",
         "K1",
         NewAsset,
         [](Asset& a) { a.genka.opening_book_value = 60000; },
         {{"revised_amount", "59999"}, {"limit", "59999"}}},
        {"revised_half_period",
         "H6",
         NewAsset,
         [](Asset& a) {
             a.genka.opening_book_value = 300000;
             // Six months of use fill the whole six-month period, and a year's 81,920 becomes
             // 40,960. The case after this one shows where the halving happens: the revised rate
             // itself is 0.250 × 6/12 = 0.125, and 0.125 × 327,680 = 40,960.
             a.genka.months_used = 6;
         },
         {{"period_months", "6"}, {"revised_amount", "40960"}, {"limit", "40960"}}},
        // 12 months of use cannot exceed the period's 6: the whole period's amount.
        {"revised_months_used_beyond_the_period",
         "H6",
         NewAsset,
         [](Asset& a) { a.genka.opening_book_value = 300000; },
         {{"revised_rate", "0.125"}, {"revised_amount", "40960"}, {"limit", "40960"}}},
        {"acquired_inside",
         "K1",
         NewAsset,
         [](Asset& a) {
             // The first day of the period counts as inside it, so the zero opening book value is
             // passed over and the cost is the base: 1,000,000 × 0.2 = 200,000.
             a.genka.acquire_date = 20230401;
             a.genka.opening_book_value = 0;
         },
         {{"base_book", "1000000"}, {"new_amount", "200000"}, {"limit", "200000"}}},
        // Nothing on the books: the limit is 0, not the one-yen cap's −1.
        {"acquired_inside_cost_zero",
         "K1",
         NewAsset,
         [](Asset& a) {
             a.genka.acquire_date = 20230401;
             // Both the ordinary and the guarantee amount come to 0, and 0 is not below 0, so the
             // line stays on the ordinary path.
             a.genka.cost = 0;
             a.genka.opening_book_value = 0;
         },
         {{"new_amount", "0"}, {"guarantee_amount", "0"}, {"limit", "0"}}},
        // Lives 0 to 2 have no guarantee rate: the ordinary rate applies, no division by 0.
        {"life_2",
         "K1",
         NewAsset,
         [](Asset& a) {
             a.genka.life_years = 2;
             // Rate 1.0 would write off the full 400,000. The line shows that amount as
             // calculated, and the one-yen rule applies to the limit alone: 399,999.
             a.genka.rate = 1.0f;
         },
         {{"guarantee_rate", ""},
          {"guarantee_amount", "0"},
          {"new_rate", "1.000"},
          {"new_amount", "400000"},
          {"revised_amount", ""},
          {"limit", "399999"}}},
        {"life_0_table",
         "K1",
         NewAsset,
         [](Asset& a) {
             // Life 0 with the table is a valid index whose row holds zero rates, so the amounts
             // come to 0 and no error is raised.
             a.genka.life_years = 0;
             a.genka.rate = 0.0f;
         },
         {{"life_years", "0"},
          {"guarantee_rate", ""},
          {"guarantee_amount", "0"},
          {"new_rate", "0.000"},
          {"new_amount", "0"},
          {"revised_rate", ""},
          {"limit", "0"}}},
        {"life_0_library",
         "K1",
         NewAsset,
         [](Asset& a) {
             a.genka.life_years = 0;
             a.genka.rate = 0.0f;
             // The same life without the built-in table must end in the same zero amounts, so
             // neither source of rates may divide by the life.
             a.genkaho.rate_table_flag = 0;
         },
         {{"guarantee_rate", ""}, {"guarantee_amount", "0"}, {"new_amount", "0"}, {"limit", "0"}}},
        // Outside the built-in table the nearest row: life 100's above, zeros below.
        {"life_above_table",
         "K1",
         NewAsset,
         [](Asset& a) {
             // The life printed on the line stays 150, while the rates come from the last matching
             // row: 1,000,000 × 0.00742 = 7,420. The ordinary 400,000 × 0.02 = 8,000 is above
             // that, so it stands. An unbounded index would read past the table here, and before
             // it for life −1 in the next case.
             a.genka.life_years = 150;
             a.genka.rate = 0.02f;
         },
         {{"life_years", "150"},
          {"guarantee_rate", "0.00742"},
          {"guarantee_amount", "7420"},
          {"new_amount", "8000"},
          {"limit", "8000"}}},
        {"life_below_table",
         "K1",
         NewAsset,
         [](Asset& a) { a.genka.life_years = -1; },
         {{"guarantee_rate", ""}, {"guarantee_amount", "0"}, {"new_amount", "80000"}}},
        {"mark_2012_from",
         "K1",
         NewAsset,
         [](Asset& a) {
             // The four mark cases differ from this one in one condition at a time. The mark needs
             // an acquisition on or after 20120401, the new method, and rates that do not come
             // from the built-in table.
             a.genka.acquire_date = 20120401;
             a.genkaho.rate_table_flag = 0;
         },
         {{"mark_2012", "1"}}},
        {"mark_2012_day_before",
         "K1",
         NewAsset,
         [](Asset& a) {
             // One day earlier and nothing else changed, which fixes 20120401 itself as the first
             // date that carries the mark.
             a.genka.acquire_date = 20120331;
             a.genkaho.rate_table_flag = 0;
         },
         {{"mark_2012", "0"}}},
        {"mark_2012_table_rates",
         "K1",
         NewAsset,
         [](Asset& a) { a.genka.acquire_date = 20120401; },
         {{"mark_2012", "0"}}},
        {"mark_2012_older_rules",
         "K1",
         NewAsset,
         [](Asset& a) {
             a.genka.acquire_date = 20120401;
             a.genkaho.rate_table_flag = 0;
             // Date and rate source would both give the mark, so the 0 expected here is due to
             // this flag.
             a.genkaho.new_method_flag = 0;
         },
         {{"mark_2012", "0"}}},
        // The older rules on an asset of the new period: no guarantee, the floor caps.
        {"older_rules",
         "K1",
         NewAsset,
         [](Asset& a) {
             // Flag 0 turns off the guarantee comparison. The limit is 400,000 × 0.2 = 80,000, and
             // the 50,000 floor is too far below the book value to cut it.
             a.genkaho.new_method_flag = 0;
             a.genka.limit_pct = 5;
         },
         {{"limit", "80000"},
          {"new_rate", ""},
          {"new_amount", ""},
          {"guarantee_rate", ""},
          {"guarantee_amount", ""},
          {"revised_cost", ""},
          {"revised_amount", ""}}},
        {"older_rules_near_floor",
         "K1",
         NewAsset,
         [](Asset& a) {
             a.genkaho.new_method_flag = 0;
             // The rate gives 60,000 × 0.2 = 12,000, but just 10,000 is left above the floor of
             // 50,000, so the limit is 10,000.
             a.genka.opening_book_value = 60000;
             a.genka.limit_amount = 50000;
         },
         {{"limit", "10000"}}},
        {"older_rules_without_limit",
         "K1",
         NewAsset,
         [](Asset& a) {
             a.genkaho.new_method_flag = 0;
             // The state overrides the arithmetic: the same asset would otherwise be allowed
             // 80,000.
             a.genkaho.old_method_state = 1;
         },
         {{"limit", "0"}}},
    };
    RunCases(cases);
}

TEST_F(TeirituTest, OldMethodFloorAndRounding) {
    // In reaches_floor a month is worth 5,500 / 12, about 458. The 5,000 above the floor takes
    // 10.9 of those, counted as 11, and 5,500 × 11 / 12 = 5,041.67 is shown as 5,041. The limit is
    // the exact distance to the floor, so the two figures differ by design.
    const Case cases[] = {
        {"ordinary",
         "K1",
         OldAsset,
         [](Asset&) {},
         {{"floor", "50000"},
          {"old_rate", "0.100"},
          {"old_amount", "50000"},
          {"limit", "50000"},
          {"floor_amount", ""},
          {"new_rate", ""},
          {"guarantee_rate", ""},
          {"guarantee_amount", ""},
          {"mark_2012", "0"}}},
        // The floor of kind 9 is the smaller of 900,000 and 100,000; no fixed floor applies.
        {"kind9_floor",
         "K1",
         OldAsset,
         [](Asset& a) {
             a.genka.kind_no = 9;
             // For another kind this fixed amount would be the floor. It is set here to show that
             // kind 9 passes it over.
             a.genka.limit_amount = 50001;
         },
         {{"floor", "100000"}, {"old_amount", "50000"}}},
        // 0.1 × 123,456 = 12,345.6, shown by the data set's rule.
        {"fraction_truncated",
         "K1",
         OldAsset,
         [](Asset& a) { a.genka.opening_book_value = 123456; },
         {{"old_amount", "12345"}, {"limit", "12345"}}},
        {"fraction_half_up",
         "K2",
         OldAsset,
         [](Asset& a) { a.genka.opening_book_value = 123456; },
         {{"old_amount", "12346"}, {"limit", "12346"}}},
        // A = 5,500 would pass the floor: 11 whole months (W) are shown, the limit is 5,000.
        {"reaches_floor",
         "K1",
         OldAsset,
         [](Asset& a) { a.genka.opening_book_value = 55000; },
         {{"old_amount", "5041"}, {"limit", "5000"}}},
        {"left_3rd_month",
         "K1",
         OldAsset,
         [](Asset& a) {
             a.genka.status = 4;
             // The last day of June still belongs to the third month: 50,000 × 3/12 = 12,500.
             a.genka.disposal_date = 20230630;
         },
         {{"old_amount", "12500"}, {"limit", "12500"}}},
        {"floor_writeoff",
         "K1",
         OldAsset,
         [](Asset& a) {
             // The book value of 40,000 is already under this floor, so the rate no longer
             // applies. The floor less one yen is spread over 60 months: 50,000 × 12 / 60 =
             // 10,000.
             a.genka.limit_amount = 50001;
             a.genka.opening_book_value = 40000;
         },
         {{"floor", "50001"},
          {"floor_amount", "10000"},
          {"limit", "10000"},
          {"old_rate", ""},
          {"old_amount", ""}}},
    };
    RunCases(cases);
}

TEST_F(TeirituTest, LinesInKindOrderLedgerOrderWithinAKind) {
    // The fixture opens nothing by itself, so this has to come before the first line is made.
    Open("K1");
    CKavHjn_G_Kai::List<S_TEIRITU_MEI> list;
    const std::int8_t ledger[] = {3, 1, 3, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        Asset asset = NewAsset();
        asset.genka.kind_no = ledger[i];
        // The names are the same on all four lines, so the booked depreciation carries the
        // position in the ledger and is read back as "depreciated".
        asset.genka.depreciation = static_cast<double>(i);  // tells the lines apart
        kai_->MakeTeirituMei(asset.genka, asset.genkaho, list);
    }
    CKavHjn_G_Kai::SortLinesByKind(list);
    ASSERT_EQ(list.GetCount(), 4u);
    // Kind 3 was entered at positions 0 and 2, and those two must come out in that order. Kinds 1
    // and 2 were at positions 1 and 3.
    const std::pair<int, const char*> order[] = {{1, "1"}, {2, "3"}, {3, "0"}, {3, "2"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetAt(i).kind_no, order[i].first) << i;
        EXPECT_EQ(Field(list.GetAt(i), "depreciated"), order[i].second) << i;
    }
}

}  // namespace
