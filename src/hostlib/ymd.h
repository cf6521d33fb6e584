// The host's date objects: yyyymmdd dates in the Japanese era calendar (CConvYmd) and the
// lengths of months (CGetYmd); CYmd, one object with both, is the program's shared date object.
//
// Eras: 明治 from 1868-09-08 (the day of the proclamation as the lunar date, taken as the
// start by common calendar software), 大正 1912-07-30, 昭和 1926-12-25, 平成 1989-01-08,
// 令和 2019-05-01; the era year of each era's first year is 1. Era names are CP932 bytes.
// Errors: a date before 明治, a year above 9999, a month outside 1 to 12 or a day outside 1 to
// 31 gives -1 with zeros and an empty name (a defined result, never a crash).
#pragma once

#include <cstdint>

class CConvYmd {
public:
    // year = era year, month and day = the date's own, era = 1 (明治) to 5 (令和). Returns 0,
    // or -1 for a date no era holds (the numbers are then 0). Null pointers are skipped.
    short ConvWareki(long yyyymmdd, short* year, short* month, short* day, short* era) const;

    // out (5 bytes or more) = the era name of the date in CP932, at most 4 bytes, NUL-ended.
    // Returns 0, or -1 with out empty for a date no era holds (or a null out).
    short GetWarekiName(long yyyymmdd, char* out) const;
};

class CGetYmd {
public:
    // Days of the month in a common year (February 28: no year is given to tell a leap
    // year); 0 for a month outside 1 to 12.
    short GetMaxDay(short month) const;
    // Days of the month of that year, with the Gregorian leap-year rule; 0 for a month
    // outside 1 to 12.
    short GetMaxDay(short year, short month) const;
};

class CYmd : public CConvYmd, public CGetYmd {};

namespace hostlib {

// Days of the month (1 to 12) of the year by the Gregorian rule; 0 for another month.
int DaysInMonth(int year, int month);

// True for a calendar date yyyymmdd (years 1 to 9999); 0 is none.
bool IsCalendarDate(std::int64_t yyyymmdd);

// The day before and the day after a calendar date (yyyymmdd); 0 for a value that is none.
std::int32_t DayBefore(std::int32_t yyyymmdd);
std::int32_t DayAfter(std::int32_t yyyymmdd);

// The day the era calendar begins (明治), the first day CConvYmd can name.
inline constexpr std::int32_t kFirstEraDay = 18680908;

// The number of months of the interval from first_day to last_day, both included, by the
// calendar (民法第143条, applied to months by 法人税法施行令第59条第2項, 第64条 and 耐用年数省令
// 第4条第3項, 第5条): a span of k months from day d ends on the day before day d, k months
// later, or on that month's last day when it has no day d (a span from the 1st ends at a
// month's end); the count is the largest k whose span ends on or before last_day, plus one
// when a part month is left over. So 20240121-20250120 is 12, 20240121-20240810 is 7 and
// 20240531-20240630 is 1. The one count of months of every schedule and check: never the
// month numbers an interval touches. 0 when last_day is before first_day or either is no
// calendar date.
int CalendarMonths(std::int32_t first_day, std::int32_t last_day);

}  // namespace hostlib
