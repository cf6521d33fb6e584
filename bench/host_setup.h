// The run environment of the bench programs, made as the component makes it around the
// aggregation: a non-interactive user interface installed, the global library objects made,
// the accounting database opened (access word "TOBI") and one data set chosen. Everything is
// undone again when the object goes away.
//
// Errors: ok() is false (and a message is on stderr) when the database or the data set cannot
// be opened. Message boxes shown during the run are counted and echoed on stderr; each one is
// answered "OK".
#pragma once

#include <memory>
#include <string>

namespace bench {

class HostSetup {
public:
    HostSetup(const std::string& database_path, const std::string& data_id);
    ~HostSetup();
    HostSetup(const HostSetup&) = delete;
    HostSetup& operator=(const HostSetup&) = delete;

    bool ok() const { return ok_; }
    // How many message boxes the run has shown so far.
    int messages() const;

private:
    bool ok_ = false;
    std::shared_ptr<int> messages_ = std::make_shared<int>(0);  // shared with the installed UI
};

// Peak resident memory of this process so far, in bytes (getrusage).
long PeakResidentBytes();

// Seconds on a monotonic clock, for timing the steps of a run.
double NowSeconds();

}  // namespace bench
