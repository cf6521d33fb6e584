// The host's calculation object: rounding of amounts and rates by rule code, month counts of
// the open data set's fiscal period, the zero test and the library's declining-balance rates.
//
// Rounding: a value within a few units in the last place of a decimal boundary counts as that
// boundary before any rule is applied, so that products of decimal rates and amounts that are
// exact on paper (0.167 x 1200000 x 6 / 12) give the exact result under every rule. Results
// are never -0.0.
// Errors: unknown rounding codes or units leave the value as it is; month counts are 0 when
// the control record cannot be read.
#pragma once

#include <cstdint>
#include <optional>

class CJetAccess;
class CYmd;
class CKumiSen;
class CDenModify;

namespace hostlib {

// How a value is brought to a number of decimals.
enum class RoundRule {
    kHalfAwayFromZero,  // 2.5 -> 3, -2.5 -> -3
    kTowardZero,        // 2.9 -> 2, -2.9 -> -2
    kAwayFromZero,      // 2.1 -> 3, -2.1 -> -3
};

// v brought to `decimals` decimals (0 to 15) by the rule, with the boundary tolerance above.
// Non-finite values, values already whole at that scale and other decimal counts are returned
// as they are; -0.0 becomes +0.0 in every case.
double RoundDecimal(double v, int decimals, RoundRule rule);

}  // namespace hostlib

class CKaikei {
public:
    // jet is the database object the month counts read from; ymd and kumisen are kept for
    // the library's own use. None is owned; all must outlive this object.
    CKaikei(CJetAccess* jet, CYmd* ymd, CKumiSen* kumisen);

    // Registers the voucher-correction object (not owned).
    void SetDenModClass(CDenModify* den_modify);

    // v rounded. unit 1 = whole yen, 3 = 2 decimals (a percentage as a fraction), 4 = 3
    // decimals (a rate), 6 = 5 decimals (a guarantee or revised rate). code 1 rounds half
    // away from zero, 2 truncates toward zero, 3 rounds away from zero. Another code or unit
    // returns v unchanged (as +0.0 when v is -0.0); a non-finite v is returned unchanged.
    double SuuConv(short code, short unit, double v) const;

    // Month counts of the chosen data set's fiscal period by the calendar
    // (hostlib::CalendarMonths: a part month counts as one, never the month numbers touched).
    // mode 4 (date ignored): the months of the period, from its first day to its last; mode 2:
    // from date (yyyymmdd) to the period's last day; mode 1: from the period's first day to
    // date. An interval that ends before it begins, or a day that is no calendar date, counts
    // 0. Another mode, or a control record that cannot be read: 0. A result beyond the 16-bit
    // range is held at its limit.
    short Public_TukiCal(short mode, long date);

    // Not 0 when v is zero for the library: |v| < 1e-7 (finer than any unit it rounds to),
    // -0.0 included; 0 otherwise and for NaN.
    short ZeroCheck(double v) const;

    // Guarantee rate and revised rate of the 250% declining-balance table for a useful life:
    // 0 for lives below 3, the life-100 values for lives above 101.
    float GenkaHoshoRitsu(short life) const;
    float GenkaKaiteiRitsu(short life) const;

private:
    struct Period {
        std::int32_t first_day;  // yyyymmdd
        std::int32_t last_day;
    };

    // The period of the chosen data set, read once per selection of the database object.
    std::optional<Period> CurrentPeriod();

    CJetAccess* jet_;
    [[maybe_unused]] CYmd* ymd_;
    [[maybe_unused]] CKumiSen* kumisen_;
    [[maybe_unused]] CDenModify* den_modify_ = nullptr;
    std::optional<Period> period_;
    std::uint64_t period_serial_ = 0;
};
