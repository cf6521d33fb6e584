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
// another is given).
ProgramConfig LoadProgramConfig();
ProgramConfig LoadProgramConfig(const std::string& program_folder);

}  // namespace hostlib
