// kavreport FILE.xml [-o REPORT.html]: the schedule report of an interchange file, written
// beside it as FILE.xml.html unless -o names another file ("-" for standard output).
#include <iostream>
#include <string>
#include <vector>

#include "kav_version.h"
#include "kavreport/report.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr const char* kUsage = "usage: kavreport FILE.xml [-o REPORT.html]\n";

}  // namespace

int main(int argc, char** argv) {
    if (kav::PrintVersionIfAsked(argc, argv, "kavreport")) {
        return 0;
    }
    const platform::ConsoleOutput console;
    const std::vector<std::string> args = platform::CommandArguments(argc, argv);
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
            return 2;
        }
    }
    if (input.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    if (output == "-") {
        const auto bytes = platform::ReadFile(input);
        if (!bytes) {
            std::cerr << "kavreport: " << platform::NativeToUtf8(input) << ": cannot be read\n";
            return 1;
        }
        const kavreport::Report report = kavreport::MakeReport(*bytes);
        if (!report.ok) {
            std::cerr << "kavreport: " << platform::NativeToUtf8(input) << ": " << report.error
                      << "\n";
            return 1;
        }
        std::cout << report.html;
        return std::cout.flush() ? 0 : 1;
    }
    if (output.empty()) {
        output = input + ".html";
    }
    const platform::FileResult written = kavreport::WriteReportFile(input, output);
    if (!written) {
        std::cerr << "kavreport: " << written.description << "\n";
        return 1;
    }
    std::cout << platform::NativeToUtf8(output) << "\n";
    return 0;
}
