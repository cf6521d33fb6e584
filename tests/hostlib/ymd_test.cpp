// CConvYmd and CGetYmd: era dates at the era boundaries, dates no era holds, month lengths.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "hostlib/ymd.h"
#include "platform/text.h"

namespace {

// Runs tables of dates through the era conversion, the month lengths and the calendar helpers and
// compares each result with the value in its row. A date travels as one decimal number, year times
// 10000 plus month times 100 plus day, so 19890108 is 8 January 1989. The era calls return 0 on
// success and -1 for a date no era holds, and the tests also check what such a call leaves in its
// output arguments.
TEST(ConvWareki, EraBoundaries) {
    struct Case {
        const char* id;
        long date;
        short era;
        // The era's first year is 1 however short it was, so a year is the calendar year minus the
        // era's first year plus 1: 19890107 gives 1989 - 1926 + 1 = 64.
        short year;
        short month;
        short day;
        const char* name;  // UTF-8
    };
    const Case cases[] = {
        {"meiji_first", 18680908, 1, 1, 9, 8, "明治"},
        {"meiji_last", 19120729, 1, 45, 7, 29, "明治"},
        {"taisho_first", 19120730, 2, 1, 7, 30, "大正"},
        {"taisho_last", 19261224, 2, 15, 12, 24, "大正"},
        {"showa_first", 19261225, 3, 1, 12, 25, "昭和"},
        {"showa_last", 19890107, 3, 64, 1, 7, "昭和"},
        {"heisei_first", 19890108, 4, 1, 1, 8, "平成"},
        {"heisei_last", 20190430, 4, 31, 4, 30, "平成"},
        {"reiwa_first", 20190501, 5, 1, 5, 1, "令和"},
        {"reiwa_later", 20240331, 5, 6, 3, 31, "令和"},
    };
    const CConvYmd ymd;
    for (const Case& c : cases) {
        // No era, year, month or day is -1, so an output that is never written shows up as a
        // mismatch.
        short year = -1, month = -1, day = -1, era = -1;
        EXPECT_EQ(ymd.ConvWareki(c.date, &year, &month, &day, &era), 0) << c.id;
        EXPECT_EQ(era, c.era) << c.id;
        EXPECT_EQ(year, c.year) << c.id;
        EXPECT_EQ(month, c.month) << c.id;
        EXPECT_EQ(day, c.day) << c.id;
        // Two CP932 characters take four bytes and the fifth holds the terminating zero. The fill
        // with 'X' keeps a zero from being there by chance.
        char name[5];
        std::memset(name, 'X', sizeof name);
        EXPECT_EQ(ymd.GetWarekiName(c.date, name), 0) << c.id;
        // The stored bytes are the CP932 form of the name.
        EXPECT_EQ(std::string(name), platform::Utf8ToCp932(c.name).value()) << c.id;
    }
}

TEST(ConvWareki, DatesNoEraHolds) {
    struct Case {
        const char* id;
        long date;
    };
    const Case cases[] = {
        {"zero", 0},
        {"before_meiji", 18680907},
        {"all_nines", 99999999},
        {"month_13", 20231301},
        {"month_0", 20230001},
        {"day_0", 20230100},
        {"day_32", 20230132},
        {"negative", -20230401},
        {"five_digit_year", 100000101},
    };
    const CConvYmd ymd;
    for (const Case& c : cases) {
        // Failure has to write the outputs too: if the call left them alone, the sum below would
        // be 36 and not 0.
        short year = 9, month = 9, day = 9, era = 9;
        EXPECT_EQ(ymd.ConvWareki(c.date, &year, &month, &day, &era), -1) << c.id;
        EXPECT_EQ(year + month + day + era, 0) << c.id;
        char name[5] = "XXXX";
        EXPECT_EQ(ymd.GetWarekiName(c.date, name), -1) << c.id;
        EXPECT_STREQ(name, "") << c.id;
    }
    // Numbers the caller does not want may be left out.
    EXPECT_EQ(ymd.ConvWareki(20240101, nullptr, nullptr, nullptr, nullptr), 0);
    // The name is this call's whole result, so a missing buffer is a failure even for a date that
    // an era holds.
    EXPECT_EQ(ymd.GetWarekiName(20240101, nullptr), -1);
}

TEST(GetMaxDay, DaysOfTheMonth) {
    struct Case {
        const char* id;
        short year;  // 0: the month-only form
        short month;
        short days;
    };
    const Case cases[] = {
        {"january", 0, 1, 31},
        {"february_common", 0, 2, 28},
        {"april", 0, 4, 30},
        {"december", 0, 12, 31},
        {"month_0", 0, 0, 0},
        {"month_13", 0, 13, 0},
        {"leap_2024", 2024, 2, 29},
        {"century_1900", 1900, 2, 28},
        {"quad_century_2000", 2000, 2, 29},
        {"common_2023", 2023, 2, 28},
        {"leap_year_april", 2024, 4, 30},
        {"leap_year_month_13", 2024, 13, 0},
        {"leap_year_month_0", 2024, 0, 0},
    };
    const CGetYmd ymd;
    for (const Case& c : cases) {
        // The month-only form answers 28 for February. With a year the leap rule applies: 1900
        // divides by 100 but not by 400 and gives 28, while 2000 gives 29.
        const short days = c.year == 0 ? ymd.GetMaxDay(c.month) : ymd.GetMaxDay(c.year, c.month);
        EXPECT_EQ(days, c.days) << c.id;
    }
}

// Months by the calendar: the whole months from the first day that end on or before the
// last, plus one for a part month; a span from day d ends the day before day d, or on the
// month's last day when the month has no day d.
TEST(CalendarMonths, LengthOfOneIntervalWithAPartMonthAsOne) {
    struct Case {
        const char* id;
        std::int32_t first, last;
        int months;
    };
    // From 20240121 to 20240810, six whole months end on 20240720 and the days left count as one
    // more, giving 7. From 20240129 the first month ends on February 28th, so the 29th starts a
    // second one. From 20240130 there is no day 30 in February, so the month ends on the 29th and
    // the count is 1.
    const Case cases[] = {
        // Periods.
        {"year from the 1st", 20230401, 20240331, 12},
        {"calendar year", 20240101, 20241231, 12},
        {"six months from the 1st", 20231001, 20240331, 6},
        {"year from the 21st", 20240121, 20250120, 12},
        {"six months from the 21st", 20240121, 20240720, 6},
        {"six months and 20 days", 20240121, 20240810, 7},
        {"first period from the 15th", 20240415, 20250331, 12},
        {"a year and a day", 20240121, 20250121, 13},
        // In service to the period's end.
        {"10 months 16 days", 20240305, 20250120, 11},
        {"27 days", 20241225, 20250120, 1},
        {"from the 1st, exactly 11", 20240501, 20250331, 11},
        {"from the 1st, exactly 6", 20241001, 20250331, 6},
        {"4 months 27 days", 20240315, 20240810, 5},
        // Held until a disposal.
        {"to a disposal, 4 months 21 days", 20240121, 20240610, 5},
        {"acquired and disposed of, 1 month 22 days", 20240420, 20240610, 2},
        // Months without the first day's number.
        {"31st to a June end: one month", 20240531, 20240630, 1},
        {"31st to February's end", 20230131, 20230228, 1},
        {"30th to February's end", 20230130, 20230228, 1},
        {"29th to February's end, common year", 20230129, 20230228, 1},
        {"29th to February's 28th, leap year", 20240129, 20240228, 1},
        {"29th to February's end, leap year", 20240129, 20240229, 2},
        {"30th to February's end, leap year", 20240130, 20240229, 1},
        {"leap day, a year on", 20240229, 20250228, 12},
        {"leap day to March 28th", 20240229, 20240328, 1},
        {"leap day to March 29th", 20240229, 20240329, 2},
        // Short ones and the edges.
        {"one day", 20240101, 20240101, 1},
        {"the month's last day", 20240131, 20240131, 1},
        {"a century", 20000101, 20991231, 1200},
        {"the calendar's last year", 99990101, 99991231, 12},
        {"ends before it begins", 20240102, 20240101, 0},
        {"no first day", 0, 20240331, 0},
        {"no calendar date", 20230401, 20240230, 0},
    };
    for (const Case& c : cases) {
        // Both ends belong to the span, so a single day counts as 1. A span that ends before it
        // begins or has an end that is no calendar date counts as 0.
        EXPECT_EQ(hostlib::CalendarMonths(c.first, c.last), c.months) << c.id;
    }
}

TEST(CalendarMonths, DayBeforeAndAfter) {
    struct Case {
        // 0 stands for no day, as input and as result: 10101 has no day before it, 99991231 has
        // none after it, and 20230229 does not exist, so it has neither.
        std::int32_t day, before, after;
    };
    const Case cases[] = {
        {20240101, 20231231, 20240102},
        {20240301, 20240229, 20240302},
        {20230301, 20230228, 20230302},
        {20240229, 20240228, 20240301},
        {20241231, 20241230, 20250101},
        {20240430, 20240429, 20240501},
        {10101, 0, 10102},
        {99991231, 99991230, 0},
        {20230229, 0, 0},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostlib::DayBefore(c.day), c.before) << c.day;
        EXPECT_EQ(hostlib::DayAfter(c.day), c.after) << c.day;
    }
}

}  // namespace
