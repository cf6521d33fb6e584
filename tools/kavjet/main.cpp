// kavjet: the accounting database tool; the commands live in kavjet_core.
#include <iostream>
#include <string>
#include <vector>

#include "kav_version.h"
#include "kavjet/commands.h"
#include "platform/files.h"

int main(int argc, char** argv) {
    if (kav::PrintVersionIfAsked(argc, argv, "kavjet")) {
        return 0;
    }
    platform::IgnoreWriteSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    int status = kavjet::RunKavjet(args, std::cout, std::cerr);
    // Output that did not reach its destination (a full disk, a closed pipe) is a failure.
    if (!std::cout.flush() && status == kavjet::kExitOk) {
        std::cerr << "kavjet: standard output could not be written\n";
        status = kavjet::kExitFailed;
    }
    return status;
}
