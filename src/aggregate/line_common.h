// The calculation parts the straight-line (定額法) and declining-balance (定率法) builders
// share: the notation of their rules over the shared g_kaikei, the head and tail fields both
// lines carry, and the older rules' cap and floor write-off.
//
// Rounding: Round(x) rounds to whole yen by the data set's rule, Round2 truncates to whole
// yen, Pct, R and Rate6 round half away from zero to 2, 3 and 5 decimals (CKaikei::SuuConv).
// Errors: none here; a figure too long for its field is LineFields' business.
#pragma once

#include <algorithm>
#include <cstdint>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/line_fields.h"
#include "hostlib/globals.h"
#include "hostlib/kaikei.h"

namespace aggregate {

// The day from which the rules for assets acquired on or after 1 April 2007 apply.
inline constexpr std::int32_t kNewMethodFrom = 20070401;

// The calculation notation of both schedules, over the shared g_kaikei.
class LineMath {
public:
    explicit LineMath(short round_code) : round_code_(round_code) {}

    // Whole yen by the data set's rule.
    double Round(double x) const { return g_kaikei->SuuConv(round_code_, 1, x); }
    // Whole yen, truncated.
    double Round2(double x) const { return g_kaikei->SuuConv(2, 1, x); }
    // A percentage as a fraction with 2 decimals.
    double Pct(double p) const { return g_kaikei->SuuConv(1, 3, p / 100); }
    // The depreciation rate with 3 decimals, the figure every calculation uses.
    double R(float rate) const { return g_kaikei->SuuConv(1, 4, static_cast<double>(rate)); }
    // A guarantee or revised rate with 5 decimals.
    double Rate6(double x) const { return g_kaikei->SuuConv(1, 6, x); }
    // Months of the current period.
    short N() const { return g_kaikei->Public_TukiCal(4, 0); }
    // Months from the month of d to the period's last month, both counted.
    short T(std::int32_t d) const { return g_kaikei->Public_TukiCal(2, d); }
    // True when the library takes x for zero.
    bool Zero(double x) const { return g_kaikei->ZeroCheck(x) != 0; }

private:
    short round_code_;
};

// x ÷ d, or 0 when d is 0 (a period whose months cannot be counted), so that no amount is
// ever infinite or NaN.
inline double Over(double x, double d) {
    return d == 0.0 ? 0.0 : x / d;
}

// The most that may be written off an amount v while one yen stays on the books (v − 1),
// never below 0: an asset with nothing on the books has a limit of 0, not −1.
inline double LessOneYen(double v) {
    return std::max(v - 1.0, 0.0);
}

// What the method's rules need to know of an asset, worked out once per line.
struct AssetTerms {
    bool inside = false;    // period_from ≤ acquire_date ≤ period_to
    bool left = false;      // status 3 or 4: the asset left the books on disposal_date
    double own_cost = 0.0;  // alt_cost when alt_cost_flag is set, else cost
    double base = 0.0;      // B: the own cost when inside, else the opening book value
    short months = 0;       // N
};

// Fills what both lines share before the method's rules: kind_no, zokusei, kind_name, name_1,
// the acquisition and use dates, months_used, period_months, life_years, gross_cost,
// compression, net_cost, closing_book, booked and base_book. Returns the asset's terms.
// Defined for S_TEIGAKU_MEI and S_TEIRITU_MEI.
template <typename Line>
AssetTerms FillLineHead(const CKavHjn_G_Kai& kai, const LineMath& math, const S_GENKA& genka,
                        const S_GENKAHO& genkaho, LineFields& fields, Line& line);

// Fills extra (only when extra_depreciation is not zero) and depreciated (always).
template <typename Line>
void FillLineTail(const LineMath& math, const S_GENKA& genka, LineFields& fields, Line& line);

// Old method, ordinary path: the amount a (before any proration) prorated to the months the
// asset was used when it left (Round(m × a ÷ N)); a itself otherwise.
double OldMethodLeftAmount(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms,
                           double a);

// Old method, ordinary path: the cap C on the amount a, and the whole-month amount W that
// takes the book value down to the floor f (0 unless this year reaches the floor).
struct OldMethodCap {
    double cap = 0.0;
    double whole_months = 0.0;
};
OldMethodCap OldMethodCapFor(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms,
                             double f, double a);

// Old method, floor write-off path (B ≤ F): the smaller of (F − 1) × m ÷ 60 truncated and
// the base less one yen.
double FloorWriteOff(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms, double f);

// New method: the months of use m in the period (from the acquisition month when acquired
// inside it, up to the month of leaving when the asset left).
short NewMethodMonths(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms);

}  // namespace aggregate
