// Small-amount asset lines, and the lump-sum totals by period of acquisition.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aggregate/builder_support.h"
#include "support/test_db.h"

namespace {

using aggregate_test::Pack;
using aggregate_test::RunFixture;
using aggregate_test::Utf8;
using V = std::int64_t;

// The sample period 20230401 to 20240331; the earlier windows begin 20180401 ... 20220401.
hostlib::DataSetRow Rounding(std::int64_t rounding_code) {
    hostlib::DataSetRow set = testing_support::SampleDataSet();
    set.rounding_code = rounding_code;
    return set;
}

hostlib::AssetRow Lump(std::int64_t acquire_date, double cost, double book, double booked = 0.0,
                       double extra = 0.0) {
    return aggregate_test::Asset("一括", {{"method", V{2}},
                                          {"lump_sum", V{1}},
                                          {"months_used", V{12}},
                                          {"acquire_date", acquire_date},
                                          {"cost", cost},
                                          {"opening_book_value", book},
                                          {"depreciation", booked},
                                          {"extra_depreciation", extra}});
}

struct Sums {
    std::string cost, limit, booked;
    bool operator==(const Sums&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Sums& s) {
    return out << "cost " << s.cost << ", limit " << s.limit << ", booked " << s.booked;
}
Sums SumsOf(const S_IKKATU_MEI& line) {
    return {Utf8(line.cost_total), Utf8(line.limit_total), Utf8(line.booked_total)};
}
Sums SumsOf(const S_IKKATU_TOUKI& touki) {
    return {Utf8(touki.cost_total), Utf8(touki.limit_total), Utf8(touki.booked_total)};
}

// A line's period as the form shows it: era year, month and day of its first and last day.
struct LineDates {
    const char *fy, *fm, *fd, *ty, *tm, *td;
};
void ExpectDates(const S_IKKATU_MEI& line, const LineDates& want) {
    EXPECT_EQ(Utf8(line.from_era_year), want.fy);
    EXPECT_EQ(Utf8(line.from_month), want.fm);
    EXPECT_EQ(Utf8(line.from_day), want.fd);
    EXPECT_EQ(Utf8(line.to_era_year), want.ty);
    EXPECT_EQ(Utf8(line.to_month), want.tm);
    EXPECT_EQ(Utf8(line.to_day), want.td);
}

// The assets fed to MakeIkkatuMei in order, in a run of the data set.
struct LumpRun {
    RunFixture run;
    std::unique_ptr<CKavHjn_G_Kai> kai;
    CKavHjn_G_Kai::List<S_IKKATU_MEI> list;
    S_IKKATU_TOUKI touki{};

    LumpRun(hostlib::DataSetRow set, const std::vector<hostlib::AssetRow>& assets)
        : run(std::move(set), {}) {
        EXPECT_TRUE(run.ok());
        kai = run.Ready();
        for (const hostlib::AssetRow& asset : assets) {
            const aggregate_test::AssetRecords records = Pack(asset);
            EXPECT_EQ(kai->MakeIkkatuMei(records.genka, records.genkaho, list, touki), 1);
        }
        EXPECT_EQ(kai->field_error_text(), "");
    }
};

TEST(IkkatuTest, FirstAssetMakesTheFiveEarlierPeriods) {
    // An asset of no window (more than five periods back) still sets the periods up.
    LumpRun r(testing_support::SampleDataSet(), {Lump(20170101, 100000, 100000)});
    ASSERT_EQ(r.list.GetCount(), 5u);
    const LineDates want[5] = {
        {"30", "04", "01", "31", "03", "31"},  // 平成30年4月1日 to 平成31年3月31日
        {"31", "04", "01", "02", "03", "31"},  // 平成31年4月1日 to 令和2年3月31日
        {"02", "04", "01", "03", "03", "31"}, {"03", "04", "01", "04", "03", "31"},
        {"04", "04", "01", "05", "03", "31"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const S_IKKATU_MEI& line = r.list.GetAt(i);
        ExpectDates(line, want[i]);
        EXPECT_EQ(Utf8(line.months), "12");
        EXPECT_EQ(SumsOf(line), (Sums{"", "", ""}));
    }
    EXPECT_EQ(Utf8(r.touki.months), "12");
    EXPECT_EQ(SumsOf(r.touki), (Sums{"", "", ""}));
    r.kai->TrimIkkatuMei(r.list);
    EXPECT_TRUE(r.list.IsEmpty());
}

TEST(IkkatuTest, ThirdOfTheCostAndTheLastInstalment) {
    struct Case {
        const char* id;
        std::int64_t rounding_code;
        hostlib::AssetRow asset;
        bool current;  // the totals block, else the line of 20220401 to 20230331
        Sums want;
    } cases[] = {
        {"earlier period, two thirds left",
         0,
         Lump(20220601, 100000, 66667, 33333),
         false,
         {"100000", "33333", "33333"}},
        // rest 1 + third 33,333 >= 33,334: the last instalment takes the book value.
        {"earlier period, last instalment",
         0,
         Lump(20220601, 100000, 33334, 33334),
         false,
         {"100000", "33334", "33334"}},
        {"current period, book value not compared",
         0,
         Lump(20230601, 100000, 0, 33333, 100),
         true,
         {"100000", "33333", "33433"}},
        {"current period, rounding up",
         1,
         Lump(20230601, 100000, 100000),
         true,
         {"100000", "33334", "0"}},
        {"current period, rounding half",
         2,
         Lump(20230601, 100000, 100000),
         true,
         {"100000", "33333", "0"}},
        // Rounded up the thirds overshoot (rest -2): the last one takes 33,332.
        {"earlier period, rounding up, last instalment",
         1,
         Lump(20220601, 100000, 33332),
         false,
         {"100000", "33332", "0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LumpRun r(Rounding(c.rounding_code), {c.asset});
        ASSERT_EQ(r.list.GetCount(), 5u);
        if (c.current) {
            EXPECT_EQ(SumsOf(r.touki), c.want);
            EXPECT_EQ(SumsOf(r.list.GetAt(4)), (Sums{"", "", ""}));
        } else {
            EXPECT_EQ(SumsOf(r.list.GetAt(4)), c.want);
            EXPECT_EQ(SumsOf(r.touki), (Sums{"", "", ""}));
        }
    }
}

// Every period takes cost × M / 36, the current and the earlier ones, and every line shows M:
// 240,000 in a 9-month period (20230701 to 20240331) is 60,000.
TEST(IkkatuTest, ShortPeriodTakesItsMonthsOfTheThirtySix) {
    hostlib::DataSetRow nine_months = testing_support::SampleDataSet();
    nine_months.period_from = 20230701;
    const struct Case {
        const char* id;
        hostlib::AssetRow asset;
        bool current;  // the totals block, else the line of 20220701 to 20230630
        Sums want;
    } cases[] = {
        {"current period", Lump(20231001, 240000, 0, 60000), true, {"240000", "60000", "60000"}},
        {"earlier period",
         Lump(20220801, 240000, 160000, 60000),
         false,
         {"240000", "60000", "60000"}},
        {"earlier period, the last of it",
         Lump(20220801, 240000, 40000, 40000),
         false,
         {"240000", "40000", "40000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LumpRun r(nine_months, {c.asset});
        ASSERT_EQ(r.list.GetCount(), 5u);
        EXPECT_EQ(c.current ? SumsOf(r.touki) : SumsOf(r.list.GetAt(4)), c.want);
        EXPECT_EQ(Utf8(r.touki.months), "9");
        for (const S_IKKATU_MEI& line : r.list) {
            EXPECT_EQ(Utf8(line.months), "9");
        }
    }
}

TEST(IkkatuTest, SumsByPeriodAndTrimmingTheEmptyPeriods) {
    LumpRun r(testing_support::SampleDataSet(),
              {
                  Lump(20200401, 100000, 100000, 33333),   // first day of 20200401-20210331
                  Lump(20180331, 500000, 500000, 1),       // more than five periods back
                  Lump(20210331, 200000, 200000, 66666),   // last day of the same period
                  Lump(20240401, 700000, 700000, 2),       // after the current period
                  Lump(20190401, 150000, 150000, 50000),   // 20190401-20200331
                  Lump(20230401, 300000, 300000, 100000),  // the current period
              });
    ASSERT_EQ(r.list.GetCount(), 5u);
    EXPECT_EQ(SumsOf(r.list.GetAt(0)), (Sums{"", "", ""}));
    EXPECT_EQ(SumsOf(r.list.GetAt(1)), (Sums{"150000", "50000", "50000"}));
    // The group's limit is a third of its total, 100,000, not the thirds of its assets added
    // (33,333 + 66,666 = 99,999).
    EXPECT_EQ(SumsOf(r.list.GetAt(2)), (Sums{"300000", "100000", "99999"}));
    EXPECT_EQ(SumsOf(r.list.GetAt(3)), (Sums{"", "", ""}));
    EXPECT_EQ(SumsOf(r.touki), (Sums{"300000", "100000", "100000"}));

    r.kai->TrimIkkatuMei(r.list);
    ASSERT_EQ(r.list.GetCount(), 2u);
    EXPECT_EQ(Utf8(r.list.GetAt(0).from_era_year), "31");  // oldest first
    EXPECT_EQ(Utf8(r.list.GetAt(1).from_era_year), "02");
    EXPECT_EQ(SumsOf(r.list.GetAt(1)), (Sums{"300000", "100000", "99999"}));
}

// A group's limit is its total × M / 36 rounded once by the data set's rule, never the
// rounded thirds of its assets added; an earlier group's last instalment takes what is left
// of its total (its assets' opening book values). Three assets of 100,001, 100,001 and 100,002
// (total 300,004): a third is 100,001.33, asset by asset 33,333 + 33,333 + 33,334 = 100,000
// truncated and 33,334 × 3 = 100,002 rounded up or half.
TEST(IkkatuTest, GroupLimitFromItsTotalUnderEachRoundingRule) {
    // The three acquired from acquired on, with these opening book values.
    const auto three = [](std::int64_t acquired, double b1, double b2, double b3) {
        return std::vector<hostlib::AssetRow>{Lump(acquired, 100001, b1),
                                              Lump(acquired + 1, 100001, b2),
                                              Lump(acquired + 2, 100002, b3)};
    };
    struct Case {
        const char* id;
        std::int64_t rounding_code;
        std::vector<hostlib::AssetRow> assets;
        bool current;  // the totals block, else the line of 20220401 to 20230331
        const char* limit;
    } cases[] = {
        {"current, truncated", 0, three(20230601, 0, 0, 0), true, "100001"},
        {"current, rounded up", 1, three(20230601, 0, 0, 0), true, "100002"},
        {"current, rounded half", 2, three(20230601, 0, 0, 0), true, "100001"},
        // The second year: 200,003 left of 300,004, a third taken.
        {"earlier, second year, truncated", 0, three(20220601, 66667, 66667, 66669), false,
         "100001"},
        // The last year, truncated: 100,002 left, the third 100,001 and the rest of 1.
        {"earlier, last instalment, truncated", 0, three(20220601, 33334, 33334, 33334), false,
         "100002"},
        // Rounded up the thirds overshoot (rest -2): 100,000 left is all there is.
        {"earlier, last instalment, rounded up", 1, three(20220601, 33333, 33333, 33334), false,
         "100000"},
        {"earlier, last instalment, rounded half", 2, three(20220601, 33334, 33334, 33334), false,
         "100002"},
        // Fully written off: nothing left, nothing more.
        {"earlier, nothing left", 0, three(20220601, 0, 0, 0), false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        LumpRun r(Rounding(c.rounding_code), c.assets);
        ASSERT_EQ(r.list.GetCount(), 5u);
        const Sums sums = c.current ? SumsOf(r.touki) : SumsOf(r.list.GetAt(4));
        EXPECT_EQ(sums.cost, "300004");
        EXPECT_EQ(sums.limit, c.limit);
    }
}

// Earlier periods the data set gives are the windows and the lines' dates: after a change of
// year-end from June to March (the published example), the groups of 20220701-20230630,
// 20230701-20240630 and 20240701-20250331 (9 months) are three lines of their own dates.
// Derived a year back from 20250401 instead, 20240401-20250331 would merge two of them.
TEST(IkkatuTest, EarlierPeriodsOfTheDataSetAreTheLines) {
    hostlib::DataSetRow set = testing_support::SampleDataSet();
    set.period_from = 20250401;
    set.period_to = 20260331;
    set.earlier_periods = {
        {20210701, 20220630}, {20220701, 20230630}, {20230701, 20240630}, {20240701, 20250331}};
    // 33 of 36 months used: 30,000 of 360,000 left, taken whole; 21 used: 60,000 of 180,000
    // a period; 9 used: 48,000 of 144,000; the current group 90,000 × 12 / 36.
    LumpRun r(set, {Lump(20220801, 120000, 10000), Lump(20230301, 240000, 20000),
                    Lump(20231015, 60000, 25000), Lump(20240520, 120000, 50000),
                    Lump(20241201, 144000, 108000), Lump(20250601, 90000, 0)});
    ASSERT_EQ(r.list.GetCount(), 5u);
    EXPECT_EQ(r.kai->window_from(0), 1) << "no period given for the oldest window";
    EXPECT_EQ(r.kai->window_from(1), 20210701);
    EXPECT_EQ(r.kai->window_to(4), 20250331);
    EXPECT_EQ(SumsOf(r.list.GetAt(2)), (Sums{"360000", "30000", "0"}));
    EXPECT_EQ(SumsOf(r.list.GetAt(3)), (Sums{"180000", "60000", "0"}));
    EXPECT_EQ(SumsOf(r.list.GetAt(4)), (Sums{"144000", "48000", "0"}));
    EXPECT_EQ(SumsOf(r.touki), (Sums{"90000", "30000", "0"}));
    r.kai->TrimIkkatuMei(r.list);
    ASSERT_EQ(r.list.GetCount(), 3u);
    const LineDates want[] = {
        {"04", "07", "01", "05", "06", "30"},  // 令和4年7月1日 to 令和5年6月30日
        {"05", "07", "01", "06", "06", "30"},
        {"06", "07", "01", "07", "03", "31"}};  // 令和6年7月1日 to 令和7年3月31日
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const S_IKKATU_MEI& line = r.list.GetAt(i);
        ExpectDates(line, want[i]);
        EXPECT_EQ(Utf8(line.months), "12");
    }
}

TEST(ShougakuTest, KindNameSplitNameEraAndCost) {
    struct Case {
        const char* id;
        std::int64_t kind_no;
        const char* name;
        std::int64_t acquire_date;
        const char* kind_name;
        const char* name_1;
        const char* name_2;
        const char* era_name;
        const char* era_year;
        const char* era_month;
    } cases[] = {
        {"recognised kind", 0, "物置", 20230601, "建物", "物置", "", "令和", "05", "06"},
        // The sample data set names kind 8 繰延資産, not a standard kind name.
        {"unrecognised kind", 8, "物置", 20230601, "", "物置", "", "令和", "05", "06"},
        {"acquired long before the period", 7, "コピー機", 19990415, "器具備品", "コピー機", "",
         "平成", "11", "04"},
        {"long name", 7, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 20230601, "器具備品",
         "ABCDEFGHIJKLMNOP", "QRSTUVWXYZ012345", "令和", "05", "06"},
    };
    RunFixture run;
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const aggregate_test::AssetRecords records = Pack(c.name, {{"method", V{3}},
                                                                   {"kind_no", c.kind_no},
                                                                   {"acquire_date", c.acquire_date},
                                                                   {"cost", 98000.0}});
        CKavHjn_G_Kai::List<S_SHOUGAKU_MEI> list;
        EXPECT_EQ(kai->MakeShougakuMei(records.genka, records.genkaho, list), 1);
        ASSERT_EQ(list.GetCount(), 1u);
        const S_SHOUGAKU_MEI& line = list.GetAt(0);
        EXPECT_EQ(Utf8(line.kind_name), c.kind_name);
        EXPECT_EQ(Utf8(line.name_1), c.name_1);
        EXPECT_EQ(Utf8(line.name_2), c.name_2);
        EXPECT_EQ(Utf8(line.era_name), c.era_name);
        EXPECT_EQ(Utf8(line.era_year), c.era_year);
        EXPECT_EQ(Utf8(line.era_month), c.era_month);
        EXPECT_EQ(Utf8(line.acq_cost), "98000");
        EXPECT_EQ(Utf8(line.net_cost), "98000");
        EXPECT_EQ(Utf8(line.col_0600), "");
    }
    EXPECT_EQ(kai->field_error_text(), "");
}

}  // namespace
