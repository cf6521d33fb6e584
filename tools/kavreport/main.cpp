// kavreport FILE.xml [-o REPORT.html]: the schedule report of an interchange file, written
// beside it as FILE.xml.html unless -o names another file ("-" for standard output).
// Exit status: 0 written, 1 the file gave no report (or it could not be written), 2 a wrong
// command line or no memory left.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "kav_version.h"
#include "kavreport/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr const char* kUsage = "usage: kavreport FILE.xml [-o REPORT.html]\n";
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoMemory = 2;

int ExitStatus(const platform::FileResult& failed) {
    return failed.error == platform::FileError::NoMemory ? kExitNoMemory : kExitFailed;
}

int Run(const std::vector<std::string>& args) {
    std::string input;
    std::string output;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h" || args[i] == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (args[i] == "-o" && i + 1 < args.size()) {
            output = args[++i];
        } else if (input.empty() && !args[i].starts_with("-")) {
            input = args[i];
        } else {
            std::cerr << "kavreport: unexpected argument " << platform::NativeToUtf8(args[i])
                      << "\n"
                      << kUsage;
            return kExitUsage;
        }
    }
    if (input.empty()) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    if (output == "-") {
        // Checked whole first, so that a document the schema refuses writes nothing out.
        platform::FileResult written = kavreport::CheckReportable(input);
        if (written) {
            written = kavreport::WriteReport(input, std::cout);
        }
        if (!written) {
            std::cerr << "kavreport: " << written.description << "\n";
            return ExitStatus(written);
        }
        return std::cout.flush() ? 0 : kExitFailed;
    }
    if (output.empty()) {
        output = input + ".html";
    }
    // The report never takes the place of the file it shows (through another name or a link).
    if (platform::SameFile(input, output)) {
        std::cerr << "kavreport: " << platform::NativeToUtf8(output)
                  << " is the interchange file itself; name another file for the report\n";
        return kExitUsage;
    }
    const platform::FileResult written = kavreport::WriteReportFile(input, output);
    if (!written) {
        std::cerr << "kavreport: " << written.description << "\n";
        return ExitStatus(written);
    }
    std::cout << platform::NativeToUtf8(output) << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (kav::PrintVersionIfAsked(argc, argv, "kavreport")) {
        return 0;
    }
    const platform::ConsoleOutput console;
    // A write beyond the file-size limit fails like a full disk instead of ending the program.
    platform::IgnoreWriteSignals();
    try {
        return Run(platform::CommandArguments(argc, argv));
    } catch (const std::bad_alloc&) {
        std::cerr << "kavreport: out of memory; no report was written\n";
        return kExitNoMemory;
    }
}
