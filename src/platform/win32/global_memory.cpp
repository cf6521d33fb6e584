// Global memory blocks on Windows: the system's movable global memory.
#include "platform/global_memory.h"

#include "platform/win32/windows_api.h"

namespace platform {
namespace {

::HGLOBAL Native(HGLOBAL block) {
    return reinterpret_cast<::HGLOBAL>(block);
}

}  // namespace

HGLOBAL GlobalAlloc(std::size_t size) {
    // A movable block of size 0 would be allocated discarded and could not be locked.
    return reinterpret_cast<HGLOBAL>(
        ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size == 0 ? 1 : size));
}

void* GlobalLock(HGLOBAL block) {
    return block == nullptr ? nullptr : ::GlobalLock(Native(block));
}

bool GlobalUnlock(HGLOBAL block) {
    return block != nullptr && ::GlobalUnlock(Native(block)) != 0;
}

void GlobalFree(HGLOBAL block) {
    if (block != nullptr) {
        ::GlobalFree(Native(block));
    }
}

std::size_t GlobalSize(HGLOBAL block) {
    return block == nullptr ? 0 : ::GlobalSize(Native(block));
}

}  // namespace platform
