/*
 * Builds the global library objects in dependency order and deletes them again, a null pointer
 * marking an object still to be made. A call after a failure therefore resumes at the first
 * missing object.
 */
#include "hostlib/library_objects.h"

#include <new>

#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/kaikei.h"
#include "hostlib/kumisen.h"
#include "hostlib/ymd.h"

namespace hostlib {
namespace {

template <typename T>
void DeleteGlobal(T*& object) {
    // The parameter is a reference to the global pointer itself, so clearing it makes a second
    // deletion harmless.
    delete object;
    object = nullptr;
}

}  // namespace

int MakeLibraryObjects() {
    if (!g_conv && !(g_conv = new (std::nothrow) CConv())) {
        return 0;
    }
    if (!g_ymd && !(g_ymd = new (std::nothrow) CYmd())) {
        return 0;
    }
    if (!g_kumisen && !(g_kumisen = new (std::nothrow) CKumiSen(g_jet_access, 0))) {
        return 0;
    }
    if (!g_kaikei && !(g_kaikei = new (std::nothrow) CKaikei(g_jet_access, g_ymd, g_kumisen))) {
        return 0;
    }
    if (!g_den_modify && !(g_den_modify = new (std::nothrow) CDenModify(g_jet_access, g_kaikei))) {
        return 0;
    }
    // The two objects refer to each other: CDenModify's constructor takes the CKaikei, so the link
    // back can only be set afterwards.
    g_kaikei->SetDenModClass(g_den_modify);
    return 1;
}

void DeleteLibraryObjects() {
    DeleteGlobal(g_jet_access);
    DeleteGlobal(g_conv);
    DeleteGlobal(g_ymd);
    DeleteGlobal(g_kaikei);
    DeleteGlobal(g_den_modify);
    DeleteGlobal(g_kumisen);
}

}  // namespace hostlib
