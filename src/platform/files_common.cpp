// The file services that are the same on every system.
#include <cstdlib>

#include "platform/files.h"

namespace platform {

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && !EndsWithSeparator(path)) {
        path.push_back(kPathSeparator);
    }
    path.append(name);
    return path;
}

std::optional<std::string> GetEnv(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::optional<std::string> GetEnvNonEmpty(const char* name) {
    auto value = GetEnv(name);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace platform
