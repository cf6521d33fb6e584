#include "platform/output_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/files.h"

namespace platform {
namespace {

constexpr std::size_t kMaxNameStem = 100;  // bytes of the target name kept in the temporary one
constexpr int kNameAttempts = 100;

std::string Reason(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// The folder part of a path ("." for a bare name) and the name part.
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
    const auto slash = path.rfind(kPathSeparator);
    if (slash == std::string::npos) {
        *folder = ".";
        *name = path;
    } else {
        *folder = slash == 0 ? std::string(1, kPathSeparator) : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

// The first bytes of name, not ending inside a UTF-8 sequence.
std::string NameStem(const std::string& name) {
    std::size_t n = std::min(name.size(), kMaxNameStem);
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) {
        --n;
    }
    return name.substr(0, n);
}

bool WriteAll(int fd, const char* data, std::size_t size, int* error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            *error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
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
    if (name.empty() || name == "." || name == "..") {
        return FileResult::Error("not a file path: " + target);
    }
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
        const std::string temp = JoinPath(folder, "." + NameStem(name) + suffix);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            target_ = target;
            temp_path_ = temp;
            buffer_.assign(kBufferSize, '\0');
            buffered_ = 0;
            error_.clear();
            return FileResult::Ok();
        }
        if (errno != EEXIST) {
            return FileResult::Error(Reason("cannot create a file in", folder, errno));
        }
    }
    return FileResult::Error("no free temporary name in " + folder);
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
            int error = 0;
            if (!WriteAll(fd_, bytes.data(), bytes.size(), &error)) {
                error_ = Reason("cannot write", temp_path_, error);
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
    int error = 0;
    if (!WriteAll(fd_, buffer_.data(), buffered_, &error)) {
        error_ = Reason("cannot write", temp_path_, error);
        return false;
    }
    buffered_ = 0;
    return true;
}

FileResult OutputFile::Commit() {
    if (!is_open()) {
        return FileResult::Error("no file is open");
    }
    if (!FlushBuffer()) {
        const std::string error = error_;
        Abandon();
        return FileResult::Error(error);
    }
    if (::fsync(fd_) != 0) {
        const int error = errno;
        Abandon();
        return FileResult::Error(Reason("cannot sync", target_, error));
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp_path_.c_str());
        Close();
        return FileResult::Error(Reason("cannot close", target_, error));
    }
    if (::rename(temp_path_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp_path_.c_str());
        const std::string target = target_;
        Close();
        return FileResult::Error(Reason("cannot replace", target, error));
    }
    std::string folder;
    std::string name;
    SplitPath(target_, &folder, &name);
    Close();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return FileResult::Error(Reason("cannot open the folder to sync it:", folder, errno));
    }
    // Some file systems cannot sync a folder (EINVAL); the rename is then as lasting as it gets.
    int error = 0;
    if (::fsync(dir) != 0 && errno != EINVAL) {
        error = errno;
    }
    ::close(dir);
    if (error != 0) {
        return FileResult::Error(Reason("cannot sync the folder", folder, error));
    }
    return FileResult::Ok();
}

void OutputFile::Abandon() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_path_.c_str());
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
}

}  // namespace platform
