// A file that replaces its target only when it is complete: the bytes go to a temporary file
// in the target's folder and are renamed over the target on Commit, after the data have been
// flushed and synced; the folder is synced after the rename. Without Commit (Abandon, or the
// object going away) the temporary file is removed and an old target stays exactly as it was.
// A replaced file keeps its permission bits.
//
// Only a plain file, or a name where nothing is yet, is a target: a folder, a device or a pipe
// is refused, and so is a file that is read-only (no write permission for anyone, or none for
// this user), as Windows refuses to replace one.
//
// Temporary files are named ".NAME.XXXXXXXX.tmp", readable by their writer's user alone until
// complete, and held locked while they are written; the lock goes with the writer's process.
// Open removes the temporary files of the same target that no live writer holds (those of a
// run that was killed), never one being written.
//
// Writes are buffered (1 MiB): no system call per Write. From the first full buffer on, a full
// buffer goes to a writer thread of the file's own while the next one fills, and every few
// megabytes the thread starts the written data on their way to the disk, so that the sync of
// Commit finds little left to do. A file of one buffer is written by Commit alone.
// Errors: Open and Commit answer a FileResult with the kind of failure, naming the path and
// the system's reason; a failed write is kept (Write answers false from then on, once the
// writer thread has met it) and makes Commit fail. Nothing is thrown. A target that is a
// symbolic link is replaced by the new file, not written through.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class BackgroundWriter;

// What kind of failure a file operation met, as a message to the user can name it.
enum class FileError {
    None,
    FolderNotWritable,   // the folder (or its file system) takes no new file from this user
    ReadOnlyFile,        // the target is a read-only file
    NotAFile,            // the target is a folder, a device, a pipe or a socket
    NameTooLong,         // the name or the path is longer than the file system takes
    DiskFull,            // no room (or quota) left
    NotFound,            // the folder does not exist
    InvalidName,         // the name holds characters the file system does not take
    InUse,               // another program holds the file, so it cannot be replaced
    NotReady,            // the drive has no medium or does not answer
    DeviceError,         // the disk failed to read or write
    ReadOnlyFileSystem,  // the target's file system (its disk) takes no change
    NoMemory,            // no memory was left for the work
    Other,               // anything else: description says what
};

// The outcome of a file operation: ok, or the kind and a description of what failed. An ok
// result may carry a note of something that went wrong without undoing the operation.
struct FileResult {
    bool ok = true;
    FileError error = FileError::None;
    std::string description;  // what failed (the system's words); empty when ok
    std::string note;         // an ok result's remark, empty when none
    int system_code = 0;      // the system's error number (errno, GetLastError); 0 when none

    explicit operator bool() const { return ok; }
    static FileResult Ok() { return {}; }
    static FileResult Error(FileError kind, std::string text, int code = 0) {
        return {false, kind, std::move(text), {}, code};
    }
};

class OutputFile {
public:
    OutputFile();
    // Abandons an open file that was not committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file beside target, closed to other users while it is written
    // (mode 0600); Commit gives the complete file the permission bits of an existing target,
    // else mode 0666 less the umask. Leftover temporary files of the target whose writer is
    // gone are removed first (also this user's that only another user holds). Fails when a file is
    // already open, the target is empty, ends in a separator, is no plain file or is read-only, or
    // the folder does not take the file. The target itself is not touched.
    FileResult Open(const std::string& target);

    // Appends bytes. false when no file is open or a write has failed (then or before).
    bool Write(std::string_view bytes) {
        if (fd_ >= 0 && error_.empty() && !bytes.empty() &&
            bytes.size() <= kBufferSize - buffered_) {
            std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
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
                   ? buffer_.get() + buffered_
                   : nullptr;
    }
    void Take(std::size_t k) { buffered_ += k; }

    // Writes what is buffered, syncs the data, closes the temporary file and renames it over
    // the target, then syncs the folder. On failure before the rename the temporary file is
    // removed and the target is unchanged. Once renamed the file is written: a folder that
    // cannot be synced (tried twice) gives an ok result with a note. The object is closed
    // afterwards in every case.
    FileResult Commit();

    // Removes the temporary file; the target stays as it was. Nothing happens when closed.
    void Abandon();

    bool is_open() const { return fd_ >= 0; }
    bool failed() const { return !error_.empty(); }
    // The failed write's kind and reason; ok while no write has failed.
    FileResult write_error() const {
        return failed() ? FileResult::Error(error_kind_, error_) : FileResult::Ok();
    }
    const std::string& target() const { return target_; }
    // The temporary file's path while open, empty otherwise.
    const std::string& temporary_path() const { return temp_path_; }

private:
    static constexpr std::size_t kBufferSize = 1024 * 1024;

    // Write for the bytes that do not fit the buffer (and the cases that fail).
    bool WriteUnbuffered(std::string_view bytes);
    // Hands the buffer to the writer thread (started on the first call) and takes an empty
    // one; false when a write failed.
    bool FlushBuffer();
    void Close();

    int fd_ = -1;
    std::unique_ptr<BackgroundWriter> writer_;  // while open
    std::string target_;
    std::string temp_path_;
    std::unique_ptr<char[]> buffer_;  // kBufferSize bytes while open
    std::size_t buffered_ = 0;        // bytes of buffer_ waiting to be written
    std::string error_;               // the first write failure, empty while none
    FileError error_kind_ = FileError::None;
    int keep_ = -1;  // what the complete file keeps of the target (CheckTarget's)
};

// Whether a file can be written at target, as Open answers it; nothing is left behind (a
// temporary file is made and removed). For checking a path before the work that writes it.
inline FileResult CheckOutputTarget(const std::string& target) {
    OutputFile probe;
    return probe.Open(target);
}

}  // namespace platform
