// The host's date objects: yyyymmdd dates in the Japanese era calendar (CConvYmd) and the
// lengths of months (CGetYmd); CYmd, one object with both, is the program's shared date object.
//
// Eras: 明治 from 1868-09-08 (the day of the proclamation as the lunar date, taken as the
// start by common calendar software), 大正 1912-07-30, 昭和 1926-12-25, 平成 1989-01-08,
// 令和 2019-05-01; the era year of each era's first year is 1. Era names are CP932 bytes.
// Errors: a date before 明治, a year above 9999, a month outside 1 to 12 or a day outside 1 to
// 31 gives -1 with zeros and an empty name (a defined result, never a crash).
#pragma once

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
