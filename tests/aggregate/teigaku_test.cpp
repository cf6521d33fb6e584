// Straight-line schedule lines: the old method's residual value, floor and floor write-off,
// the new method's limit, the shared descriptive fields, kind order and page records, over a
// real accounting database (period 20230401 to 20240331, 12 months, truncating data set).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"
#include "line_test_support.h"
#include "platform/text.h"
#include "schedules/schedule_records.h"
#include "support/host_objects.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

// An asset's two records, filled by a test.
using Asset = aggregate_test::AssetRecords;
using aggregate_test::Sjis;

// The text of a field of the line, by name.
std::string Field(const S_TEIGAKU_MEI& line, const std::string& name) {
    // The lookup goes through the schedule's field table, so the expectations below name fields by
    // key and do not depend on where a field sits in the record.
    return aggregate_test::FieldOf(line, aggregate_test::kTeigakuFields, name);
}

// An old-method asset in its eighth year: cost 1,000,000, residual 10%, rate 0.100, floor 5%
// of the cost, opening book value 120,000, used the whole period.
Asset OldAsset() {
    // A full year gives (1,000,000 − 100,000) × 0.100 = 90,000, but the book value stands only
    // 70,000 above the 50,000 floor, so the unchanged asset runs into the floor. Cases that need
    // an ordinary year raise the opening book value to 500,000.
    Asset a;
    platform::SetField(a.genka.name, Sjis("牛舎"));
    a.genka.acquire_date = 19990401;
    a.genka.kind_no = 0;
    a.genka.status = 1;
    a.genka.method = 1;
    a.genka.cost = 1000000;
    a.genka.opening_book_value = 120000;
    a.genka.life_years = 10;
    a.genka.rate = 0.1f;
    a.genka.residual_pct = 10;
    a.genka.limit_pct = 5;
    a.genka.months_used = 12;
    // The booked figures agree with each other: 120,000 − 70,000 = 50,000, which is the floor.
    a.genka.depreciation = 70000;
    a.genka.closing_book_value = 50000;
    return a;
}

// A new-method asset acquired in the 7th month of the period (T = 6).
Asset NewAsset() {
    // No opening book value is set, because the acquisition falls inside the period and the line
    // then starts from the cost. A case that moves the acquisition before the period has to set
    // one too.
    Asset a;
    platform::SetField(a.genka.name, Sjis("ハウス"));
    a.genka.acquire_date = 20231015;
    a.genka.kind_no = 2;
    a.genka.status = 1;
    a.genka.method = 1;
    a.genka.cost = 1200000;
    a.genka.life_years = 6;
    a.genka.rate = 0.167f;
    // October to March is six months, the rest of the period after T = 6. Cases that mean a full
    // year set this to 12 along with the earlier date.
    a.genka.months_used = 6;
    a.genkaho.new_method_flag = 1;
    return a;
}

// Fixture over one data set. The database is made once for the suite, while the data set is opened
// again before each test, so the test bodies can use kai_ at once.
class TeigakuTest : public aggregate_test::LineBuilderTest {
protected:
    static void SetUpTestSuite() { MakeDatabase({testing_support::SampleDataSet("K1")}); }
    void SetUp() override { Open("K1"); }

    // The line one asset gives.
    S_TEIGAKU_MEI Build(const Asset& asset) {
        // Takes the line from a list of its own, so the count of 1 shows that one call appends one
        // line. The checks are EXPECT because the fatal ASSERT macros cannot be used in a function
        // that returns a value.
        CKavHjn_G_Kai::List<S_TEIGAKU_MEI> list;
        EXPECT_EQ(kai_->MakeTeigakuMei(asset.genka, asset.genkaho, list), 1);
        EXPECT_EQ(list.GetCount(), 1u);
        // With no line in the list, a zeroed record is returned instead of reading element 0, and
        // the test goes on to report its failures.
        return list.IsEmpty() ? S_TEIGAKU_MEI{} : list.GetAt(0);
    }
};

using aggregate_test::Expected;

TEST_F(TeigakuTest, LimitsByMethodAndPath) {
    // One row of the table: a function that makes a fresh asset, a change applied to it, and the
    // fields to compare. The lambdas capture nothing, which is what lets them convert to plain
    // function pointers.
    struct Case {
        const char* id;
        Asset (*base)();
        void (*change)(Asset&);
        Expected expected;
    };
    // Rows name just the fields that matter to them. In old_base_equals_floor the book value
    // equals the 50,000 floor, and equality already counts as having reached it: (50,000 − 1) × 12
    // / 60 = 9,999.8, cut to 9,999 by the truncating data set.
    const Case cases[] = {
        // V 100,000, F 50,000, A 90,000 would pass the floor: 10 whole months (W) are shown,
        // the limit stops at the floor.
        {"old_reaches_floor",
         OldAsset,
         [](Asset&) {},
         {{"base_book", "120000"},
          {"residual", "100000"},
          {"floor", "50000"},
          {"old_base", "900000"},
          {"old_rate", "0.100"},
          {"old_amount", "75000"},
          {"limit", "70000"},
          {"floor_amount", ""},
          {"new_base", ""},
          {"new_rate", ""},
          {"new_amount", ""},
          {"new_total", ""}}},
        {"old_ordinary",
         OldAsset,
         [](Asset& a) { a.genka.opening_book_value = 500000; },
         {{"old_amount", "90000"}, {"limit", "90000"}}},
        {"old_left_3rd_month",
         OldAsset,
         [](Asset& a) {
             a.genka.opening_book_value = 500000;
             a.genka.status = 3;
             // June is the third month of a period that starts in April, so 3/12 of 90,000 =
             // 22,500 is allowed, although months_used still says 12.
             a.genka.disposal_date = 20230615;
         },
         {{"old_amount", "22500"}, {"limit", "22500"}}},
        // The fixed floor 50,001 is above the book value: 50,000 over 60 months, 12 of them.
        {"old_floor_writeoff",
         OldAsset,
         [](Asset& a) {
             // A fixed floor takes precedence over the percentage: 5% of the cost would give
             // 50,000, and the line is expected to show 50,001.
             a.genka.limit_amount = 50001;
             a.genka.opening_book_value = 40000;
         },
         {{"floor", "50001"},
          {"floor_amount", "10000"},
          {"limit", "10000"},
          {"old_base", ""},
          {"old_rate", ""},
          {"old_amount", ""}}},
        {"old_base_equals_floor",
         OldAsset,
         [](Asset& a) { a.genka.opening_book_value = 50000; },
         {{"floor", "50000"},
          {"floor_amount", "9999"},
          {"limit", "9999"},
          {"old_base", ""},
          {"old_rate", ""},
          {"old_amount", ""}}},
        {"old_kind9_residual_capped",
         OldAsset,
         [](Asset& a) {
             // For kind 9 the residual is capped: 10% of 2,000,000 would be 200,000, but 100,000
             // is used, so the base is 1,900,000 and the year's amount 190,000. The fixed floor of
             // 50,001 set here is not taken.
             a.genka.kind_no = 9;
             a.genka.cost = 2000000;
             a.genka.opening_book_value = 1000000;
             a.genka.limit_amount = 50001;
         },
         {{"residual", "100000"},
          {"floor", "100000"},
          {"old_base", "1900000"},
          {"old_amount", "190000"},
          {"limit", "190000"}}},
        {"new_inside_7th_month",
         NewAsset,
         [](Asset&) {},
         {{"base_book", "1200000"},
          {"new_base", "1200000"},
          {"new_rate", "0.167"},
          {"new_amount", "100200"},
          {"new_total", "100200"},
          {"limit", "100200"},
          {"residual", ""},
          {"floor", ""},
          {"old_amount", ""},
          {"floor_amount", ""}}},
        {"new_left_3rd_month",
         NewAsset,
         [](Asset& a) {
             // Acquired before the period, so the base book value is now the opening one, 600,000,
             // and no longer the cost.
             a.genka.acquire_date = 20200401;
             a.genka.opening_book_value = 600000;
             a.genka.rate = 0.1f;
             // Status 4 with a disposal date cuts the year as status 3 does in the old-method
             // case. The base stays the cost: 1,200,000 × 0.1 × 3/12 = 30,000. Counting by the
             // months_used of 6 would give 60,000.
             a.genka.status = 4;
             a.genka.disposal_date = 20230620;
         },
         {{"base_book", "600000"}, {"new_amount", "30000"}, {"limit", "30000"}}},
        {"new_alt_cost_caps",
         NewAsset,
         [](Asset& a) {
             // The alternative cost replaces the book value but not the base of the calculation.
             // Six months at rate 1.0 give 600,000, more than the 500,000 on the books, so the
             // limit stops one yen short of it at 499,999.
             a.genka.rate = 1.0f;
             a.genkaho.alt_cost_flag = 1;
             a.genkaho.alt_cost = 500000;
         },
         {{"base_book", "500000"}, {"new_base", "1200000"}, {"limit", "499999"}}},
        {"compression",
         NewAsset,
         [](Asset& a) {
             // The first day of the period counts as acquired inside it, so the base book value
             // comes from the cost.
             a.genka.acquire_date = 20230401;
             a.genka.months_used = 12;
             // The cost in the record is already net of the compression. The gross figure is found
             // by adding it back, 800,000 + 200,000, and the depreciation runs on the net one:
             // 800,000 × 0.1 = 80,000.
             a.genka.cost = 800000;
             a.genka.rate = 0.1f;
             a.genkaho.compression_flag = 1;
             a.genkaho.compression_amount = 200000;
         },
         {{"gross_cost", "1000000"},
          {"compression", "200000"},
          {"net_cost", "800000"},
          {"base_book", "800000"},
          {"new_base", "800000"},
          {"limit", "80000"}}},
        {"no_compression",
         NewAsset,
         [](Asset&) {},
         {{"gross_cost", "1200000"}, {"compression", ""}, {"net_cost", ""}}},
        {"older_rules_without_limit",
         NewAsset,
         [](Asset& a) {
             // Both values matter: flag 0 selects the older rules, and state 1 under them allows
             // no depreciation, which the line shows as figures of 0.
             a.genkaho.new_method_flag = 0;
             a.genkaho.old_method_state = 1;
         },
         {{"new_amount", "0"}, {"new_total", "0"}, {"limit", "0"}}},
        // Residual 10% (100,000) off the cost, floor 5%: an ordinary year.
        {"older_rules_ordinary",
         NewAsset,
         [](Asset& a) {
             // The 2010 date puts the amount in the new method's column even though flag 0 makes
             // it follow the older arithmetic: (1,000,000 − 100,000) × 0.1 = 90,000, well clear of
             // the 50,000 floor.
             a.genka.acquire_date = 20100401;
             a.genka.months_used = 12;
             a.genka.cost = 1000000;
             a.genka.opening_book_value = 500000;
             a.genka.rate = 0.1f;
             a.genka.residual_pct = 10;
             a.genka.limit_pct = 5;
             a.genkaho.new_method_flag = 0;
         },
         {{"new_amount", "90000"}, {"limit", "90000"}}},
        // A cap below zero would give a negative limit: nothing is left to write off.
        {"older_rules_under_floor",
         NewAsset,
         [](Asset& a) {
             a.genka.acquire_date = 20100401;
             a.genka.cost = 1000000;
             // The room above the floor is 30,000 − 50,000 = −20,000, which has to be raised to 0.
             a.genka.opening_book_value = 30000;
             a.genka.rate = 0.1f;
             a.genka.limit_amount = 50000;
             a.genkaho.new_method_flag = 0;
         },
         {{"new_amount", "0"}, {"limit", "0"}}},
        {"new_cost_zero",
         NewAsset,
         [](Asset& a) { a.genka.cost = 0; },
         {{"new_amount", "0"}, {"new_total", "0"}, {"limit", "0"}}},
        {"booked_and_extra",
         OldAsset,
         [](Asset& a) { a.genka.extra_depreciation = 5000; },
         {{"booked", "75000"}, {"extra", "5000"}, {"depreciated", "75000"}}},
        {"nothing_booked",
         OldAsset,
         [](Asset& a) { a.genka.depreciation = 0; },
         {{"booked", ""}, {"extra", ""}, {"depreciated", "0"}}},
    };
    // Each round starts from a newly made asset, so a change made for one case cannot leak into
    // the next. The trace puts the case's id in front of its failures.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Asset asset = c.base();
        c.change(asset);
        ExpectLine<S_TEIGAKU_MEI>(asset, c.expected);
    }
}

TEST_F(TeigakuTest, DescriptiveFields) {
    Asset asset = NewAsset();
    // The kind number is also printed as a name here, which the second half of the test contrasts
    // with kind 9.
    asset.genka.kind_no = 1;  // 建物附属設備, a standard kind name
    // The 16-byte cut falls inside the ninth character, which is left out whole.
    platform::SetField(asset.genka.name, Sjis("a電気設備一式第二期"));
    // The fraction is there to be dropped: the line must show 1099800.
    asset.genka.closing_book_value = 1099800.4;
    S_TEIGAKU_MEI line = Build(asset);
    EXPECT_EQ(line.kind_no, 1);
    // The era year is the calendar year less 2018 for this date, so 2023 becomes 5, padded to two
    // digits. The year and month of first use are expected to match the acquisition.
    const Expected expected = {
        {"zokusei", "1"},       {"acq_day", "15"},
        {"acq_month", "10"},    {"acq_era_year", "05"},
        {"use_era_year", "05"}, {"use_month", "10"},
        {"months_used", "6"},   {"period_months", "12"},
        {"life_years", "6"},    {"closing_book", "1099800"},
    };
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(Field(line, name), text) << name;
    }
    EXPECT_EQ(Field(line, "kind_name"), Sjis("建物附属設備"));
    EXPECT_EQ(Field(line, "name_1"), Sjis("a電気設備一式第"));
    EXPECT_EQ(Field(line, "acq_era_name"), Sjis("令和"));
    EXPECT_EQ(Field(line, "use_era_name"), Sjis("令和"));

    asset.genka.kind_no = 9;  // 生物: the data set's own name, not one of the forms'
    // Moving the date to 1999 also checks the other era: 1999 − 1988 = 11.
    asset.genka.acquire_date = 19990401;
    line = Build(asset);
    EXPECT_EQ(line.kind_no, 9);
    EXPECT_EQ(Field(line, "kind_name"), "");
    EXPECT_EQ(Field(line, "acq_era_name"), Sjis("平成"));
    EXPECT_EQ(Field(line, "acq_era_year"), "11");
}

TEST_F(TeigakuTest, FigureTooLongStopsWithTheField) {
    Asset asset = NewAsset();
    asset.genka.cost = 1e13;  // 14 digits in a field of 12
    // Build still expects a return value of 1 and one line, so a figure that does not fit does not
    // fail the call. It has to be looked for in field_error_text.
    const S_TEIGAKU_MEI line = Build(asset);
    EXPECT_EQ(Field(line, "gross_cost"), "");
    // The message is searched for the field's Japanese label as written in this source, without
    // the Shift-JIS conversion that the record's own texts need.
    EXPECT_NE(kai_->field_error_text().find("取得価額"), std::string::npos)
        << kai_->field_error_text();
}

TEST_F(TeigakuTest, LinesInKindOrderLedgerOrderWithinAKind) {
    CKavHjn_G_Kai::List<S_TEIGAKU_MEI> list;
    // Kind 3 appears twice with another kind between, so a sort that does not keep equal kinds in
    // their incoming order could put C before A.
    const struct {
        std::int8_t kind;
        const char* name;
    } ledger[] = {{3, "A"}, {1, "B"}, {3, "C"}, {2, "D"}};
    for (const auto& entry : ledger) {
        Asset asset = NewAsset();
        asset.genka.kind_no = entry.kind;
        platform::SetField(asset.genka.name, entry.name);
        kai_->MakeTeigakuMei(asset.genka, asset.genkaho, list);
    }
    // Lines are appended in ledger order and sorted afterwards, in a separate step on the finished
    // list.
    CKavHjn_G_Kai::SortLinesByKind(list);
    ASSERT_EQ(list.GetCount(), 4u);
    const std::pair<int, const char*> order[] = {{1, "B"}, {2, "D"}, {3, "A"}, {3, "C"}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetAt(i).kind_no, order[i].first) << i;
        EXPECT_EQ(Field(list.GetAt(i), "name_1"), order[i].second) << i;
    }
}

// One page record per started group of five lines, made with the 1st, 6th, 11th line as the
// driver does, on both schedules.
TEST_F(TeigakuTest, OnePageRecordPerStartedFiveLines) {
    // The counts sit on both sides of each page boundary: 5 lines fill one page and the 6th starts
    // another, while 0 lines make none.
    const struct {
        int lines;
        std::size_t pages;
    } cases[] = {{0, 0}, {1, 1}, {5, 1}, {6, 2}, {10, 2}, {11, 3}};
    // The same asset goes to both builders. The caller picks the schedule by the function it
    // calls, as this asset's method value of 1 does not stop the declining-balance one.
    const Asset asset = NewAsset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        CKavHjn_G_Kai::List<S_TEIGAKU_MEI> teigaku;
        CKavHjn_G_Kai::List<S_TEIGAKU_OTH> teigaku_pages;
        CKavHjn_G_Kai::List<S_TEIRITU_MEI> teiritu;
        CKavHjn_G_Kai::List<S_TEIRITU_OTH> teiritu_pages;
        for (int count = 1; count <= c.lines; ++count) {
            kai_->MakeTeigakuMei(asset.genka, asset.genkaho, teigaku);
            // True for counts 1, 6 and 11. Testing for 0 instead would make the page record with
            // the last line of a group, and a part-filled group would get none.
            if (count % 5 == 1) {
                EXPECT_EQ(kai_->MakeTeigakuOth(asset.genka, asset.genkaho, teigaku_pages), 1);
            }
            kai_->MakeTeirituMei(asset.genka, asset.genkaho, teiritu);
            if (count % 5 == 1) {
                EXPECT_EQ(kai_->MakeTeirituOth(asset.genka, asset.genkaho, teiritu_pages), 1);
            }
        }
        EXPECT_EQ(teigaku.GetCount(), static_cast<std::size_t>(c.lines));
        EXPECT_EQ(teigaku_pages.GetCount(), c.pages);
        EXPECT_EQ(teiritu_pages.GetCount(), c.pages);
        const S_TEIGAKU_OTH empty_teigaku{};
        const S_TEIRITU_OTH empty_teiritu{};
        for (const S_TEIGAKU_OTH& page : teigaku_pages) {
            // Comparing whole records byte by byte catches a value written to any field, without
            // naming the fields.
            EXPECT_EQ(std::memcmp(&page, &empty_teigaku, sizeof page), 0);
        }
        for (const S_TEIRITU_OTH& page : teiritu_pages) {
            EXPECT_EQ(std::memcmp(&page, &empty_teiritu, sizeof page), 0);
        }
    }
}

}  // namespace
