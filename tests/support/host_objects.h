// The global library objects of a run, made for one test over a real accounting database:
// g_jet_access opened on the database and its data set chosen, g_conv, g_ymd, g_kumisen,
// g_kaikei and g_den_modify; all deleted and the pointers cleared again afterwards.
#pragma once

#include <memory>
#include <string>

class CJetAccess;

namespace testing_support {

class ScopedHostObjects {
public:
    // Opens the database (access word "TOBI") and chooses data_id; fails the current test
    // when that does not work. A jet given here replaces the real one (for a fake that
    // injects failures); it must already be set up to read the database.
    ScopedHostObjects(const std::string& database_path, const std::string& data_id,
                      std::unique_ptr<CJetAccess> jet = nullptr);
    ~ScopedHostObjects();
    ScopedHostObjects(const ScopedHostObjects&) = delete;
    ScopedHostObjects& operator=(const ScopedHostObjects&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

}  // namespace testing_support
