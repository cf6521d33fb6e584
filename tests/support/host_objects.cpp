#include "support/host_objects.h"

#include <gtest/gtest.h>

#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/kaikei.h"
#include "hostlib/kumisen.h"
#include "hostlib/ymd.h"

namespace testing_support {

ScopedHostObjects::ScopedHostObjects(const std::string& database_path, const std::string& data_id,
                                     std::unique_ptr<CJetAccess> jet) {
    if (!jet) {
        jet = std::make_unique<CJetAccess>();
    }
    jet->SetDatabasePath(database_path);
    const short init = jet->Init("TOBI", 0, 0, nullptr);
    EXPECT_EQ(init, kJetOk) << "opening " << database_path;
    const short open = init == kJetOk ? jet->OpenDataSet(data_id) : init;
    EXPECT_EQ(open, kJetOk) << "choosing " << data_id;
    g_jet_access = jet.release();
    g_conv = new CConv();
    g_ymd = new CYmd();
    g_kumisen = new CKumiSen(g_jet_access, 0);
    g_kaikei = new CKaikei(g_jet_access, g_ymd, g_kumisen);
    g_den_modify = new CDenModify(g_jet_access, g_kaikei);
    g_kaikei->SetDenModClass(g_den_modify);
    ok_ = init == kJetOk && open == kJetOk;
}

ScopedHostObjects::~ScopedHostObjects() {
    delete g_jet_access;
    g_jet_access = nullptr;
    delete g_conv;
    g_conv = nullptr;
    delete g_ymd;
    g_ymd = nullptr;
    delete g_kaikei;
    g_kaikei = nullptr;
    delete g_den_modify;
    g_den_modify = nullptr;
    delete g_kumisen;
    g_kumisen = nullptr;
}

}  // namespace testing_support
