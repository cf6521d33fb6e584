// The user database through getpwuid_r.
#include "platform/posix/users.h"

#include <pwd.h>

#include <vector>

namespace platform::posix {

std::string UserName(unsigned uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the number has no entry and then leaves found null, so both
    // are tested. The name lies in buffer and is copied out.
    if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0') {
        return found->pw_name;
    }
    return "uid " + std::to_string(uid);
}

}  // namespace platform::posix
