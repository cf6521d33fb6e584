// The system calls under the file services that the shared files build on, one
// implementation per system (posix/files.cpp, win32/files.cpp). Internal to the platform
// library.
#pragma once

#include <optional>
#include <string>

namespace platform::files_os {

// Makes the folder at path when it is missing (closed to others where the system has modes),
// and says why it is no folder of this user's reached through no link of its own name; nullopt
// when it is one.
std::optional<std::string> MakeOwnFolder(const std::string& path);

}  // namespace platform::files_os
