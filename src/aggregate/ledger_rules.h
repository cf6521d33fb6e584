// What the schedules' rules say about a ledger record and a fiscal period before any figure is
// worked out: which schedule a record belongs to and whether it gets a line, the months it was
// held and the months its amount is worked out with, and which values cannot be true. Plain
// facts over plain values, shared by the aggregator and by kavjet import, so that both judge a
// ledger alike. Every count of months is hostlib::CalendarMonths.
//
// Errors: none here; a record or period that cannot be true is reported as a fault value for
// the caller to name in its own words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hostlib/records.h"
#include "schedules/schedules.h"

namespace aggregate {

// The schedule a ledger record is routed to (the schedules' own table names them).
using Schedule = schedules::Schedule;

// The kind_no that never takes part in the aggregation (land).
inline constexpr std::int8_t kKindNeverListed = 10;
// The deferred-asset kind (with method 2).
inline constexpr std::int8_t kKindDeferred = 8;
// The livestock kind (牛馬), whose residual value the older rules cap at
// kLivestockResidualCap.
inline constexpr std::int8_t kKindLivestock = 9;
inline constexpr double kLivestockResidualCap = 100000.0;

// The ledger's status codes the rules read (any other status is an asset on the books).
inline constexpr std::int8_t kStatusExcluded = 2;  // left out of several schedules (below)
inline constexpr std::int8_t kStatusSold = 3;      // left the books on its disposal_date
inline constexpr std::int8_t kStatusScrapped = 4;  // left the books on its disposal_date
// The old_method_state of an asset whose older rules have ended.
inline constexpr std::int8_t kOldMethodEnded = 2;
// The most months a fiscal period may have (法人税法 第13条: a fiscal year is at most a year).
inline constexpr int kMaxPeriodMonths = 12;

// Whether a record of this kind takes part in the aggregation at all (the run counts it and
// routes it; land never does).
inline bool TakesPart(std::int8_t kind_no) {
    return kind_no != kKindNeverListed;
}

// The schedule of a record with these values (lump_sum 1 and months_used 0 reach none).
Schedule ScheduleOf(std::int8_t kind_no, std::int8_t method, std::int8_t lump_sum,
                    std::int8_t months_used);
inline Schedule ScheduleOf(const S_GENKA& genka) {
    return ScheduleOf(genka.kind_no, genka.method, genka.lump_sum, genka.months_used);
}

// Sold or scrapped: the asset left the books on its disposal_date.
inline bool LeftTheBooks(std::int8_t status) {
    return status == kStatusSold || status == kStatusScrapped;
}

// period_from ≤ date ≤ period_to.
inline bool InsidePeriod(std::int32_t date, std::int32_t period_from, std::int32_t period_to) {
    return period_from <= date && date <= period_to;
}

// The least opening book value of an older asset that is still listed: one yen of memorandum
// value stays on the books for good.
inline constexpr double kLeastListedBookValue = 2.0;

// The period test of the straight-line and declining-balance schedules, beyond status 2: an
// asset acquired inside the period is listed; an older one while its opening book value is at
// least kLeastListedBookValue.
inline bool ListedByPeriod(std::int32_t acquire_date, double opening_book_value,
                           std::int32_t period_from, std::int32_t period_to) {
    return InsidePeriod(acquire_date, period_from, period_to) ||
           !(opening_book_value < kLeastListedBookValue);
}

// kStatusExcluded leaves a straight-line or declining-balance asset out of its schedule under
// the rules from 2007 (new_method_flag 1), and under the older rules once they are ended
// (kOldMethodEnded).
inline bool ExcludedByStatus(std::int8_t status, std::int8_t new_method_flag,
                             std::int8_t old_method_state) {
    return status == kStatusExcluded &&
           (new_method_flag == 1 || (new_method_flag == 0 && old_method_state == kOldMethodEnded));
}

// The small-amount schedule lists an asset in the period that holds the day it was put into
// service (the ledger's acquisition date stands for it), and only then: its cost was deducted
// in that period and counted against that period's cap (租税特別措置法 第67条の5).
inline bool SmallAmountOfThePeriod(std::int32_t acquire_date, std::int32_t period_from,
                                   std::int32_t period_to) {
    return InsidePeriod(acquire_date, period_from, period_to);
}

// The values of a record that the rules read.
struct RecordFacts {
    std::int8_t kind_no = 0;
    std::int8_t status = 0;
    std::int8_t method = 0;
    std::int8_t lump_sum = 0;
    std::int8_t months_used = 0;
    std::int32_t acquire_date = 0;
    std::int32_t disposal_date = 0;
    double cost = 0.0;
    double opening_book_value = 0.0;
    std::int16_t life_years = 0;
    std::int8_t residual_pct = 0;
    std::int8_t limit_pct = 0;
    std::int8_t new_method_flag = 0;
    std::int8_t old_method_state = 0;
};
RecordFacts RecordFactsOf(const S_GENKA& genka, const S_GENKAHO& genkaho);

// Whether the run makes a line of the record, or adds it to a lump-sum group: straight-line and
// declining-balance records not excluded by status 2 that the period test lists; deferred
// records not of status 2; small-amount records not of status 2 put into service inside the
// period; every lump-sum record (it counts for the group of its period, when it has one).
bool GetsALine(const RecordFacts& facts, std::int32_t period_from, std::int32_t period_to);

// The same tests as SQL conditions over the columns of the accounting database's assets table
// (named as the record fields), so that the database can count what the scan will route
// without packing a record (CJetAccessFindRead::TallyGenka); :period_from and :period_to stand
// for the period's first and last day. Each follows the function of its name; the tests hold
// them to it over records of every combination of the values these read.
std::string TakesPartSql();
std::string ScheduleSql(Schedule schedule);
// For a record of that schedule (ScheduleSql): it gets a line, as GetsALine says.
std::string GetsALineSql(Schedule schedule);

// M, the months of the period [period_from, period_to] by the calendar.
int PeriodMonths(std::int32_t period_from, std::int32_t period_to);

// The months of the period in which an asset was held (法人税法施行令 第59条第2項, by the
// calendar): from the day it was acquired (put into service) when that falls inside the
// period, else from the period's first day, to the day it left the books when it did, else to
// the period's last day; within 0 and M (an asset that left before the period held none).
int MonthsHeld(std::int32_t acquire_date, std::int8_t status, std::int32_t disposal_date,
               std::int32_t period_from, std::int32_t period_to);

// The months a straight-line or declining-balance asset's amount is worked out with, and the
// months its line shows: the ledger's months of use when they lie between 1 and the months
// held (the asset was put into service after it was acquired, 法人税法施行令 第59条), else the
// months held (0, months not recorded, counts the months held; more than those cannot be
// true and is refused by CheckRecord, so it only reaches here from a builder called alone).
int MonthsApplied(std::int8_t months_used, int months_held);

// Why a record that left the books cannot be true for the period.
enum class DisposalFault {
    kNone,
    kNoDate,             // disposal_date is 0
    kNotADate,           // disposal_date is no calendar date
    kAfterPeriodEnd,     // it left after the period's last day
    kBeforeAcquisition,  // it left before it was acquired
    kStillOnTheBooks,    // it left before the period began, yet has an opening book value
};

// Whether a record of the straight-line, declining-balance or deferred schedule that left the
// books can be true for the period [period_from, period_to]. Only records that get a line are
// judged (the others' disposal date is never read). Lump-sum assets go on being written off
// after they leave (their group stays, 法人税基本通達 7-1-13), and small-amount assets were
// written off when put into service: neither is judged.
DisposalFault CheckDisposal(const RecordFacts& facts, std::int32_t period_from,
                            std::int32_t period_to);

// The value of a record that cannot be true, in the order CheckRecord tries them.
enum class RecordFault {
    kNone,
    kNoAcquireDate,            // acquire_date 0
    kBeforeTheEras,            // acquire_date before 明治, which no form can print
    kNegativeCost,             // cost below 0
    kNegativeOpeningBook,      // opening_book_value below 0
    kBookValueNotYetAcquired,  // an opening book value on an asset acquired after the period
    kNegativeMonthsUsed,       // months_used below 0
    kLifeOutOfRange,           // straight line, declining balance: life_years outside 1-100
    kResidualPctOutOfRange,    // straight line, declining balance: residual_pct outside 0-100
    kLimitPctOutOfRange,       // straight line, declining balance: limit_pct outside 0-100
    kDisposal,                 // see RecordVerdict::disposal
    kMonthsUsedAboveHeld,      // straight line, declining balance: months_used > months held
};

// The first fault of a record, with what the caller's message needs.
struct RecordVerdict {
    RecordFault fault = RecordFault::kNone;
    DisposalFault disposal = DisposalFault::kNone;  // for kDisposal
    int months_held = 0;                            // for kMonthsUsedAboveHeld
};

// The data-set key of the field a fault names ("acquire_date", "months_used", ...).
std::string_view FaultField(RecordFault fault);

// Judges a record against the period (which CheckPeriod has passed). Every record of a
// schedule: acquire_date a date of the eras, cost and opening_book_value not below 0, no
// opening book value when acquired after the period, months_used not below 0; straight-line
// and declining-balance ones also a life of 1 to 100 years (耐用年数省令 別表第一 to 第六, whose
// lives and rates run to 100 years) and residual_pct and limit_pct of 0 to 100 (percentages of
// the cost). Records that get a line: CheckDisposal, and on the straight-line and
// declining-balance schedules months_used not above the months held.
RecordVerdict CheckRecord(const RecordFacts& facts, std::int32_t period_from,
                          std::int32_t period_to);

// Why a fiscal period cannot be aggregated.
enum class PeriodFault {
    kNone,
    kNoPeriod,  // its first or last day is 0
    kEndsBeforeItBegins,
    kLongerThanAYear,  // more than kMaxPeriodMonths months (法人税法 第13条)
};
PeriodFault CheckPeriod(std::int32_t period_from, std::int32_t period_to);

// A fiscal period before the current one, as a data set gives it.
struct PeriodSpan {
    std::int32_t first_day = 0;
    std::int32_t last_day = 0;
};

// Why a data set's earlier periods cannot be true, and which one (0 = the oldest).
enum class EarlierPeriodsFault {
    kNone,
    kTooMany,   // more than kEarlierPeriods
    kNotADate,  // a first or last day that is no calendar date
    kEndsBeforeItBegins,
    kLongerThanAYear,      // more than kMaxPeriodMonths months (法人税法 第13条)
    kNotConsecutive,       // it does not begin the day after the one before ends
    kNotBeforeTheCurrent,  // the newest does not end the day before period_from
};
struct EarlierPeriodsVerdict {
    EarlierPeriodsFault fault = EarlierPeriodsFault::kNone;
    std::size_t index = 0;
};
// Earlier periods can be true when each is a fiscal period of at most a year and they follow
// each other without a gap up to the day before the current one begins (a company's fiscal
// years run on one after another, 法人税法 第13条); none given is true as well.
EarlierPeriodsVerdict CheckEarlierPeriods(std::span<const PeriodSpan> periods,
                                          std::int32_t period_from);

}  // namespace aggregate
