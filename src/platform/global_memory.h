// Movable global memory blocks: the bulk buffers of the program (the ledger batch, the
// support-file text) are allocated zero-filled, locked while used and freed on every way out.
//
// Errors: GlobalAlloc returns a null handle when the memory cannot be had; GlobalLock
// returns null for a null or freed handle. GlobalBlock frees its block when it goes away.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

struct GlobalBlockData;
using HGLOBAL = GlobalBlockData*;

// Allocates size bytes, zero-filled. A null result means that the memory is not there.
HGLOBAL GlobalAlloc(std::size_t size);
// Locks the block and returns its address; locks nest. Null for a null handle.
void* GlobalLock(HGLOBAL block);
// Undoes one lock; returns true while the block stays locked.
bool GlobalUnlock(HGLOBAL block);
// Frees the block (locked or not); null is accepted.
void GlobalFree(HGLOBAL block);
// The block's size in bytes, 0 for null.
std::size_t GlobalSize(HGLOBAL block);

// Owns one block; locks it for its lifetime when asked.
class GlobalBlock {
public:
    GlobalBlock() = default;
    explicit GlobalBlock(std::size_t size) : handle_(GlobalAlloc(size)) {}
    ~GlobalBlock() { Reset(); }
    GlobalBlock(GlobalBlock&& other) noexcept : handle_(other.handle_), address_(other.address_) {
        other.handle_ = nullptr;
        other.address_ = nullptr;
    }
    GlobalBlock& operator=(GlobalBlock&& other) noexcept;
    GlobalBlock(const GlobalBlock&) = delete;
    GlobalBlock& operator=(const GlobalBlock&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    HGLOBAL handle() const { return handle_; }

    // Locks the block; null when it cannot be locked. Unlocked again by Unlock or Reset.
    void* Lock();
    void Unlock();
    void* address() const { return address_; }
    std::size_t size() const { return GlobalSize(handle_); }

    // Unlocks and frees the block.
    void Reset();

private:
    HGLOBAL handle_ = nullptr;
    void* address_ = nullptr;
};

}  // namespace platform
