// The output file's buffering and the naming of its temporary file, the same on every
// system; the system calls are in output_os.
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/output_file_os.h"

namespace platform {
namespace {

// With the leading dot and the 13 characters of the suffix, a temporary name is at most 114 bytes,
// below the usual limit of 255 on Linux.
constexpr std::size_t kMaxNameStem = 100;  // bytes of the target name kept in the temporary one
// Only a name that is already taken uses up an attempt; another failure ends Open at once.
constexpr int kNameAttempts = 100;

// The folder part of a path ("." for a bare name) and the name part.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const std::size_t separator = FindLastSeparator(path);
    if (separator == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        // A root keeps its separator ("/", "C:\" on Windows): without it, it would name
        // another folder.
        const bool root = separator == 0 ||
                          (separator == 2 && IsAbsolutePath(std::string_view(path).substr(0, 3)));
        *folder = path.substr(0, root ? separator + 1 : separator);
        *name = path.substr(separator + 1);
    }
}

}  // namespace

OutputFile::~OutputFile() {
    Abandon();
}

FileResult OutputFile::Open(const std::string& target) {
    if (is_open()) {
        return FileResult::Error("a file is already open: " + target_);
    }
    std::string folder;
    std::string name;
    SplitPath(target, &folder, &name);
    // A target ending in a separator leaves an empty name, and "." and ".." name folders.
    if (name.empty() || name == "." || name == "..") {
        return FileResult::Error("not a file path: " + target);
    }
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        // The temporary file shares the target's folder because a rename cannot cross file
        // systems.
        const std::string temp =
            JoinPath(folder, "." + output_os::NameStem(name, kMaxNameStem) + suffix);
        bool exists = false;
        std::string error;
        const int fd = output_os::CreateNew(temp, &exists, &error);
        if (fd >= 0) {
            // Members are set only once the file exists, so a failed Open leaves the object
            // closed.
            fd_ = fd;
            target_ = target;
            temp_path_ = temp;
            buffer_.assign(kBufferSize, '\0');
            buffered_ = 0;
            error_.clear();
            return FileResult::Ok();
        }
        if (!exists) {
            return FileResult::Error("cannot create a file in " + folder + ": " + error);
        }
    }
    return FileResult::Error("no free temporary name in " + folder);
}

bool OutputFile::WriteUnbuffered(std::string_view bytes) {
    if (!is_open() || failed()) {
        return false;
    }
    // With 600,000 bytes buffered, 500,000 more would pass 1,048,576, so the old bytes are written
    // first and the new ones start an empty buffer.
    if (buffered_ + bytes.size() > kBufferSize) {
        if (!FlushBuffer()) {
            return false;
        }
        // A piece of a whole buffer or more skips the copy; the flush just before keeps the bytes
        // in order.
        if (bytes.size() >= kBufferSize) {
            std::string error;
            if (!output_os::WriteAll(fd_, bytes.data(), bytes.size(), &error)) {
                error_ = "cannot write " + temp_path_ + ": " + error;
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
    std::string error;
    if (!output_os::WriteAll(fd_, buffer_.data(), buffered_, &error)) {
        error_ = "cannot write " + temp_path_ + ": " + error;
        return false;
    }
    // Reached only after a full write; on a failure error_ stays set and refuses later writes.
    buffered_ = 0;
    return true;
}

FileResult OutputFile::Commit() {
    if (!is_open()) {
        return FileResult::Error("no file is open");
    }
    if (!FlushBuffer()) {
        // Copied first, because Abandon ends in Close, which clears error_.
        const std::string error = error_;
        Abandon();
        return FileResult::Error(error);
    }
    const int fd = fd_;
    // Replace closes the descriptor on success and failure alike, so the object lets go of it
    // first and a later Abandon cannot close it twice.
    fd_ = -1;
    FileResult result = output_os::Replace(fd, temp_path_, target_);
    // The paths are cleared only now, since Replace takes them by reference.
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

// Leaves fd_ alone: Commit and Abandon have it at -1 before they call this.
void OutputFile::Close() {
    target_.clear();
    temp_path_.clear();
    buffer_.clear();
    buffer_.shrink_to_fit();
    buffered_ = 0;
    error_.clear();
}

}  // namespace platform
