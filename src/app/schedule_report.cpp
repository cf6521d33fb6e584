#include "app/schedule_report.h"

#include "hostlib/config.h"
#include "kavreport/report.h"
#include "platform/files.h"
#include "platform/isolated_work.h"
#include "platform/output_file.h"
#include "platform/shown_text.h"
#include "platform/text.h"

namespace app {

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
    if (run.finished && run.answer.empty()) {
        outcome.written = true;
        return outcome;
    }
    outcome.problem = run.finished ? run.answer : run.failure;
    // No report of an earlier export stays beside this one, nor a temporary file of the report
    // that did not come back (opening the target clears those of gone writers).
    const bool removed = platform::RemoveFile(html);
    platform::CheckOutputTarget(html);
    platform::WriteDiagnostic("schedule report " +
                              platform::ShownText(platform::NativeToUtf8(html), 200) +
                              " not made (" + outcome.problem + ")" +
                              (removed ? "; the earlier report there was removed" : ""));
    return outcome;
}

}  // namespace app
