/*
 * Sorts ledger records into schedules, decides which get a line, counts the months they were held,
 * and reports values that contradict a fiscal period. CheckRecord leads the judging of a record:
 * it takes the schedule from ScheduleOf, has CheckDisposal look at the day the asset left, and
 * compares months_used with MonthsHeld last, because that count relies on the disposal date. The
 * functions ending in Sql restate the routing and listing tests as text, so a change to
 * ScheduleOf, GetsALine or the inline tests they use has to be made in both forms. Nothing is kept
 * between calls. A period has to pass CheckPeriod first, since the month limits assume it does not
 * end before it begins.
 */
#include "aggregate/ledger_rules.h"

#include <algorithm>

#include "hostlib/accounting_db.h"
#include "hostlib/ymd.h"

namespace aggregate {

// The kind test comes first, so a record of kind 10 reaches no schedule whatever its method. With
// method 2, lump_sum 0 and kind 8 give deferred, lump_sum 0 and kind 3 give none, and lump_sum 1
// with months_used 36 gives lump sum.
Schedule ScheduleOf(std::int8_t kind_no, std::int8_t method, std::int8_t lump_sum,
                    std::int8_t months_used) {
    if (kind_no == kKindNeverListed) {
        return Schedule::kNone;
    }
    switch (method) {
        case 1:
            return Schedule::kStraightLine;
        case 0:
            return Schedule::kDeclining;
        case 3:
            return Schedule::kSmallAmount;
        case 2:
            if (lump_sum == 0 && kind_no == kKindDeferred) {
                return Schedule::kDeferred;
            }
            // Only 0 is turned away here. A negative months_used still counts as lump sum, which
            // lets CheckRecord report it as kNegativeMonthsUsed instead of skipping the record as
            // one without a schedule.
            return lump_sum == 1 && months_used != 0 ? Schedule::kLumpSum : Schedule::kNone;
        default:
            return Schedule::kNone;
    }
}

// Both arguments have to describe the same asset: the last two facts come from genkaho and the
// rest from genka, and nothing here compares the two.
RecordFacts RecordFactsOf(const S_GENKA& genka, const S_GENKAHO& genkaho) {
    RecordFacts facts;
    facts.kind_no = genka.kind_no;
    facts.status = genka.status;
    facts.method = genka.method;
    facts.lump_sum = genka.lump_sum;
    facts.months_used = genka.months_used;
    facts.acquire_date = genka.acquire_date;
    facts.disposal_date = genka.disposal_date;
    facts.cost = genka.cost;
    facts.opening_book_value = genka.opening_book_value;
    facts.life_years = genka.life_years;
    facts.residual_pct = genka.residual_pct;
    facts.limit_pct = genka.limit_pct;
    facts.new_method_flag = genkaho.new_method_flag;
    facts.old_method_state = genkaho.old_method_state;
    return facts;
}

namespace {

Schedule ScheduleOfFacts(const RecordFacts& facts) {
    return ScheduleOf(facts.kind_no, facts.method, facts.lump_sum, facts.months_used);
}

bool Depreciable(Schedule schedule) {
    return schedule == Schedule::kStraightLine || schedule == Schedule::kDeclining;
}

// A percentage of the cost (残存割合, 償却可能限度額の割合).
bool IsPercentage(std::int8_t pct) {
    return pct >= 0 && pct <= 100;
}

// The useful lives the ordinance gives (耐用年数省令 別表第一 to 第六) and its rate tables cover.
bool IsUsefulLife(std::int16_t life) {
    return life >= 1 && life <= 100;
}

}  // namespace

bool GetsALine(const RecordFacts& facts, std::int32_t period_from, std::int32_t period_to) {
    switch (ScheduleOfFacts(facts)) {
        case Schedule::kStraightLine:
        case Schedule::kDeclining:
            // For a period of 20240401 to 20250331, an asset acquired on 20200401 is listed with
            // an opening book value of 2 but not with 1, while one acquired on 20240401 is listed
            // even with 0.
            return !ExcludedByStatus(facts.status, facts.new_method_flag, facts.old_method_state) &&
                   ListedByPeriod(facts.acquire_date, facts.opening_book_value, period_from,
                                  period_to);
        case Schedule::kDeferred:
            return facts.status != kStatusExcluded;
        case Schedule::kSmallAmount:
            return facts.status != kStatusExcluded &&
                   SmallAmountOfThePeriod(facts.acquire_date, period_from, period_to);
        case Schedule::kLumpSum:
            // Neither status nor the period is tested, so a lump-sum record of status 2 still
            // counts.
            return true;
        case Schedule::kNone:
            break;
    }
    return false;
}

namespace {

std::string Number(int value) {
    return std::to_string(value);
}

// The period days stay named parameters for the caller to bind. BETWEEN includes both ends, which
// matches InsidePeriod.
std::string InsidePeriodSql(std::string_view date) {
    return "(" + std::string(date) + " BETWEEN :period_from AND :period_to)";
}

// A new_method_flag other than 0 or 1 excludes nothing, just as in ExcludedByStatus.
std::string ExcludedByStatusSql() {
    return "(status = " + Number(kStatusExcluded) +
           " AND (new_method_flag = 1 OR (new_method_flag = 0 AND old_method_state = " +
           Number(kOldMethodEnded) + ")))";
}

// The negated comparison keeps the shape of ListedByPeriod. std::to_string writes the limit with
// six decimals, as 2.000000, so a finer limit would be rounded in the query only.
std::string ListedByPeriodSql() {
    return "(" + InsidePeriodSql("acquire_date") + " OR NOT (opening_book_value < " +
           std::to_string(kLeastListedBookValue) + "))";
}

}  // namespace

std::string TakesPartSql() {
    return "(kind_no <> " + Number(kKindNeverListed) + ")";
}

// Each real schedule's condition carries the kind test itself, so it can be used without adding
// TakesPartSql.
std::string ScheduleSql(Schedule schedule) {
    const std::string deferred =
        "(method = 2 AND lump_sum = 0 AND kind_no = " + Number(kKindDeferred) + ")";
    const auto taking_part = [](const std::string& condition) {
        return "(" + TakesPartSql() + " AND " + condition + ")";
    };
    switch (schedule) {
        case Schedule::kStraightLine:
            return taking_part("method = 1");
        case Schedule::kDeclining:
            return taking_part("method = 0");
        case Schedule::kSmallAmount:
            return taking_part("method = 3");
        case Schedule::kDeferred:
            return taking_part(deferred);
        case Schedule::kLumpSum:
            // Excluding the deferred condition repeats the order in which ScheduleOf tries the two
            // method 2 cases.
            return taking_part("method = 2 AND NOT " + deferred +
                               " AND lump_sum = 1 AND months_used <> 0");
        case Schedule::kNone:
            break;
    }
    // No schedule is the negation of the five real ones, which also catches kind 10 and unknown
    // methods such as 5. The recursion ends after one level because kNone is not in the list; a
    // new schedule has to be added there or its records would count as having none.
    std::string any;
    for (const Schedule other : {Schedule::kStraightLine, Schedule::kDeclining,
                                 Schedule::kSmallAmount, Schedule::kDeferred, Schedule::kLumpSum}) {
        any += (any.empty() ? "" : " OR ") + ScheduleSql(other);
    }
    return "(NOT (" + any + "))";
}

// The result presumes a row already known to belong to the schedule and has to be combined with
// ScheduleSql. Alone, the lump-sum condition is true for every row.
std::string GetsALineSql(Schedule schedule) {
    switch (schedule) {
        case Schedule::kStraightLine:
        case Schedule::kDeclining:
            return "(NOT " + ExcludedByStatusSql() + " AND " + ListedByPeriodSql() + ")";
        case Schedule::kDeferred:
            return "(status <> " + Number(kStatusExcluded) + ")";
        case Schedule::kSmallAmount:
            return "(status <> " + Number(kStatusExcluded) + " AND " +
                   InsidePeriodSql("acquire_date") + ")";
        case Schedule::kLumpSum:
            return "(1)";
        case Schedule::kNone:
            break;
    }
    return "(0)";
}

int PeriodMonths(std::int32_t period_from, std::int32_t period_to) {
    return hostlib::CalendarMonths(period_from, period_to);
}

int MonthsHeld(std::int32_t acquire_date, std::int8_t status, std::int32_t disposal_date,
               std::int32_t period_from, std::int32_t period_to) {
    // An acquisition after period_to also starts the count at period_from. CheckRecord does not
    // get here with such a record: a nonzero opening book value is refused earlier, and with 0 the
    // record gets no line.
    const std::int32_t first =
        InsidePeriod(acquire_date, period_from, period_to) ? acquire_date : period_from;
    const std::int32_t last = LeftTheBooks(status) ? disposal_date : period_to;
    // The lower bound covers an asset that left before the period, where last lies before first.
    // std::clamp needs its upper bound to be no less than 0, hence the need for a period that does
    // not run backwards.
    return std::clamp(hostlib::CalendarMonths(first, last), 0,
                      PeriodMonths(period_from, period_to));
}

// With 9 months held, months_used 6 gives 6, while 0 and 12 both give 9.
int MonthsApplied(std::int8_t months_used, int months_held) {
    return months_used >= 1 && months_used <= months_held ? months_used : months_held;
}

DisposalFault CheckDisposal(const RecordFacts& facts, std::int32_t period_from,
                            std::int32_t period_to) {
    if (!LeftTheBooks(facts.status)) {
        return DisposalFault::kNone;
    }
    switch (ScheduleOfFacts(facts)) {
        case Schedule::kStraightLine:
        case Schedule::kDeclining:
        case Schedule::kDeferred:
            // A record without a line passes before its date is looked at, so an old asset already
            // written down to 1 is not refused for a missing disposal date.
            if (!GetsALine(facts, period_from, period_to)) {
                return DisposalFault::kNone;
            }
            break;
        default:
            return DisposalFault::kNone;
    }
    const std::int32_t left = facts.disposal_date;
    if (left == 0) {
        return DisposalFault::kNoDate;
    }
    if (!hostlib::IsValidDateValue(left)) {
        return DisposalFault::kNotADate;
    }
    if (left > period_to) {
        return DisposalFault::kAfterPeriodEnd;
    }
    // Leaving on the day of acquisition is accepted.
    if (left < facts.acquire_date) {
        return DisposalFault::kBeforeAcquisition;
    }
    // The book value decides only for deferred assets. A straight-line or declining-balance record
    // that gets this far with such a date is listed through its opening book value, so it holds at
    // least 2. With a period from 20240401, a deferred asset that left on 20240331 passes with 1
    // and is refused with 50000.
    if (left < period_from && !(facts.opening_book_value < 2.0)) {
        return DisposalFault::kStillOnTheBooks;
    }
    return DisposalFault::kNone;
}

// The views point at string literals and stay valid after the call; kNone gives an empty one.
std::string_view FaultField(RecordFault fault) {
    switch (fault) {
        case RecordFault::kNoAcquireDate:
        case RecordFault::kBeforeTheEras:
            return "acquire_date";
        case RecordFault::kNegativeCost:
            return "cost";
        case RecordFault::kNegativeOpeningBook:
        case RecordFault::kBookValueNotYetAcquired:
            return "opening_book_value";
        case RecordFault::kNegativeMonthsUsed:
        case RecordFault::kMonthsUsedAboveHeld:
            return "months_used";
        case RecordFault::kLifeOutOfRange:
            return "life_years";
        case RecordFault::kResidualPctOutOfRange:
            return "residual_pct";
        case RecordFault::kLimitPctOutOfRange:
            return "limit_pct";
        case RecordFault::kDisposal:
            return "disposal_date";
        case RecordFault::kNone:
            break;
    }
    return {};
}

// The first fault ends the check, so the order decides which message a record with several gets. A
// record without a schedule passes unread, whatever its values.
RecordVerdict CheckRecord(const RecordFacts& facts, std::int32_t period_from,
                          std::int32_t period_to) {
    const Schedule schedule = ScheduleOfFacts(facts);
    if (schedule == Schedule::kNone) {
        return {};
    }
    const auto fault = [](RecordFault f) { return RecordVerdict{f}; };
    // A date the forms can print: every line shows the acquisition date in the era calendar.
    if (facts.acquire_date == 0) {
        return fault(RecordFault::kNoAcquireDate);
    }
    if (facts.acquire_date < hostlib::kFirstEraDay) {
        return fault(RecordFault::kBeforeTheEras);
    }
    // An acquisition cost and a book value are amounts on the books (法人税法施行令 第54条).
    if (facts.cost < 0) {
        return fault(RecordFault::kNegativeCost);
    }
    if (facts.opening_book_value < 0) {
        return fault(RecordFault::kNegativeOpeningBook);
    }
    // An asset acquired after the period was not on the books when it began.
    if (facts.acquire_date > period_to && facts.opening_book_value != 0) {
        return fault(RecordFault::kBookValueNotYetAcquired);
    }
    if (facts.months_used < 0) {
        return fault(RecordFault::kNegativeMonthsUsed);
    }
    // Life and percentages are judged even when the record gets no line this period.
    if (Depreciable(schedule)) {
        if (!IsUsefulLife(facts.life_years)) {
            return fault(RecordFault::kLifeOutOfRange);
        }
        if (!IsPercentage(facts.residual_pct)) {
            return fault(RecordFault::kResidualPctOutOfRange);
        }
        if (!IsPercentage(facts.limit_pct)) {
            return fault(RecordFault::kLimitPctOutOfRange);
        }
    }
    // This has to precede the months test, where MonthsHeld counts up to disposal_date for an
    // asset that left; a zero or impossible date must not reach that count.
    if (const DisposalFault disposal = CheckDisposal(facts, period_from, period_to);
        disposal != DisposalFault::kNone) {
        return RecordVerdict{RecordFault::kDisposal, disposal};
    }
    // The months of use run from the day of service, which is not before the acquisition
    // (法人税法施行令 第59条): more than the months held cannot be true.
    if (Depreciable(schedule) && GetsALine(facts, period_from, period_to)) {
        const int held = MonthsHeld(facts.acquire_date, facts.status, facts.disposal_date,
                                    period_from, period_to);
        // With 9 months held, 10 is refused and the verdict carries the 9 for the message; 9
        // passes, and so does 0.
        if (facts.months_used > held) {
            return RecordVerdict{RecordFault::kMonthsUsedAboveHeld, DisposalFault::kNone, held};
        }
    }
    return {};
}

PeriodFault CheckPeriod(std::int32_t period_from, std::int32_t period_to) {
    if (period_from == 0 || period_to == 0) {
        return PeriodFault::kNoPeriod;
    }
    if (period_to < period_from) {
        return PeriodFault::kEndsBeforeItBegins;
    }
    if (PeriodMonths(period_from, period_to) > kMaxPeriodMonths) {
        return PeriodFault::kLongerThanAYear;
    }
    return PeriodFault::kNone;
}

// Periods are read oldest first and the first fault is returned with its index. Both days are
// checked as calendar dates before months are counted or DayAfter is applied, and the entry before
// has already passed the same tests.
EarlierPeriodsVerdict CheckEarlierPeriods(std::span<const PeriodSpan> periods,
                                          std::int32_t period_from) {
    if (periods.size() > static_cast<std::size_t>(kEarlierPeriods)) {
        // The index names the first surplus entry, as positions start at 0.
        return {EarlierPeriodsFault::kTooMany, static_cast<std::size_t>(kEarlierPeriods)};
    }
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const PeriodSpan& period = periods[i];
        const auto fault = [i](EarlierPeriodsFault f) { return EarlierPeriodsVerdict{f, i}; };
        if (!hostlib::IsCalendarDate(period.first_day) ||
            !hostlib::IsCalendarDate(period.last_day)) {
            return fault(EarlierPeriodsFault::kNotADate);
        }
        if (period.last_day < period.first_day) {
            return fault(EarlierPeriodsFault::kEndsBeforeItBegins);
        }
        if (PeriodMonths(period.first_day, period.last_day) > kMaxPeriodMonths) {
            return fault(EarlierPeriodsFault::kLongerThanAYear);
        }
        // If the entry before ends on 20230331, this one has to begin on 20230401; a gap and an
        // overlap both fail. The oldest entry has nothing to follow.
        if (i > 0 && hostlib::DayAfter(periods[i - 1].last_day) != period.first_day) {
            return fault(EarlierPeriodsFault::kNotConsecutive);
        }
    }
    // The empty test guards back() and lets a data set without earlier periods pass.
    if (!periods.empty() && hostlib::DayAfter(periods.back().last_day) != period_from) {
        return {EarlierPeriodsFault::kNotBeforeTheCurrent, periods.size() - 1};
    }
    return {};
}

}  // namespace aggregate
