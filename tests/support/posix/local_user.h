// A second local user for the tests that try what another user on the machine can do (plant a
// file in a shared folder, read ours while it is written): "kavjnl20", made when it is missing
// and the tests run as root; programs are run as that user through setpriv.
#pragma once

#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

inline constexpr const char* kSecondUserName = "kavjnl20";
inline constexpr const char* kSetprivPath = "/usr/bin/setpriv";

struct LocalUser {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

inline std::optional<LocalUser> FindLocalUser(const char* name) {
    if (const passwd* pw = ::getpwnam(name); pw != nullptr) {
        return LocalUser{name, pw->pw_uid, pw->pw_gid};
    }
    return std::nullopt;
}

// The second user, made when missing (a user left by an earlier run is taken as it is; copies
// of the suite making it at the same moment wait for each other). nullopt with *why when the
// tests cannot act as another user here.
inline std::optional<LocalUser> SecondLocalUser(std::string* why) {
    if (::geteuid() != 0 || ::access(kSetprivPath, X_OK) != 0) {
        *why = "needs root and setpriv to act as another user";
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (auto user = FindLocalUser(kSecondUserName)) {
            return user;
        }
        const std::string command = std::string("useradd --system --no-create-home --shell ") +
                                    "/usr/sbin/nologin " + kSecondUserName + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) {
            // Another copy may hold the user database's lock, or have made the user just now.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    *why = std::string("cannot make the local user ") + kSecondUserName;
    return std::nullopt;
}

// The start of an argv that runs the rest as the user, without supplementary groups.
inline std::vector<std::string> AsUser(const LocalUser& user) {
    return {kSetprivPath, "--reuid=" + std::to_string(user.uid),
            "--regid=" + std::to_string(user.gid), "--clear-groups", "--"};
}

}  // namespace testing_support
