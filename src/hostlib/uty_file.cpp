#include "hostlib/uty_file.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "hostlib/config.h"
#include "platform/files.h"

namespace {

int CopyOut(const std::string& path, char* buffer, int size) {
    if (buffer == nullptr || size <= 0 || path.size() + 1 > static_cast<std::size_t>(size)) {
        return 0;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return 1;
}

std::string WithSeparator(std::string path) {
    if (!platform::EndsWithSeparator(path)) {
        path.push_back(platform::kPathSeparator);
    }
    return path;
}

}  // namespace

int CUtyFile::GetFilePath(int file_id, char* buffer, int size, int kind) const {
    if (file_id != 1 || (kind != 4 && kind != 8)) {
        return 0;
    }
    return CopyOut(hostlib::LoadProgramConfig().database_path, buffer, size);
}

int CUtyFile::GetSpecialFolderPath(int folder_id, char* buffer, int size) const {
    if (folder_id != 5) {
        return 0;
    }
    const std::optional<std::string> folder = platform::DocumentsDirectory();
    return folder ? CopyOut(WithSeparator(*folder), buffer, size) : 0;
}

int CUtyFile::GetSpFolderPath(int kind, char* buffer, int size) const {
    if (kind != 2) {
        return 0;
    }
    return CopyOut(WithSeparator(platform::JoinPath(platform::AppDataDirectory(), "Vorlane")),
                   buffer, size);
}

int CUtyFile::AddBackSlash(char* buffer, int size) const {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    const std::size_t len = strnlen(buffer, static_cast<std::size_t>(size));
    if (platform::EndsWithSeparator(std::string_view(buffer, len))) {
        return 1;
    }
    if (len + 2 > static_cast<std::size_t>(size)) {
        return 0;
    }
    buffer[len] = platform::kPathSeparator;
    buffer[len + 1] = '\0';
    return 1;
}

int CUtyFile::CheckFolderExist(const char* folder) const {
    return folder != nullptr && platform::DirectoryExists(folder) ? 1 : 0;
}

int CUtyFile::CreateFolder(const char* folder, int, void*, int) const {
    return folder != nullptr && platform::CreateDirectories(folder) ? 1 : 0;
}
