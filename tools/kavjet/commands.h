// The kavjet commands (create, import, list, export, remove, check) over an accounting database,
// kept apart from main() so that the program is only the wiring of its streams.
//
// Errors: the exit status is 0 on success, 1 when an operation failed (each failure one
// line "kavjet: MESSAGE" on the error stream; running out of memory is one too, after the
// open transaction was rolled back), 2 for a usage error (with the usage line).
// The access word is never written to either stream.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kavjet {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Runs one kavjet command line (the arguments after the program name), writing results to
// out and messages to err. Returns the exit status.
int RunKavjet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kavjet
