/*
 * Runs RecordArray through adding, inserting, replacing and removing plain records, checking order
 * by each record's number. The death tests then show that a position outside the list ends the
 * process with a message naming the operation.
 */
#include "platform/record_array.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct Line {
    int kind;
    char text[4];
};

TEST(RecordArray, KeepsOrderThroughInsertAndRemove) {
    RecordArray<Line> list;
    EXPECT_TRUE(list.IsEmpty());
    list.Add({1, "a"});
    list.Add({3, "c"});
    list.InsertAt(1, {2, "b"});
    list.InsertAt(3, {4, "d"});  // at the count: appends
    ASSERT_EQ(list.GetCount(), 4u);
    // Inserting 2 between 1 and 3 and then 4 at the end gives 1, 2, 3, 4, so each position holds
    // its index plus one.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetAt(static_cast<std::size_t>(i)).kind, i + 1);
    }
    list.RemoveAt(0);
    EXPECT_EQ(list.GetAt(0).kind, 2);
    list.SetAt(0, {9, "z"});
    EXPECT_EQ(list.GetAt(0).kind, 9);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
}

TEST(RecordArrayDeathTest, PositionOutsideTheListStopsTheProgram) {
    RecordArray<Line> list;
    list.Add({1, "a"});
    EXPECT_DEATH(list.GetAt(1), "GetAt at position 1, but the list holds 1");
    EXPECT_DEATH(list.RemoveAt(5), "RemoveAt");
    EXPECT_DEATH(list.InsertAt(2, {2, "b"}), "InsertAt");
}

}  // namespace
}  // namespace platform
