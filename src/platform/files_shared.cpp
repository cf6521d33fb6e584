// The file services that are the same on every system: paths joined, the environment, the
// whole-file reads over the system's open and read (files_os), the folder walk of OwnFolders
// and InputFile's count against its bound.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/files_os.h"
#include "platform/shown_text.h"

namespace platform {

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // OwnFolders builds its path through this one name at a time. A folder that already ends in a
    // separator, such as a root, gets no second one.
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

namespace {

// Closes an open file (files_os) when the scope ends.
class OpenFile {
public:
    // Takes over the open file. kNoFile is accepted too, so the result of a failed open can be
    // passed straight in and asked about with ok().
    explicit OpenFile(std::intptr_t file) : file_(file) {}
    ~OpenFile() {
        if (file_ != files_os::kNoFile) {
            files_os::CloseFile(file_);
        }
    }
    // A copy would close the same number twice, and by the second time it could belong to another
    // file.
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    bool ok() const { return file_ != files_os::kNoFile; }
    std::intptr_t get() const { return file_; }

private:
    std::intptr_t file_;
};

// Reads the open file to its end, at most max_bytes (a larger content gives nothing and
// *too_large when refuse_larger, else its first max_bytes).
std::optional<std::string> ReadToEnd(std::intptr_t file, std::size_t max_bytes, bool refuse_larger,
                                     bool* too_large) {
    // One byte beyond the bound tells a file that just fits from one that is too large. With
    // max_bytes 10 the limit is 11: a 10-byte file ends at 10 and passes, while an eleventh byte
    // proves the excess. At the largest size_t the addition would wrap to 0 and nothing would be
    // read, so the bound is used as it is.
    const std::size_t limit =
        refuse_larger && max_bytes != static_cast<std::size_t>(-1) ? max_bytes + 1 : max_bytes;
    std::string content;
    // The size is only a hint for refusing early and reserving memory. A pipe has none, and some
    // system files report 0 although they have content, so the loop below reads to the real end in
    // every case.
    if (const std::optional<std::uint64_t> size = files_os::PlainFileSize(file);
        size && *size > 0) {
        if (refuse_larger && *size > max_bytes) {
            *too_large = true;  // known without reading it
            return std::nullopt;
        }
        content.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*size, limit)));
    }
    std::vector<char> chunk(65536);
    while (content.size() < limit) {
        // Asking for no more than what is left keeps content within the limit. With a limit of
        // 70000 and full reads, the first asks for 65536 bytes and the second for 4464.
        const std::size_t want = std::min(chunk.size(), limit - content.size());
        const std::optional<std::size_t> got = files_os::ReadSome(file, chunk.data(), want);
        if (!got) {
            return std::nullopt;
        }
        if (*got == 0) {
            break;
        }
        content.append(chunk.data(), *got);
    }
    // Catches what the size check could not: a pipe, or a file that grew after its size was taken.
    // too_large is written only when refuse_larger is set, which is why ReadFile may pass null for
    // it.
    if (refuse_larger && content.size() > max_bytes) {
        *too_large = true;
        return std::nullopt;
    }
    return content;
}

// Lets a caller report the reason and return nullopt in one statement; a caller that does not want
// the reason passes null.
std::optional<std::string> Fail(ReadError* error, ReadError why) {
    if (error != nullptr) {
        *error = why;
    }
    return std::nullopt;
}

// Reads path whole; own_only: a plain file of the user's, not through a link of its name.
std::optional<std::string> ReadBounded(const std::string& path, std::size_t max_bytes,
                                       bool own_only, ReadError* error) {
    if (error != nullptr) {
        *error = ReadError::kNone;
    }
    std::intptr_t opened = files_os::kNoFile;
    if (const ReadError why = files_os::OpenToReadWhole(path, own_only, &opened);
        why != ReadError::kNone) {
        return Fail(error, why);
    }
    // Owns the file from here on, so it is closed on every return below.
    const OpenFile file(opened);
    bool too_large = false;
    std::optional<std::string> content = ReadToEnd(file.get(), max_bytes, true, &too_large);
    if (!content) {
        // ReadToEnd returns nullopt for both failures, and only the flag tells an excess from a
        // failed read.
        return Fail(error, too_large ? ReadError::kTooLarge : ReadError::kUnreadable);
    }
    return content;
}

}  // namespace

std::optional<std::string> ReadFile(const std::string& path, std::size_t max_bytes) {
    if (!FileExists(path)) {
        return std::nullopt;
    }
    const OpenFile file(files_os::OpenToRead(path));
    if (!file.ok()) {
        return std::nullopt;
    }
    // A file larger than max_bytes is cut here, not refused: the caller gets its first max_bytes
    // and no sign that more followed.
    return ReadToEnd(file.get(), max_bytes, false, nullptr);
}

std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t max_bytes,
                                         ReadError* error) {
    return ReadBounded(path, max_bytes, false, error);
}

std::optional<std::string> ReadOwnFile(const std::string& path, std::size_t max_bytes,
                                       ReadError* error) {
    return ReadBounded(path, max_bytes, true, error);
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
    // Drops trailing separators, so "/home/u//" becomes "/home/u". A lone "/" stays because of the
    // size check, and a drive root such as "C:\" because "C:" alone would mean the current folder
    // of that drive.
    while (path.size() > 1 && EndsWithSeparator(path) && !(path.size() == 3 && path[1] == ':')) {
        path.pop_back();
    }
    while (!relative.empty()) {
        // Without a separator find gives npos, which min turns into the whole rest. "a//b" yields
        // "a", then an empty name that is skipped, then "b".
        const std::size_t end = std::min(relative.find(kPathSeparator), relative.size());
        const std::string_view name = relative.substr(0, end);
        relative.remove_prefix(std::min(end + 1, relative.size()));
        if (name.empty()) {
            continue;
        }
        path = JoinPath(path, name);
        // Parents come before children, so each folder is made inside one that has already passed.
        // The first problem ends the walk, and folders made before it stay. The base is not passed
        // to MakeOwnFolder itself.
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
    // An object used again lets go of its earlier file first; the counts then start at zero for
    // the new one.
    Close();
    size_ = 0;
    read_ = 0;
    max_bytes_ = max_bytes;
}

void InputFile::Close() {
    if (handle_ != files_os::kNoFile) {
        files_os::CloseFile(handle_);
        // Marks the object as closed, so a second Close, from the destructor for instance, does
        // nothing and a later Read returns nullopt.
        handle_ = files_os::kNoFile;
    }
}

std::optional<std::size_t> InputFile::Read(char* buffer, std::size_t size) {
    if (handle_ == files_os::kNoFile) {
        return std::nullopt;
    }
    const std::optional<std::size_t> got = files_os::ReadSome(handle_, buffer, size);
    if (!got) {
        error_ = ReadError::kUnreadable;
        Close();
        return std::nullopt;
    }
    // The end of the file comes back as 0, which is distinct from the nullopt of a failure.
    return Counted(*got);
}

std::optional<std::size_t> InputFile::Counted(std::size_t got) {
    read_ += got;
    // The total counts, not the single read. With a bound of 100, reads of 60 and 60 make 120: the
    // second returns nullopt although its bytes are in the buffer, and the file is closed. Exactly
    // 100 still passes.
    if (read_ > max_bytes_) {
        error_ = ReadError::kTooLarge;
        size_ = read_;
        Close();
        return std::nullopt;
    }
    return got;
}

}  // namespace platform
