// The parts of a line both depreciation schedules share.
#include "aggregate/line_common.h"

#include <cmath>

#include "platform/text.h"

namespace aggregate {

template <typename Line>
AssetTerms FillLineHead(const CKavHjn_G_Kai& kai, const LineMath& math, const S_GENKA& genka,
                        const S_GENKAHO& genkaho, LineFields& fields, Line& line) {
    AssetTerms terms;
    terms.inside = math.Inside(genka.acquire_date);
    terms.own_cost = genkaho.alt_cost_flag != 0 ? genkaho.alt_cost : genka.cost;
    terms.base = terms.inside ? terms.own_cost : genka.opening_book_value;
    terms.months = math.N();
    terms.held = static_cast<short>(MonthsApplied(genka.months_used, math.MonthsHeld(genka)));

    line.kind_no = genka.kind_no;
    fields.Format(line.zokusei, "%d", 1, "属性");

    // Only a standard kind name of the tax forms is printed as the asset's kind.
    if (kai.IsStdKind(genka) == 1) {
        fields.Text(line.kind_name, platform::FieldText(kai.kinds()[genka.kind_no].name), "種類");
    }
    g_conv->KanjiCopy(line.name_1, genka.name, 16);

    // The era name whole, so that one too long for its field is reported, never cut.
    std::string era;
    short era_year = 0;
    short month = 0;
    short day = 0;
    kai.ConvWarekiDate(genka.acquire_date, &era, &era_year, &month, &day);
    fields.Text(line.acq_era_name, era, "取得年月日（元号）");
    fields.Format(line.acq_era_year, "%02d", era_year, "取得年月日（年）");
    fields.Format(line.acq_month, "%02d", month, "取得年月日（月）");
    fields.Format(line.acq_day, "%02d", day, "取得年月日（日）");
    fields.Text(line.use_era_name, era, "事業の用に供した年月（元号）");
    fields.Format(line.use_era_year, "%02d", era_year, "事業の用に供した年月（年）");
    fields.Format(line.use_month, "%02d", month, "事業の用に供した年月（月）");

    // The months the amount is worked out with, so that the form can be checked against itself.
    fields.Format(line.months_used, "%d", static_cast<int>(terms.held),
                  "当期に事業の用に供した月数");
    fields.Format(line.period_months, "%d", static_cast<int>(terms.months), "当期の月数");
    fields.Format(line.life_years, "%d", static_cast<int>(genka.life_years), "耐用年数");

    // cost is the cost after a compression entry (圧縮記帳); the form shows the cost before it.
    if (genkaho.compression_flag == 0) {
        fields.Digits(line.gross_cost, genka.cost, "取得価額");
    } else {
        fields.Digits(line.gross_cost, genkaho.compression_amount + genka.cost, "取得価額");
        fields.Digits(line.compression, genkaho.compression_amount, "圧縮記帳による積立金計上額");
        fields.Digits(line.net_cost, genka.cost, "差引取得価額");
    }
    fields.Digits(line.closing_book, genka.closing_book_value, "期末現在の帳簿記載金額");
    if (!(math.Zero(genka.depreciation) && math.Zero(genka.extra_depreciation))) {
        fields.Digits(line.booked, genka.extra_depreciation + genka.depreciation, "当期償却額");
    }
    fields.Digits(line.base_book, terms.base, "差引帳簿記載金額");
    return terms;
}

template <typename Line>
void FillLineTail(const LineMath& math, const S_GENKA& genka, LineFields& fields, Line& line) {
    if (!math.Zero(genka.extra_depreciation)) {
        fields.Digits(line.extra, genka.extra_depreciation, "特別償却額");
    }
    fields.Digits(line.depreciated, genka.extra_depreciation + genka.depreciation, "償却額計");
}

template AssetTerms FillLineHead<S_TEIGAKU_MEI>(const CKavHjn_G_Kai&, const LineMath&,
                                                const S_GENKA&, const S_GENKAHO&, LineFields&,
                                                S_TEIGAKU_MEI&);
template AssetTerms FillLineHead<S_TEIRITU_MEI>(const CKavHjn_G_Kai&, const LineMath&,
                                                const S_GENKA&, const S_GENKAHO&, LineFields&,
                                                S_TEIRITU_MEI&);
template void FillLineTail<S_TEIGAKU_MEI>(const LineMath&, const S_GENKA&, LineFields&,
                                          S_TEIGAKU_MEI&);
template void FillLineTail<S_TEIRITU_MEI>(const LineMath&, const S_GENKA&, LineFields&,
                                          S_TEIRITU_MEI&);

OldMethodFloor OldMethodFloorOf(const LineMath& math, const S_GENKA& genka) {
    OldMethodFloor result;
    result.residual = genka.cost - math.Round(genka.cost * (100 - genka.residual_pct) / 100);
    if (genka.kind_no == kKindLivestock) {
        result.residual = std::min(result.residual, kLivestockResidualCap);
        result.floor = result.residual;
    } else if (genka.limit_amount != 0) {
        result.floor = genka.limit_amount;
    } else {
        result.floor = math.Truncate(math.Pct(genka.limit_pct) * genka.cost);
    }
    return result;
}

OldMethodCap OldMethodCapFor(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms,
                             double f, double a) {
    OldMethodCap result;
    if (terms.inside) {
        result.cap = LessOneYen(terms.own_cost);
    } else if (f >= genka.opening_book_value - a) {
        // This period's amount would take the book value down to the floor or below: only the
        // months up to the floor count, each worth a month's share of the amount.
        const double d = genka.opening_book_value - f;
        const double s = a / math.Divisor();
        double u = 0.0;  // months, truncated toward zero and rounded up to a whole month
        if (!math.Zero(s)) {
            u = std::trunc(d / s);
            if (d > u * s) {
                u += 1;
            }
        }
        result.whole_months = math.Round(math.Share(static_cast<int>(u), a));
        result.cap = d;
    } else {
        result.cap = a;
    }
    return result;
}

double FloorWriteOff(const LineMath& math, const S_GENKA& genka, const AssetTerms& terms,
                     double f) {
    // Below the floor the rest is written off over 60 months (法人税法施行令第61条第2項), month
    // by month of the period.
    const double x = math.Truncate((f - 1) * terms.held / 60);
    const double cap = LessOneYen(terms.inside ? terms.own_cost : genka.opening_book_value);
    return std::min(x, cap);
}

}  // namespace aggregate
