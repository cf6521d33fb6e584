// The owning block, the same on every system.
#include "platform/global_memory.h"

namespace platform {

GlobalBlock& GlobalBlock::operator=(GlobalBlock&& other) noexcept {
    // Without this check, assigning a block to itself would free it in Reset and lose its
    // contents.
    if (this != &other) {
        Reset();
        handle_ = other.handle_;
        address_ = other.address_;
        other.handle_ = nullptr;
        other.address_ = nullptr;
    }
    return *this;
}

void* GlobalBlock::Lock() {
    // Holds at most one lock per object: a repeated call returns the same address, so one Unlock
    // is enough.
    if (address_ == nullptr) {
        address_ = GlobalLock(handle_);
    }
    return address_;
}

void GlobalBlock::Unlock() {
    if (address_ != nullptr) {
        GlobalUnlock(handle_);
        address_ = nullptr;
    }
}

void GlobalBlock::Reset() {
    Unlock();
    GlobalFree(handle_);
    handle_ = nullptr;
}

}  // namespace platform
