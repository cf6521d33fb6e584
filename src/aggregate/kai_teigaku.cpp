// Straight-line schedule lines (別表十六(一)). The old method (assets acquired before 2007-04-01)
// works with a residual value and a depreciation floor (法人税法施行令第48条, 第61条); the new
// method with the whole cost down to one yen of memorandum value (第48条の2).
#include <algorithm>
#include <string>

#include "aggregate/line_common.h"
#include "hostlib/conv.h"
#include "platform/text.h"

namespace {

using aggregate::AssetTerms;
using aggregate::LineFields;
using aggregate::LineMath;

// The old method's residual value V, floor F and limit L; fills residual, floor and the
// fields of the ordinary or the floor write-off path. The limit is rounded once, by the data
// set's rule, like every other amount.
double TeigakuOldMethod(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms,
                        LineFields& fields, S_TEIGAKU_MEI& line) {
    const aggregate::OldMethodFloor floor = aggregate::OldMethodFloorOf(math, genka);
    const double v = floor.residual;
    const double f = floor.floor;
    fields.Digits(line.residual, v, "残存価額");
    fields.Digits(line.floor, f, "取得価額の5％相当額");

    if (!(terms.base > f)) {
        const double l = aggregate::FloorWriteOff(math, genka, terms, f);
        fields.Digits(line.floor_amount, l, "均等償却額（60か月）");
        return l;
    }
    const double r = math.PeriodRate(math.R(genka.rate));
    fields.Digits(line.old_base, genka.cost - v, "償却額計算の基礎となる金額（旧方法）");
    aggregate::FillRate(math, fields, line.old_rate, genka.rate, r, "償却率（旧方法）");
    // The period's amount (not rounded) for the months the asset was held.
    const double a = math.Share(terms.held, (genka.cost - v) * r);
    const aggregate::OldMethodCap cap = aggregate::OldMethodCapFor(math, genka, terms, f, a);
    const double l = std::min(a, cap.cap);
    fields.Digits(line.old_amount,
                  f >= genka.opening_book_value - l ? cap.whole_months : math.Round(l),
                  "算出償却額（旧方法）");
    return math.Round(l);
}

// The new method's limit L; fills new_base, new_rate, new_amount and new_total.
double TeigakuNewMethod(const LineMath& math, const S_GENKA& genka, const S_GENKAHO& genkaho,
                        const AssetTerms& terms, LineFields& fields, S_TEIGAKU_MEI& line) {
    const double r = math.PeriodRate(math.R(genka.rate));
    fields.Digits(line.new_base, genka.cost, "償却額計算の基礎となる金額（新方法）");
    aggregate::FillRate(math, fields, line.new_rate, genka.rate, r, "償却率（新方法）");
    const short m = terms.held;

    double a = 0.0;
    double c = 0.0;
    if (genkaho.new_method_flag == 1) {
        a = math.Round(math.Share(m, r * genka.cost));
        c = aggregate::LessOneYen(terms.inside ? terms.own_cost : genka.opening_book_value);
    } else if (genkaho.old_method_state == 0) {
        // The older rules on an asset of the new period: residual value and floor again.
        double q = math.Truncate(genka.residual_pct * genka.cost / 100);
        if (genka.kind_no == aggregate::kKindLivestock) {
            q = std::min(q, aggregate::kLivestockResidualCap);
        }
        const double f = aggregate::OldMethodFloorOf(math, genka).floor;
        a = math.Round(math.Share(m, (genka.cost - q) * r));
        if (terms.inside) {
            c = aggregate::LessOneYen(terms.own_cost);
        } else if (f >= genka.opening_book_value - a) {
            // Never below 0: a book value already under the floor leaves nothing to write off.
            c = std::max(genka.opening_book_value - f, 0.0);
        } else {
            c = a;
        }
    }
    const double l = std::min(a, c);
    fields.Digits(line.new_amount, l, "算出償却額（新方法）");
    fields.Digits(line.new_total, l, "普通償却限度額の計（新方法）");
    return l;
}

}  // namespace

int CKavHjn_G_Kai::MakeTeigakuMei(const S_GENKA& genka, const S_GENKAHO& genkaho,
                                  List<S_TEIGAKU_MEI>& list) {
    S_TEIGAKU_MEI line{};
    LineFields fields(*this, genka);
    const LineMath math(*this);
    const AssetTerms terms = aggregate::FillLineHead(*this, math, genka, genkaho, fields, line);

    const double l = genka.acquire_date < aggregate::kNewMethodFrom
                         ? TeigakuOldMethod(math, genka, terms, fields, line)
                         : TeigakuNewMethod(math, genka, genkaho, terms, fields, line);
    fields.Digits(line.limit, l, "当期分の普通償却限度額");
    aggregate::FillLineTail(math, genka, fields, line);

    // Appended in ledger order; SortLinesByKind orders the list by kind_no after the scan.
    list.Add(line);
    return 1;
}

int CKavHjn_G_Kai::MakeTeigakuOth(const S_GENKA& /*genka*/, const S_GENKAHO& /*genkaho*/,
                                  List<S_TEIGAKU_OTH>& list) {
    list.Add(S_TEIGAKU_OTH{});
    return 1;
}
