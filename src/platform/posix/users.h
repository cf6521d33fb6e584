// The system's users by number, for the messages that name who owns a file or folder. Linux
// only. Errors: none; a number without a name is named by its number.
#pragma once

#include <string>

namespace platform::posix {

// "name" of a user by number, "uid N" when the number has no name.
std::string UserName(unsigned uid);

}  // namespace platform::posix
