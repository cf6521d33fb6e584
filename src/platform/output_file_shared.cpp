// The output file's buffering, the naming of its temporary file and the choice of leftovers,
// the same on every system; the system calls are in output_os.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/output_file_os.h"
#include "platform/text.h"

namespace platform {
namespace {

constexpr std::size_t kMaxNameStem = 100;  // bytes of the target name kept in the temporary one
constexpr int kNameAttempts = 100;
constexpr std::size_t kRandomDigits = 8;  // hexadecimal digits of a temporary name
constexpr std::string_view kTempSuffix = ".tmp";

// The folder part of a path ("." for a bare name) and the name part.
struct PathParts {
    std::string folder;
    std::string name;
};

PathParts SplitPath(std::string_view path) {
    const std::size_t separator = FindLastSeparator(path);
    if (separator == std::string_view::npos) {
        return {".", std::string(path)};
    }
    // A root keeps its separator ("/", "C:\" on Windows): without it, it would name another
    // folder.
    const bool root = separator == 0 || (separator == 2 && IsAbsolutePath(path.substr(0, 3)));
    return {std::string(path.substr(0, root ? separator + 1 : separator)),
            std::string(path.substr(separator + 1))};
}

// Whether name is a temporary name of the stem: "." stem "." eight hex digits ".tmp".
bool IsTemporaryName(std::string_view name, std::string_view stem) {
    const std::size_t digits = stem.size() + 2;
    if (name.size() != digits + kRandomDigits + kTempSuffix.size() || name[0] != '.' ||
        name.substr(1, stem.size()) != stem || name[digits - 1] != '.' ||
        name.substr(digits + kRandomDigits) != kTempSuffix) {
        return false;
    }
    const std::string_view hex = name.substr(digits, kRandomDigits);
    return std::all_of(hex.begin(), hex.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// Removes the stem's temporary files in folder whose writers are gone; a file being written
// stays.
void RemoveLeftovers(const std::string& folder, std::string_view stem) {
    for (const std::string& name : output_os::FolderNames(folder)) {
        if (IsTemporaryName(name, stem)) {
            output_os::RemoveIfUnheld(JoinPath(folder, name));
        }
    }
}

}  // namespace

OutputFile::~OutputFile() {
    Abandon();
}

FileResult OutputFile::Open(const std::string& target) {
    if (is_open()) {
        return FileResult::Error(FileError::Other,
                                 "a file is already open: " + NativeToUtf8(target_));
    }
    const auto [folder, name] = SplitPath(target);
    if (name.empty() || name == "." || name == "..") {
        return FileResult::Error(FileError::NotAFile, "not a file path: " + NativeToUtf8(target));
    }
    int keep = -1;
    if (FileResult checked = output_os::CheckTarget(target, &keep); !checked) {
        return checked;
    }
    const std::string stem = output_os::NameStem(name, kMaxNameStem);
    RemoveLeftovers(folder, stem);
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
        std::string temp_name = ".";
        temp_name.append(stem).append(".").append(digits).append(kTempSuffix);
        const std::string temp = JoinPath(folder, temp_name);
        bool taken = false;
        FileResult error;
        const int fd = output_os::CreateHeld(temp, folder, target, keep, &taken, &error);
        if (fd < 0) {
            if (!taken) {
                return error;
            }
            continue;
        }
        fd_ = fd;
        keep_ = keep;
        target_ = target;
        temp_path_ = temp;
        buffer_.assign(kBufferSize, '\0');
        buffered_ = 0;
        error_.clear();
        error_kind_ = FileError::None;
        return FileResult::Ok();
    }
    return FileResult::Error(FileError::Other, "no free temporary name in " + NativeToUtf8(folder));
}

bool OutputFile::WriteUnbuffered(std::string_view bytes) {
    if (!is_open() || failed()) {
        return false;
    }
    if (buffered_ + bytes.size() > kBufferSize) {
        if (!FlushBuffer()) {
            return false;
        }
        if (bytes.size() >= kBufferSize) {
            std::string reason;
            if (!output_os::WriteAll(fd_, bytes.data(), bytes.size(), &error_kind_, &reason)) {
                error_ = "cannot write " + temp_path_ + ": " + reason;
                return false;
            }
            return true;
        }
    }
    if (!bytes.empty()) {
        std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
        buffered_ += bytes.size();
    }
    return true;
}

bool OutputFile::FlushBuffer() {
    if (failed()) {
        return false;
    }
    std::string reason;
    if (!output_os::WriteAll(fd_, buffer_.data(), buffered_, &error_kind_, &reason)) {
        error_ = "cannot write " + temp_path_ + ": " + reason;
        return false;
    }
    buffered_ = 0;
    return true;
}

FileResult OutputFile::Commit() {
    if (!is_open()) {
        return FileResult::Error(FileError::Other, "no file is open");
    }
    if (!FlushBuffer()) {
        const FileResult error = write_error();
        Abandon();
        return error;
    }
    const int fd = fd_;
    fd_ = -1;
    FileResult result =
        output_os::Replace(fd, temp_path_, target_, SplitPath(target_).folder, keep_);
    Close();
    return result;
}

void OutputFile::Abandon() {
    if (fd_ >= 0) {
        output_os::Discard(fd_, temp_path_);
        fd_ = -1;
    }
    Close();
}

void OutputFile::Close() {
    target_.clear();
    temp_path_.clear();
    buffer_.clear();
    buffer_.shrink_to_fit();
    buffered_ = 0;
    error_.clear();
    error_kind_ = FileError::None;
    keep_ = -1;
}

}  // namespace platform
