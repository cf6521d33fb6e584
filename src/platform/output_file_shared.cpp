// The output file's buffering and its writer thread, the naming of its temporary file and the
// choice of leftovers, the same on every system; the system calls are in output_os.
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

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

// Writes the buffers an OutputFile fills, on a thread of its own and in order, so that the
// formatting goes on while the system writes. Every kWritebackBytes it starts the written
// bytes on their way to the disk and waits for the stretch before (output_os::Writeback).
// The first failing write is kept; later buffers are then dropped unwritten.
class BackgroundWriter {
public:
    BackgroundWriter(int fd, std::size_t buffer_size) : fd_(fd) {
        for (int i = 0; i < kBuffers - 1; ++i) {
            free_.emplace_back(new char[buffer_size]);
        }
        thread_ = std::thread([this] { Run(); });
    }
    // Stops the thread; what is still queued is dropped.
    ~BackgroundWriter() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            drop_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Queues the first size bytes of full for writing and gives back an empty buffer of the
    // same size, waiting while every buffer is queued. false once a write has failed.
    bool Swap(std::unique_ptr<char[]>* buffer, std::size_t size) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty() || failed_; });
        if (failed_) {
            return false;
        }
        if (size > 0) {
            queue_.push_back({std::move(*buffer), size});
            *buffer = std::move(free_.back());
            free_.pop_back();
            changed_.notify_all();
        }
        return true;
    }

    // Waits until everything queued is written; false with the first failure's kind and
    // reason when a write failed.
    bool Drain(FileError* kind, std::string* reason) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return (queue_.empty() && !writing_) || failed_; });
        if (failed_) {
            *kind = kind_;
            *reason = reason_;
            return false;
        }
        return true;
    }

private:
    static constexpr int kBuffers = 3;  // one filling, two written or waiting
    static constexpr std::int64_t kWritebackBytes = 8 * 1024 * 1024;

    struct Full {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };

    void Run() {
        std::int64_t written = 0;
        std::int64_t started = 0;  // the stretch from here to written is not yet started
        std::int64_t earlier = 0;  // the stretch from here to started is on its way
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return !queue_.empty() || stop_; });
            if (drop_ || queue_.empty()) {
                return;
            }
            Full full = std::move(queue_.front());
            queue_.pop_front();
            writing_ = true;
            lock.unlock();
            FileError kind = FileError::None;
            std::string reason;
            const bool ok = output_os::WriteAll(fd_, full.bytes.get(), full.size, &kind, &reason);
            if (ok) {
                written += static_cast<std::int64_t>(full.size);
                if (written - started >= kWritebackBytes) {
                    output_os::Writeback(fd_, earlier, started, written);
                    earlier = started;
                    started = written;
                }
            }
            lock.lock();
            writing_ = false;
            free_.push_back(std::move(full.bytes));
            if (!ok && !failed_) {
                failed_ = true;
                kind_ = kind;
                reason_ = std::move(reason);
                drop_ = true;
            }
            changed_.notify_all();
        }
    }

    const int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Full> queue_;
    std::vector<std::unique_ptr<char[]>> free_;
    bool writing_ = false;
    bool stop_ = false;
    bool drop_ = false;
    bool failed_ = false;
    FileError kind_ = FileError::None;
    std::string reason_;
    std::thread thread_;
};

OutputFile::OutputFile() = default;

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
        buffer_.reset(new char[kBufferSize]);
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
    // Through the buffers, a buffer's worth at a time: the writer thread keeps the order.
    while (buffered_ + bytes.size() > kBufferSize) {
        const std::size_t part = kBufferSize - buffered_;
        std::memcpy(buffer_.get() + buffered_, bytes.data(), part);
        buffered_ += part;
        bytes.remove_prefix(part);
        if (!FlushBuffer()) {
            return false;
        }
    }
    if (!bytes.empty()) {
        std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
        buffered_ += bytes.size();
    }
    return true;
}

bool OutputFile::FlushBuffer() {
    if (failed()) {
        return false;
    }
    if (!writer_) {
        writer_ = std::make_unique<BackgroundWriter>(fd_, kBufferSize);
    }
    if (!writer_->Swap(&buffer_, buffered_)) {
        std::string reason;
        writer_->Drain(&error_kind_, &reason);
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
    std::string reason;
    // A file of one buffer is written here; a longer one's last buffer goes after the others.
    const bool written =
        writer_    ? FlushBuffer() && writer_->Drain(&error_kind_, &reason)
        : failed() ? false
                   : output_os::WriteAll(fd_, buffer_.get(), buffered_, &error_kind_, &reason);
    if (!written) {
        if (error_.empty()) {
            error_ = "cannot write " + temp_path_ + ": " + reason;
        }
        const FileResult error = write_error();
        Abandon();
        return error;
    }
    writer_.reset();
    const int fd = fd_;
    fd_ = -1;
    FileResult result =
        output_os::Replace(fd, temp_path_, target_, SplitPath(target_).folder, keep_);
    Close();
    return result;
}

void OutputFile::Abandon() {
    writer_.reset();  // stops the writer thread before its file goes
    if (fd_ >= 0) {
        output_os::Discard(fd_, temp_path_);
        fd_ = -1;
    }
    Close();
}

void OutputFile::Close() {
    target_.clear();
    temp_path_.clear();
    buffer_.reset();
    buffered_ = 0;
    error_.clear();
    error_kind_ = FileError::None;
    keep_ = -1;
}

}  // namespace platform
