// The file services that are the same on every system.
#include <algorithm>
#include <cstdlib>

#include "platform/files.h"
#include "platform/files_os.h"
#include "platform/shown_text.h"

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

std::string DescribeReadError(std::string_view path, ReadError error, std::size_t max_bytes) {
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
            break;
    }
    return shown + ": cannot be read";
}

std::optional<std::string> OwnFolders(const std::string& base, std::string_view relative,
                                      std::string* why) {
    std::string path = base;
    while (path.size() > 1 && EndsWithSeparator(path) && !(path.size() == 3 && path[1] == ':')) {
        path.pop_back();
    }
    while (!relative.empty()) {
        const std::size_t end = std::min(relative.find(kPathSeparator), relative.size());
        const std::string_view name = relative.substr(0, end);
        relative.remove_prefix(std::min(end + 1, relative.size()));
        if (name.empty()) {
            continue;
        }
        path = JoinPath(path, name);
        if (std::optional<std::string> problem = files_os::MakeOwnFolder(path)) {
            if (why != nullptr) {
                *why = std::move(*problem);
            }
            return std::nullopt;
        }
    }
    return path;
}

InputFile::~InputFile() {
    Close();
}

void InputFile::Begin(std::uint64_t max_bytes) {
    Close();
    size_ = 0;
    read_ = 0;
    max_bytes_ = max_bytes;
}

std::optional<std::size_t> InputFile::Counted(std::size_t got) {
    read_ += got;
    if (read_ > max_bytes_) {
        error_ = ReadError::kTooLarge;
        size_ = read_;
        Close();
        return std::nullopt;
    }
    return got;
}

}  // namespace platform
