// The system calls under the transcript file, one implementation per system
// (posix/transcript.cpp, win32/transcript.cpp); the lines and their writing are shared
// (transcript_shared.cpp). Internal to the platform library.
#pragma once

#include <cstddef>

namespace platform::transcript_os {

// Writes up to size bytes at the end of the open transcript file: how many, 0 or less when the
// write failed (an interrupted write is tried again).
long WriteSome(int fd, const char* data, std::size_t size);

void CloseFile(int fd);

}  // namespace platform::transcript_os
