/*
 * Rounds amounts by scaling them to whole numbers, absorbing binary error and applying floor or
 * ceil, and counts the months of the fiscal period. SuuConv turns its unit into a number of
 * decimals and its code into a rule, then leaves the arithmetic to RoundDecimal. Public_TukiCal
 * takes the period from CurrentPeriod, which keeps the last one read until the database object's
 * selection serial changes.
 */
#include "hostlib/kaikei.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>

#include "hostlib/jet_access.h"
#include "hostlib/rate_table.h"
#include "hostlib/ymd.h"

namespace hostlib {
namespace {

// Indexed directly by the number of decimals, so RoundDecimal must turn away anything outside 0 to
// 15 first.
constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// x moved onto the nearest integer when it lies within a few units in the last place of it.
// The tolerance stays below a quarter, so that for large values (from about 2^47, where 16
// units in the last place reach one half) an exact half is never taken for a whole number.
double SnapToInteger(double x, double magnitude) {
    const double nearest = std::nearbyint(x);
    // The floor of 1.0 on magnitude keeps the tolerance at about 3.6e-15 for small values, so a
    // residue such as 1e-15 snaps to 0 and is not rounded up to 1 by kAwayFromZero.
    const double tolerance = std::min(16.0 * DBL_EPSILON * std::max(magnitude, 1.0), 0.25);
    return std::fabs(x - nearest) <= tolerance ? nearest : x;
}

}  // namespace

double RoundDecimal(double v, int decimals, RoundRule rule) {
    if (v == 0.0) {
        return 0.0;
    }
    if (!std::isfinite(v) || decimals < 0 || decimals > 15) {
        return v;
    }
    const double scale = kPowersOfTen[decimals];
    // Working on the absolute value makes floor mean toward zero and ceil away from zero for both
    // signs; the sign is put back at the end.
    const double x = std::fabs(v) * scale;
    // From 2^52 on every double is whole: nothing to round (and v * scale may overflow).
    if (!(x < 4503599627370496.0)) {
        return v;
    }
    double whole = 0.0;
    switch (rule) {
        case RoundRule::kHalfAwayFromZero:
            // 1.005 at 2 decimals scales to 100.49999999999999; adding 0.5 gives just under 101,
            // which snaps to 101 and yields 1.01 where a bare floor would give 1.0.
            whole = std::floor(SnapToInteger(x + 0.5, x));
            break;
        case RoundRule::kTowardZero:
            whole = std::floor(SnapToInteger(x, x));
            break;
        case RoundRule::kAwayFromZero:
            whole = std::ceil(SnapToInteger(x, x));
            break;
    }
    // Without this, -0.3 rounded to a whole number would come back as -0.0.
    if (whole == 0.0) {
        return 0.0;
    }
    const double magnitude = whole / scale;
    return v < 0.0 ? -magnitude : magnitude;
}

}  // namespace hostlib

CKaikei::CKaikei(CJetAccess* jet, CYmd* ymd, CKumiSen* kumisen)
    : jet_(jet), ymd_(ymd), kumisen_(kumisen) {}

void CKaikei::SetDenModClass(CDenModify* den_modify) {
    den_modify_ = den_modify;
}

double CKaikei::SuuConv(short code, short unit, double v) const {
    int decimals = 0;
    switch (unit) {
        case 1:
            decimals = 0;
            break;
        case 3:
            decimals = 2;
            break;
        case 4:
            decimals = 3;
            break;
        case 6:
            decimals = 5;
            break;
        default:
            return v == 0.0 ? 0.0 : v;
    }
    switch (code) {
        case 1:
            return hostlib::RoundDecimal(v, decimals, hostlib::RoundRule::kHalfAwayFromZero);
        case 2:
            return hostlib::RoundDecimal(v, decimals, hostlib::RoundRule::kTowardZero);
        case 3:
            return hostlib::RoundDecimal(v, decimals, hostlib::RoundRule::kAwayFromZero);
        default:
            return v == 0.0 ? 0.0 : v;
    }
}

std::optional<CKaikei::Period> CKaikei::CurrentPeriod() {
    if (jet_ == nullptr) {
        return std::nullopt;
    }
    const std::uint64_t serial = jet_->SelectionSerial();
    if (period_ && period_serial_ == serial) {
        return period_;
    }
    // Dropped before the read, so that a failed read leaves no period of the earlier selection
    // behind and the next call tries again.
    period_.reset();
    auto kanri = std::make_unique<S_KANRI>();
    if (jet_->ReadKanri(kanri.get()) != kJetOk) {
        return std::nullopt;
    }
    // Packs year, month and day into one number: 2023, 4, 1 becomes 20230401.
    period_ = Period{
        kanri->period_start_year * 10000 + kanri->period_start_month * 100 +
            kanri->period_start_day,
        kanri->period_end_year * 10000 + kanri->period_end_month * 100 + kanri->period_end_day};
    period_serial_ = serial;
    return period_;
}

short CKaikei::Public_TukiCal(short mode, long date) {
    // Unknown modes are turned away before the control record is read.
    if (mode != 1 && mode != 2 && mode != 4) {
        return 0;
    }
    const std::optional<Period> period = CurrentPeriod();
    if (!period) {
        return 0;
    }
    // A date beyond the 32-bit range is no calendar date either: it counts 0.
    const std::int32_t day = date < 0 || date > 99991231 ? 0 : static_cast<std::int32_t>(date);
    int months = 0;
    switch (mode) {
        case 4:
            months = hostlib::CalendarMonths(period->first_day, period->last_day);
            break;
        case 2:
            months = hostlib::CalendarMonths(day, period->last_day);
            break;
        case 1:
            months = hostlib::CalendarMonths(period->first_day, day);
            break;
    }
    // A plain cast would wrap a large count: 40000 months would turn negative instead of stopping
    // at 32767.
    return static_cast<short>(
        std::min(months, static_cast<int>(std::numeric_limits<short>::max())));
}

short CKaikei::ZeroCheck(double v) const {
    return std::fabs(v) < 1e-7 ? 1 : 0;
}

float CKaikei::GenkaHoshoRitsu(short life) const {
    // Lives below 3, negative ones included, are answered without a lookup.
    return life < 3 ? 0.0f : hostlib::RateRowFor(hostlib::kDb250Table, life).guarantee_rate;
}

float CKaikei::GenkaKaiteiRitsu(short life) const {
    return life < 3 ? 0.0f : hostlib::RateRowFor(hostlib::kDb250Table, life).revised_rate;
}
