// What the profile files of both systems (posix/profile.cpp, win32/profile.cpp) take from the
// shared half (profile_shared.cpp). Internal to the platform library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::profile_os {

// Says on standard error that the profile at path is larger than kProfileMaxBytes and that
// its defaults are used.
void ReportTooLarge(const std::string& path);

// Copies at most size - 1 bytes of value and a NUL into out (size at least 1); the bytes
// copied, the NUL not counted.
std::size_t CopyValue(std::string_view value, char* out, std::size_t size);

}  // namespace platform::profile_os
