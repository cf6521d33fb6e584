// The system calls under the file services that the shared files build on, one
// implementation per system (posix/files.cpp, win32/files.cpp). Internal to the platform
// library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files.h"

namespace platform::files_os {

// An open file as InputFile keeps it: the descriptor (Linux) or the HANDLE (Windows) as a
// number; kNoFile when none.
inline constexpr std::intptr_t kNoFile = -1;

// Opens the file at path to be read whole (ReadWholeFile, ReadOwnFile): kNone and *file when
// it is open; otherwise why not (kMissing, kUnreadable, or with own_only kNotOwnFile: not a
// plain file of the user's, or reached through a link of its own name). A pipe is opened
// without waiting for its writer.
ReadError OpenToReadWhole(const std::string& path, bool own_only, std::intptr_t* file);
// Opens the file at path for reading without asking what it is (ReadFile), and without
// waiting for a pipe's writer; kNoFile when it cannot be opened.
std::intptr_t OpenToRead(const std::string& path);
// The size of the open file when it is a plain file on a disk; nullopt otherwise (a pipe).
std::optional<std::uint64_t> PlainFileSize(std::intptr_t file);
// Reads up to size bytes: how many, 0 at the end (of a pipe too, once its writer has gone);
// nullopt when the read failed.
std::optional<std::size_t> ReadSome(std::intptr_t file, char* buffer, std::size_t size);
void CloseFile(std::intptr_t file);

// Makes the folder at path when it is missing (closed to others where the system has modes),
// and says why it is no folder of this user's reached through no link of its own name; nullopt
// when it is one.
std::optional<std::string> MakeOwnFolder(const std::string& path);

}  // namespace platform::files_os
