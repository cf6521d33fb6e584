// The command line and the console of the command-line tools (kavjet, kavreport).
//
// Arguments are native text, like every path: on Windows they are read from the wide command
// line and converted to CP932 once, so that a Japanese file name arrives whole whatever the
// C runtime would make of it (a character CP932 lacks becomes '?', a name no file has).
//
// The tools write UTF-8. On Windows, text that goes to a console is written in the console's
// output code page; text that goes to a pipe or a file stays UTF-8 (lines ended by CR LF, as
// the C runtime writes them), the same bytes the Linux tools write but for the line ends. On
// Linux the streams are left as they are.
// Errors: a write that fails sets the stream's badbit, as any failed write does.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, native.
std::vector<std::string> CommandArguments(int argc, char** argv);

// For its lifetime, std::cout and std::cerr write to a console in its code page (Windows).
class ConsoleOutput {
public:
    ConsoleOutput();
    // Writes what is left and puts the streams back.
    ~ConsoleOutput();
    ConsoleOutput(const ConsoleOutput&) = delete;
    ConsoleOutput& operator=(const ConsoleOutput&) = delete;

private:
    struct Streams;
    std::unique_ptr<Streams> streams_;
};

}  // namespace platform
