// CConvYmd and CGetYmd: era dates at the era boundaries, dates no era holds, month lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hostlib/ymd.h"
#include "platform/text.h"

namespace {

TEST(ConvWareki, EraBoundaries) {
    struct Case {
        const char* id;
        long date;
        short era;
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
        short year = -1, month = -1, day = -1, era = -1;
        EXPECT_EQ(ymd.ConvWareki(c.date, &year, &month, &day, &era), 0) << c.id;
        EXPECT_EQ(era, c.era) << c.id;
        EXPECT_EQ(year, c.year) << c.id;
        EXPECT_EQ(month, c.month) << c.id;
        EXPECT_EQ(day, c.day) << c.id;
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
        short year = 9, month = 9, day = 9, era = 9;
        EXPECT_EQ(ymd.ConvWareki(c.date, &year, &month, &day, &era), -1) << c.id;
        EXPECT_EQ(year + month + day + era, 0) << c.id;
        char name[5] = "XXXX";
        EXPECT_EQ(ymd.GetWarekiName(c.date, name), -1) << c.id;
        EXPECT_STREQ(name, "") << c.id;
    }
    // Numbers the caller does not want may be left out.
    EXPECT_EQ(ymd.ConvWareki(20240101, nullptr, nullptr, nullptr, nullptr), 0);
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
        const short days = c.year == 0 ? ymd.GetMaxDay(c.month) : ymd.GetMaxDay(c.year, c.month);
        EXPECT_EQ(days, c.days) << c.id;
    }
}

}  // namespace
