#include "hostlib/ymd.h"

#include <cstring>

namespace {

struct Era {
    long first_day;  // yyyymmdd
    short number;    // 1 = 明治 ... 5 = 令和
    short first_year;
    const char* name;  // CP932
};

// Newest first, so that the first era not starting after the date is its era.
constexpr Era kEras[] = {
    {20190501, 5, 2019, "\x97\xdf\x98\x61"},               // 令和
    {19890108, 4, 1989, "\x95\xbd\x90\xac"},               // 平成
    {19261225, 3, 1926, "\x8f\xba\x98\x61"},               // 昭和
    {19120730, 2, 1912, "\x91\xe5\x90\xb3"},               // 大正
    {hostlib::kFirstEraDay, 1, 1868, "\x96\xbe\x8e\xa1"},  // 明治
};

// The era of a well-formed date, or null.
const Era* EraOf(long yyyymmdd) {
    const long year = yyyymmdd / 10000;
    const long month = yyyymmdd / 100 % 100;
    const long day = yyyymmdd % 100;
    if (year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
        return nullptr;
    }
    for (const Era& era : kEras) {
        if (yyyymmdd >= era.first_day) {
            return &era;
        }
    }
    return nullptr;
}

void Set(short* target, long value) {
    if (target != nullptr) {
        *target = static_cast<short>(value);
    }
}

}  // namespace

short CConvYmd::ConvWareki(long yyyymmdd, short* year, short* month, short* day, short* era) const {
    const Era* found = EraOf(yyyymmdd);
    if (found == nullptr) {
        Set(year, 0);
        Set(month, 0);
        Set(day, 0);
        Set(era, 0);
        return -1;
    }
    Set(year, yyyymmdd / 10000 - found->first_year + 1);
    Set(month, yyyymmdd / 100 % 100);
    Set(day, yyyymmdd % 100);
    Set(era, found->number);
    return 0;
}

short CConvYmd::GetWarekiName(long yyyymmdd, char* out) const {
    if (out == nullptr) {
        return -1;
    }
    const Era* found = EraOf(yyyymmdd);
    if (found == nullptr) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, found->name, std::strlen(found->name) + 1);
    return 0;
}

short CGetYmd::GetMaxDay(short month) const {
    constexpr short kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return kDays[month - 1];
}

short CGetYmd::GetMaxDay(short year, short month) const {
    return static_cast<short>(hostlib::DaysInMonth(year, month));
}

namespace hostlib {
namespace {

struct Ymd {
    int year;
    int month;
    int day;
};

Ymd Split(std::int32_t yyyymmdd) {
    return {yyyymmdd / 10000, yyyymmdd / 100 % 100, yyyymmdd % 100};
}

std::int32_t Join(int year, int month, int day) {
    return (year * 100 + month) * 100 + day;
}

// The last day of the span of k months from first (a calendar date): the day before first's
// day, k months on, or the last day of that month when it has no such day.
std::int32_t EndOfMonths(const Ymd& first, int k) {
    // A span from the 1st ends on the last day of the month before the k-th month on.
    const int index = first.year * 12 + (first.month - 1) + k - (first.day == 1 ? 1 : 0);
    const int year = index / 12;
    const int month = index % 12 + 1;
    const int days = DaysInMonth(year, month);
    if (first.day == 1) {
        return Join(year, month, days);
    }
    return first.day <= days ? Join(year, month, first.day - 1) : Join(year, month, days);
}

}  // namespace

int DaysInMonth(int year, int month) {
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

bool IsCalendarDate(std::int64_t yyyymmdd) {
    if (yyyymmdd < 10101 || yyyymmdd > 99991231) {
        return false;
    }
    const Ymd d = Split(static_cast<std::int32_t>(yyyymmdd));
    return d.day >= 1 && d.day <= DaysInMonth(d.year, d.month);
}

std::int32_t DayBefore(std::int32_t yyyymmdd) {
    if (!IsCalendarDate(yyyymmdd) || yyyymmdd == 10101) {
        return 0;
    }
    const Ymd d = Split(yyyymmdd);
    if (d.day > 1) {
        return yyyymmdd - 1;
    }
    if (d.month > 1) {
        return Join(d.year, d.month - 1, DaysInMonth(d.year, d.month - 1));
    }
    return Join(d.year - 1, 12, 31);
}

std::int32_t DayAfter(std::int32_t yyyymmdd) {
    if (!IsCalendarDate(yyyymmdd) || yyyymmdd == 99991231) {
        return 0;
    }
    const Ymd d = Split(yyyymmdd);
    if (d.day < DaysInMonth(d.year, d.month)) {
        return yyyymmdd + 1;
    }
    return d.month < 12 ? Join(d.year, d.month + 1, 1) : Join(d.year + 1, 1, 1);
}

int CalendarMonths(std::int32_t first_day, std::int32_t last_day) {
    if (!IsCalendarDate(first_day) || !IsCalendarDate(last_day) || last_day < first_day) {
        return 0;
    }
    const Ymd first = Split(first_day);
    const Ymd last = Split(last_day);
    // The span of one month more than the month numbers differ by is the longest that can end
    // on or before last_day (it does when first_day is a 1st and last_day a month's end).
    int k = (last.year - first.year) * 12 + (last.month - first.month) + 1;
    while (k > 0 && EndOfMonths(first, k) > last_day) {
        --k;
    }
    return EndOfMonths(first, k) == last_day ? k : k + 1;
}

}  // namespace hostlib
