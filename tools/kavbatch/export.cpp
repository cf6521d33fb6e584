/*
 * Handles one data set at a time on the calling thread's g_jet_access: PlanDataSet reads the
 * control record for the heading and the proposed file name, and ExportDataSet later runs the
 * aggregator, then counts the lists it holds. A ThreadLibrary with status 0 has to live on the
 * same thread around both calls. The two share a DataSetResult, but the plan does not fill its
 * file path; the caller sets that before exporting.
 */
#include "kavbatch/export.h"

#include <charconv>
#include <exception>
#include <mutex>
#include <new>

#include "aggregate/kavhjn_g_kai.h"
#include "app/kavhjn_g_app.h"
#include "app/schedule_report.h"
#include "dialog/env_file.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/library_objects.h"
#include "hostlib/program_texts.h"
#include "hostlib/sel_dlg.h"
#include "kavbatch/batch_ui.h"
#include "kavbatch/texts.h"
#include "kavreport/report.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/window.h"
#include "schedules/schedule_lists.h"

namespace kavbatch {
namespace {

// The function number of the interchange file, as the component's own when it is not
// launched with another.
constexpr short kFunctionNo = 1;
constexpr short kBusinessFormIndividual = 2;

// The report reads the written file with libxml2, whose Windows build here has no thread
// support: one report at a time.
std::mutex g_report_mutex;

// The figure of an amount field (plain digits, an optional minus); 0 when empty.
template <std::size_t N>
std::int64_t Yen(const char (&field)[N]) {
    const std::string_view text = platform::FieldText(field);
    std::int64_t value = 0;
    // from_chars leaves value alone when it finds no number, which is how an empty field gives 0;
    // "-1200" gives -1200.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Excess is taken line by line, so room left on one line never offsets another: limits 100 and 50
// with 80 and 70 booked total 150 and 150, yet the excess is 20.
void AddCompared(Figures* totals, std::int64_t limit, std::int64_t booked) {
    totals->limit += limit;
    totals->booked += booked;
    if (booked > limit) {
        totals->excess += booked - limit;
    }
}

void Fail(DataSetResult* result, const char* message) {
    result->outcome = Outcome::kFailed;
    result->messages.emplace_back(message);
}

// A failed report only adds a message; the outcome stays as the caller set it, because the data
// file itself is in place.
void WriteReport(DataSetResult* result) {
    const std::lock_guard<std::mutex> lock(g_report_mutex);
    const std::string html = app::ReportPathFor(result->file);
    const platform::FileResult written = kavreport::WriteReportFile(result->file, html);
    if (!written) {
        // As in the component: never the report of an earlier export beside the new file.
        app::ClearFailedReport(html);
        result->messages.push_back(std::string(kMsgReportFailed) + "\n" + written.description);
    }
}

}  // namespace

void CountSchedules(const CKavHjn_G_Kai& kai, DataSetResult* result) {
    const schedules::ScheduleLists& lists = kai.lists();
    for (std::size_t i = 0; i < kSchedules; ++i) {
        result->lines[i] = static_cast<std::int64_t>(
            schedules::LineCount(lists, schedules::kSchedules[i].schedule));
    }
    Figures totals;
    for (const S_TEIGAKU_MEI& line : lists.teigaku_mei) {
        AddCompared(&totals, Yen(line.limit) + Yen(line.extra), Yen(line.booked));
    }
    for (const S_TEIRITU_MEI& line : lists.teiritu_mei) {
        AddCompared(&totals, Yen(line.limit) + Yen(line.extra), Yen(line.booked));
    }
    // These records carry their own excess, so it is summed as it stands instead of being derived
    // from limit and booked.
    for (const S_KINTOU_MEI& line : lists.kintou_mei) {
        totals.limit += Yen(line.limit);
        totals.booked += Yen(line.booked);
        totals.excess += Yen(line.excess);
    }
    for (const S_IKKATU_MEI& line : lists.ikkatu_mei) {
        AddCompared(&totals, Yen(line.limit_total), Yen(line.booked_total));
    }
    // The current period is a single record, not a list, and is compared once as a whole; empty
    // fields add nothing.
    const S_IKKATU_TOUKI& touki = lists.ikkatu_touki;
    AddCompared(&totals, Yen(touki.limit_total), Yen(touki.booked_total));
    result->totals = totals;
}

// Failure is reported through status_ and not thrown, so the destructor still runs and cleans up
// whatever was made.
ThreadLibrary::ThreadLibrary(const std::string& database, const std::string& access_word) {
    g_jet_access = new (std::nothrow) CJetAccess();
    if (g_jet_access == nullptr) {
        status_ = kJetBadArgument;
        return;
    }
    g_jet_access->MasterInit(app::kMaxDataCountFirst, app::kMaxDataCountSecond);
    g_jet_access->SetDatabasePath(database);
    status_ = g_jet_access->Init(access_word.c_str(), 0, 0, nullptr);
    // The calculation objects are made only over an open database; otherwise Init's own code stays
    // in status_.
    if (status_ == kJetOk && !hostlib::MakeLibraryObjects()) {
        status_ = kJetBadArgument;
    }
}

ThreadLibrary::~ThreadLibrary() {
    if (g_jet_access != nullptr) {
        // Term needs the object alive, so it comes before the deletion; the pointer is null when
        // the allocation failed.
        g_jet_access->Term();
    }
    hostlib::DeleteLibraryObjects();
}

bool PlanDataSet(const std::string& data_id, DataSetResult* result, PlannedDataSet* planned) {
    // Set before anything can fail, so that a failed result still names its data set.
    result->data_id = data_id;
    if (g_jet_access == nullptr || g_jet_access->OpenDataSet(data_id) != kJetOk) {
        Fail(result, kMsgCannotOpen);
        return false;
    }
    S_KANRI kanri{};
    if (g_jet_access->ReadKanri(&kanri) != kJetOk) {
        Fail(result, kMsgKanriRead);
        return false;
    }
    result->company = platform::Cp932ToUtf8Lossy(platform::FieldText(kanri.company_name));
    // Packs the date as yyyymmdd digits: 2023, 4, 1 becomes 20230401.
    const long from =
        kanri.period_start_year * 10000L + kanri.period_start_month * 100L + kanri.period_start_day;
    const long to =
        kanri.period_end_year * 10000L + kanri.period_end_month * 100L + kanri.period_end_day;
    result->period = FormatSelectPeriod(from, to);
    planned->individual = kanri.business_form == kBusinessFormIndividual;
    planned->file_name = dialog::DefaultOutputName(kanri);
    return true;
}

void ExportDataSet(const ExportSettings& settings, DataSetResult* result) {
    // Declared outside the try block so that it outlives kai, and messages shown while kai is
    // destroyed still reach this result.
    const MessageRoute route(result->data_id, &result->messages);
    try {
        if (g_jet_access == nullptr || g_jet_access->OpenDataSet(result->data_id) != kJetOk) {
            Fail(result, kMsgCannotOpen);
            return;
        }
        // As the conditions dialog, which asks before it replaces a file: a batch replaces
        // one only when told to.
        if (!settings.overwrite &&
            (platform::FileExists(result->file) || platform::DirectoryExists(result->file))) {
            result->outcome = Outcome::kSkipped;
            result->messages.emplace_back(kMsgFileExists);
            return;
        }
        CKavHjn_G_Kai kai(platform::kNoWindow);
        if (!kai.SetCondition(result->file, kFunctionNo)) {
            // No text is added here; what the component shows arrives through the route.
            result->outcome = Outcome::kFailed;
            return;
        }
        if (!kai.Execute(platform::kNoWindow)) {
            result->outcome = kai.nothing_to_output() ? Outcome::kSkipped : Outcome::kFailed;
            return;
        }
        // Must run while kai is alive, since the lists belong to it.
        CountSchedules(kai, result);
        result->outcome = Outcome::kWritten;
        if (settings.report) {
            WriteReport(result);
        }
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so this handler has to come first to give the
        // component's text instead of what().
        Fail(result, hostlib::kMsgNoMemory);
    } catch (const std::exception& error) {
        Fail(result, error.what());
    }
}

}  // namespace kavbatch
