/*
 * Builds the global library objects in dependency order: the database access object is opened and
 * published in g_jet_access before MakeLibraryObjects runs, and the destructor deletes the lot.
 */
#include "support/host_objects.h"

#include <gtest/gtest.h>

#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/library_objects.h"

namespace testing_support {

ScopedHostObjects::ScopedHostObjects(const std::string& database_path, const std::string& data_id,
                                     std::unique_ptr<CJetAccess> jet) {
    if (!jet) {
        jet = std::make_unique<CJetAccess>();
    }
    jet->SetDatabasePath(database_path);
    const short init = jet->Init("TOBI", 0, 0, nullptr);
    EXPECT_EQ(init, kJetOk) << "opening " << database_path;
    // After a failed Init its code is carried over, so OpenDataSet is not called on an unopened
    // database.
    const short open = init == kJetOk ? jet->OpenDataSet(data_id) : init;
    EXPECT_EQ(open, kJetOk) << "choosing " << data_id;
    // From here the global owns the object, even when opening failed.
    g_jet_access = jet.release();
    EXPECT_EQ(hostlib::MakeLibraryObjects(), 1);
    ok_ = init == kJetOk && open == kJetOk;
}

ScopedHostObjects::~ScopedHostObjects() {
    hostlib::DeleteLibraryObjects();
}

}  // namespace testing_support
