// The schedule report the component writes after an export when its configuration asks for
// it ([Output] Report=1 in kavhjn_g.ini): <output>.html beside the interchange file, written
// through a temporary file and renamed into place.
// Errors: a report that cannot be made or written is left out (an old one stays as it was);
// it never fails the export, whose file is already in place. Answers whether it was written.
#pragma once

#include <string>

namespace app {

// The report's path for an interchange file: the file's path with ".html" appended.
std::string ReportPathFor(const std::string& out_path);

bool WriteReportIfAsked(const std::string& program_folder, const std::string& out_path);

}  // namespace app
