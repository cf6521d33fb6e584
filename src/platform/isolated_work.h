// Work that must not endanger the program around it (the schedule report after an export): run
// where a crash, a signal or an exhausted limit of the work cannot end the program. On Linux in
// a child process of the program (fork without exec: the work sees the program's memory as it
// was, and its own changes stay its own); on Windows, which has no fork, in the program itself,
// where a failure of memory is caught.
#pragma once

#include <functional>
#include <string>

namespace platform {

struct IsolatedResult {
    bool finished = false;  // the work came back; answer is what it said
    std::string answer;     // the work's text (at most 64 KiB)
    std::string failure;    // why it did not come back: "ended by signal 11 (...)", ...
};

// Runs work and waits for it. The work answers a text (empty when it has nothing to say); it
// must not touch what the program shares with others (its database connection, its windows).
IsolatedResult RunIsolated(const std::function<std::string()>& work);

}  // namespace platform
