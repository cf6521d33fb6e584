// The run of the aggregator: conditions from the control records, the count and the scan of
// the fixed-asset ledger in batches of 30, the routing of each asset record to its schedule,
// the progress window and the hand-over to the interchange writer.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"
#include "aggregate/ledger_rules.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/program_texts.h"
#include "platform/text.h"
#include "xmlout/kavhjn_g_xml.h"

namespace {

constexpr const char* kMsgMemory = "ﾒﾓﾘが不足しています。";
constexpr const char* kMsgKanri = "管理ﾌｧｲﾙの読み込みに失敗しました。";
constexpr const char* kMsgKanri3 = "管理ﾌｧｲﾙ3の読み込みに失敗しました。";
constexpr const char* kMsgNoTarget = "対象となるデータが１件もありません。";
constexpr const char* kMsgScanRead = "減価償却データの読み込みに失敗しました。";
constexpr const char* kMsgGenkaHo = "固定資産補助情報の読み込みに失敗しました。";

constexpr const char* kProgressCaption = "集計中";
constexpr const char* kProgressMessage = "集計中です。お待ちください....";
constexpr const char* kCountingMessage = "対象の資産を数えています。お待ちください....";

using aggregate::Schedule;

// The first line of every message about a value of the data set that the run cannot use.
constexpr const char* kMsgBadValue = "出力できない値があります。";
// The field a disposal record is named by.
constexpr const char* kDisposalField = "除売却年月日";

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

}  // namespace

CKavHjn_G_Kai::CKavHjn_G_Kai(platform::Hwnd parent) : parent_wnd(parent) {}

CKavHjn_G_Kai::~CKavHjn_G_Kai() = default;

int CKavHjn_G_Kai::SetCondition(const std::string& path, short function) {
    find_param.reset(new (std::nothrow) FIND_PARAM{});
    if (!find_param) {
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
        return 0;
    }
    out_path = path;
    function_no = function;

    const std::unique_ptr<S_KANRI> kanri(new (std::nothrow) S_KANRI{});
    if (!kanri) {
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
        return 0;
    }
    if (g_jet_access == nullptr || g_jet_access->ReadKanri(kanri.get()) != kJetOk) {
        ShowMessage(kMsgKanri, platform::kMbOkExclamation);
        return 0;
    }
    {
        const std::unique_ptr<S_KANRI3> kanri3(new (std::nothrow) S_KANRI3{});
        if (!kanri3) {
            ShowMessage(kMsgMemory, platform::kMbOkExclamation);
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
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
        return 0;
    }
    // The progress window comes before the count: counting a large ledger takes a while, and
    // the window shows it as a phase of its own instead of nothing at all.
    if (!scale_dlg) {
        const platform::CWnd parent_window(parent_wnd);
        scale_dlg.reset(new (std::nothrow) hostlib::CScaleDlg(&parent_window));
        if (!scale_dlg) {
            writer.reset();
            ShowMessage(kMsgMemory, platform::kMbOkExclamation);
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
            for (short percent : {10, 20, 30}) {
                scale_dlg->DispScale(percent);
            }
            if (ScanGenka() != 0) {
                ledger_read.End();
                for (short percent : {40, 50, 60}) {
                    scale_dlg->DispScale(percent);
                }
                result = WriteOutput(*writer);
                if (result == 1) {
                    for (short percent : {70, 80, 90, 100}) {
                        scale_dlg->DispScale(percent);
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // A schedule list that cannot grow any more: the run stops like any memory shortage.
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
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
    const int written =
        writer.WriteXml(path, function_no, &teigaku_mei, &teigaku_oth, &teiritu_mei, &teiritu_oth,
                        &kintou_mei, &shougaku_mei, &ikkatu_mei, &ikkatu_touki);
    output_failed_ = writer.output_failed();
    return written == 1 ? 1 : 0;
}

bool CKavHjn_G_Kai::AllocBatchBuffer() {
    if (!genka_mem) {
        genka_mem = platform::GlobalBlock(kGenkaBatchBytes);
    }
    if (!genka_mem) {
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
        return false;
    }
    if (genka_mem.Lock() == nullptr) {
        genka_mem.Reset();
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
        return false;
    }
    return true;
}

void CKavHjn_G_Kai::FreeBatchBuffer() {
    genka_mem.Reset();
}

namespace {

// Releases the batch buffer on every way out of a pass, an exception included.
class BatchRelease {
public:
    explicit BatchRelease(platform::GlobalBlock& block) : block_(block) {}
    ~BatchRelease() { block_.Reset(); }
    BatchRelease(const BatchRelease&) = delete;
    BatchRelease& operator=(const BatchRelease&) = delete;

private:
    platform::GlobalBlock& block_;
};

}  // namespace

int CKavHjn_G_Kai::CountGenka() {
    if (!find_param) {
        find_param.reset(new (std::nothrow) FIND_PARAM{});
        if (!find_param) {
            ShowMessage(kMsgMemory, platform::kMbOkExclamation);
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
        for (const Schedule schedule : {Schedule::kStraightLine, Schedule::kDeclining,
                                        Schedule::kDeferred, Schedule::kSmallAmount}) {
            conditions.push_back(aggregate::ScheduleSql(schedule) + " AND " +
                                 aggregate::GetsALineSql(schedule));
        }
        return conditions;
    }();
    std::int64_t counts[5] = {};
    static_assert(std::size(counts) == 5);
    if (g_jet_access == nullptr ||
        g_jet_access->TallyGenka(kCounted, period_from, period_to, counts) != kJetOk) {
        // The memory message on purpose: a count that fails is reported as a memory shortage.
        ShowMessage(kMsgMemory, platform::kMbOkExclamation);
        return 0;
    }
    target_count += counts[0];
    counted_teigaku = counts[1];
    counted_teiritu = counts[2];
    counted_kintou = counts[3];
    counted_shougaku = counts[4];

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
    if (!AllocBatchBuffer()) {
        return 0;
    }
    const BatchRelease release(genka_mem);

    ReserveLines();
    std::int64_t teigaku_count = 0;
    std::int64_t teiritu_count = 0;
    handled_count = 0;
    auto* records = static_cast<S_GENKA*>(genka_mem.address());
    S_GENKAHO genkaho{};
    long start = 0;
    short got = 0;
    do {
        if (!ReadBatch(find_param.get(), genka_mem.address(), start, &got)) {
            FreeBatchBuffer();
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
                FreeBatchBuffer();
                ShowMessage(kMsgGenkaHo, platform::kMbOkExclamation);
                return 0;
            }
            current_record_no = batch_start + i + 1;
            if (!RouteGenka(genka, genkaho, &teigaku_count, &teiritu_count)) {
                FreeBatchBuffer();
                ShowMessage(field_error, platform::kMbOkExclamation);
                return 0;
            }
            ++handled_count;
        }
    } while (got == kGenkaBatch);

    TrimIkkatuMei(ikkatu_mei);
    FreeBatchBuffer();
    // The builders append; the kind order is made once here, in linear time.
    SortLinesByKind(teigaku_mei);
    SortLinesByKind(teiritu_mei);
    return 1;
}

void CKavHjn_G_Kai::ReserveLines() {
    const auto room = [](auto& list, std::int64_t lines) {
        list.Reserve(list.GetCount() + static_cast<std::size_t>(lines));
    };
    room(teigaku_mei, counted_teigaku);
    room(teigaku_oth, (counted_teigaku + kLinesPerPage - 1) / kLinesPerPage);
    room(teiritu_mei, counted_teiritu);
    room(teiritu_oth, (counted_teiritu + kLinesPerPage - 1) / kLinesPerPage);
    room(kintou_mei, counted_kintou);
    room(shougaku_mei, counted_shougaku);
}

bool CKavHjn_G_Kai::RouteGenka(const S_GENKA& genka, const S_GENKAHO& genkaho,
                               std::int64_t* teigaku_count, std::int64_t* teiritu_count) {
    const Schedule schedule = aggregate::ScheduleOf(genka);
    // A record of a schedule whose values cannot be true stops the run, whether it would get a
    // line or not.
    if (!RecordCanBeTrue(genka, genkaho)) {
        return false;
    }
    // Straight-line and declining-balance records are tested once; one that is rejected
    // reaches no other schedule. A deferred or small-amount record of status 2 gets no line.
    switch (schedule) {
        case Schedule::kStraightLine:
        case Schedule::kDeclining:
            if (IsTargetGenka(genka, genkaho) != 1) {
                return true;
            }
            break;
        case Schedule::kDeferred:
        case Schedule::kSmallAmount:
            if (genka.status == 2) {
                return true;
            }
            break;
        case Schedule::kLumpSum:
            break;
        case Schedule::kNone:
            return true;
    }
    // A small-amount asset is listed in the period it was put into service only.
    if (schedule == Schedule::kSmallAmount &&
        !aggregate::SmallAmountOfThePeriod(genka.acquire_date, period_from, period_to)) {
        return true;
    }
    switch (schedule) {
        case Schedule::kStraightLine:
            ++*teigaku_count;
            MakeTeigakuMei(genka, genkaho, teigaku_mei);
            if (field_error.empty() && *teigaku_count % kLinesPerPage == 1) {
                MakeTeigakuOth(genka, genkaho, teigaku_oth);
            }
            break;
        case Schedule::kDeclining:
            ++*teiritu_count;
            MakeTeirituMei(genka, genkaho, teiritu_mei);
            if (field_error.empty() && *teiritu_count % kLinesPerPage == 1) {
                MakeTeirituOth(genka, genkaho, teiritu_oth);
            }
            break;
        case Schedule::kDeferred:
            MakeKintouMei(genka, genkaho, kintou_mei);
            break;
        case Schedule::kSmallAmount:
            MakeShougakuMei(genka, genkaho, shougaku_mei);
            break;
        case Schedule::kLumpSum:
            MakeIkkatuMei(genka, genkaho, ikkatu_mei, ikkatu_touki);
            break;
        case Schedule::kNone:
            break;
    }
    return field_error.empty();
}

std::string CKavHjn_G_Kai::PeriodsFault() const {
    const auto message = [](const std::string& field, std::int32_t from, std::int32_t to,
                            const std::string& reason) {
        return std::string(kMsgBadValue) + "\n項目：" + field + "（" + std::to_string(from) + "～" +
               std::to_string(to) + "）\n理由：" + reason;
    };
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
    const aggregate::EarlierPeriodsVerdict earlier =
        aggregate::CheckEarlierPeriods(earlier_periods, period_from);
    if (earlier.fault == aggregate::EarlierPeriodsFault::kNone) {
        return {};
    }
    const aggregate::PeriodSpan span = earlier.index < earlier_periods.size()
                                           ? earlier_periods[earlier.index]
                                           : aggregate::PeriodSpan{};
    std::string reason;
    switch (earlier.fault) {
        case aggregate::EarlierPeriodsFault::kNone:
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

bool CKavHjn_G_Kai::RecordCanBeTrue(const S_GENKA& genka, const S_GENKAHO& genkaho) {
    const aggregate::RecordVerdict verdict =
        aggregate::CheckRecord(aggregate::RecordFactsOf(genka, genkaho), period_from, period_to);
    const auto amount = [](double v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", v);
        return std::string(text);
    };
    const std::string acquired = std::to_string(genka.acquire_date);
    switch (verdict.fault) {
        case aggregate::RecordFault::kNone:
            return true;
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
    return false;
}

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

void CKavHjn_G_Kai::FieldDoesNotFit(const S_GENKA& genka, std::string_view field) {
    RecordError(genka, field, {});
}

void CKavHjn_G_Kai::RecordError(const S_GENKA& genka, std::string_view field,
                                std::string_view reason) {
    if (!field_error.empty()) {
        return;
    }
    const std::string name = platform::Cp932ToUtf8Lossy(platform::FieldText(genka.name));
    field_error = std::string(kMsgBadValue) + "\n資産：" + std::to_string(current_record_no) +
                  "件目「" + name + "」\n項目：" + std::string(field);
    if (!reason.empty()) {
        field_error += "\n理由：" + std::string(reason);
    }
}
