// The schedule report the component writes after an export when its configuration asks for
// it ([Output] Report=1 in kavhjn_g.ini): <output>.html beside the interchange file, written
// through a temporary file and renamed into place.
// The report is made apart from the run (platform/isolated_work.h), with memory bounded by a page
// of lines, never by the document: whatever becomes of it (memory, disk, a limit, a crash), the
// export stays written. A report that cannot be made leaves no report beside the new export: an
// earlier one is removed (a folder in its place stays), no temporary file is left, and standard
// error says so.
#pragma once

#include <string>

namespace app {

// The report's path for an interchange file: the file's path with ".html" appended.
std::string ReportPathFor(const std::string& out_path);

// What became of the report of one export.
struct ReportOutcome {
    bool asked = false;    // the configuration asks for one
    bool written = false;  // it is in place
    std::string problem;   // why it is not, when asked
};

ReportOutcome WriteReportIfAsked(const std::string& program_folder, const std::string& out_path);

// After a report at html that could not be made: no report of an earlier export stays beside
// the new one (a folder in its place stays), nor a temporary file of the report. True when an
// earlier report was removed.
bool ClearFailedReport(const std::string& html);

}  // namespace app
