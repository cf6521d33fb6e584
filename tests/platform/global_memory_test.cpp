/*
 * Checks memory blocks reached through handles: they start zero-filled, keep one address while
 * locks are counted, and a null handle is accepted by lock and free. GlobalBlock wraps such a
 * block as its owner, so the tests also follow it through a move and an early release.
 */
#include "platform/global_memory.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(GlobalMemory, BlocksAreZeroFilledAndLockNests) {
    HGLOBAL h = GlobalAlloc(31230);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalSize(h), 31230u);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(bytes, nullptr);
    for (std::size_t i = 0; i < 31230; ++i) {
        ASSERT_EQ(bytes[i], 0) << i;
    }
    EXPECT_EQ(GlobalLock(h), bytes);
    EXPECT_TRUE(GlobalUnlock(h));   // still locked once
    EXPECT_FALSE(GlobalUnlock(h));  // now unlocked
    EXPECT_FALSE(GlobalUnlock(h));
    GlobalFree(h);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);
    GlobalFree(nullptr);
}

TEST(GlobalMemory, ImpossibleSizeGivesNull) {
    // Half the range of size_t is more than can be allocated; failure must show as a null handle.
    EXPECT_EQ(GlobalAlloc(static_cast<std::size_t>(-1) / 2), nullptr);
}

TEST(GlobalBlock, ReleasesOnEveryWayOut) {
    GlobalBlock block(100);
    ASSERT_TRUE(block);
    auto* p = static_cast<char*>(block.Lock());
    ASSERT_NE(p, nullptr);
    p[99] = 'x';
    GlobalBlock moved = std::move(block);
    // The move leaves the source empty, so a single owner remains to release the block.
    EXPECT_FALSE(block);
    EXPECT_EQ(static_cast<char*>(moved.address())[99], 'x');
    moved.Reset();
    EXPECT_FALSE(moved);
    EXPECT_EQ(moved.address(), nullptr);
}

}  // namespace
}  // namespace platform
