// CKaikei: rounding by rule code and unit, month counts of the fiscal period, the zero test
// and the 250% declining-balance rates.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "hostlib/jet_access.h"
#include "hostlib/kaikei.h"
#include "hostlib/rate_table.h"

namespace {

// A quiet NaN compares unequal even to itself, so the tests look for it with std::isnan and never
// with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A database object whose control record is set by the test.
class FakeJet : public CJetAccess {
public:
    // Counts the call before looking at the result, so failed reads show in reads too. On failure
    // the caller's record is left untouched; on success it is cleared first and then only the six
    // period fields are set.
    short ReadKanri(S_KANRI* kanri) override {
        ++reads;
        if (result != kJetOk) {
            return result;
        }
        *kanri = S_KANRI{};
        // The yyyymmdd number is split by division: 20230401 / 10000 is 2023, 20230401 / 100 % 100
        // is 4 and 20230401 % 100 is 1.
        kanri->period_start_year = static_cast<short>(from / 10000);
        kanri->period_start_month = static_cast<short>(from / 100 % 100);
        kanri->period_start_day = static_cast<short>(from % 100);
        kanri->period_end_year = static_cast<short>(to / 10000);
        kanri->period_end_month = static_cast<short>(to / 100 % 100);
        kanri->period_end_day = static_cast<short>(to % 100);
        return kJetOk;
    }

    // Changes only what the next ReadKanri reports. A period already held from an earlier read
    // stays in use until Term() is called, which the caching test relies on.
    void SetPeriod(long first_day, long last_day) {
        from = first_day;
        to = last_day;
    }

    // Twelve months from April to March; tests that never call SetPeriod expect their counts from
    // this period.
    long from = 20230401, to = 20240331;
    short result = kJetOk;
    int reads = 0;
};

TEST(SuuConv, RoundsByCodeAndUnit) {
    struct Case {
        const char* id;
        short code;
        short unit;
        double v;
        double expected;
    };
    // The cases show the units at work: unit 1 rounds to whole numbers, 3 to two decimals, 4 to
    // three and 6 to five. Rule 1 takes halves away from zero, 2 cuts toward zero and 3 goes away
    // from zero. A unit or code outside these returns the value as it came. In product_up, 0.1 * 3
    // * 100000 lands a hair above 30000 in binary, and plain rounding up would make it 30001.
    const Case cases[] = {
        {"half_below", 1, 1, 100.4999999999, 100.0},
        {"half_above", 1, 1, 100.5000000001, 101.0},
        {"half_exact", 1, 1, 100.5, 101.0},
        {"half_negative", 1, 1, -100.5, -101.0},
        {"half_negative_below", 1, 1, -100.4999999999, -100.0},
        {"trunc_positive", 2, 1, 100.9999, 100.0},
        {"trunc_negative", 2, 1, -100.9, -100.0},
        {"trunc_hair_above_half", 2, 1, 100.5000000001, 100.0},
        {"up_hair_above_whole", 3, 1, 100.0000001, 101.0},
        {"up_negative", 3, 1, -100.1, -101.0},
        {"up_whole", 3, 1, 7.0, 7.0},
        // One unit in the last place off a whole number counts as the whole number.
        {"ulp_above_half", 1, 1, 100200.00000000001, 100200.0},
        {"ulp_above_trunc", 2, 1, 100200.00000000001, 100200.0},
        {"ulp_above_up", 3, 1, 100200.00000000001, 100200.0},
        {"ulp_below_trunc", 2, 1, 30000.0 - 30000.0 * 4e-16, 30000.0},
        {"product_up", 3, 1, 0.1 * 3 * 100000, 30000.0},
        {"product_half", 1, 1, 0.1 * 3 * 100000, 30000.0},
        {"product_trunc", 2, 1, 30000.000000000004, 30000.0},
        {"product_rate_up", 3, 1, 0.167 * 1200000 * 6 / 12, 100200.0},
        {"negative_ulp_up", 3, 1, -30000.000000000004, -30000.0},
        {"pct_binary_below_half", 1, 3, 2.675, 2.68},
        {"pct_scaled_below_half", 1, 3, 0.285, 0.29},  // 0.285 x 100 = 28.499999999999996
        {"pct_of_percent", 1, 3, 12.5 / 100, 0.13},
        {"rate_from_float", 1, 4, static_cast<double>(0.167f), 0.167},
        {"rate_half", 1, 4, 0.0625, 0.063},
        {"rate_trunc", 2, 4, 0.2869, 0.286},
        {"guarantee_from_float", 1, 6, static_cast<double>(0.04448f), 0.04448},
        {"guarantee_up", 3, 6, 0.044471, 0.04448},
        {"unknown_unit", 1, 2, 1.55, 1.55},
        {"unknown_code_0", 0, 1, 1.55, 1.55},
        {"unknown_code_4", 4, 1, -1.55, -1.55},
    };
    const CKaikei kaikei(nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        // The comparison is exact, so the result has to be the very double that the decimal
        // literal gives: 0.167f widened to double is about 0.16699999571 and must come back as
        // 0.167, without a trace of the float.
        EXPECT_EQ(kaikei.SuuConv(c.code, c.unit, c.v), c.expected) << c.id;
    }
}

// Whole numbers beyond 2^47 stay as they are under every rule: the boundary tolerance, which
// grows with the value, must never take a whole number for a half.
TEST(SuuConv, LargeWholeNumbersStayWhole) {
    // These are 2^47 + 1, 2^48 + 1 and 2^52 - 1, all odd. Doubles of this size still hold
    // fractions of a half or finer, so a tolerance that reached 0.5 here would move the value to a
    // neighbour.
    const double values[] = {140737488355329.0, 281474976710657.0, 4503599627370495.0};
    for (double v : values) {
        for (const int code : {1, 2, 3}) {
            // Calls RoundDecimal directly with zero decimals, so the rule codes are mapped to
            // RoundRule by hand in the same order that SuuConv uses: 1 half, 2 toward zero,
            // otherwise away from zero.
            EXPECT_EQ(hostlib::RoundDecimal(v, 0,
                                            code == 1   ? hostlib::RoundRule::kHalfAwayFromZero
                                            : code == 2 ? hostlib::RoundRule::kTowardZero
                                                        : hostlib::RoundRule::kAwayFromZero),
                      v)
                << "code " << code << " value " << v;
            // The negative side is checked under the half rule only, whatever the code of the
            // current pass.
            EXPECT_EQ(hostlib::RoundDecimal(-v, 0, hostlib::RoundRule::kHalfAwayFromZero), -v);
        }
    }
}

TEST(SuuConv, NeverNegativeZeroAndKeepsNonFinite) {
    struct Case {
        const char* id;
        short code;
        short unit;
        double v;
    };
    // Each input is negative or negative zero and has to end as plain zero. -0.4 under the half
    // rule and -0.9 under truncation would keep their sign with std::round and std::trunc. The
    // last two cases show that the pass-through for an unknown code or unit drops the sign as
    // well.
    const Case zeros[] = {
        {"half_small_negative", 1, 1, -0.4},
        {"trunc_negative", 2, 1, -0.9},
        {"negative_zero", 1, 1, -0.0},
        {"negative_zero_up", 3, 1, -0.0},
        {"rate_small_negative", 1, 4, -0.0004},
        {"unknown_code_negative_zero", 9, 1, -0.0},
        {"unknown_unit_negative_zero", 1, 9, -0.0},
    };
    const CKaikei kaikei(nullptr, nullptr, nullptr);
    for (const Case& c : zeros) {
        const double r = kaikei.SuuConv(c.code, c.unit, c.v);
        EXPECT_EQ(r, 0.0) << c.id;
        // EXPECT_EQ holds for -0.0 against 0.0, so only the sign bit tells the two apart.
        EXPECT_FALSE(std::signbit(r)) << c.id;
    }
    for (short code = 1; code <= 3; ++code) {
        EXPECT_TRUE(std::isnan(kaikei.SuuConv(code, 1, kNaN))) << code;
        EXPECT_EQ(kaikei.SuuConv(code, 1, kInf), kInf) << code;
        // Unit 4 keeps three decimals, so infinity is tried on a scaled unit as well as on whole
        // numbers.
        EXPECT_EQ(kaikei.SuuConv(code, 4, -kInf), -kInf) << code;
        // 1e300 is finite but far beyond any integer type; it has to come back unchanged rather
        // than overflow on the way.
        EXPECT_EQ(kaikei.SuuConv(code, 1, 1e300), 1e300) << code;
    }
}

class TukiCalTest : public ::testing::Test {
protected:
    // Declared before kaikei_ because members are built in that order and kaikei_ receives its
    // address. GoogleTest makes a new fixture for each test, so the read count and the cached
    // period start afresh.
    FakeJet jet_;
    CKaikei kaikei_{&jet_, nullptr, nullptr};
};

// The counts are calendar lengths of one interval (a part month counting as one), so a
// period that begins on any day has the months a year has, never the month numbers touched.
TEST_F(TukiCalTest, CountsMonthsOfThePeriod) {
    struct Case {
        const char* id;
        long from, to;
        short mode;
        long date;
        short expected;
    };
    // Mode 4 counts the whole period and ignores the date, mode 2 counts from the date to the
    // period end, and mode 1 from the period start to the date. For from_21st_service, 5 March to
    // 4 January is 10 months and the days to 20 January add one, giving 11. The date is not
    // clamped to the period: a month before the start gives 13 in mode 2 and 0 in mode 1. An
    // unknown mode or an impossible date gives 0.
    const Case cases[] = {
        {"year_n", 20230401, 20240331, 4, 0, 12},
        {"year_t_mid", 20230401, 20240331, 2, 20231001, 6},
        {"year_t_first", 20230401, 20240331, 2, 20230401, 12},
        {"year_t_last_day", 20230401, 20240331, 2, 20240331, 1},
        {"year_t_after_year_end", 20230401, 20240331, 2, 20240115, 3},
        {"year_t_part_month", 20230401, 20240331, 2, 20231031, 6},
        {"year_mode1", 20230401, 20240331, 1, 20230601, 3},
        {"year_mode1_first", 20230401, 20240331, 1, 20230415, 1},
        {"year_mode1_after_year_end", 20230401, 20240331, 1, 20240101, 10},
        {"year_t_after_period", 20230401, 20240331, 2, 20240415, 0},
        {"year_t_later", 20230401, 20240331, 2, 20240601, 0},
        {"year_t_before_period", 20230401, 20240331, 2, 20230301, 13},
        {"year_mode1_before_period", 20230401, 20240331, 1, 20230301, 0},
        {"year_mode1_after_period", 20230401, 20240331, 1, 20240415, 13},
        {"half_n", 20231001, 20240331, 4, 0, 6},
        {"half_t", 20231001, 20240331, 2, 20231201, 4},
        {"half_mode1", 20231001, 20240331, 1, 20240201, 5},
        {"calendar_year_n", 20230101, 20231231, 4, 0, 12},
        // A year from the 21st is 12 months, not the 13 its month numbers span.
        {"from_21st_n", 20240121, 20250120, 4, 0, 12},
        {"from_21st_service", 20240121, 20250120, 2, 20240305, 11},
        {"from_21st_late_service", 20240121, 20250120, 2, 20241225, 1},
        {"from_21st_to_disposal", 20240121, 20250120, 1, 20240610, 5},
        {"from_21st_six", 20240121, 20240720, 4, 0, 6},
        {"from_21st_part", 20240121, 20240810, 4, 0, 7},
        {"first_period_from_15th", 20240415, 20250331, 4, 0, 12},
        // A June year-end: 0531 to 0630 is exactly one month.
        {"june_end_service_31st", 20230701, 20240630, 2, 20240531, 1},
        {"unknown_mode", 20230401, 20240331, 3, 20231001, 0},
        {"not_a_date", 20230401, 20240331, 2, 20230231, 0},
    };
    for (const Case& c : cases) {
        jet_.SetPeriod(c.from, c.to);
        jet_.Term();  // another selection: the period is read again
        EXPECT_EQ(kaikei_.Public_TukiCal(c.mode, c.date), c.expected) << c.id;
    }
}

TEST_F(TukiCalTest, ReadsThePeriodOncePerSelection) {
    EXPECT_EQ(kaikei_.Public_TukiCal(4, 0), 12);
    // A different mode and date are answered from the period the first call read, so the count of
    // reads stays at one.
    EXPECT_EQ(kaikei_.Public_TukiCal(2, 20231001), 6);
    EXPECT_EQ(jet_.reads, 1);

    jet_.SetPeriod(20231001, 20240331);
    // The control record now describes six months, yet 12 is expected: the held period is replaced
    // only after Term().
    EXPECT_EQ(kaikei_.Public_TukiCal(4, 0), 12) << "same selection, cached period";
    jet_.Term();
    EXPECT_EQ(kaikei_.Public_TukiCal(4, 0), 6);
    EXPECT_EQ(jet_.reads, 2);
}

TEST_F(TukiCalTest, UnreadableControlRecordGivesZero) {
    // With the record unreadable, each of the three known modes reports 0 months instead of an
    // error, so a caller can't tell this from a date outside the period.
    jet_.result = kJetNotOpen;
    EXPECT_EQ(kaikei_.Public_TukiCal(4, 0), 0);
    EXPECT_EQ(kaikei_.Public_TukiCal(2, 20231001), 0);
    EXPECT_EQ(kaikei_.Public_TukiCal(1, 20231001), 0);
    // A failed read is not kept: the next call tries again.
    jet_.result = kJetOk;
    EXPECT_EQ(kaikei_.Public_TukiCal(4, 0), 12);

    CKaikei without_database(nullptr, nullptr, nullptr);
    // A null database pointer is accepted and gives 0 as well.
    EXPECT_EQ(without_database.Public_TukiCal(4, 0), 0);
}

TEST(ZeroCheck, ZeroBelowTheFinestUnit) {
    struct Case {
        const char* id;
        double v;
        bool zero;
    };
    // The limit itself is excluded: 5e-8 counts as zero, 1e-7 does not. It lies well under
    // 0.00001, the smallest step of the five-decimal unit, so no rounded nonzero rate is mistaken
    // for zero. NaN and infinity are not zero.
    const Case cases[] = {
        {"zero", 0.0, true},     {"negative_zero", -0.0, true},
        {"tiny", 5e-8, true},    {"tiny_negative", -5e-8, true},
        {"limit", 1e-7, false},  {"finest_rate_unit", 0.00001, false},
        {"one_yen", 1.0, false}, {"negative", -1.0, false},
        {"nan", kNaN, false},    {"infinity", kInf, false},
    };
    const CKaikei kaikei(nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        // ZeroCheck returns a number, and the test asks only whether it is nonzero, not for a
        // particular value.
        EXPECT_EQ(kaikei.ZeroCheck(c.v) != 0, c.zero) << c.id;
    }
}

TEST(GenkaRates, GuaranteeAndRevisedRateByLife) {
    struct Case {
        const char* id;
        short life;
        float guarantee;
        float revised;
    };
    // Lives below 3, negatives included, give zero for both rates. Past the end of the table the
    // values of life 100 go on, so 101 and 150 expect the same pair.
    const Case cases[] = {
        {"life_3", 3, 0.02789f, 1.000f},     {"life_10", 10, 0.04448f, 0.334f},
        {"life_50", 50, 0.01072f, 0.053f},   {"life_2", 2, 0.0f, 0.0f},
        {"life_0", 0, 0.0f, 0.0f},           {"negative", -4, 0.0f, 0.0f},
        {"life_100", 100, 0.00546f, 0.026f}, {"life_101", 101, 0.00546f, 0.026f},
        {"life_150", 150, 0.00546f, 0.026f},
    };
    const CKaikei kaikei(nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        // Exact float comparison works because both sides are floats made from the same decimal; a
        // double literal such as 0.04448 would not match.
        EXPECT_EQ(kaikei.GenkaHoshoRitsu(c.life), c.guarantee) << c.id;
        EXPECT_EQ(kaikei.GenkaKaiteiRitsu(c.life), c.revised) << c.id;
    }
}

// The built-in table holds every row of the published file, zeros elsewhere.
TEST(RateTable, MatchesThePublishedFile) {
    // KAV_SOURCE_DIR has to be a string literal, since it is joined to the path at compile time.
    std::ifstream file(KAV_SOURCE_DIR "/data/ratetables/db250.tsv");
    ASSERT_TRUE(file) << "db250.tsv";
    // An empty cell stands for zero. strtof parses straight to float, which lets the checks below
    // compare with the table's values exactly.
    const auto cell = [](const std::string& text) {
        return text.empty() ? 0.0f : std::strtof(text.c_str(), nullptr);
    };
    bool listed[hostlib::kRateTableSize] = {};
    std::string line;
    std::getline(file, line);  // header
    int rows = 0;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        std::string life, rate, revised, guarantee;
        std::getline(in, life, '\t');
        std::getline(in, rate, '\t');
        std::getline(in, revised, '\t');
        std::getline(in, guarantee, '\t');
        const int n = std::stoi(life);
        // Guards the index used just below; ASSERT leaves the test at once, where EXPECT would go
        // on to read outside the table.
        ASSERT_TRUE(n >= 0 && n <= 100) << line;
        const hostlib::RateRow& row = hostlib::kDb250Table[n];
        EXPECT_EQ(row.life, n) << line;
        EXPECT_EQ(row.rate, cell(rate)) << line;
        EXPECT_EQ(row.revised_rate, cell(revised)) << line;
        EXPECT_EQ(row.guarantee_rate, cell(guarantee)) << line;
        // Marks the life as seen, so the loop after the file can require zeros in the rows it does
        // not list.
        listed[n] = true;
        ++rows;
    }
    // Keeps a shortened file from passing, since the row checks cover only the lines that were
    // read.
    EXPECT_EQ(rows, 99);
    for (int n = 0; n <= 100; ++n) {
        if (!listed[n]) {
            const hostlib::RateRow& row = hostlib::kDb250Table[n];
            EXPECT_EQ(row.rate + row.revised_rate + row.guarantee_rate, 0.0f) << n;
        }
    }
    // Entry 101 follows the published lives and repeats the guarantee rate of 100.
    const hostlib::RateRow& last = hostlib::kDb250Table[101];
    EXPECT_EQ(last.life, 101);
    EXPECT_EQ(last.guarantee_rate, hostlib::kDb250Table[100].guarantee_rate);
    // Addresses are compared because rows 100 and 101 share values, and equal contents would not
    // show which was chosen. -1 falls to row 0, 102 to row 100, while 101 still has its own row.
    EXPECT_EQ(&hostlib::RateRowFor(hostlib::kDb250Table, -1), &hostlib::kDb250Table[0]);
    EXPECT_EQ(&hostlib::RateRowFor(hostlib::kDb250Table, 102), &hostlib::kDb250Table[100]);
    EXPECT_EQ(&hostlib::RateRowFor(hostlib::kDb250Table, 101), &hostlib::kDb250Table[101]);
}

}  // namespace
