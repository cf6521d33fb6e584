// What the start-up checks ask of the machine, behind one interface so that tests can give a
// fixed clock, memory figure, drive kind and program folder. The system implementation reads
// the real ones (platform/system_info.h, platform/files.h).
//
// Errors: each query answers nullopt when the system cannot tell; the checks treat that as a
// failed check.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/system_info.h"

namespace app {

class Environment {
public:
    virtual ~Environment() = default;

    // The local calendar year of now; nullopt when the clock has no local calendar form.
    virtual std::optional<int> LocalYear() const = 0;
    // Bytes a program can still be given (available memory plus free swap).
    virtual std::optional<std::uint64_t> AvailableMemory() const = 0;
    // The kind of the drive of the current directory; nullopt when the query object could
    // not be made.
    virtual std::optional<platform::DriveKind> CurrentDriveKind() const = 0;
    // The folder that holds the program's executable, without a trailing separator.
    virtual std::string ProgramFolder() const = 0;
};

// The real machine.
std::unique_ptr<Environment> MakeSystemEnvironment();

}  // namespace app
