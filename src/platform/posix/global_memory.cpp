/*
 * Keeps a block as a heap object with its bytes, requested size and lock count; the handle is the
 * pointer to that object, valid until GlobalFree, which ignores the count.
 */
#include "platform/global_memory.h"

#include <new>

namespace platform {

struct GlobalBlockData {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
    int locks = 0;
};

HGLOBAL GlobalAlloc(std::size_t size) {
    auto* block = new (std::nothrow) GlobalBlockData;
    if (block == nullptr) {
        return nullptr;
    }
    // Zero-filled, with one byte for size 0 so that GlobalLock has an address to return;
    // GlobalSize still says 0.
    block->bytes.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]());
    if (!block->bytes) {
        delete block;
        return nullptr;
    }
    block->size = size;
    return block;
}

void* GlobalLock(HGLOBAL block) {
    if (block == nullptr) {
        return nullptr;
    }
    ++block->locks;
    return block->bytes.get();
}

bool GlobalUnlock(HGLOBAL block) {
    if (block == nullptr || block->locks == 0) {
        return false;
    }
    // True while locks remain: after two locks, the first unlock gives true and the second false.
    return --block->locks > 0;
}

void GlobalFree(HGLOBAL block) {
    delete block;
}

std::size_t GlobalSize(HGLOBAL block) {
    return block ? block->size : 0;
}

}  // namespace platform
