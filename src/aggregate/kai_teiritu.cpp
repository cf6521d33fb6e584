// Declining-balance schedule lines (別表十六(二)). The old method (assets acquired before
// 2007-04-01) applies the rate to the book value down to a floor (法人税法施行令第48条); the
// new method compares the year's amount with the guarantee amount (償却保証額, cost × 保証率)
// and, once it falls below, applies the revised rate (改定償却率) to the revised cost
// (改定取得価額) (第48条の2).
#include <algorithm>
#include <cstdint>

#include "aggregate/builtin_rates.h"
#include "aggregate/line_common.h"

namespace {

using aggregate::AssetTerms;
using aggregate::LineFields;
using aggregate::LineMath;

// The first acquisition day that can carry the 2012 mark (assets acquired from 2012-04-01).
constexpr std::int32_t kMark2012From = 20120401;

// The older rules' rate for the period: the ledger's rate in a 12-month period; in a short
// period the 旧定率法 rate of the life stretched to floor(life × 12 / N) (耐用年数省令 別表第七,
// a life beyond the table taking its last row).
double OldDecliningRate(const LineMath& math, const S_GENKA& genka) {
    if (!math.Short()) {
        return math.R(genka.rate);
    }
    const int life = math.PeriodLife(genka.life_years);
    return math.R(hostlib::RateRowFor(hostlib::kOldRateTable, life).declining_balance_rate);
}

// The old method's floor F and limit L; fills floor and the fields of the ordinary or the floor
// write-off path.
//
// The line's limit column is filled on the old method too, as on the straight-line schedule,
// so that the tax product gets every asset's limit: the L of the ordinary path rounded by the
// data set's rule (the figure old_amount shows when the floor is not near), or the floor
// write-off amount.
double TeirituOldMethodBefore2007(const LineMath& math, const S_GENKA& genka,
                                  const AssetTerms& terms, LineFields& fields,
                                  S_TEIRITU_MEI& line) {
    const double f = aggregate::OldMethodFloorOf(math, genka).floor;
    fields.Digits(line.floor, f, "取得価額の5％相当額");

    if (!(terms.base > f)) {
        const double l = aggregate::FloorWriteOff(math, genka, terms, f);
        fields.Digits(line.floor_amount, l, "均等償却額（60か月）");
        return l;
    }
    const double r = OldDecliningRate(math, genka);
    aggregate::FillRate(math, fields, line.old_rate, genka.rate, r, "償却率（旧方法）");
    // The period's amount (not rounded) for the months the asset was held.
    const double a = math.Share(terms.held, r * terms.base);
    const aggregate::OldMethodCap cap = aggregate::OldMethodCapFor(math, genka, terms, f, a);
    const double l = std::min(a, cap.cap);
    fields.Digits(line.old_amount,
                  f >= genka.opening_book_value - l ? cap.whole_months : math.Round(l),
                  "算出償却額（旧方法）");
    return math.Round(l);
}

// The revised rate r2 of the life: the built-in 200% table when rate_table_flag is 1, else
// the library's (250%) table; a life outside the built-in table takes its nearest row.
double RevisedRate(const LineMath& math, const S_GENKA& genka, const S_GENKAHO& genkaho) {
    return math.FiveDecimals(
        genkaho.rate_table_flag == 1
            ? hostlib::RateRowFor(hostlib::kDb200Table, genka.life_years).revised_rate
            : g_kaikei->GenkaKaiteiRitsu(genka.life_years));
}

// The new method under the rules from 2007-04-01: the guarantee amount, and the ordinary
// or the revised-rate amount. Returns the limit.
//
// Whether the year's amount falls below the guarantee amount is judged with the rate
// unadjusted (通達 5-1-1(1) 注); the amount of the period then takes the period's rate.
double TeirituNewRules(const LineMath& math, const CKavHjn_G_Kai& kai, const S_GENKA& genka,
                       const S_GENKAHO& genkaho, const AssetTerms& terms, double guarantee_rate,
                       double guarantee, LineFields& fields, S_TEIRITU_MEI& line) {
    const double r = math.R(genka.rate);
    const double period_rate = math.PeriodRate(r);
    double k = 0.0;  // the book value the rate applies to
    if (genka.acquire_date < kai.period_from_day()) {
        if (genka.opening_book_value > 1) {
            k = genka.opening_book_value;
        }
    } else if (terms.inside) {
        k = terms.own_cost;
    }
    const double j = k * r;  // the year's amount at the rate
    const double a = math.Round(math.Share(terms.held, k * period_rate));
    double l = a;
    if (j >= guarantee) {
        aggregate::FillRate(math, fields, line.new_rate, genka.rate, period_rate,
                            "償却率（新方法）");
        fields.Digits(line.new_amount, a, "算出償却額（新方法）");
    }
    if (!math.Zero(guarantee_rate)) {
        fields.Format(line.guarantee_rate, "%6.5f", guarantee_rate, "保証率");
    }
    fields.Digits(line.guarantee_amount, guarantee, "償却保証額");

    if (guarantee > j) {
        fields.Digits(line.revised_cost, genkaho.revised_cost, "改定取得価額");
        const double r2 = math.PeriodRate(RevisedRate(math, genka, genkaho));
        fields.Decimals(line.revised_rate, r2, 3, "改定償却率");
        // The months applied, as for every other amount of the line. One rounding, after the
        // months factor.
        const double x = math.Round(math.Share(terms.held, r2 * genkaho.revised_cost));
        k = terms.inside ? terms.own_cost : genka.opening_book_value;
        l = x >= k ? aggregate::LessOneYen(k) : x;
        fields.Digits(line.revised_amount, l, "改定償却額");
    }
    return l >= k ? aggregate::LessOneYen(k) : l;
}

// An asset acquired from 2007-04-01 but kept under the older rules (new_method_flag 0):
// residual value and floor again. Returns the limit; the guarantee and revised-rate fields
// stay empty.
double TeirituOldRulesFrom2007(const LineMath& math, const S_GENKA& genka, const S_GENKAHO& genkaho,
                               const AssetTerms& terms) {
    if (genkaho.old_method_state != 0) {
        return 0.0;
    }
    const double f = aggregate::OldMethodFloorOf(math, genka).floor;
    const double p = terms.inside ? genka.cost : genka.opening_book_value;
    const double a = math.Round(math.Share(terms.held, p * OldDecliningRate(math, genka)));
    double c = a;
    if (terms.inside) {
        c = aggregate::LessOneYen(terms.own_cost);
    } else if (f >= genka.opening_book_value - a) {
        // Never below 0: a book value already under the floor leaves nothing to write off.
        c = std::max(genka.opening_book_value - f, 0.0);
    }
    return std::min(a, c);
}

}  // namespace

int CKavHjn_G_Kai::MakeTeirituMei(const S_GENKA& genka, const S_GENKAHO& genkaho,
                                  List<S_TEIRITU_MEI>& list) {
    S_TEIRITU_MEI line{};
    LineFields fields(*this, genka);
    const LineMath math(*this);
    const AssetTerms terms = aggregate::FillLineHead(*this, math, genka, genkaho, fields, line);

    const bool mark = genka.acquire_date >= kMark2012From && genkaho.new_method_flag == 1 &&
                      genkaho.rate_table_flag == 0;
    fields.Format(line.mark_2012, "%d", mark ? 1 : 0, "平成24年4月1日以後取得の区分");
    fields.Digits(line.calc_base, terms.base, "償却額計算の基礎となる金額");

    double l = 0.0;
    if (genka.acquire_date < aggregate::kNewMethodFrom) {
        l = TeirituOldMethodBefore2007(math, genka, terms, fields, line);
    } else {
        // A life outside the built-in table (0 to 101) takes its nearest row: row 0, all
        // zeros, below it and life 100 above it (RateRowFor). Lives 0 to 2 give 0, so the
        // guarantee amount is 0 and the ordinary rate applies.
        const double guarantee_rate = math.FiveDecimals(
            genkaho.rate_table_flag == 1
                ? hostlib::RateRowFor(hostlib::kDb200Table, genka.life_years).guarantee_rate
                : g_kaikei->GenkaHoshoRitsu(genka.life_years));
        const double guarantee = math.Round(genka.cost * guarantee_rate);
        l = genkaho.new_method_flag == 1 ? TeirituNewRules(math, *this, genka, genkaho, terms,
                                                           guarantee_rate, guarantee, fields, line)
                                         : TeirituOldRulesFrom2007(math, genka, genkaho, terms);
    }
    fields.Digits(line.limit, l, "当期分の普通償却限度額");
    aggregate::FillLineTail(math, genka, fields, line);

    // Appended in ledger order; SortLinesByKind orders the list by kind_no after the scan.
    list.Add(line);
    return 1;
}

int CKavHjn_G_Kai::MakeTeirituOth(const S_GENKA& /*genka*/, const S_GENKAHO& /*genkaho*/,
                                  List<S_TEIRITU_OTH>& list) {
    list.Add(S_TEIRITU_OTH{});
    return 1;
}
