#include "hostlib/value_mgr.h"

#include "hostlib/config.h"

namespace {
// The library's singleton, as the value manager is one per process.
std::unique_ptr<CValueMgr>& Singleton() {
    static std::unique_ptr<CValueMgr> instance;
    return instance;
}
}  // namespace

CValueMgr::CValueMgr() : edition_(hostlib::LoadProgramConfig().edition) {}

CValueMgr* CValueMgr::Instance() {
    auto& instance = Singleton();
    if (!instance) {
        instance.reset(new CValueMgr());
    }
    return instance.get();
}

void CValueMgr::Set(const char* product_name, int flags) {
    product_name_ = product_name ? product_name : "";
    flags_ = flags;
}

int CValueMgr::GetOSType() const {
    return 3;
}

void CValueMgr::Release() {
    Singleton().reset();
}
