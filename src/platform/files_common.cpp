// The file services that are the same on every system.
#include <cstdlib>

#include "platform/files.h"
#include "platform/shown_text.h"

namespace platform {

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder adds no separator, so the name stays relative: "" and "a" give "a", not a
    // path from the root.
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
    // A variable that is set but empty counts as unset here, while GetEnv returns it as an empty
    // string.
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::string DescribeReadError(std::string_view path, ReadError error, std::size_t max_bytes) {
    // The path may come from outside and be long, so the message carries the form ShownText gives
    // it, in UTF-8.
    const std::string shown = ShownText(NativeToUtf8(path), 2 * kShownChars);  // CP932 on Windows
    switch (error) {
        case ReadError::kNone:
            return shown;
        case ReadError::kMissing:
            return shown + ": no such file";
        case ReadError::kTooLarge:
            return shown + ": larger than " + std::to_string(max_bytes) + " bytes, not read";
        case ReadError::kNotOwnFile:
            return shown + ": not a plain file of this user's, not read";
        case ReadError::kNotPlainFile:
            return shown + ": not a plain file (a folder, a pipe or a device), not read";
        case ReadError::kUnreadable:
            // Leaves the switch for the general text at the end, which also answers a value that
            // has no case here.
            break;
    }
    return shown + ": cannot be read";
}

}  // namespace platform
