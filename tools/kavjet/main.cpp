// kavjet: the accounting database tool; the commands live in kavjet_core.
#include <iostream>
#include <string>
#include <vector>

#include "kav_version.h"
#include "kavjet/commands.h"
#include "platform/console.h"
#include "platform/files.h"

int main(int argc, char** argv) {
    if (kav::PrintVersionIfAsked(argc, argv, "kavjet")) {
        return 0;
    }
    platform::IgnoreWriteSignals();
    const platform::ConsoleOutput console;
    const std::vector<std::string> args = platform::CommandArguments(argc, argv);
    int status = kavjet::RunKavjet(args, std::cout, std::cerr);
    // Output that did not reach its destination (a full disk, a closed pipe) is a failure.
    if (!std::cout.flush() && status == kavjet::kExitOk) {
        std::cerr << "kavjet: standard output could not be written\n";
        status = kavjet::kExitFailed;
    }
    return status;
}
