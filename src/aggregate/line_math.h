// The calculation notation of every schedule builder over the shared g_kaikei: rounding,
// rates, month counts of the current period, and the one place where a fiscal period shorter
// than 12 months changes a figure (耐用年数省令 第4条第2項, 第5条第2項; 通達 5-1-1;
// 法人税法施行令 第59条, 第64条, 第133条の2).
//
// In a period of N months (by the calendar, a part month counting as one), N < 12: a rate R
// is applied as R × N / 12 rounded up at the third decimal, an old declining-balance life L as
// floor(L × 12 / N), and the amount of the period is spread over N months instead of 12. A
// period of 12 months (or of a count outside 1 to 11, which the driver never aggregates) keeps
// the whole-year rules: every figure is then what it always was.
//
// Rounding: Round(x) rounds to whole yen by the data set's rule, Truncate truncates to whole
// yen, Pct, R and FiveDecimals round half away from zero to 2, 3 and 5 decimals, PeriodRate
// rounds
// up at the third decimal (CKaikei::SuuConv). A months factor is applied before the single
// rounding of an amount, never to an amount already rounded.
#pragma once

#include <cstdint>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/ledger_rules.h"
#include "hostlib/globals.h"
#include "hostlib/kaikei.h"

namespace aggregate {

inline constexpr int kMonthsPerYear = 12;

class LineMath {
public:
    // The data set's rounding rule and period, from an aggregator whose conditions are set.
    explicit LineMath(const CKavHjn_G_Kai& kai)
        : round_code_(kai.rounding()),
          period_from_(kai.period_from_day()),
          period_to_(kai.period_to_day()),
          months_(g_kaikei->Public_TukiCal(4, 0)) {}

    // Whole yen by the data set's rule.
    double Round(double x) const { return g_kaikei->SuuConv(round_code_, 1, x); }
    // Whole yen, truncated.
    double Truncate(double x) const { return g_kaikei->SuuConv(2, 1, x); }
    // A percentage as a fraction with 2 decimals.
    double Pct(double p) const { return g_kaikei->SuuConv(1, 3, p / 100); }
    // The depreciation rate with 3 decimals, the figure every calculation uses.
    double R(float rate) const { return g_kaikei->SuuConv(1, 4, static_cast<double>(rate)); }
    // A guarantee or revised rate with 5 decimals.
    double FiveDecimals(double x) const { return g_kaikei->SuuConv(1, 6, x); }
    // True when the library takes x for zero.
    bool Zero(double x) const { return g_kaikei->ZeroCheck(x) != 0; }

    // N: months of the current period, from its first day to its last by the calendar.
    short N() const { return months_; }
    // period_from ≤ date ≤ period_to.
    bool Inside(std::int32_t date) const { return InsidePeriod(date, period_from_, period_to_); }

    // Months of the period in which the asset was held (aggregate::MonthsHeld): from the day
    // it was acquired when that lies inside the period (else from the first day), to the day
    // it left the books when it did (else to the last day); within 0 to N.
    short MonthsHeld(const S_GENKA& genka) const;

    // A period of 1 to 11 months, to which the short-period rules apply.
    bool Short() const { return months_ >= 1 && months_ < kMonthsPerYear; }
    // The months the period's amount is spread over: N in a short period, else 12.
    int Divisor() const { return Short() ? months_ : kMonthsPerYear; }
    // The rate applied in the period: r × N / 12 rounded up at the third decimal in a short
    // period, r itself otherwise.
    double PeriodRate(double r) const {
        return Short() ? g_kaikei->SuuConv(3, 4, r * months_ / kMonthsPerYear) : r;
    }
    // The life an old declining-balance rate is taken for: floor(life × 12 / N) in a short
    // period (a fraction of a year dropped), the life itself otherwise.
    int PeriodLife(int life) const { return Short() ? life * kMonthsPerYear / months_ : life; }
    // months × amount ÷ Divisor(): the part of a period's amount that falls on months of it,
    // unrounded; the amount itself for the whole period.
    double Share(int months, double amount) const {
        return months == Divisor() ? amount : months * amount / Divisor();
    }

private:
    short round_code_;
    std::int32_t period_from_;
    std::int32_t period_to_;
    short months_;
};

}  // namespace aggregate
