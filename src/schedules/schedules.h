// The five schedules of the interchange file and what names each one in every layer. A layer
// that does something per schedule (the aggregator's routing and builders, the writer's form
// tables, the schema's notes, the report's sections) keeps its part in a table of its own
// keyed by Schedule and checks when it is built that the table has every schedule of
// kSchedules in this order (docs/adding-a-schedule.md).
#pragma once

#include <cstddef>
#include <iterator>

namespace schedules {

// The schedule a ledger record is routed to by its method, kind and lump-sum mark, in the
// order the routing tests them (aggregate::ScheduleOf). Whether it gets a line there is each
// schedule's own test (aggregate::GetsALine).
enum class Schedule {
    kNone,          // land (kind 10) and records of no schedule
    kStraightLine,  // method 1 (定額法)
    kDeclining,     // method 0 (定率法)
    kDeferred,      // method 2, kind 8, not lump-sum (繰延資産)
    kSmallAmount,   // method 3 (少額減価償却資産)
    kLumpSum,       // method 2, lump-sum (一括償却資産)
};

// One schedule as every layer names it.
struct ScheduleInfo {
    Schedule schedule;
    const char* form;     // the interchange file's form element
    const char* table;    // the tax form the schedule fills
    const char* subject;  // what it lists, as the schema's notes say it
};

// The schedules in the order the interchange file writes their forms.
inline constexpr ScheduleInfo kSchedules[] = {
    {Schedule::kStraightLine, "VDK160119", "別表十六(一)", "straight-line depreciation"},
    {Schedule::kDeclining, "VDK160219", "別表十六(二)", "declining-balance depreciation"},
    {Schedule::kDeferred, "VDK160619", "別表十六(六)", "deferred assets"},
    {Schedule::kSmallAmount, "VDK160719", "別表十六(七)", "small-amount assets"},
    {Schedule::kLumpSum, "VDK160819", "別表十六(八)", "lump-sum assets"},
};
inline constexpr std::size_t kScheduleCount = std::size(kSchedules);

// The position of a schedule in kSchedules (the enumeration's order without kNone), for
// arrays of one value per schedule.
constexpr std::size_t IndexOf(Schedule schedule) {
    return static_cast<std::size_t>(schedule) - 1;
}
static_assert([] {
    for (std::size_t i = 0; i < kScheduleCount; ++i) {
        if (IndexOf(kSchedules[i].schedule) != i) {
            return false;
        }
    }
    return true;
}());

// Whether a table of a layer holds one entry per schedule, in the order of kSchedules: the
// check each such table makes with a static_assert.
template <typename Entry, std::size_t N>
constexpr bool CoversEverySchedule(const Entry (&table)[N]) {
    if (N != kScheduleCount) {
        return false;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].schedule != kSchedules[i].schedule) {
            return false;
        }
    }
    return true;
}

}  // namespace schedules
