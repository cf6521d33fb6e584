// A lock that runs of the component take in turn: a run holds the program's real markers, so
// two at once would refuse each other. Held for the object's lifetime; shared by every test
// process of this user (a lock file in the temporary folder).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

#include "platform/files.h"

namespace testing_support {

class RunLock {
public:
    RunLock() {
        const std::string path =
            platform::TempDirectory() + "/kavhjn-e2e-" + std::to_string(::getuid()) + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_EX);
        }
    }
    ~RunLock() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace testing_support
