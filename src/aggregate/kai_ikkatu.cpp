// Lines of the small-amount asset schedule (別表十六(七), 租税特別措置法第67条の5: the assets put
// into service in the period) and the lump-sum asset schedule (別表十六(八), 法人税法施行令第133条
// の2: a group per fiscal period of acquisition, written off over 36 months, its total cost ×
// the months of the period / 36 in every period, a third in a 12-month one; the five periods
// before the current one are lines, the current period goes into the totals block).
#include <algorithm>
#include <string_view>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/line_fields.h"
#include "aggregate/line_math.h"
#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/kaikei.h"
#include "platform/text.h"

namespace {

constexpr int kWriteOffMonths = 36;
constexpr int kInstalments = 3;
constexpr int kWindows = kEarlierPeriods + 1;  // the earlier periods, then the current one

// The running sum held in a text field, as a number; an empty (or unreadable) field is 0.
template <std::size_t N>
double FieldValue(const char (&field)[N]) {
    double value = 0.0;
    if (!platform::FieldEmpty(field)) {
        const std::string text(platform::FieldText(field));
        if (g_conv->Convert(text.c_str(), &value, 0) != 0) {
            value = 0.0;
        }
    }
    return value;
}

// The limit of a lump-sum group of this total cost in a period of `months` months: the total
// × months / 36, rounded once by the data set's rule (法人税法施行令 第133条の2第1項). An earlier
// period's group (book: what is left of its total, the opening book values of its assets)
// takes what is left in its last instalment: when the limit reaches it, or falls short of it
// by no more than the rounding rest of the three yearly thirds (a convention; the rest is
// never claimed earlier, and never more than is left). The current period's group has all
// its total left and no last instalment.
double LumpSumLimit(const aggregate::LineMath& math, double total, int months, const double* book) {
    const double limit = math.Round(total * months / kWriteOffMonths);
    if (book == nullptr) {
        return limit;
    }
    const double rest =
        total - kInstalments * math.Round(total * aggregate::kMonthsPerYear / kWriteOffMonths);
    return *book <= limit + std::max(rest, 0.0) ? *book : limit;
}

// Adds v to the sum held in field and writes the sum back as plain digits.
template <std::size_t N>
void AddToField(aggregate::LineFields& fields, char (&field)[N], double v, std::string_view label) {
    fields.Digits(field, FieldValue(field) + v, label);
}

}  // namespace

int CKavHjn_G_Kai::MakeShougakuMei(const S_GENKA& genka, const S_GENKAHO& /*genkaho*/,
                                   List<S_SHOUGAKU_MEI>& list) {
    S_SHOUGAKU_MEI line{};
    aggregate::LineFields fields(*this, genka);
    if (IsStdKind(genka) == 1) {
        fields.Text(line.kind_name, platform::FieldText(kind_table[genka.kind_no].name), "種類");
    }
    // The form has two name lines: what is beyond them (names of more than 32 bytes) is
    // left off, never cut inside a character.
    aggregate::SplitName(platform::FieldText(genka.name), line.name_1, line.name_2);
    fields.EraYearMonth(line.era_name, line.era_year, line.era_month, genka.acquire_date);
    fields.Digits(line.acq_cost, genka.cost, "取得価額");
    fields.Digits(line.net_cost, genka.cost, "差引取得価額");
    list.Add(line);
    return 1;
}

int CKavHjn_G_Kai::MakeIkkatuMei(const S_GENKA& genka, const S_GENKAHO& /*genkaho*/,
                                 List<S_IKKATU_MEI>& list, S_IKKATU_TOUKI& touki) {
    aggregate::LineFields fields(*this, genka);
    const aggregate::LineMath math(*this);
    // The months every line shows: those of the current period (12 in a whole year).
    const int months = math.Divisor();
    if (list.IsEmpty()) {
        // The five earlier periods, oldest first, made with the first lump-sum asset.
        for (int i = 0; i < kEarlierPeriods; ++i) {
            S_IKKATU_MEI line{};
            short year = 0;
            short month = 0;
            short day = 0;
            ConvWarekiDate(ikkatu_from[i], nullptr, &year, &month, &day);
            fields.Format(line.from_era_year, "%02d", static_cast<int>(year), "事業年度（自）");
            fields.Format(line.from_month, "%02d", static_cast<int>(month), "事業年度（自）");
            fields.Format(line.from_day, "%02d", static_cast<int>(day), "事業年度（自）");
            ConvWarekiDate(ikkatu_to[i], nullptr, &year, &month, &day);
            fields.Format(line.to_era_year, "%02d", static_cast<int>(year), "事業年度（至）");
            fields.Format(line.to_month, "%02d", static_cast<int>(month), "事業年度（至）");
            fields.Format(line.to_day, "%02d", static_cast<int>(day), "事業年度（至）");
            fields.Format(line.months, "%d", months, "月数");
            list.Add(line);
        }
        fields.Format(touki.months, "%d", months, "月数");
    }

    const double booked = genka.depreciation + genka.extra_depreciation;
    for (int i = 0; i < kWindows; ++i) {
        if (genka.acquire_date < ikkatu_from[i] || genka.acquire_date > ikkatu_to[i]) {
            continue;
        }
        // The group's limit is worked out anew from its total as each asset joins it: rounded
        // once on the group, never asset by asset.
        lump_sum_book[i] += genka.opening_book_value;
        if (i < kEarlierPeriods) {
            S_IKKATU_MEI line = list.GetAt(static_cast<std::size_t>(i));
            AddToField(fields, line.cost_total, genka.cost, "取得価額の合計額");
            fields.Digits(
                line.limit_total,
                LumpSumLimit(math, FieldValue(line.cost_total), months, &lump_sum_book[i]),
                "損金算入限度額");
            AddToField(fields, line.booked_total, booked, "損金経理額");
            list.SetAt(static_cast<std::size_t>(i), line);
        } else {
            AddToField(fields, touki.cost_total, genka.cost, "取得価額の合計額");
            fields.Digits(touki.limit_total,
                          LumpSumLimit(math, FieldValue(touki.cost_total), months, nullptr),
                          "損金算入限度額");
            AddToField(fields, touki.booked_total, booked, "損金経理額");
        }
        break;  // the windows do not overlap
    }
    return 1;
}

void CKavHjn_G_Kai::TrimIkkatuMei(List<S_IKKATU_MEI>& list) {
    // Every asset counted for a period writes both sums, so a line with neither received none.
    for (std::size_t i = list.GetCount(); i-- > 0;) {
        const S_IKKATU_MEI& line = list.GetAt(i);
        if (platform::FieldEmpty(line.cost_total) && platform::FieldEmpty(line.booked_total)) {
            list.RemoveAt(i);
        }
    }
}
