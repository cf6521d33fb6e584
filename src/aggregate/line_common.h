// The calculation parts the straight-line (定額法) and declining-balance (定率法) builders
// share: the head and tail fields both lines carry, the older rules' residual value and
// floor, cap and floor write-off, and the rate fields.
//
// Rounding: see LineMath (line_math.h).
// Errors: none here; a figure too long for its field is LineFields' business.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/line_fields.h"
#include "aggregate/line_math.h"

namespace aggregate {

// The day from which the rules for assets acquired on or after 1 April 2007 apply.
inline constexpr std::int32_t kNewMethodFrom = 20070401;

// The most that may be written off an amount v while one yen stays on the books (v − 1),
// never below 0: an asset with nothing on the books has a limit of 0, not −1.
inline double LessOneYen(double v) {
    return std::max(v - 1.0, 0.0);
}

// What the method's rules need to know of an asset, worked out once per line.
struct AssetTerms {
    bool inside = false;    // period_from ≤ acquire_date ≤ period_to
    double own_cost = 0.0;  // alt_cost when alt_cost_flag is set, else cost
    double base = 0.0;      // B: the own cost when inside, else the opening book value
    short months = 0;       // N
    // m: the months the amount is worked out with and the line shows: the ledger's months of
    // use when they lie between 1 and the months held, else the months held (MonthsApplied).
    short held = 0;
};

// Fills what both lines share before the method's rules: kind_no, zokusei, kind_name, name_1,
// the acquisition and use dates, months_used (the months applied, AssetTerms::held),
// period_months, life_years, gross_cost,
// compression, net_cost, closing_book, booked and base_book. Returns the asset's terms.
// Defined for S_TEIGAKU_MEI and S_TEIRITU_MEI.
template <typename Line>
AssetTerms FillLineHead(const CKavHjn_G_Kai& kai, const LineMath& math, const S_GENKA& genka,
                        const S_GENKAHO& genkaho, LineFields& fields, Line& line);

// Fills extra (only when extra_depreciation is not zero) and depreciated (always).
template <typename Line>
void FillLineTail(const LineMath& math, const S_GENKA& genka, LineFields& fields, Line& line);

// The older rules' residual value V and depreciation floor F (償却可能限度額) of an asset,
// on both schedules. V = cost − Round(cost × (100 − residual_pct) ÷ 100). Livestock (kind 9,
// 耐用年数省令 別表第十一) depreciates down to its residual value, capped at 100,000 yen:
// F = min(V, 100000), and so is V as the straight-line schedule shows it. Any other kind: F =
// limit_amount when it is not 0, else Truncate(Pct(limit_pct) × cost).
struct OldMethodFloor {
    double residual = 0.0;
    double floor = 0.0;
};
OldMethodFloor OldMethodFloorOf(const LineMath& math, const S_GENKA& genka);

// Old method, ordinary path: the cap C on the amount a, and the whole-month amount W that
// takes the book value down to the floor f (0 unless this period reaches the floor).
struct OldMethodCap {
    double cap = 0.0;
    double whole_months = 0.0;
};
OldMethodCap OldMethodCapFor(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms,
                             double f, double a);

// Old method, floor write-off path (B ≤ F): the smaller of (F − 1) × m ÷ 60 truncated and
// the base less one yen.
double FloorWriteOff(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms, double f);

// A rate field: the ledger's rate text in a 12-month period; in a short period the rate the
// period applied (LineMath::PeriodRate), with 3 decimals, so that the form's base × rate ×
// months gives the amount shown.
template <std::size_t N>
void FillRate(const LineMath& math, LineFields& fields, char (&field)[N], float ledger_rate,
              double applied, std::string_view name) {
    if (math.Short()) {
        fields.Decimals(field, applied, 3, name);
    } else {
        fields.RateText(field, ledger_rate, name);
    }
}

}  // namespace aggregate
