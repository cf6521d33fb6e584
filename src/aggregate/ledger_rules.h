// What the schedules' rules say about a ledger record before any figure is worked out: which
// schedule it belongs to, whether it lies inside the period or has left the books, and whether
// a record that left the books can be true for the period at all. Plain facts over plain
// values, shared by the aggregator and by kavjet import, so that both judge a record alike.
//
// Errors: none here; a record that cannot be true is reported as a DisposalFault for the
// caller to name in its own words.
#pragma once

#include <cstdint>

#include "hostlib/records.h"

namespace aggregate {

// The schedule a ledger record is routed to by its method, kind and lump-sum mark, in the
// order the routing tests them. Whether it gets a line there is each schedule's own test
// (the period filter, status 2, months_used).
enum class Schedule {
    kNone,          // land (kind 10) and records of no schedule
    kStraightLine,  // method 1 (定額法)
    kDeclining,     // method 0 (定率法)
    kDeferred,      // method 2, kind 8, not lump-sum (繰延資産)
    kSmallAmount,   // method 3 (少額減価償却資産)
    kLumpSum,       // method 2, lump-sum (一括償却資産)
};

// The kind_no that never takes part in the aggregation (land).
inline constexpr std::int8_t kKindNeverListed = 10;
// The deferred-asset kind (with method 2).
inline constexpr std::int8_t kKindDeferred = 8;

// The schedule of a record with these values (lump_sum 1 and months_used 0 reach none).
Schedule ScheduleOf(std::int8_t kind_no, std::int8_t method, std::int8_t lump_sum,
                    std::int8_t months_used);
inline Schedule ScheduleOf(const S_GENKA& genka) {
    return ScheduleOf(genka.kind_no, genka.method, genka.lump_sum, genka.months_used);
}

// status 3 (sold) or 4 (scrapped): the asset left the books on its disposal_date.
inline bool LeftTheBooks(std::int8_t status) {
    return status == 3 || status == 4;
}

// period_from ≤ date ≤ period_to.
inline bool InsidePeriod(std::int32_t date, std::int32_t period_from, std::int32_t period_to) {
    return period_from <= date && date <= period_to;
}

// The period test of the straight-line and declining-balance schedules, beyond status 2: an
// asset acquired inside the period is listed; an older one while its opening book value is at
// least 2 yen (one yen of memorandum value stays on the books for good).
inline bool ListedByPeriod(std::int32_t acquire_date, double opening_book_value,
                           std::int32_t period_from, std::int32_t period_to) {
    return InsidePeriod(acquire_date, period_from, period_to) || !(opening_book_value < 2.0);
}

// Why a record that left the books cannot be true for the period.
enum class DisposalFault {
    kNone,
    kNoDate,             // disposal_date is 0
    kNotADate,           // disposal_date is no calendar date
    kAfterPeriodEnd,     // it left after the period's last day
    kBeforeAcquisition,  // it left before it was acquired
    kStillOnTheBooks,    // it left before the period began, yet has an opening book value
};

// The values of a record that the test reads.
struct DisposalFacts {
    std::int8_t kind_no = 0;
    std::int8_t status = 0;
    std::int8_t method = 0;
    std::int8_t lump_sum = 0;
    std::int8_t months_used = 0;
    std::int32_t acquire_date = 0;
    std::int32_t disposal_date = 0;
    double opening_book_value = 0.0;
};
DisposalFacts DisposalFactsOf(const S_GENKA& genka);

// Whether a record of the straight-line, declining-balance or deferred schedule that left the
// books can be true for the period [period_from, period_to]. Only records that get a line are
// judged (the others' disposal date is never read): every such deferred record, and
// straight-line or declining-balance records the period test lists. Lump-sum assets go on
// being written off after they leave (their group stays), and small-amount assets were
// written off when acquired: neither is judged.
DisposalFault CheckDisposal(const DisposalFacts& facts, std::int32_t period_from,
                            std::int32_t period_to);

// A period whose last day comes before its first cannot be aggregated.
inline bool PeriodEndsBeforeItBegins(std::int32_t period_from, std::int32_t period_to) {
    return period_to < period_from;
}

}  // namespace aggregate
