#include "hostlib/config.h"

#include <cstdlib>
#include <utility>

#include "platform/files.h"
#include "platform/profile.h"

namespace hostlib {
namespace {

// Drops a trailing "  ; comment" from a configuration value.
std::string StripComment(std::string value) {
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) {
            value.resize(i);
            break;
        }
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.pop_back();
    }
    return value;
}

int ParseEdition(const std::string& text, int fallback) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || n < 0 || n > 9999) {
        return fallback;
    }
    return static_cast<int>(n);
}

}  // namespace

namespace {
const ProgramConfig* g_installed = nullptr;  // by ScopedProgramConfig
}  // namespace

ScopedProgramConfig::ScopedProgramConfig(ProgramConfig config)
    : config_(std::move(config)), previous_(g_installed) {
    g_installed = &config_;
}

ScopedProgramConfig::~ScopedProgramConfig() {
    g_installed = previous_;
}

ProgramConfig LoadProgramConfig() {
    if (g_installed != nullptr) {
        return *g_installed;
    }
    return LoadProgramConfig(platform::ExecutableFolder());
}

ProgramConfig LoadProgramConfig(const std::string& program_folder) {
    ProgramConfig config;
    config.program_folder = program_folder;
    // The file is read once, within the profiles' bound; a missing one gives every default.
    const std::string ini =
        platform::ReadProfileText(platform::JoinPath(program_folder, kConfigFileName)).value_or("");
    const auto read = [&](const char* section, const char* key, const char* fallback) {
        return StripComment(platform::ProfileLookup(ini, section, key, fallback));
    };

    // The configured path is relative to the program folder; one given in the environment is
    // relative to the current directory, as paths typed in a shell are.
    const auto absolute = [](const std::string& base, const std::string& path) {
        return platform::IsAbsolutePath(path) ? path : platform::JoinPath(base, path);
    };
    if (auto env = platform::GetEnvNonEmpty("KAVHJN_DB")) {
        config.database_path = absolute(platform::CurrentDirectory(), *env);
    } else {
        config.database_path = absolute(program_folder, read("Database", "Path", "accounting.db"));
    }
    config.access_word = read("Database", "AccessWord", "TOBI");
    config.write_report = read("Output", "Report", "0") == "1";
    config.edition = ParseEdition(read("Product", "Edition", "1"), 1);
    if (auto env = platform::GetEnvNonEmpty("KAVHJN_EDITION")) {
        config.edition = ParseEdition(*env, config.edition);
    }
    return config;
}

}  // namespace hostlib
