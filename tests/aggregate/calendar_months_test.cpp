// Periods that begin on any day, and the months of an asset counted by the calendar on every
// schedule: M from the period's first day to its last, the months in service from the day of
// service, held until a disposal, a deferred asset's months from the day of expenditure and
// the months left in its last year, the lump-sum months; with the figures of the published
// rules' examples and hand-worked ones. Then one count of months per depreciable asset: the
// ledger's months of use below, at and above the months held.
//
// The straight-line asset: new rules, R 0.100, cost 1,200,000 (120,000 a whole year). The
// declining-balance ones: 200 %, life 8, R 0.250, opening book value 1,000,000, and the older
// rules' of life 8 on 400,000 (line_test_support.h). The deferred one: 900,000 over 5 years
// (15,000 a month). All data sets truncate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"
#include "builder_support.h"
#include "line_test_support.h"
#include "platform/text.h"
#include "schedules/schedule_records.h"
#include "support/test_db.h"

namespace {

using Asset = aggregate_test::AssetRecords;
using aggregate_test::Expected;

struct PeriodOf {
    const char* id;
    std::int64_t from, to;
};
// The periods the cases run in, by their first and last day.
constexpr PeriodOf kPeriods[] = {
    {"K1", 20230401, 20240331},   // 12 months from the 1st
    {"C24", 20240101, 20241231},  // a calendar year
    {"Y21", 20240121, 20250120},  // 12 months from the 21st (13 by month numbers)
    {"S21", 20240121, 20240720},  // 6 months from the 21st
    {"P21", 20240121, 20240810},  // 6 months 20 days from the 21st: 7
    {"F15", 20240415, 20250331},  // a first period from the 15th: 12
    {"N15", 20230715, 20240414},  // 9 months from the 15th
    {"J30", 20230701, 20240630},  // a June year-end
    {"L29", 20240229, 20250228},  // from a leap day: 12
    {"ONE", 20240101, 20240131},  // one month
    {"D21", 20250121, 20260120},  // a year from the 21st, later
};

// New straight line, held since before every period.
Asset StraightLine() {
    Asset a;
    platform::SetField(a.genka.name, "PIPES");
    a.genka.acquire_date = 20200101;
    a.genka.kind_no = 2;
    a.genka.method = 1;
    a.genka.cost = 1200000;
    a.genka.opening_book_value = 900000;
    a.genka.life_years = 10;
    a.genka.rate = 0.1f;
    a.genkaho.new_method_flag = 1;
    return a;
}

// The same asset put into service (acquired) on day, with the ledger's months of use.
Asset InServiceFrom(std::int32_t day, std::int8_t months) {
    Asset a = StraightLine();
    a.genka.acquire_date = day;
    a.genka.opening_book_value = 0;
    a.genka.months_used = months;
    return a;
}

// The straight-line asset that left the books on day, with the ledger's months of use.
Asset LeftOn(std::int32_t day, std::int8_t months) {
    Asset a = StraightLine();
    a.genka.status = 4;
    a.genka.disposal_date = day;
    a.genka.months_used = months;
    return a;
}

// 900,000 spent on day over 5 years, with this opening book value.
Asset Deferred(std::int32_t day, double book) {
    Asset a;
    platform::SetField(a.genka.name, "FEE");
    a.genka.acquire_date = day;
    a.genka.kind_no = 8;
    a.genka.method = 2;
    a.genka.cost = 900000;
    a.genka.opening_book_value = book;
    a.genka.life_years = 5;
    return a;
}

struct Case {
    const char* id;
    const char* period;
    Asset asset;
    Expected expected;
};

class CalendarMonthsTest : public aggregate_test::LineBuilderTest {
protected:
    static void SetUpTestSuite() {
        std::vector<hostlib::DataSetRow> sets;
        for (const PeriodOf& p : kPeriods) {
            hostlib::DataSetRow set = testing_support::SampleDataSet(p.id);
            set.period_from = p.from;
            set.period_to = p.to;
            sets.push_back(set);
        }
        MakeDatabase(sets);
    }

    // Builds each case's line with the builder of Line and compares the named fields.
    template <typename Line>
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.id);
            Open(c.period);
            ExpectLine<Line>(c.asset, c.expected);
        }
    }

    // The asset held all of the period, its months of use the period's.
    static Asset HeldAll(Asset a, std::int8_t months) {
        a.genka.months_used = months;
        return a;
    }
};

TEST_F(CalendarMonthsTest, StraightLineMonthsOfThePeriodInServiceAndHeld) {
    const std::vector<Case> cases = {
        // M. A year from the 21st is 12 months: 120,000, not the 130,000 of 13 month numbers.
        {"12 months from the 21st",
         "Y21",
         HeldAll(StraightLine(), 12),
         {{"period_months", "12"},
          {"months_used", "12"},
          {"new_rate", "0.100"},
          {"limit", "120000"}}},
        {"12 months from a leap day", "L29", HeldAll(StraightLine(), 12), {{"limit", "120000"}}},
        // 0.100 × 6 / 12 = 0.050, and 0.100 × 7 / 12 = 0.0583 → 0.059.
        {"6 months from the 21st",
         "S21",
         HeldAll(StraightLine(), 6),
         {{"period_months", "6"}, {"new_rate", "0.050"}, {"limit", "60000"}}},
        {"6 months 20 days: 7",
         "P21",
         HeldAll(StraightLine(), 7),
         {{"period_months", "7"}, {"new_rate", "0.059"}, {"limit", "70800"}}},
        // 0.100 × 9 / 12 = 0.075.
        {"9 months from the 15th",
         "N15",
         HeldAll(StraightLine(), 9),
         {{"period_months", "9"}, {"new_rate", "0.075"}, {"limit", "90000"}}},
        // 0.100 × 1 / 12 = 0.0083 → 0.009.
        {"one month",
         "ONE",
         HeldAll(StraightLine(), 1),
         {{"period_months", "1"}, {"new_rate", "0.009"}, {"limit", "10800"}}},
        // In service from the day of service to the period's last day.
        {"in service from 20240305: 10 months 16 days",
         "Y21",
         InServiceFrom(20240305, 11),
         {{"months_used", "11"}, {"limit", "110000"}}},
        {"in service from 20241225: 27 days",
         "Y21",
         InServiceFrom(20241225, 1),
         {{"months_used", "1"}, {"limit", "10000"}}},
        {"in service from the first day",
         "Y21",
         InServiceFrom(20240121, 12),
         {{"limit", "120000"}}},
        {"in service on the last day", "Y21", InServiceFrom(20250120, 1), {{"limit", "10000"}}},
        {"first period from the 15th, from 20240501",
         "F15",
         InServiceFrom(20240501, 11),
         {{"period_months", "12"}, {"limit", "110000"}}},
        {"first period from the 15th, from 20241001",
         "F15",
         InServiceFrom(20241001, 6),
         {{"limit", "60000"}}},
        // 70,800 × 5 / 7 = 50,571.4.
        {"7-month period, from 20240315: 4 months 27 days",
         "P21",
         InServiceFrom(20240315, 5),
         {{"months_used", "5"}, {"limit", "50571"}}},
        // 90,000 × 5 / 9 in a middle month, × 1 / 9 in the last.
        {"9 months, from a middle month", "N15", InServiceFrom(20231201, 5), {{"limit", "50000"}}},
        {"9 months, from the last month", "N15", InServiceFrom(20240401, 1), {{"limit", "10000"}}},
        {"leap-day period, from 20250131", "L29", InServiceFrom(20250131, 1), {{"limit", "10000"}}},
        // 0531 to 0630 is exactly one month (month numbers give 2).
        {"June year-end, service on the 31st",
         "J30",
         InServiceFrom(20240531, 1),
         {{"months_used", "1"}, {"limit", "10000"}}},
        // Held until a disposal: from the first day, or the day acquired inside the period.
        {"left on 20240610: 4 months 21 days",
         "Y21",
         LeftOn(20240610, 5),
         {{"months_used", "5"}, {"limit", "50000"}}},
        {"left in the first month", "N15", LeftOn(20230731, 1), {{"limit", "10000"}}},
        {"left on the last day", "N15", LeftOn(20240414, 9), {{"limit", "90000"}}},
        // 0420 to 0610 is 1 month 22 days: 2 (month numbers give 3).
        {"acquired and disposed of in the period",
         "K1",
         [] {
             Asset a = LeftOn(20230610, 2);
             a.genka.acquire_date = 20230420;
             a.genka.opening_book_value = 0;
             return a;
         }(),
         {{"months_used", "2"}, {"limit", "20000"}}},
    };
    RunCases<S_TEIGAKU_MEI>(cases);
}

TEST_F(CalendarMonthsTest, DecliningBalanceMonthsAndTheStretchedLife) {
    const std::vector<Case> cases = {
        // 1,000,000 × 0.250, not × 13 / 12.
        {"12 months from the 21st",
         "Y21",
         HeldAll(aggregate_test::Declining200(), 12),
         {{"period_months", "12"}, {"new_rate", "0.250"}, {"limit", "250000"}}},
        {"6 months from the 21st",
         "S21",
         HeldAll(aggregate_test::Declining200(), 6),
         {{"new_rate", "0.125"}, {"limit", "125000"}}},
        // The older rules' life: 8 × 12 / 6 = 16 (0.134); 8 × 12 / 7 = 13.7 → 13 (0.162), not
        // 8 × 12 / 8 = 12 of the month numbers.
        {"older rules, 6 months from the 21st",
         "S21",
         HeldAll(aggregate_test::OldDeclining(), 6),
         {{"old_rate", "0.134"}, {"limit", "53600"}}},
        {"older rules, 7 months",
         "P21",
         HeldAll(aggregate_test::OldDeclining(), 7),
         {{"old_rate", "0.162"}, {"limit", "64800"}}},
        {"older rules, 12 months from the 21st",
         "Y21",
         HeldAll(aggregate_test::OldDeclining(), 12),
         {{"old_rate", "0.250"}, {"limit", "100000"}}},
    };
    RunCases<S_TEIRITU_MEI>(cases);
}

TEST_F(CalendarMonthsTest, DeferredMonthsFromTheDayOfExpenditure) {
    const std::vector<Case> cases = {
        // The first year: from the day of expenditure; 15,000 a month.
        {"first year, spent on 20240305",
         "Y21",
         Deferred(20240305, 0),
         {{"period_months", "11"}, {"limit", "165000"}}},
        {"first year, spent on 20241225",
         "Y21",
         Deferred(20241225, 0),
         {{"period_months", "1"}, {"limit", "15000"}}},
        {"mid-amortisation, 6 months from the 21st",
         "S21",
         Deferred(20200305, 450000),
         {{"period_months", "6"}, {"limit", "90000"}}},
        // The last year: 59 months counted up to 20250120 (the first year's part month as
        // one), so 1 is left (the month-number end would count 2).
        {"last year, one month left",
         "D21",
         Deferred(20200305, 15000),
         {{"period_months", "1"}, {"limit", "15000"}}},
        // From the 1st the end is the month's, as ever: spent 20181001, ends in September.
        {"last year from the 1st",
         "K1",
         [] {
             Asset a = Deferred(20181001, 90000);
             return a;
         }(),
         {{"period_months", "6"}, {"limit", "90000"}}},
    };
    RunCases<S_KINTOU_MEI>(cases);
}

TEST_F(CalendarMonthsTest, LumpSumTakesTheMonthsOfThePeriod) {
    struct LumpCase {
        const char* id;
        const char* period;
        const char* months;
        const char* limit;
    } cases[] = {
        // 360,000 × M / 36.
        {"12 months from the 21st", "Y21", "12", "120000"},
        {"6 months from the 21st", "S21", "6", "60000"},
        {"7 months", "P21", "7", "70000"},
        {"one month", "ONE", "1", "10000"},
    };
    for (const LumpCase& c : cases) {
        SCOPED_TRACE(c.id);
        Open(c.period);
        Asset a;
        a.genka.method = 2;
        a.genka.lump_sum = 1;
        a.genka.months_used = 1;
        a.genka.acquire_date = kai_->period_to_day();
        a.genka.cost = 360000;
        CKavHjn_G_Kai::List<S_IKKATU_MEI> list;
        S_IKKATU_TOUKI touki{};
        kai_->MakeIkkatuMei(a.genka, a.genkaho, list, touki);
        EXPECT_EQ(aggregate_test::Utf8(touki.months), c.months);
        EXPECT_EQ(aggregate_test::Utf8(touki.limit_total), c.limit);
        for (const S_IKKATU_MEI& line : list) {
            EXPECT_EQ(aggregate_test::Utf8(line.months), c.months);
        }
    }
}

// The months an amount is worked out with are the months the line shows: the ledger's months
// of use when they lie between 1 and the months held (the asset went into service after it was
// acquired), else the months held.
TEST_F(CalendarMonthsTest, OneCountOfMonthsPerAsset) {
    const std::vector<Case> straight = {
        // The published example: acquired 20240215, in service 20240520, months of use 8:
        // 3,000,000 × 0.100 × 8 / 12 = 200,000 (the 11 months since acquisition give 275,000).
        {"in service after it was acquired",
         "C24",
         [] {
             Asset a = InServiceFrom(20240215, 8);
             a.genka.cost = 3000000;
             return a;
         }(),
         {{"months_used", "8"}, {"limit", "200000"}}},
        {"at the months since acquisition",
         "C24",
         InServiceFrom(20240215, 11),
         {{"months_used", "11"}, {"limit", "110000"}}},
        // 0: no months recorded; the months held count.
        {"no months recorded",
         "C24",
         InServiceFrom(20240215, 0),
         {{"months_used", "11"}, {"limit", "110000"}}},
        // Held all of the period, put into service in it after an earlier acquisition.
        {"held all, in service for 4",
         "C24",
         HeldAll(StraightLine(), 4),
         {{"months_used", "4"}, {"period_months", "12"}, {"limit", "40000"}}},
        // More cannot be true: the run refuses it (DriverRefusesMonthsUsedAboveTheMonthsHeld);
        // the builder alone takes the months held.
        {"above the months held, builder alone",
         "C24",
         InServiceFrom(20240215, 12),
         {{"months_used", "11"}, {"limit", "110000"}}},
    };
    RunCases<S_TEIGAKU_MEI>(straight);
    const std::vector<Case> declining = {
        {"declining, in service for 6",
         "C24",
         HeldAll(aggregate_test::Declining200(), 6),
         {{"months_used", "6"}, {"limit", "125000"}}},
        {"declining, revised rate, in service for 3",
         "C24",
         [] {
             Asset a = HeldAll(aggregate_test::Declining200(), 3);
             a.genka.cost = 1000000;
             a.genka.opening_book_value = 300000;
             a.genka.life_years = 10;
             a.genka.rate = 0.2f;
             a.genkaho.revised_cost = 400000;
             return a;
         }(),
         // 400,000 × 0.250 × 3 / 12.
         {{"months_used", "3"}, {"limit", "25000"}}},
    };
    RunCases<S_TEIRITU_MEI>(declining);
}

}  // namespace
