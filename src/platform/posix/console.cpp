// The tools' command line and console on Linux: the arguments are native (UTF-8) as the
// system hands them over, and the terminal takes the tools' UTF-8 as it is.
#include "platform/console.h"

namespace platform {

struct ConsoleOutput::Streams {};

std::vector<std::string> CommandArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

ConsoleOutput::ConsoleOutput() = default;

ConsoleOutput::~ConsoleOutput() = default;

}  // namespace platform
