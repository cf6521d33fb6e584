// Puts the test process's current directory back when the scope ends, also when an assertion
// leaves the test early: the tests after it resolve relative names against the directory
// ctest started them in.
#pragma once

#include <string>

#include "platform/files.h"

namespace testing_support {

class ScopedCurrentDirectory {
public:
    // Keeps the current directory; the code under test may change it.
    ScopedCurrentDirectory() : saved_(platform::CurrentDirectory()) {}
    // Keeps the current directory and changes to path; ok() says whether that worked.
    explicit ScopedCurrentDirectory(const std::string& path) : ScopedCurrentDirectory() {
        ok_ = platform::SetCurrentDirectory(path);
    }
    ~ScopedCurrentDirectory() { platform::SetCurrentDirectory(saved_); }
    ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
    ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = true;
};

}  // namespace testing_support
