#include "hostlib/value_mgr.h"

#include "hostlib/config.h"

namespace {
// The library's singleton, as the value manager is one per process. Its holder is never
// destroyed, so global objects destroyed at process end (the application object) can still
// reach and release it whatever the order of destruction.
std::unique_ptr<CValueMgr>& Singleton() {
    static auto* instance = new std::unique_ptr<CValueMgr>();
    return *instance;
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
