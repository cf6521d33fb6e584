#include "app/schedule_report.h"

#include "hostlib/config.h"
#include "kavreport/report.h"

namespace app {

std::string ReportPathFor(const std::string& out_path) {
    return out_path + ".html";
}

bool WriteReportIfAsked(const std::string& program_folder, const std::string& out_path) {
    if (!hostlib::LoadProgramConfig(program_folder).write_report) {
        return false;
    }
    return static_cast<bool>(kavreport::WriteReportFile(out_path, ReportPathFor(out_path)));
}

}  // namespace app
