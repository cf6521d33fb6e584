#include "aggregate/ledger_rules.h"

#include "hostlib/accounting_db.h"

namespace aggregate {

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
            return lump_sum == 1 && months_used != 0 ? Schedule::kLumpSum : Schedule::kNone;
        default:
            return Schedule::kNone;
    }
}

DisposalFacts DisposalFactsOf(const S_GENKA& genka) {
    return DisposalFacts{
        genka.kind_no,     genka.status,       genka.method,        genka.lump_sum,
        genka.months_used, genka.acquire_date, genka.disposal_date, genka.opening_book_value};
}

DisposalFault CheckDisposal(const DisposalFacts& facts, std::int32_t period_from,
                            std::int32_t period_to) {
    if (!LeftTheBooks(facts.status)) {
        return DisposalFault::kNone;
    }
    switch (ScheduleOf(facts.kind_no, facts.method, facts.lump_sum, facts.months_used)) {
        case Schedule::kStraightLine:
        case Schedule::kDeclining:
            if (!ListedByPeriod(facts.acquire_date, facts.opening_book_value, period_from,
                                period_to)) {
                return DisposalFault::kNone;
            }
            break;
        case Schedule::kDeferred:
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
    if (left < facts.acquire_date) {
        return DisposalFault::kBeforeAcquisition;
    }
    if (left < period_from && !(facts.opening_book_value < 2.0)) {
        return DisposalFault::kStillOnTheBooks;
    }
    return DisposalFault::kNone;
}

}  // namespace aggregate
