// Lines of the deferred-asset schedule (別表十六(六), 繰延資産の償却額の計算に関する明細書):
// per deferred asset the amount spent, the amortisation period in months, the months of it in
// the current period, the ordinary limit (法人税法施行令第64条: spent x months of the period /
// months of the amortisation period, in a period of any length), the amount booked and its
// shortfall or excess.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/line_fields.h"
#include "aggregate/line_math.h"
#include "hostlib/ymd.h"
#include "platform/text.h"

namespace {

using aggregate::kMonthsPerYear;

// The months of an amortisation period of total months that are left when the period that
// begins on period_from begins: the total less the months since the expenditure on date, by
// the calendar (the part month of the expenditure's period counted whole, as that period
// counted it).
int MonthsLeftAt(std::int32_t date, int total, std::int32_t period_from) {
    return total - hostlib::CalendarMonths(date, hostlib::DayBefore(period_from));
}

// ceil(book / monthly) as the quotient truncated toward zero plus 1 when book exceeds it;
// held within the int range (the month fields report anything wider). A monthly amount of 0
// gives 0 months.
int MonthsToAmortise(double book, double monthly) {
    if (monthly == 0.0) {
        return 0;
    }
    const double q = std::trunc(book / monthly);
    const double months = book > q * monthly ? q + 1.0 : q;
    return static_cast<int>(std::clamp(months, -1.0e6, 1.0e6));
}

}  // namespace

int CKavHjn_G_Kai::MakeKintouMei(const S_GENKA& genka, const S_GENKAHO& genkaho,
                                 List<S_KINTOU_MEI>& list) {
    const aggregate::LineMath math(*this);
    const double cost = genka.cost;
    const double book = genka.opening_book_value;
    const std::int16_t life = genka.life_years;
    // Months of the amortisation period, in int: a life above 2730 years does not wrap
    // around (the month field then reports that it does not fit).
    const int total = life * kMonthsPerYear;
    // A life of 0 (never expected in the ledger) has no amortisation period to divide by:
    // every amount worked out per month of it is then 0.
    const auto per_total = [&](double months) {
        return total == 0 ? 0.0 : math.Round(months * cost / total);
    };

    // The months of the period in which the expenditure is amortised: from the day of the
    // expenditure when it falls in the period, to the day of leaving when it left.
    int months = math.MonthsHeld(genka);
    double limit = per_total(months);
    if (math.Inside(genka.acquire_date)) {
        if (genkaho.alt_cost_flag == 1 && limit > genkaho.alt_cost) {
            limit = genkaho.alt_cost;
        }
    } else if (limit > book) {
        // The last period of the amortisation: what is left, over the months up to the end
        // of the amortisation period.
        const double amount = limit;
        limit = book;
        const int left = MonthsLeftAt(genka.acquire_date, total, period_from);
        if (left >= 1 && left <= math.N()) {
            // The amortisation period ends inside this one.
            months = left;
        } else {
            // The monthly amount is that of the amount before the cap above.
            months = MonthsToAmortise(book, amount / math.Divisor());
        }
        months = std::min(months, math.Divisor());
    }

    S_KINTOU_MEI line{};
    aggregate::LineFields fields(*this, genka);
    fields.Text(line.zokusei, "1", "属性");
    // A name of more than two pieces goes on into name_3, the form's third name line; what
    // is beyond that (names of more than 48 bytes) is left off, never cut inside a character.
    aggregate::SplitName(platform::FieldText(genka.name), line.name_1, line.name_2, line.name_3);
    fields.EraYearMonth(line.era_name, line.era_year, line.era_month, genka.acquire_date);
    fields.Digits(line.spent, cost, "支出した金額");
    fields.Format(line.total_months, "%d", total, "償却期間の月数");
    fields.Format(line.period_months, "%d", months, "当期の期間に係る償却期間の月数");
    fields.Digits(line.limit, limit, "当期分の普通償却限度額");
    fields.Digits(line.booked, genka.depreciation + genka.extra_depreciation, "当期償却額");
    if (genka.depreciation != limit) {
        if (limit > genka.depreciation) {
            fields.Digits(line.shortfall, limit - genka.depreciation, "償却不足額");
        } else {
            fields.Digits(line.excess, genka.depreciation - limit, "償却超過額");
        }
    }
    list.Add(line);
    return 1;
}
