// Gives this process, and every program it starts, a runtime folder of its own for the
// program's markers and host windows, so that a test's runs never meet those of a component
// running elsewhere on the machine under the same user (another copy of the suite, a user's
// own run). Restores the previous folder when destroyed.
#pragma once

#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace testing_support {

class PrivateRuntime {
public:
    PrivateRuntime() : env_("XDG_RUNTIME_DIR", dir_.path()) {}

    // The folder $XDG_RUNTIME_DIR names (0700, this user's).
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
    ScopedEnv env_;
};

}  // namespace testing_support
