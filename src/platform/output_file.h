// A file that replaces its target only when it is complete: the bytes go to a temporary file
// in the target's folder and are renamed over the target on Commit, after the data have been
// flushed and synced; the folder is synced after the rename. Without Commit (Abandon, or the
// object going away) the temporary file is removed and an old target stays exactly as it was.
//
// Writes are buffered (64 KiB): no system call per Write.
// Errors: Open and Commit answer a FileResult naming the path and the system's reason; a
// failed write is kept (Write answers false from then on) and makes Commit fail. Nothing is
// thrown. A target that is a symbolic link is replaced by the new file, not written through.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace platform {

// The outcome of a file operation: ok, or a description of what failed.
struct FileResult {
    bool ok = true;
    std::string description;  // empty when ok

    explicit operator bool() const { return ok; }
    static FileResult Ok() { return {}; }
    static FileResult Error(std::string text) { return {false, std::move(text)}; }
};

class OutputFile {
public:
    OutputFile() = default;
    // Abandons an open file that was not committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file beside target (mode 0666 less the umask). Fails when a file
    // is already open, the target is empty or ends in a separator, or the folder does not
    // allow it. The target itself is not touched.
    FileResult Open(const std::string& target);

    // Appends bytes. false when no file is open or a write has failed (then or before).
    bool Write(std::string_view bytes) {
        if (fd_ >= 0 && error_.empty() && !bytes.empty() &&
            bytes.size() <= kBufferSize - buffered_) {
            std::memcpy(buffer_.data() + buffered_, bytes.data(), bytes.size());
            buffered_ += bytes.size();
            return true;
        }
        return WriteUnbuffered(bytes);
    }

    // Writing in place, for a writer that renders straight into the buffer: the address of n
    // free bytes at the buffer's end when they are there without writing anything out (null
    // when not, when no file is open or a write has failed); Take(k) then appends the first k
    // of them, k at most n, as Write would have.
    char* Room(std::size_t n) {
        return fd_ >= 0 && error_.empty() && n <= kBufferSize - buffered_
                   ? buffer_.data() + buffered_
                   : nullptr;
    }
    void Take(std::size_t k) { buffered_ += k; }

    // Writes what is buffered, syncs the data, closes the temporary file and renames it over
    // the target, then syncs the folder. On failure before the rename the temporary file is
    // removed and the target is unchanged; a failure to sync the folder after the rename is
    // reported too (the new file is in place, its lasting is not assured). The object is
    // closed afterwards in every case.
    FileResult Commit();

    // Removes the temporary file; the target stays as it was. Nothing happens when closed.
    void Abandon();

    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return !error_.empty(); }
    const std::string& target() const { return target_; }
    // The temporary file's path while open, empty otherwise.
    const std::string& temporary_path() const { return temp_path_; }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // Write for the bytes that do not fit the buffer (and the cases that fail).
    bool WriteUnbuffered(std::string_view bytes);
    bool FlushBuffer();
    void Close();

    int fd_ = -1;
    std::string target_;
    std::string temp_path_;
    std::string buffer_;        // kBufferSize bytes while open
    std::size_t buffered_ = 0;  // bytes of buffer_ waiting to be written
    std::string error_;         // the first write failure, empty while none
};

}  // namespace platform
