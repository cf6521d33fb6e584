/*
 * Turns the verdicts of the aggregate checks on a data set's period, its earlier periods and its
 * asset records into the messages a user reads. Nothing is reported by exception or return code: a
 * fault is added to the caller's Faults, and an unchanged Faults means the data passed. An asset
 * row is first reduced to the facts the checks need; it is then judged at once if PeriodOf already
 * yields a period, or queued by the caller until CheckRecordsCanBeTrue runs. That last step judges
 * the period itself before anything measured against it.
 */
#include "kavjet/dataset_json_rules.h"

#include "hostlib/ymd.h"
#include "kavjet/dataset_json.h"
#include "kavjet/dataset_json_values.h"

namespace kavjet {
namespace {

// The reason a disposal record cannot be true, as the message shows it after the key.
std::string DisposalReason(aggregate::DisposalFault fault, const aggregate::RecordFacts& facts,
                           std::int32_t period_from, std::int32_t period_to) {
    const std::string date = std::to_string(facts.disposal_date);
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when a new fault is added.
    switch (fault) {
        case aggregate::DisposalFault::kNoDate:
            return "0: an asset that left the books (status 3 or 4) needs the day it left";
        case aggregate::DisposalFault::kNotADate:
            return date + " is no calendar date";
        case aggregate::DisposalFault::kAfterPeriodEnd:
            return date + " is after the period's last day " + std::to_string(period_to);
        case aggregate::DisposalFault::kBeforeAcquisition:
            return date + " is before the asset's acquire_date " +
                   std::to_string(facts.acquire_date);
        // Both numbers are shown because only together do they contradict: with a period from
        // 20240401, a disposal on 20231110 would mean the asset was gone before the period, yet it
        // still carries an opening value.
        case aggregate::DisposalFault::kStillOnTheBooks:
            return date + " is before the period's first day " + std::to_string(period_from) +
                   ", yet the asset has an opening_book_value of " +
                   FormatDouble(facts.opening_book_value);
        case aggregate::DisposalFault::kNone:
            break;
    }
    return {};
}

// The reason the record's value cannot be true (aggregate::CheckRecord), after the key.
std::string RecordReason(const aggregate::RecordVerdict& verdict,
                         const aggregate::RecordFacts& facts, std::int32_t period_from,
                         std::int32_t period_to) {
    switch (verdict.fault) {
        case aggregate::RecordFault::kNoAcquireDate:
            return "0: an asset of a schedule needs the day it was acquired";
        case aggregate::RecordFault::kBeforeTheEras:
            return std::to_string(facts.acquire_date) + " is before " +
                   std::to_string(hostlib::kFirstEraDay) +
                   ", the first day of the era calendar the schedules print";
        case aggregate::RecordFault::kNegativeCost:
            return FormatDouble(facts.cost) + " is below 0";
        case aggregate::RecordFault::kNegativeOpeningBook:
            return FormatDouble(facts.opening_book_value) + " is below 0";
        case aggregate::RecordFault::kBookValueNotYetAcquired:
            return FormatDouble(facts.opening_book_value) + " on an asset acquired on " +
                   std::to_string(facts.acquire_date) + ", after the period's last day " +
                   std::to_string(period_to) + ": it was not on the books when the period began";
        case aggregate::RecordFault::kNegativeMonthsUsed:
            return std::to_string(facts.months_used) + " is below 0";
        // The count comes from the verdict, but the two days shown beside it are chosen again
        // here. They must follow the same rule as CheckRecord's count, or the message would give a
        // span that does not match its number of months.
        case aggregate::RecordFault::kMonthsUsedAboveHeld: {
            // For a period from 20240401 to 20250331, an asset acquired on 20240615 is shown from
            // 20240615, and one acquired on 20200110 from 20240401.
            const std::int32_t first =
                aggregate::InsidePeriod(facts.acquire_date, period_from, period_to)
                    ? facts.acquire_date
                    : period_from;
            const std::int32_t last =
                aggregate::LeftTheBooks(facts.status) ? facts.disposal_date : period_to;
            return std::to_string(facts.months_used) + " is more than the " +
                   std::to_string(verdict.months_held) + " months from " + std::to_string(first) +
                   " to " + std::to_string(last) + " that the asset was held in the period";
        }
        case aggregate::RecordFault::kLifeOutOfRange:
            return std::to_string(facts.life_years) +
                   " is outside the useful lives of 1 to 100 years";
        case aggregate::RecordFault::kResidualPctOutOfRange:
            return std::to_string(facts.residual_pct) + " is outside 0 to 100 percent";
        case aggregate::RecordFault::kLimitPctOutOfRange:
            return std::to_string(facts.limit_pct) + " is outside 0 to 100 percent";
        // This fault only says that the disposal data is wrong; the precise reason is in the
        // verdict's second field.
        case aggregate::RecordFault::kDisposal:
            return DisposalReason(verdict.disposal, facts, period_from, period_to);
        case aggregate::RecordFault::kNone:
            break;
    }
    // Reached for kNone, which JudgeAsset filters out before it asks for a reason.
    return {};
}

// The fault of a period that cannot be true, or false when it can be.
bool PeriodFault(std::int32_t from, std::int32_t to, Faults* faults) {
    // At most one fault is added, and true tells the caller to stop. The faults between two days
    // are put on period_to, with period_from quoted in the text.
    switch (aggregate::CheckPeriod(from, to)) {
        case aggregate::PeriodFault::kNone:
            return false;
        case aggregate::PeriodFault::kNoPeriod:
            // One key is named even if both days are 0: period_from goes first, and period_to is
            // named only when period_from is given.
            faults->Add(Place{}, Quoted(from == 0 ? kPeriodFromKey : kPeriodToKey),
                        "0: a data set needs the first and the last day of its fiscal period");
            break;
        case aggregate::PeriodFault::kEndsBeforeItBegins:
            faults->Add(Place{}, Quoted(kPeriodToKey),
                        std::to_string(to) + " is before \"period_from\" " + std::to_string(from) +
                            "; a period cannot end before it begins");
            break;
        case aggregate::PeriodFault::kLongerThanAYear:
            faults->Add(Place{}, Quoted(kPeriodToKey),
                        std::to_string(to) + " makes the period from " + std::to_string(from) +
                            " " + std::to_string(aggregate::PeriodMonths(from, to)) +
                            " months long; a fiscal period is at most " +
                            std::to_string(aggregate::kMaxPeriodMonths));
            break;
    }
    return true;
}

// The fault of earlier periods that cannot be true (aggregate::CheckEarlierPeriods).
void EarlierPeriodsFault(const hostlib::DataSetRow& set, Faults* faults) {
    // Copied one for one and in order, so the verdict's index is valid both in spans and in the
    // file's own array.
    std::vector<aggregate::PeriodSpan> spans;
    for (const hostlib::PeriodDays& period : set.earlier_periods) {
        spans.push_back({static_cast<std::int32_t>(period.first_day),
                         static_cast<std::int32_t>(period.last_day)});
    }
    const aggregate::EarlierPeriodsVerdict verdict =
        aggregate::CheckEarlierPeriods(spans, static_cast<std::int32_t>(set.period_from));
    // The bound on the index protects the element access below.
    if (verdict.fault == aggregate::EarlierPeriodsFault::kNone || verdict.index >= spans.size()) {
        return;
    }
    const aggregate::PeriodSpan& span = spans[verdict.index];
    const std::string shown =
        "[" + std::to_string(span.first_day) + ", " + std::to_string(span.last_day) + "]";
    std::string reason;
    switch (verdict.fault) {
        case aggregate::EarlierPeriodsFault::kNone:
        case aggregate::EarlierPeriodsFault::kTooMany:  // refused when read
        case aggregate::EarlierPeriodsFault::kNotADate:
            reason = shown + " holds a day that is no calendar date";
            break;
        case aggregate::EarlierPeriodsFault::kEndsBeforeItBegins:
            reason = shown + " ends before it begins";
            break;
        case aggregate::EarlierPeriodsFault::kLongerThanAYear:
            reason = shown + " is " +
                     std::to_string(aggregate::PeriodMonths(span.first_day, span.last_day)) +
                     " months long; a fiscal period is at most " +
                     std::to_string(aggregate::kMaxPeriodMonths);
            break;
        // Needs an index of at least 1, as the period before is read. With [20220401, 20230331]
        // followed by [20230501, 20240331], the index is 1 and the message shows the second span
        // with 20230331 in the parentheses.
        case aggregate::EarlierPeriodsFault::kNotConsecutive:
            reason = shown + " does not begin the day after the period before it ends (" +
                     std::to_string(spans[verdict.index - 1].last_day) +
                     "); the periods follow each other, oldest first";
            break;
        case aggregate::EarlierPeriodsFault::kNotBeforeTheCurrent:
            reason = shown + " does not end the day before \"period_from\" " +
                     std::to_string(set.period_from);
            break;
    }
    // The index counts from 0, so the second period of the array is shown as [1].
    faults->Add(Place{}, Quoted(kEarlierPeriodsKey) + "[" + std::to_string(verdict.index) + "]",
                reason);
}

}  // namespace

// The result points into the row and is null when the value there is not text. It must be used
// before the row is cleared or refilled, which matters because ParseDataSet reuses one row for all
// assets.
const std::string* NameOf(const hostlib::AssetRow& row) {
    static const std::size_t kName =
        static_cast<std::size_t>(hostlib::FindAssetField("name") - hostlib::AssetFields().data());
    return std::get_if<std::string>(&row.values[kName]);
}

// The name is copied only on request, for an asset that must outlive its row in the pending list.
// Without it the name stays empty, and JudgeAsset has to be given the name separately.
JudgedAsset JudgedAssetOf(std::size_t index, const hostlib::AssetRow& row, bool with_name) {
    // The fields' places in a row, found once.
    static const auto place = [](std::string_view key) {
        // The distance from the start of the field table serves as the index into row.values, so
        // both must keep the same order and the key must be in the table.
        return static_cast<std::size_t>(hostlib::FindAssetField(key) -
                                        hostlib::AssetFields().data());
    };
    static const std::size_t kKind = place("kind_no"), kStatus = place("status"),
                             kMethod = place("method"), kLumpSum = place("lump_sum"),
                             kMonths = place("months_used"), kAcquired = place("acquire_date"),
                             kLeft = place("disposal_date"), kCost = place("cost"),
                             kBook = place("opening_book_value"), kLife = place("life_years"),
                             kResidual = place("residual_pct"), kLimit = place("limit_pct"),
                             kNewMethod = place("new_method_flag"),
                             kOldState = place("old_method_state");
    // A value that is not held as an integer counts as 0.
    const auto integer = [&row](std::size_t field) {
        const auto* n = std::get_if<std::int64_t>(&row.values[field]);
        return n == nullptr ? std::int64_t{0} : *n;
    };
    // Integers are accepted too: without the first branch a cost held as the integer 1000 would
    // count as 0.0.
    const auto real = [&row](std::size_t field) {
        if (const auto* n = std::get_if<std::int64_t>(&row.values[field])) {
            return static_cast<double>(*n);
        }
        const auto* d = std::get_if<double>(&row.values[field]);
        return d == nullptr ? 0.0 : *d;
    };
    aggregate::RecordFacts facts;
    // These casts narrow without a check, so the row must already hold values that fit: 300 would
    // become 44 in eight bits. ParseDataSet gets here only for an asset that was read without a
    // new fault.
    facts.kind_no = static_cast<std::int8_t>(integer(kKind));
    facts.status = static_cast<std::int8_t>(integer(kStatus));
    facts.method = static_cast<std::int8_t>(integer(kMethod));
    facts.lump_sum = static_cast<std::int8_t>(integer(kLumpSum));
    facts.months_used = static_cast<std::int8_t>(integer(kMonths));
    facts.acquire_date = static_cast<std::int32_t>(integer(kAcquired));
    facts.disposal_date = static_cast<std::int32_t>(integer(kLeft));
    facts.cost = real(kCost);
    facts.opening_book_value = real(kBook);
    facts.life_years = static_cast<std::int16_t>(integer(kLife));
    facts.residual_pct = static_cast<std::int8_t>(integer(kResidual));
    facts.limit_pct = static_cast<std::int8_t>(integer(kLimit));
    facts.new_method_flag = static_cast<std::int8_t>(integer(kNewMethod));
    facts.old_method_state = static_cast<std::int8_t>(integer(kOldState));
    const std::string* name = with_name ? NameOf(row) : nullptr;
    return JudgedAsset{index, name == nullptr ? std::string() : *name, facts};
}

// No period is an answer here, not a fault: the caller then queues the asset, and the period is
// reported once at the end. A null pointer stands for a key not read yet, and a number written as
// 20240401.0 is not an integer and gives no period either.
std::optional<aggregate::PeriodSpan> PeriodOf(const json* from, const json* to) {
    if (from == nullptr || to == nullptr || !from->is_number_integer() ||
        !to->is_number_integer()) {
        return std::nullopt;
    }
    const std::int64_t first = from->get<std::int64_t>();
    const std::int64_t last = to->get<std::int64_t>();
    // The calendar test comes before the cast to 32 bits; cast first, 4315217627 would turn into
    // 20250331 and pass for a date.
    if (!hostlib::IsCalendarDate(first) || !hostlib::IsCalendarDate(last) ||
        aggregate::CheckPeriod(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)) !=
            aggregate::PeriodFault::kNone) {
        return std::nullopt;
    }
    return aggregate::PeriodSpan{static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
}

// Adds at most one fault per asset, since CheckRecord returns a single verdict. A caller that
// still has the row passes the name from it; with null the copy inside the asset is used.
void JudgeAsset(const JudgedAsset& asset, std::int32_t period_from, std::int32_t period_to,
                Faults* faults, const std::string* name) {
    const aggregate::RecordVerdict verdict =
        aggregate::CheckRecord(asset.facts, period_from, period_to);
    if (verdict.fault != aggregate::RecordFault::kNone) {
        // The place holds only a pointer to the name, so the string must stay alive during this
        // call.
        faults->Add(Place{asset.index, {}, name != nullptr ? name : &asset.name},
                    Quoted(aggregate::FaultField(verdict.fault)),
                    RecordReason(verdict, asset.facts, period_from, period_to));
    }
}

// The pending list holds just the assets that could not be judged while reading; the others have
// their faults in a separate list that ParseDataSet merges.
void CheckRecordsCanBeTrue(const hostlib::DataSetRow& set, const std::vector<JudgedAsset>& pending,
                           Faults* faults) {
    const auto from = static_cast<std::int32_t>(set.period_from);
    const auto to = static_cast<std::int32_t>(set.period_to);
    if (PeriodFault(from, to, faults)) {
        return;  // every record would be judged against a period that is none
    }
    // Comes after the period check because the earlier periods are measured against period_from.
    EarlierPeriodsFault(set, faults);
    // Goes through the assets in the order they were queued, so their messages follow the file.
    for (const JudgedAsset& asset : pending) {
        JudgeAsset(asset, from, to, faults);
    }
}

}  // namespace kavjet
