// Lines of the deferred-asset schedule: months and limits on each path, the name split and
// the shortfall or excess.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "aggregate/builder_support.h"
#include "support/test_db.h"

namespace {

using aggregate_test::Pack;
using aggregate_test::RunFixture;
using aggregate_test::Utf8;
using V = std::int64_t;

constexpr std::int64_t kTwelveMonths = 20240331;  // period 20230401 to 20240331
constexpr std::int64_t kSixMonths = 20230930;     // period 20230401 to 20230930
constexpr std::int64_t kFourMonths = 20230731;    // period 20230401 to 20230731

// Only the period changes from the sample data set, so the rounding rule and the other settings
// are the same in each case. The start stays at 20230401, which makes April 2023 month 1 of the
// month counts expected below.
hostlib::DataSetRow Period(std::int64_t to) {
    hostlib::DataSetRow set = testing_support::SampleDataSet();  // truncating rule
    // Dates are whole numbers in year, month, day order, as in 20230401.
    set.period_from = 20230401;
    set.period_to = to;
    return set;
}

// A deferred asset of 600,000 yen over 5 years, spent on acquire_date, with the given fields.
hostlib::AssetRow Deferred(std::int64_t acquire_date, aggregate_test::FieldValues more = {}) {
    // The fields in more are laid over these defaults, so a case that gives cost or life_years
    // replaces 600,000 or 5, and one that gives neither works with 600,000 / 60 = 10,000 a month.
    // Whole numbers are passed as V and amounts as double, since the two are separate types in a
    // field value.
    return aggregate_test::With(aggregate_test::Asset("開発費", {{"method", V{2}},
                                                                 {"kind_no", V{8}},
                                                                 {"acquire_date", acquire_date},
                                                                 {"cost", 600000.0},
                                                                 {"life_years", V{5}}}),
                                more);
}

// The figures stay as text, as they stand in the line, because an empty column and "0" mean
// different things here: a limit of nothing is expected as "0", while a shortfall or excess of
// nothing is expected as "".
struct Figures {
    std::string total_months, period_months, limit, booked, shortfall, excess;
    // Compares all six members, so one EXPECT_EQ checks the whole set of figures.
    bool operator==(const Figures&) const = default;
};

// The values must follow the member order of Figures. All six are strings, so two swapped ones
// would still compile and only show up as wrong figures.
Figures FiguresOf(const S_KINTOU_MEI& line) {
    return {Utf8(line.total_months), Utf8(line.period_months), Utf8(line.limit),
            Utf8(line.booked),       Utf8(line.shortfall),     Utf8(line.excess)};
}

// GoogleTest uses this operator to print both sides when a comparison of Figures fails. It has to
// stay in the namespace of Figures to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << "total " << f.total_months << ", months " << f.period_months << ", limit "
               << f.limit << ", booked " << f.booked << ", shortfall " << f.shortfall << ", excess "
               << f.excess;
}

// One line built for the asset in a run over the period.
S_KINTOU_MEI BuildLine(std::int64_t period_to, const hostlib::AssetRow& asset,
                       std::string* field_error = nullptr) {
    // The run gets no assets of its own: the asset goes straight to MakeKintouMei below, so the
    // line depends only on the period and that one record.
    RunFixture run(Period(period_to), {});
    // The checks in this function are EXPECT and not ASSERT, because an ASSERT returns without a
    // value and does not compile in a function that returns a line.
    EXPECT_TRUE(run.ok());
    const auto kai = run.Ready();
    const aggregate_test::AssetRecords records = Pack(asset);
    CKavHjn_G_Kai::List<S_KINTOU_MEI> list;
    // A result of 1 alone would not show that a line was added, so the count is checked as well.
    // That matters for the assets with 0 months, which still get their line.
    EXPECT_EQ(kai->MakeKintouMei(records.genka, records.genkaho, list), 1);
    EXPECT_EQ(list.GetCount(), 1u);
    // Optional output: a caller that does not look at the error text leaves the pointer null.
    if (field_error != nullptr) {
        *field_error = kai->field_error_text();
    }
    // With an empty list the count check has already failed. Returning a zeroed line keeps GetAt
    // away from an element that does not exist, and the caller's comparisons then fail in the
    // normal way.
    return list.IsEmpty() ? S_KINTOU_MEI{} : list.GetAt(0);
}

// Total months are the life times 12. Spent in the period, the limit is cost × months / total
// months: 600,000 × 9 / 60 = 90,000 for July to March. The month in which an asset leaves counts
// whole: July to 15 November is 5 months, so 50,000. In the last year the limit is what is left on
// the books, such as 110,000 over 11 months at 480,000 / 48 a month.
TEST(KintouTest, MonthsAndLimitOnEachPath) {
    struct Case {
        const char* id;
        std::int64_t period_to;
        hostlib::AssetRow asset;
        // Booked is depreciation plus extra_depreciation, but shortfall and excess are expected
        // from depreciation alone. Limit 120,000 with 100,000 and 5,000 extra gives booked 105,000
        // and shortfall 20,000, not 15,000; limit 90,000 with 90,000 and 1,000 extra gives no
        // excess.
        Figures want;
    } cases[] = {
        {"spent in the period: from its month to the period's end",
         kTwelveMonths,
         Deferred(20230701, {{"opening_book_value", 1.0}, {"depreciation", 90000.0}}),
         {"60", "9", "90000", "90000", "", ""}},
        {"spent in the period, alt_cost_flag 1 below the limit",
         kTwelveMonths,
         Deferred(20230701,
                  {{"alt_cost_flag", V{1}}, {"alt_cost", 50000.0}, {"depreciation", 50000.0}}),
         {"60", "9", "50000", "50000", "", ""}},
        {"spent in the period, alt_cost_flag 2 does not cap",
         kTwelveMonths,
         Deferred(20230701,
                  {{"alt_cost_flag", V{2}}, {"alt_cost", 50000.0}, {"depreciation", 50000.0}}),
         {"60", "9", "90000", "50000", "40000", ""}},
        {"spent in the period, left in November",
         kTwelveMonths,
         Deferred(20230701,
                  {{"status", V{4}}, {"disposal_date", V{20231115}}, {"depreciation", 50000.0}}),
         {"60", "5", "50000", "50000", "", ""}},
        {"spent before, 12-month period: the full-year amount",
         kTwelveMonths,
         Deferred(20200401, {{"opening_book_value", 300000.0},
                             {"depreciation", 100000.0},
                             {"extra_depreciation", 5000.0}}),
         {"60", "12", "120000", "105000", "20000", ""}},
        // 600,000 × 6 / 60: the months of the period, not the full-year 120,000.
        {"spent before, 6-month period: six months of the amortisation",
         kSixMonths,
         Deferred(20200401, {{"opening_book_value", 300000.0}, {"depreciation", 60000.0}}),
         {"60", "6", "60000", "60000", "", ""}},
        // 900,000 over 60 months in a 4-month period after the year of expenditure.
        {"spent before, 4-month period",
         kFourMonths,
         Deferred(
             20200401,
             {{"cost", 900000.0}, {"opening_book_value", 450000.0}, {"depreciation", 60000.0}}),
         {"60", "4", "60000", "60000", "", ""}},
        // Spent in the 2nd month of a 4-month period: May to July, 900,000 × 3 / 60.
        {"spent in a 4-month period",
         kFourMonths,
         Deferred(20230510, {{"cost", 900000.0}, {"depreciation", 45000.0}}),
         {"60", "3", "45000", "45000", "", ""}},
        // Last period in a 6-month period: what is left, 50,000 over 5 of the monthly 10,000.
        {"last period, 6-month period",
         kSixMonths,
         Deferred(20190101, {{"opening_book_value", 50000.0}, {"depreciation", 50000.0}}),
         {"60", "5", "50000", "50000", "", ""}},
        // Left the books before a 6-month period began, nothing on the books: no months.
        {"left before a 6-month period, nothing left",
         kSixMonths,
         Deferred(20200401, {{"status", V{4}}, {"disposal_date", V{20230115}}}),
         {"60", "0", "0", "0", "", ""}},
        {"spent before, left in the 3rd month",
         kTwelveMonths,
         Deferred(20200401, {{"opening_book_value", 300000.0},
                             {"status", V{3}},
                             {"disposal_date", V{20230615}},
                             {"depreciation", 40000.0}}),
         {"60", "3", "30000", "40000", "", "10000"}},
        // 20181015 over 5 years ends 20230915, inside the period: April to September.
        {"last year, end inside the period",
         kTwelveMonths,
         Deferred(20181015, {{"opening_book_value", 60000.0}, {"depreciation", 60000.0}}),
         {"60", "6", "60000", "60000", "", ""}},
        // Spent on the last day of March 2020 over 4 years: ends 20240229.
        {"last year, spent on a month's last day",
         kTwelveMonths,
         Deferred(20200331, {{"cost", 480000.0},
                             {"life_years", V{4}},
                             {"opening_book_value", 110000.0},
                             {"depreciation", 100000.0}}),
         {"48", "11", "110000", "100000", "10000", ""}},
        // Ends 20240615, after the period: 55,000 / 10,000 a month, rounded up.
        {"last year, end outside the period, part month",
         kTwelveMonths,
         Deferred(20190715, {{"opening_book_value", 55000.0}, {"depreciation", 55000.0}}),
         {"60", "6", "55000", "55000", "", ""}},
        {"last year, end outside the period, whole months",
         kTwelveMonths,
         Deferred(20190715, {{"opening_book_value", 50000.0}, {"depreciation", 50000.0}}),
         {"60", "5", "50000", "50000", "", ""}},
        {"fully amortised before the period",
         kTwelveMonths,
         Deferred(20150401, {{"opening_book_value", 0.0}}),
         {"60", "0", "0", "0", "", ""}},
        {"depreciation equals the limit, extra booked",
         kTwelveMonths,
         Deferred(20230701, {{"depreciation", 90000.0}, {"extra_depreciation", 1000.0}}),
         {"60", "9", "90000", "91000", "", ""}},
        // A life of 0: nothing to divide by, the amounts worked out from it are 0.
        {"life 0, spent in the period",
         kTwelveMonths,
         Deferred(20230701, {{"life_years", V{0}}}),
         {"0", "9", "0", "0", "", ""}},
        {"life 0, spent before",
         kTwelveMonths,
         Deferred(20200401, {{"life_years", V{0}}, {"opening_book_value", 300000.0}}),
         {"0", "12", "0", "0", "", ""}},
        {"life 0, left in the 3rd month",
         kTwelveMonths,
         Deferred(20200401, {{"life_years", V{0}},
                             {"opening_book_value", 300000.0},
                             {"status", V{3}},
                             {"disposal_date", V{20230615}}}),
         {"0", "3", "0", "0", "", ""}},
    };
    for (const Case& c : cases) {
        // Adds the case's id to each failure message, since all cases share the same lines of
        // code.
        SCOPED_TRACE(c.id);
        std::string field_error;
        const S_KINTOU_MEI line = BuildLine(c.period_to, c.asset, &field_error);
        EXPECT_EQ(FiguresOf(line), c.want);
        // Holds for the cases with a life of 0 too: a zero divisor must give zero amounts, not a
        // field error.
        EXPECT_EQ(field_error, "");
        EXPECT_EQ(Utf8(line.zokusei), "1");
        // Searches the whole record, including fields that Figures does not hold. Dividing a
        // double by a life of 0 gives infinity or not-a-number, which would be written into a text
        // field as inf or nan. The explicit length lets the search run past the zero bytes that
        // end each field.
        const std::string_view bytes(reinterpret_cast<const char*>(&line), sizeof line);
        EXPECT_EQ(bytes.find("inf"), std::string_view::npos);
        EXPECT_EQ(bytes.find("nan"), std::string_view::npos);
    }
}

TEST(KintouTest, EraOfTheExpenditureAndTheColumnsLeftEmpty) {
    const S_KINTOU_MEI line = BuildLine(kTwelveMonths, Deferred(20230701));
    // 2023 is the 5th year of 令和, whose first year was 2019. Year and month are both expected with
    // two digits, "05" and "07".
    EXPECT_EQ(Utf8(line.era_name), "令和");
    EXPECT_EQ(Utf8(line.era_year), "05");
    EXPECT_EQ(Utf8(line.era_month), "07");
    EXPECT_EQ(Utf8(line.spent), "600000");
    // These columns must be blank, not "0", even though the asset has a cost and a limit.
    EXPECT_EQ(Utf8(line.col_1000), "");
    EXPECT_EQ(Utf8(line.col_1100), "");
    EXPECT_EQ(Utf8(line.col_1200), "");
}

// A name line holds 16 bytes, counted in an encoding where a kanji takes two bytes and a
// half-width katakana one, not in the UTF-8 of the table. In "A商標権取得費用分割" the A and seven kanji
// fill 15 bytes; the eighth kanji would need bytes 16 and 17, so it moves whole to the second
// line. Of 60 single-byte characters 48 are kept and the last 12 dropped.
TEST(KintouTest, NameSplitWithoutCuttingACharacter) {
    struct Case {
        const char* id;
        std::string name;  // UTF-8
        const char* name_1;
        const char* name_2;
        const char* name_3;
    } cases[] = {
        {"16 bytes", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", "", ""},
        {"17 bytes", "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP", "Q", ""},
        // Byte 15 begins the 8th kanji: the cut comes after 15 bytes.
        {"double-byte character at byte 15", "A商標権取得費用分割", "A商標権取得費用", "分割", ""},
        // Byte 15 ends the 8th kanji: the cut comes after 16 bytes.
        {"double-byte character ends at byte 15", "商標権取得費用分B", "商標権取得費用分", "B", ""},
        {"half-width katakana are single bytes", "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁ", "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀ", "ﾁ", ""},
        // The rest goes on into the third name line.
        {"40 bytes", std::string(40, 'x'), "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxxxxxx", "xxxxxxxx"},
        {"60 bytes: beyond three lines is left off", std::string(60, 'y'), "yyyyyyyyyyyyyyyy",
         "yyyyyyyyyyyyyyyy", "yyyyyyyyyyyyyyyy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        hostlib::AssetRow asset = Deferred(20230701);
        // at() throws when the asset has no name field, where operator[] on a map would quietly
        // add one.
        asset.at("name") = c.name;
        const S_KINTOU_MEI line = BuildLine(kTwelveMonths, asset);
        // Each line is converted back to UTF-8 on its own, so a character cut in two would not
        // match the expected text on either side of the cut.
        EXPECT_EQ(Utf8(line.name_1), c.name_1);
        EXPECT_EQ(Utf8(line.name_2), c.name_2);
        EXPECT_EQ(Utf8(line.name_3), c.name_3);
    }
}

}  // namespace
