// The messages of the values a run cannot use: a period or earlier periods that cannot be
// true, a record that cannot be true (aggregate::CheckRecord) and a figure that does not fit
// its field, each naming the asset and the field.
#include <cstdio>
#include <string>
#include <string_view>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/ledger_rules.h"
#include "platform/text.h"

namespace {

// The first line of every message about a value of the data set that the run cannot use.
constexpr const char* kMsgBadValue = "出力できない値があります。";
// The field a disposal record is named by.
constexpr const char* kDisposalField = "除売却年月日";

}  // namespace

// Returns an empty string when the current period and the earlier ones are usable, otherwise the
// complete message. Execute shows that text and stops before it opens the progress window or reads
// the ledger. The current period is judged first, so a fault there hides any fault in the earlier
// periods.
std::string CKavHjn_G_Kai::PeriodsFault() const {
    // Both days are printed as the plain year-month-day integers SetCondition builds, so a year
    // from 1 April 2024 reads 20240401～20250331.
    const auto message = [](const std::string& field, std::int32_t from, std::int32_t to,
                            const std::string& reason) {
        return std::string(kMsgBadValue) + "\n項目：" + field + "（" + std::to_string(from) + "～" +
               std::to_string(to) + "）\n理由：" + reason;
    };
    // Each fault returns from inside the switch; only kNone goes on, so the earlier periods are
    // checked against a period_from that has already passed.
    switch (aggregate::CheckPeriod(period_from, period_to)) {
        case aggregate::PeriodFault::kNone:
            break;
        case aggregate::PeriodFault::kNoPeriod:
            return message("会計期間", period_from, period_to, "期首日または期末日がありません。");
        case aggregate::PeriodFault::kEndsBeforeItBegins:
            return message("会計期間", period_from, period_to, "期末日が期首日より前です。");
        case aggregate::PeriodFault::kLongerThanAYear:
            return message("会計期間", period_from, period_to,
                           std::to_string(aggregate::PeriodMonths(period_from, period_to)) +
                               "か月あります。事業年度は1年（12か月）を超えられません。");
    }
    // The list runs from oldest to newest and is empty when the control record gives no earlier
    // periods.
    const aggregate::EarlierPeriodsVerdict earlier =
        aggregate::CheckEarlierPeriods(earlier_periods, period_from);
    if (earlier.fault == aggregate::EarlierPeriodsFault::kNone) {
        return {};
    }
    // The verdict's index is tested against the list before use; an index past the end gives a
    // default span, so the message can still be built.
    const aggregate::PeriodSpan span = earlier.index < earlier_periods.size()
                                           ? earlier_periods[earlier.index]
                                           : aggregate::PeriodSpan{};
    std::string reason;
    switch (earlier.fault) {
        case aggregate::EarlierPeriodsFault::kNone:
        // kNone has already returned above, and SetCondition adds at most kEarlierPeriods entries;
        // both labels share the text of the date fault.
        case aggregate::EarlierPeriodsFault::kTooMany:  // the control record holds five
        case aggregate::EarlierPeriodsFault::kNotADate:
            reason = "暦にない日付があります。";
            break;
        case aggregate::EarlierPeriodsFault::kEndsBeforeItBegins:
            reason = "期末日が期首日より前です。";
            break;
        case aggregate::EarlierPeriodsFault::kLongerThanAYear:
            reason = "事業年度は1年（12か月）を超えられません。";
            break;
        // Here index is the later period of the pair and must be at least 1, because the entry
        // before it is read. If entry 0 ends on 20230331 and entry 1 begins on 20230402, the
        // message shows entry 1's span and names 20230331 as the day it should have followed.
        case aggregate::EarlierPeriodsFault::kNotConsecutive:
            reason = "前の事業年度の末日 " +
                     std::to_string(earlier_periods[earlier.index - 1].last_day) +
                     " の翌日に始まっていません。";
            break;
        case aggregate::EarlierPeriodsFault::kNotBeforeTheCurrent:
            reason = "当期の期首日 " + std::to_string(period_from) + " の前日に終わっていません。";
            break;
    }
    return message("前期以前の事業年度", span.first_day, span.last_day, reason);
}

// On false, field_error holds the message that ScanGenka shows when RouteGenka passes the failure
// on. current_record_no must be set before the call, since RecordError puts it in the text.
bool CKavHjn_G_Kai::RecordCanBeTrue(const S_GENKA& genka, const S_GENKAHO& genkaho) {
    const aggregate::RecordVerdict verdict =
        aggregate::CheckRecord(aggregate::RecordFactsOf(genka, genkaho), period_from, period_to);
    // Prints an amount without decimals or grouping, so -1500.0 becomes "-1500"; std::to_string on
    // a double would add six decimals.
    const auto amount = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", v);
        return std::string(text);
    };
    const std::string acquired = std::to_string(genka.acquire_date);
    switch (verdict.fault) {
        case aggregate::RecordFault::kNone:
            return true;
        // Disposal faults carry a second code with its own texts; DisposalCanBeTrue records the
        // error, so nothing is added here.
        case aggregate::RecordFault::kDisposal:
            return DisposalCanBeTrue(genka, verdict.disposal);
        case aggregate::RecordFault::kNoAcquireDate:
            RecordError(genka, "取得年月日", "取得年月日がありません。");
            break;
        case aggregate::RecordFault::kBeforeTheEras:
            RecordError(genka, "取得年月日", acquired + " は明治より前の日付です。");
            break;
        case aggregate::RecordFault::kNegativeCost:
            RecordError(genka, "取得価額", amount(genka.cost) + " 円は負の金額です。");
            break;
        case aggregate::RecordFault::kNegativeOpeningBook:
            RecordError(genka, "期首帳簿価額",
                        amount(genka.opening_book_value) + " 円は負の金額です。");
            break;
        case aggregate::RecordFault::kBookValueNotYetAcquired:
            RecordError(genka, "期首帳簿価額",
                        "当期の末日 " + std::to_string(period_to) + " より後（" + acquired +
                            "）に取得した資産に期首帳簿価額 " + amount(genka.opening_book_value) +
                            " 円があります。");
            break;
        case aggregate::RecordFault::kNegativeMonthsUsed:
            RecordError(genka, "当期に事業の用に供した月数",
                        std::to_string(genka.months_used) + " か月は負の月数です。");
            break;
        // The months held come from the verdict, so the text quotes the check's own figure: 10
        // months used against 7 held prints both numbers.
        case aggregate::RecordFault::kMonthsUsedAboveHeld:
            RecordError(genka, "当期に事業の用に供した月数",
                        std::to_string(genka.months_used) + " か月は、当期に保有した " +
                            std::to_string(verdict.months_held) + " か月を超えています。");
            break;
        case aggregate::RecordFault::kLifeOutOfRange:
            RecordError(genka, "耐用年数",
                        std::to_string(genka.life_years) + " 年は 1～100 年の範囲にありません。");
            break;
        case aggregate::RecordFault::kResidualPctOutOfRange:
            RecordError(genka, "残存割合",
                        std::to_string(genka.residual_pct) + "％は 0～100％の範囲にありません。");
            break;
        case aggregate::RecordFault::kLimitPctOutOfRange:
            RecordError(genka, "償却可能限度額の割合",
                        std::to_string(genka.limit_pct) + "％は 0～100％の範囲にありません。");
            break;
    }
    // Every case that breaks out of the switch has recorded its error by now.
    return false;
}

// Turns the disposal code into a reason; true comes back only for kNone, with field_error left
// untouched.
bool CKavHjn_G_Kai::DisposalCanBeTrue(const S_GENKA& genka, aggregate::DisposalFault fault) {
    const std::string date = std::to_string(genka.disposal_date);
    std::string reason;
    switch (fault) {
        case aggregate::DisposalFault::kNone:
            return true;
        case aggregate::DisposalFault::kNoDate:
            reason = "除売却した資産に除売却年月日がありません。";
            break;
        case aggregate::DisposalFault::kNotADate:
            reason = date + " は暦にない日付です。";
            break;
        case aggregate::DisposalFault::kAfterPeriodEnd:
            reason = date + " は当期の末日 " + std::to_string(period_to) + " より後です。";
            break;
        case aggregate::DisposalFault::kBeforeAcquisition:
            reason = date + " は取得年月日 " + std::to_string(genka.acquire_date) + " より前です。";
            break;
        case aggregate::DisposalFault::kStillOnTheBooks:
            reason = "当期首より前（" + date + "）に除売却した資産に期首帳簿価額が残っています。";
            break;
    }
    RecordError(genka, kDisposalField, reason);
    return false;
}

// Records the asset and field with no reason line. Once field_error is set, BuildPaged skips the
// page record and RouteGenka returns false, which ends the scan.
void CKavHjn_G_Kai::FieldDoesNotFit(const S_GENKA& genka, std::string_view field) {
    RecordError(genka, field, {});
}

void CKavHjn_G_Kai::RecordError(const S_GENKA& genka, std::string_view field,
                                std::string_view reason) {
    // The first error wins: later calls for the same record leave the text as it is, so the
    // message names the field that failed first.
    if (!field_error.empty()) {
        return;
    }
    // The ledger holds the name in code page 932 while the message is UTF-8, so it is converted
    // before the two are joined.
    const std::string name = platform::Cp932ToUtf8Lossy(platform::FieldText(genka.name));
    // The number is the record's 1-based place in the whole scan, including records that were
    // skipped: the second record of the third batch of 30 is 60 + 1 + 1 = 62.
    field_error = std::string(kMsgBadValue) + "\n資産：" + std::to_string(current_record_no) +
                  "件目「" + name + "」\n項目：" + std::string(field);
    if (!reason.empty()) {
        field_error += "\n理由：" + std::string(reason);
    }
}
