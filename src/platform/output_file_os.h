// The system calls under OutputFile, one implementation per system (output_file.cpp on
// Linux, win32/output_file.cpp on Windows); the buffering and the naming of the temporary
// file are shared (output_file_common.cpp). Internal to the platform library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/output_file.h"

namespace platform::output_os {

// The first bytes of a file name, at most max_bytes, not ending inside a character.
std::string NameStem(std::string_view name, std::size_t max_bytes);

// Creates the file for writing, refusing one that exists (then *exists is set). The
// descriptor, or -1 with *error the reason.
int CreateNew(const std::string& path, bool* exists, std::string* error);

// Writes all bytes; false with *error the reason.
bool WriteAll(int fd, const char* data, std::size_t size, std::string* error);

// Makes the data last, closes fd and puts the temporary file in the target's place, then
// makes the replacement last. On a failure before the replacement the temporary file is
// removed and the target stays as it was.
FileResult Replace(int fd, const std::string& temp, const std::string& target);

// Closes fd and removes the temporary file.
void Discard(int fd, const std::string& temp);

}  // namespace platform::output_os
