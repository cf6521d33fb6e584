// The program's configuration: kavhjn_g.ini in the program folder, overridden by the
// environment (KAVHJN_DB for the database path, KAVHJN_EDITION for the edition number).
//
// A value may carry a trailing comment introduced by blanks and ';'. The configured database
// path is relative to the program folder, KAVHJN_DB relative to the current directory.
// Errors: a missing file or key gives the delivered defaults (accounting.db, TOBI, 1).
#pragma once

#include <string>

namespace hostlib {

inline constexpr const char* kConfigFileName = "kavhjn_g.ini";

struct ProgramConfig {
    std::string program_folder;  // without a trailing separator
    std::string database_path;   // absolute, or as given in KAVHJN_DB
    std::string access_word;     // never logged or shown
    int edition = 1;             // 10 = cooperative edition
    bool write_report = false;   // [Output] Report=1: the schedule report after an export
};

// Reads the configuration of the program folder (the running program's own folder unless
// another is given). Without a folder, the configuration a run has installed (below) is
// answered instead when there is one.
ProgramConfig LoadProgramConfig();
ProgramConfig LoadProgramConfig(const std::string& program_folder);

// The configuration a run has read, installed for the object's lifetime, so that the
// libraries asking for the running program's configuration (the value manager, the database
// path) do not read the file again. The one installed before comes back at the end.
class ScopedProgramConfig {
public:
    explicit ScopedProgramConfig(ProgramConfig config);
    ~ScopedProgramConfig();
    ScopedProgramConfig(const ScopedProgramConfig&) = delete;
    ScopedProgramConfig& operator=(const ScopedProgramConfig&) = delete;

    const ProgramConfig& config() const { return config_; }

private:
    ProgramConfig config_;
    const ProgramConfig* previous_;
};

}  // namespace hostlib
