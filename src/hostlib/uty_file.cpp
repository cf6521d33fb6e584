/*
 * Turns fixed file and folder ids into native paths and copies them, bounds-checked, into the
 * caller's buffer, while the remaining methods pass straight through to the platform layer. No
 * state is kept between calls, so they need no order.
 */
#include "hostlib/uty_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/config.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The NUL counts towards size: a 9-byte path needs size 10, and size 9 gives 0 with the buffer
// untouched.
int CopyOut(const std::string& path, char* buffer, int size) {
    if (buffer == nullptr || size <= 0 || path.size() + 1 > static_cast<std::size_t>(size)) {
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

}  // namespace

int CUtyFile::GetFilePath(int file_id, char* buffer, int size, int kind) const {
    // A negative size must stop here, since the cast to size_t below would make it huge.
    if (file_id != 1 || (kind != 4 && kind != 8) || size <= 0) {
        return 0;
    }
    const std::string path = hostlib::LoadProgramConfig().database_path;
    // A kanji takes two bytes in CP932 but three in UTF-8, so the caller's limit and the copy use
    // different sizes.
    if (!platform::FitsCp932Buffer(path, static_cast<std::size_t>(size))) {
        return 0;
    }
    return CopyOut(path, buffer, static_cast<int>(platform::NativeBufferSize(size)));
}

int CUtyFile::GetSpecialFolderPath(int folder_id, char* buffer, int size) const {
    if (folder_id != 5) {
        return 0;
    }
    const std::optional<std::string> folder = platform::DocumentsDirectory();
    // Joining an empty name adds the trailing separator.
    return folder ? CopyOut(platform::JoinPath(*folder, ""), buffer, size) : 0;
}

int CUtyFile::GetSpFolderPath(int kind, char* buffer, int size) const {
    if (kind != 2) {
        return 0;
    }
    return CopyOut(
        platform::JoinPath(platform::JoinPath(platform::AppDataDirectory(), "Vorlane"), ""), buffer,
        size);
}

int CUtyFile::AddBackSlash(char* buffer, int size) const {
    return platform::AppendSeparator(buffer, size);
}

int CUtyFile::CheckFolderExist(const char* folder) const {
    return folder != nullptr && platform::DirectoryExists(folder) ? 1 : 0;
}

// The unnamed parameters have no effect.
int CUtyFile::CreateFolder(const char* folder, int, void*, int) const {
    return folder != nullptr && platform::CreateDirectories(folder) ? 1 : 0;
}
