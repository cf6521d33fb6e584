// The line lists of one run: what the aggregator builds and hands to the interchange writer
// as one value. The straight-line and declining-balance lists have a page record for every
// started group of five lines; the lump-sum schedule has its current period's totals beside
// the lines of the earlier periods.
#pragma once

#include <cstddef>

#include "platform/record_array.h"
#include "schedules/schedule_records.h"
#include "schedules/schedules.h"

namespace schedules {

template <typename Record>
using List = platform::RecordArray<Record>;

struct ScheduleLists {
    List<S_TEIGAKU_MEI> teigaku_mei;
    List<S_TEIGAKU_OTH> teigaku_oth;
    List<S_TEIRITU_MEI> teiritu_mei;
    List<S_TEIRITU_OTH> teiritu_oth;
    List<S_KINTOU_MEI> kintou_mei;
    List<S_SHOUGAKU_MEI> shougaku_mei;
    List<S_IKKATU_MEI> ikkatu_mei;
    S_IKKATU_TOUKI ikkatu_touki{};
};

// Calls visit(list) with each list of the run (line lists and page lists), in the order of
// the members.
template <typename Visit>
void ForEachList(const ScheduleLists& lists, Visit&& visit) {
    visit(lists.teigaku_mei);
    visit(lists.teigaku_oth);
    visit(lists.teiritu_mei);
    visit(lists.teiritu_oth);
    visit(lists.kintou_mei);
    visit(lists.shougaku_mei);
    visit(lists.ikkatu_mei);
}

// The lines of a schedule's line list (page records and the lump-sum totals not counted); 0
// for Schedule::kNone.
inline std::size_t LineCount(const ScheduleLists& lists, Schedule schedule) {
    switch (schedule) {
        case Schedule::kStraightLine:
            return lists.teigaku_mei.GetCount();
        case Schedule::kDeclining:
            return lists.teiritu_mei.GetCount();
        case Schedule::kDeferred:
            return lists.kintou_mei.GetCount();
        case Schedule::kSmallAmount:
            return lists.shougaku_mei.GetCount();
        case Schedule::kLumpSum:
            return lists.ikkatu_mei.GetCount();
        case Schedule::kNone:
            break;
    }
    return 0;
}

}  // namespace schedules
