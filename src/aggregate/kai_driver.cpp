// The run of the aggregator: conditions from the control records, the count and the scan of
// the fixed-asset ledger in batches of 30, the route of each asset record to its schedule, the
// progress window and the hand-over to the interchange writer.
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/ledger_rules.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/program_texts.h"
#include "platform/global_memory.h"
#include "schedules/schedule_lists.h"
#include "xmlout/kavhjn_g_xml.h"

namespace {

constexpr const char* kMsgKanri = "管理ﾌｧｲﾙの読み込みに失敗しました。";
constexpr const char* kMsgKanri3 = "管理ﾌｧｲﾙ3の読み込みに失敗しました。";
constexpr const char* kMsgNoTarget = "対象となるデータが１件もありません。";
constexpr const char* kMsgScanRead = "減価償却データの読み込みに失敗しました。";
constexpr const char* kMsgGenkaHo = "固定資産補助情報の読み込みに失敗しました。";

constexpr const char* kProgressCaption = "集計中";
constexpr const char* kProgressMessage = "集計中です。お待ちください....";
constexpr const char* kCountingMessage = "対象の資産を数えています。お待ちください....";

using aggregate::Schedule;
using hostlib::kMsgNoMemory;
using schedules::ScheduleLists;

// Lines per page of the straight-line and declining-balance schedules.
constexpr std::int64_t kLinesPerPage = 5;

// One batch of ledger records read into buffer; false when the library reports a failure or a
// count outside 0 to 30 (which would reach beyond the buffer).
bool ReadBatch(FIND_PARAM* param, void* buffer, long start, short* got) {
    std::memset(buffer, 0, kGenkaBatchBytes);
    *got = 0;
    if (g_jet_access == nullptr || g_jet_access->FindGenka(param, static_cast<S_GENKA*>(buffer),
                                                           start, kGenkaBatch, got, 0) != kJetOk) {
        return false;
    }
    return *got >= 0 && *got <= kGenkaBatch;
}

// A straight-line or declining-balance line, and the page record of every started group of
// five lines (lines counts this scan's lines of the schedule, the new one included).
template <auto MakeLine, auto MakePage, auto Lines, auto Pages>
void BuildPaged(CKavHjn_G_Kai& kai, const S_GENKA& genka, const S_GENKAHO& genkaho,
                ScheduleLists& lists, std::int64_t lines) {
    (kai.*MakeLine)(genka, genkaho, lists.*Lines);
    if (kai.field_error_text().empty() && lines % kLinesPerPage == 1) {
        (kai.*MakePage)(genka, genkaho, lists.*Pages);
    }
}

template <auto MakeLine, auto Lines>
void BuildLine(CKavHjn_G_Kai& kai, const S_GENKA& genka, const S_GENKAHO& genkaho,
               ScheduleLists& lists, std::int64_t /*lines*/) {
    (kai.*MakeLine)(genka, genkaho, lists.*Lines);
}

void BuildLumpSum(CKavHjn_G_Kai& kai, const S_GENKA& genka, const S_GENKAHO& genkaho,
                  ScheduleLists& lists, std::int64_t /*lines*/) {
    kai.MakeIkkatuMei(genka, genkaho, lists.ikkatu_mei, lists.ikkatu_touki);
}

// Room for the lines the count found, and for their page records.
template <auto Lines, auto Pages = nullptr>
void ReserveFor(ScheduleLists& lists, std::int64_t lines) {
    const auto room = [](auto& list, std::int64_t records) {
        list.Reserve(list.GetCount() + static_cast<std::size_t>(records));
    };
    room(lists.*Lines, lines);
    if constexpr (Pages != nullptr) {
        room(lists.*Pages, (lines + kLinesPerPage - 1) / kLinesPerPage);
    }
}

// One schedule as the run reaches it: the builder that makes a routed record's line in the
// run's lists and, for the schedules the count finds the lines of, the room the scan makes
// for them beforehand (null for the lump-sum schedule, whose lines are its earlier periods).
struct ScheduleRoute {
    Schedule schedule;
    void (*build)(CKavHjn_G_Kai& kai, const S_GENKA& genka, const S_GENKAHO& genkaho,
                  ScheduleLists& lists, std::int64_t lines);
    void (*reserve)(ScheduleLists& lists, std::int64_t lines);
};

using K = CKavHjn_G_Kai;
using L = ScheduleLists;
constexpr ScheduleRoute kRoutes[] = {
    {Schedule::kStraightLine,
     BuildPaged<&K::MakeTeigakuMei, &K::MakeTeigakuOth, &L::teigaku_mei, &L::teigaku_oth>,
     ReserveFor<&L::teigaku_mei, &L::teigaku_oth>},
    {Schedule::kDeclining,
     BuildPaged<&K::MakeTeirituMei, &K::MakeTeirituOth, &L::teiritu_mei, &L::teiritu_oth>,
     ReserveFor<&L::teiritu_mei, &L::teiritu_oth>},
    {Schedule::kDeferred, BuildLine<&K::MakeKintouMei, &L::kintou_mei>, ReserveFor<&L::kintou_mei>},
    {Schedule::kSmallAmount, BuildLine<&K::MakeShougakuMei, &L::shougaku_mei>,
     ReserveFor<&L::shougaku_mei>},
    {Schedule::kLumpSum, BuildLumpSum, nullptr},
};
static_assert(schedules::CoversEverySchedule(kRoutes));

const ScheduleRoute& RouteOf(Schedule schedule) {
    return kRoutes[schedules::IndexOf(schedule)];
}

}  // namespace

CKavHjn_G_Kai::CKavHjn_G_Kai(platform::Hwnd parent) : parent_wnd(parent) {}

CKavHjn_G_Kai::~CKavHjn_G_Kai() = default;

int CKavHjn_G_Kai::SetCondition(const std::string& path, short function) {
    find_param.reset(new (std::nothrow) FIND_PARAM{});
    if (!find_param) {
        ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
        return 0;
    }
    out_path = path;
    function_no = function;

    const std::unique_ptr<S_KANRI> kanri(new (std::nothrow) S_KANRI{});
    if (!kanri) {
        ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
        return 0;
    }
    if (g_jet_access == nullptr || g_jet_access->ReadKanri(kanri.get()) != kJetOk) {
        ShowMessage(kMsgKanri, platform::kMbOkExclamation);
        return 0;
    }
    {
        const std::unique_ptr<S_KANRI3> kanri3(new (std::nothrow) S_KANRI3{});
        if (!kanri3) {
            ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
            return 0;
        }
        if (g_jet_access->ReadKanri3(kanri3.get()) != kJetOk) {
            ShowMessage(kMsgKanri3, platform::kMbOkExclamation);
            return 0;
        }
        // The data set's setting 0, 1, 2 selects the library's rule 2 (truncate), 3 (round
        // up), 1 (round half); another setting keeps the rule set before.
        switch (kanri3->rounding_code) {
            case 0:
                round_code = 2;
                break;
            case 1:
                round_code = 3;
                break;
            case 2:
                round_code = 1;
                break;
            default:
                break;
        }
    }

    period_from = kanri->period_start_year * 10000 + kanri->period_start_month * 100 +
                  kanri->period_start_day;
    period_to =
        kanri->period_end_year * 10000 + kanri->period_end_month * 100 + kanri->period_end_day;

    ikkatu_from[kEarlierPeriods] = period_from;
    ikkatu_to[kEarlierPeriods] = period_to;
    earlier_periods.clear();
    for (int i = 0; i < kEarlierPeriods && kanri->earlier_from[i] != 0; ++i) {
        earlier_periods.push_back({kanri->earlier_from[i], kanri->earlier_to[i]});
    }
    if (earlier_periods.empty()) {
        // The lump-sum windows come from the first days alone: each ends the day before the
        // next begins, a year before it, whatever the length of the current period.
        for (int i = kEarlierPeriods - 1; i >= 0; --i) {
            GetPrevPeriod(ikkatu_from[i + 1], &ikkatu_from[i], &ikkatu_to[i]);
        }
    } else {
        // The periods the data set gives, the newest just before the current one; a window
        // beyond the oldest given holds no day (Execute refuses periods that cannot be true).
        const int first_given = kEarlierPeriods - static_cast<int>(earlier_periods.size());
        for (int i = 0; i < kEarlierPeriods; ++i) {
            const bool given = i >= first_given;
            ikkatu_from[i] = given ? earlier_periods[i - first_given].first_day : 1;
            ikkatu_to[i] = given ? earlier_periods[i - first_given].last_day : 0;
        }
    }

    return MakeKindTable(*kanri) != 0 ? 1 : 0;
}

void CKavHjn_G_Kai::GetPrevPeriod(std::int32_t first_day, std::int32_t* prev_from,
                                  std::int32_t* prev_to) {
    const std::int32_t year = first_day / 10000;
    const std::int32_t month = first_day / 100 % 100;
    const std::int32_t day = first_day % 100;
    if (prev_from != nullptr) {
        *prev_from = first_day - 10000;
    }
    if (prev_to == nullptr) {
        return;
    }
    if (day != 1) {
        *prev_to = first_day - 1;
    } else if (month == 1) {
        *prev_to = (year - 1) * 10000 + 1231;
    } else {
        const std::int32_t prev_month = month - 1;
        std::int32_t last = 31;
        if (prev_month == 4 || prev_month == 6 || prev_month == 9 || prev_month == 11) {
            last = 30;
        } else if (prev_month == 2) {
            const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            last = leap ? 29 : 28;
        }
        *prev_to = year * 10000 + prev_month * 100 + last;
    }
}

int CKavHjn_G_Kai::Execute(platform::Hwnd parent) {
    parent_wnd = parent;
    output_failed_ = false;
    nothing_to_output_ = false;
    // No month count, rate or lump-sum window can be worked out from a period that cannot be
    // true.
    if (const std::string fault = PeriodsFault(); !fault.empty()) {
        ShowMessage(fault, platform::kMbOkExclamation);
        return 0;
    }
    std::unique_ptr<CKavHjn_G_XML> writer(new (std::nothrow) CKavHjn_G_XML(parent_wnd));
    if (!writer) {
        ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
        return 0;
    }
    // The progress window comes before the count: counting a large ledger takes a while, and
    // the window shows it as a phase of its own instead of nothing at all.
    if (!scale_dlg) {
        const platform::CWnd parent_window(parent_wnd);
        scale_dlg.reset(new (std::nothrow) hostlib::CScaleDlg(&parent_window));
        if (!scale_dlg) {
            writer.reset();
            ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
            return 0;
        }
    }
    scale_dlg->Init(2, 1);
    scale_dlg->Create();
    scale_dlg->SetWindowText(kProgressCaption);
    scale_dlg->DispMessage(kCountingMessage);
    scale_dlg->SetForegroundWindow();

    int result = 0;
    // The count and the scan read one state of the ledger: one read transaction, ended before
    // the file is written.
    JetLedgerRead ledger_read(g_jet_access);
    try {
        if (CountGenka() != 0) {
            scale_dlg->DispMessage(kProgressMessage);
            for (const short percent : std::initializer_list<short>{10, 20, 30}) {
                scale_dlg->DispScale(percent);
            }
            if (ScanGenka() != 0) {
                ledger_read.End();
                for (const short percent : std::initializer_list<short>{40, 50, 60}) {
                    scale_dlg->DispScale(percent);
                }
                result = WriteOutput(*writer);
                if (result == 1) {
                    for (const short percent : std::initializer_list<short>{70, 80, 90, 100}) {
                        scale_dlg->DispScale(percent);
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // A schedule list that cannot grow any more: the run stops like any memory shortage.
        ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
        result = 0;
    }

    writer.reset();
    if (scale_dlg) {
        scale_dlg->Term();
        scale_dlg->DestroyWindow();
        scale_dlg.reset();
    }
    return result;
}

int CKavHjn_G_Kai::WriteOutput(CKavHjn_G_XML& writer) {
    const std::string path = out_path;  // the writer is handed a copy
    const int written = writer.WriteXml(path, function_no, lists_);
    output_failed_ = writer.output_failed();
    return written == 1 ? 1 : 0;
}

int CKavHjn_G_Kai::CountGenka() {
    if (!find_param) {
        find_param.reset(new (std::nothrow) FIND_PARAM{});
        if (!find_param) {
            ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
            return 0;
        }
    }
    *find_param = FIND_PARAM{};
    find_param->search_kind = 1;
    find_param->field_from = 15;
    find_param->field_to = 27;
    find_param->range_from = 0.0;
    find_param->range_to = 99999999999.0;

    // The database counts by the routing's own tests (their SQL form): the records that take
    // part, and those that get a line of each list the scan reserves room in. No record is
    // read out or packed for it.
    static const std::vector<std::string> kCounted = [] {
        std::vector<std::string> conditions{aggregate::TakesPartSql()};
        for (const ScheduleRoute& route : kRoutes) {
            if (route.reserve != nullptr) {
                conditions.push_back(aggregate::ScheduleSql(route.schedule) + " AND " +
                                     aggregate::GetsALineSql(route.schedule));
            }
        }
        return conditions;
    }();
    std::int64_t counts[1 + schedules::kScheduleCount] = {};
    if (g_jet_access == nullptr ||
        g_jet_access->TallyGenka(kCounted, period_from, period_to, counts) != kJetOk) {
        // The memory message on purpose: a count that fails is reported as a memory shortage.
        ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
        return 0;
    }
    target_count += counts[0];
    const std::int64_t* count = counts + 1;
    for (const ScheduleRoute& route : kRoutes) {
        counted_[schedules::IndexOf(route.schedule)] = route.reserve != nullptr ? *count++ : 0;
    }

    if (target_count == 0) {
        nothing_to_output_ = true;
        ShowMessage(kMsgNoTarget, platform::kMbOkExclamation);
        return 0;
    }
    return 1;
}

int CKavHjn_G_Kai::ScanGenka() {
    if (!find_param) {  // CountGenka has not set the search up
        ShowMessage(kMsgScanRead, platform::kMbOkExclamation);
        return 0;
    }
    // The batch buffer lives for the pass and is released on every way out of it.
    platform::GlobalBlock batch(kGenkaBatchBytes);
    if (!batch || batch.Lock() == nullptr) {
        ShowMessage(kMsgNoMemory, platform::kMbOkExclamation);
        return 0;
    }

    ReserveLines();
    std::int64_t lines[schedules::kScheduleCount] = {};
    handled_count = 0;
    auto* records = static_cast<S_GENKA*>(batch.address());
    S_GENKAHO genkaho{};
    long start = 0;
    short got = 0;
    do {
        if (!ReadBatch(find_param.get(), batch.address(), start, &got)) {
            ShowMessage(kMsgScanRead, platform::kMbOkExclamation);
            return 0;
        }
        const long batch_start = start;
        start += got;
        for (short i = 0; i < got; ++i) {
            // Records beyond those counted (a ledger grown since the count) are not taken,
            // in this batch or a later one.
            if (handled_count >= target_count) {
                break;
            }
            S_GENKA& genka = records[i];
            if (!aggregate::TakesPart(genka.kind_no)) {
                continue;
            }
            genkaho = S_GENKAHO{};
            if (g_jet_access->ReadGenkaHoCode(&genka, &genkaho) != kJetOk) {
                ShowMessage(kMsgGenkaHo, platform::kMbOkExclamation);
                return 0;
            }
            current_record_no = batch_start + i + 1;
            if (!RouteGenka(genka, genkaho, lines)) {
                ShowMessage(field_error, platform::kMbOkExclamation);
                return 0;
            }
            ++handled_count;
        }
    } while (got == kGenkaBatch);

    TrimIkkatuMei(lists_.ikkatu_mei);
    // The builders append; the kind order is made once here, in linear time.
    SortLinesByKind(lists_.teigaku_mei);
    SortLinesByKind(lists_.teiritu_mei);
    return 1;
}

void CKavHjn_G_Kai::ReserveLines() {
    for (const ScheduleRoute& route : kRoutes) {
        if (route.reserve != nullptr) {
            route.reserve(lists_, counted_[schedules::IndexOf(route.schedule)]);
        }
    }
}

bool CKavHjn_G_Kai::RouteGenka(const S_GENKA& genka, const S_GENKAHO& genkaho,
                               std::int64_t (&lines)[schedules::kScheduleCount]) {
    const Schedule schedule = aggregate::ScheduleOf(genka);
    // A record of a schedule whose values cannot be true stops the run, whether it would get a
    // line or not.
    if (!RecordCanBeTrue(genka, genkaho)) {
        return false;
    }
    // Each schedule's own test, as the count made it: a record it rejects reaches no other
    // schedule.
    if (schedule == Schedule::kNone ||
        !aggregate::GetsALine(aggregate::RecordFactsOf(genka, genkaho), period_from, period_to)) {
        return true;
    }
    std::int64_t& made = lines[schedules::IndexOf(schedule)];
    RouteOf(schedule).build(*this, genka, genkaho, lists_, ++made);
    return field_error.empty();
}

int CKavHjn_G_Kai::IsTargetGenka(const S_GENKA& genka, const S_GENKAHO& genkaho) const {
    if (aggregate::ExcludedByStatus(genka.status, genkaho.new_method_flag,
                                    genkaho.old_method_state)) {
        return 0;
    }
    return aggregate::ListedByPeriod(genka.acquire_date, genka.opening_book_value, period_from,
                                     period_to)
               ? 1
               : 0;
}

void CKavHjn_G_Kai::ShowMessage(std::string_view text, platform::MbStyle style) const {
    platform::MessageBox(parent_wnd, text, hostlib::kCaption, style);
}
