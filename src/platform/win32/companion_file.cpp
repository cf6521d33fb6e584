// The companion files on Windows: the folders' access rights keep other users' files out of a
// user's folders, and the ownership rules of Linux have no counterpart here, so every file is
// allowed.
#include "platform/companion_file.h"

namespace platform {

CompanionCheck CompanionCheck::Before(const std::string& database, const std::string& companion,
                                      bool /*play_back*/) {
    CompanionCheck check;
    check.database_ = database;
    check.path_ = companion;
    check.trust_ = CompanionTrust::kAllowed;
    return check;
}

bool CompanionCheck::StillAllowed() const {
    return true;
}

std::string CompanionCheck::Describe() const {
    return {};
}

}  // namespace platform
