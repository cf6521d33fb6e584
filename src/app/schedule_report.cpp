/*
 * Makes the HTML report from a finished output file when the configuration asks for it, and hands
 * a failure back in the outcome. The writing runs inside RunIsolated, where an empty answer means
 * success and other text is the problem.
 */
#include "app/schedule_report.h"

#include "hostlib/config.h"
#include "kavreport/report.h"
#include "platform/files.h"
#include "platform/isolated_work.h"
#include "platform/output_file.h"
#include "platform/shown_text.h"
#include "platform/text.h"

namespace app {

// Appended, not swapped for the old extension: "a.csv" gives "a.csv.html", so the report can't
// overwrite its source.
std::string ReportPathFor(const std::string& out_path) {
    return out_path + ".html";
}

ReportOutcome WriteReportIfAsked(const std::string& program_folder, const std::string& out_path) {
    ReportOutcome outcome;
    if (!hostlib::LoadProgramConfig(program_folder).write_report) {
        return outcome;
    }
    outcome.asked = true;
    const std::string html = ReportPathFor(out_path);
    const platform::IsolatedResult run = platform::RunIsolated([&] {
        const platform::FileResult written = kavreport::WriteReportFile(out_path, html);
        return written ? std::string() : "cannot be written: " + written.description;
    });
    // Both tests are needed: unfinished work has its reason in failure, not in answer.
    if (run.finished && run.answer.empty()) {
        outcome.written = true;
        return outcome;
    }
    outcome.problem = run.finished ? run.answer : run.failure;
    // An earlier run's report left here would look like it belonged to the new output.
    const bool removed = ClearFailedReport(html);
    platform::WriteDiagnostic("schedule report " +
                              platform::ShownText(platform::NativeToUtf8(html), 200) +
                              " not made (" + outcome.problem + ")" +
                              (removed ? "; the earlier report there was removed" : ""));
    return outcome;
}

bool ClearFailedReport(const std::string& html) {
    const bool removed = platform::RemoveFile(html);
    // Opening the target clears the temporary files of writers that are gone, the report's
    // own among them.
    platform::CheckOutputTarget(html);
    return removed;
}

}  // namespace app
