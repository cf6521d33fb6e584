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
    {20190501, 5, 2019, "\x97\xdf\x98\x61"},  // 令和
    {19890108, 4, 1989, "\x95\xbd\x90\xac"},  // 平成
    {19261225, 3, 1926, "\x8f\xba\x98\x61"},  // 昭和
    {19120730, 2, 1912, "\x91\xe5\x90\xb3"},  // 大正
    {18680908, 1, 1868, "\x96\xbe\x8e\xa1"},  // 明治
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
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (month == 2 && leap) {
        return 29;
    }
    return GetMaxDay(month);
}
