// The aggregator of one run: reads the chosen data set's control records and its whole
// fixed-asset ledger in batches of 30, routes every asset record to at most one schedule
// builder, and hands the schedule line lists (schedules::ScheduleLists) to the interchange
// writer.
//
// Lists: the straight-line and declining-balance lines are ordered by kind_no, ledger order
// within a kind; they are appended during the scan and put in that order once at its end
// (SortLinesByKind), which keeps the whole scan linear for a ledger of any size.
// Errors: every failure shows one message box (caption "法人税のヴァルド（減価償却）",
// exclamation icon) and makes the operation return 0. A schedule field that cannot hold its
// figure stops the run with a message naming the asset and the field, never a cut figure.
// Rounding: Round(x) is CKaikei::SuuConv(round_code, 1, x), the data set's rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aggregate/ledger_rules.h"
#include "hostlib/records.h"
#include "hostlib/scale_dlg.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "schedules/schedule_lists.h"

class CKavHjn_G_XML;

// One entry of the asset-kind name table.
struct KIND_TABLE_ENTRY {
    char name[13];            // the data set's kind name with its spaces removed
    std::int32_t recognised;  // 1 = one of the standard kind names of the tax forms
};

class CKavHjn_G_Kai {
public:
    template <typename Record>
    using List = schedules::List<Record>;

    explicit CKavHjn_G_Kai(platform::Hwnd parent);
    ~CKavHjn_G_Kai();
    CKavHjn_G_Kai(const CKavHjn_G_Kai&) = delete;
    CKavHjn_G_Kai& operator=(const CKavHjn_G_Kai&) = delete;

    // Reads the control records and prepares the run: the period, the six lump-sum windows,
    // the rounding code, the kind table. 1 = ready, 0 = failed (message shown).
    int SetCondition(const std::string& out_path, short function_no);
    // Counts, scans and writes, with the progress window shown from before the count (the
    // count a phase of its own) to the end. 1 = the output file has been written; 0 otherwise.
    int Execute(platform::Hwnd parent);
    // Whether the last Execute failed because the output file could not be written (the
    // writer's message shown), rather than stopping for another reason.
    bool output_failed() const { return output_failed_; }
    // Whether the last Execute stopped because the ledger holds no record that can take part
    // (its message shown): nothing was wrong, there was only nothing to write.
    bool nothing_to_output() const { return nothing_to_output_; }

    // --- Steps of the run (public so that tests can drive them one by one). ---
    // Counts the ledger records that can take part (kind_no not 10) into target_count, and
    // those that will get a line of each list, in the database by the routing's tests.
    // 1 = at least one; 0 = none or the ledger could not be read (message shown).
    int CountGenka();
    // Reads the ledger once and routes each counted record to its builder; then removes the
    // empty lump-sum periods and puts the straight-line and declining-balance lines in kind
    // order. 1 = read to the end; 0 = a read failed or a figure did not fit (message shown).
    int ScanGenka();
    // Hands the lists to the writer, which writes the output file. 1 = written; 0 otherwise
    // (output_failed tells whether the file could not be written).
    int WriteOutput(CKavHjn_G_XML& writer);
    // 1 = the straight-line or declining-balance asset is listed this period, 0 = not.
    int IsTargetGenka(const S_GENKA& genka, const S_GENKAHO& genkaho) const;
    // The fiscal period before the one that begins on first_day (yyyymmdd): one year earlier,
    // ending the day before first_day. Null outputs are skipped.
    static void GetPrevPeriod(std::int32_t first_day, std::int32_t* prev_from,
                              std::int32_t* prev_to);
    // A modal message box owned by the launching window, with the program's caption.
    void ShowMessage(std::string_view text, platform::MbStyle style) const;

    // The builders. Each returns 1; a figure that does not fit its field is recorded in
    // field_error and ends the scan.
    int MakeTeigakuMei(const S_GENKA& genka, const S_GENKAHO& genkaho, List<S_TEIGAKU_MEI>& list);
    int MakeTeigakuOth(const S_GENKA& genka, const S_GENKAHO& genkaho, List<S_TEIGAKU_OTH>& list);
    int MakeTeirituMei(const S_GENKA& genka, const S_GENKAHO& genkaho, List<S_TEIRITU_MEI>& list);
    int MakeTeirituOth(const S_GENKA& genka, const S_GENKAHO& genkaho, List<S_TEIRITU_OTH>& list);
    int MakeKintouMei(const S_GENKA& genka, const S_GENKAHO& genkaho, List<S_KINTOU_MEI>& list);
    int MakeShougakuMei(const S_GENKA& genka, const S_GENKAHO& genkaho, List<S_SHOUGAKU_MEI>& list);
    int MakeIkkatuMei(const S_GENKA& genka, const S_GENKAHO& genkaho, List<S_IKKATU_MEI>& list,
                      S_IKKATU_TOUKI& touki);
    void TrimIkkatuMei(List<S_IKKATU_MEI>& list);
    // Puts the straight-line and declining-balance lines in kind_no order, ledger order
    // within a kind: the order inserting each line before the first line of a greater
    // kind_no gives.
    template <typename Record>
    static void SortLinesByKind(List<Record>& list);

    // The value formatting helpers.
    // Builds the kind table from the data set's kind names. 1 = built; 0 = no memory
    // (message shown).
    int MakeKindTable(const S_KANRI& kanri);
    // 1 when the record's kind is one of the standard kind names; 0 otherwise and for a
    // kind_no outside 0 to 11.
    std::int32_t IsStdKind(const S_GENKA& genka) const;
    // destination = source without half-width and full-width spaces (destination holds the
    // source's length and a NUL).
    static void StripSpaces(const char* source, char* destination);
    // The era date of date (yyyymmdd): era name, era year, month and day (zeros and an empty
    // name for a date no era holds). Returns 1; 0 when the era name is longer than 4 bytes,
    // era_name is then left empty (never cut) and the other form gives the whole name.
    int ConvWarekiDate(std::int32_t date, char (&era_name)[5], short* year, short* month,
                       short* day) const;
    // The same with the era name whole, for a field check (LineFields::Text).
    void ConvWarekiDate(std::int32_t date, std::string* era_name, short* year, short* month,
                        short* day) const;

    // --- What the run holds, for the writer and the tests. ---
    const schedules::ScheduleLists& lists() const { return lists_; }
    std::int32_t period_from_day() const { return period_from; }
    std::int32_t period_to_day() const { return period_to; }
    short rounding() const { return round_code; }
    std::int64_t targets() const { return target_count; }
    // The lines the count found of a schedule's line list (straight line, declining balance,
    // deferred, small-amount; 0 for the others).
    std::int64_t counted_lines(aggregate::Schedule schedule) const {
        return schedule == aggregate::Schedule::kNone ? 0 : counted_[schedules::IndexOf(schedule)];
    }
    std::int32_t window_from(int i) const { return ikkatu_from[i]; }
    std::int32_t window_to(int i) const { return ikkatu_to[i]; }
    const KIND_TABLE_ENTRY* kinds() const { return kind_table.get(); }
    const std::string& field_error_text() const { return field_error; }

    // Records, the first time in a run, that a figure does not fit its field (asset number
    // and name and the field), so that the scan stops with that message.
    void FieldDoesNotFit(const S_GENKA& genka, std::string_view field);
    // The same for a value of the record that cannot be true, with the reason.
    void RecordError(const S_GENKA& genka, std::string_view field, std::string_view reason);

private:
    std::string out_path;
    short function_no = 1;
    std::unique_ptr<hostlib::CScaleDlg> scale_dlg;
    platform::Hwnd parent_wnd;
    std::unique_ptr<FIND_PARAM> find_param;
    std::int64_t target_count = 0;  // at least 32 bits: ledgers of any size are read whole
    schedules::ScheduleLists lists_;
    std::int32_t period_from = 0;
    std::int32_t period_to = 0;
    short round_code = 2;  // truncation until SetCondition reads the data set's setting
    std::int32_t ikkatu_from[kEarlierPeriods + 1] = {};
    std::int32_t ikkatu_to[kEarlierPeriods + 1] = {};
    // What is left of each lump-sum group's total: the sum of its assets' opening book values.
    double lump_sum_book[kEarlierPeriods + 1] = {};
    // The earlier periods the data set gives (oldest first), empty when it gives none.
    std::vector<aggregate::PeriodSpan> earlier_periods;
    std::unique_ptr<KIND_TABLE_ENTRY[]> kind_table;

    // Lines the count found of each schedule's line list (0 for those it does not count): the
    // scan reserves that room before it starts.
    std::int64_t counted_[schedules::kScheduleCount] = {};
    std::int64_t handled_count = 0;      // ledger records taken so far in the scan
    std::int64_t current_record_no = 0;  // 1-based ledger position of the record being built
    std::string field_error;             // the first field that could not hold its figure
    bool output_failed_ = false;
    bool nothing_to_output_ = false;

    // Routes one ledger record (not of kind 10) to its schedule's builder when it gets a line
    // there; false when a field could not hold its figure or the record cannot be true
    // (field_error is then set). lines holds each schedule's lines of this scan so far.
    bool RouteGenka(const S_GENKA& genka, const S_GENKAHO& genkaho,
                    std::int64_t (&lines)[schedules::kScheduleCount]);
    // The message of a period or of the earlier periods that cannot be true
    // (aggregate::CheckPeriod, CheckEarlierPeriods), or "".
    std::string PeriodsFault() const;
    // False (field_error set, naming the field) when a value of the record cannot be true
    // (aggregate::CheckRecord).
    bool RecordCanBeTrue(const S_GENKA& genka, const S_GENKAHO& genkaho);
    // The same for a record that left the books on a date that cannot be true for the period.
    bool DisposalCanBeTrue(const S_GENKA& genka, aggregate::DisposalFault fault);
    // Makes room in the lists for the lines the counted records can give, so that they never
    // grow by copying (the room is only address space until lines are written into it).
    void ReserveLines();
};

template <typename Record>
void CKavHjn_G_Kai::SortLinesByKind(List<Record>& list) {
    // A stable counting sort on the signed byte kind_no: one bucket per value gives every
    // position the line that belongs there; the permutation is then applied in place by
    // following its cycles, each line copied once, so the extra memory is one 32-bit index
    // per line and the time O(n).
    const std::size_t n = list.GetCount();
    if (n < 2) {
        return;
    }
    if (n > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("SortLinesByKind: more lines than 32-bit positions");
    }
    constexpr int kBuckets = 256;
    constexpr int kOffset = 128;  // kind_no -128 is bucket 0
    std::size_t next[kBuckets] = {};
    for (const Record& line : list) {
        ++next[static_cast<int>(line.kind_no) + kOffset];
    }
    std::size_t position = 0;
    for (std::size_t& bucket : next) {
        const std::size_t lines = bucket;
        bucket = position;
        position += lines;
    }
    std::vector<std::uint32_t> source(n);  // the position of the line that goes to p
    for (std::size_t i = 0; i < n; ++i) {
        source[next[static_cast<int>(list.GetAt(i).kind_no) + kOffset]++] =
            static_cast<std::uint32_t>(i);
    }
    for (std::size_t start = 0; start < n; ++start) {
        if (source[start] == start) {
            continue;
        }
        const Record first = list.GetAt(start);
        std::size_t hole = start;
        for (;;) {
            const std::size_t from = source[hole];
            source[hole] = static_cast<std::uint32_t>(hole);
            if (from == start) {
                list.SetAt(hole, first);
                break;
            }
            list.SetAt(hole, list.GetAt(from));
            hole = from;
        }
    }
}
