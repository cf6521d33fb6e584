// The kind order of the straight-line and declining-balance lines: the one-pass sort gives
// the order of inserting each line before the first line of a greater kind_no.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"

namespace {

// Checks CKavHjn_G_Kai::SortLinesByKind against a slow insertion walk run on the same ledger. A
// test fills one list in ledger order and sorts it, gives the same ledger to InsertionWalk, and
// compares the two results position by position. Sorting by kind alone is not enough: lines of
// equal kind must keep their ledger order, which seq makes visible. The second test repeats this
// with real schedule records and compares them byte by byte.
struct Line {
    std::int8_t kind_no;
    std::uint32_t seq;  // ledger order
};

template <typename Record>
using List = platform::RecordArray<Record>;

// The builders' insertion walk, line by line in ledger order (quadratic; the reference).
template <typename Record>
List<Record> InsertionWalk(const std::vector<Record>& ledger) {
    List<Record> list;
    for (const Record& line : ledger) {
        std::size_t at = 0;
        // Equal kinds are passed over, so a line lands behind the earlier lines of its kind; with
        // < ties would come out reversed. Kinds 3, 1, 3 give 1, first 3, second 3.
        while (at < list.GetCount() && list.GetAt(at).kind_no <= line.kind_no) {
            ++at;
        }
        list.InsertAt(at, line);
    }
    return list;
}

// The fixed seed makes a failing ledger repeatable. The draw is made in int because the standard
// distribution is not defined for byte types; lo and hi must stay within -128 to 127 for the cast
// to keep the value.
std::vector<Line> RandomLedger(std::size_t n, int lo, int hi, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> kind(lo, hi);
    std::vector<Line> ledger;
    for (std::size_t i = 0; i < n; ++i) {
        ledger.push_back({static_cast<std::int8_t>(kind(random)), static_cast<std::uint32_t>(i)});
    }
    return ledger;
}

TEST(SortLinesByKindTest, SameOrderAsTheInsertionWalk) {
    struct Case {
        const char* id;
        std::vector<Line> ledger;
    } cases[] = {
        {"empty", {}},
        {"one line", {{5, 0}}},
        {"all one kind", RandomLedger(50, 3, 3, 1)},
        {"already in order", {{-2, 0}, {0, 1}, {0, 2}, {9, 3}}},
        {"reversed", {{9, 0}, {4, 1}, {0, 2}, {-1, 3}, {-128, 4}}},
        {"few kinds, many ties", RandomLedger(3000, -3, 3, 2)},
        {"the whole signed byte range", RandomLedger(3000, -128, 127, 3)},
        {"the ledger's kinds", RandomLedger(997, 0, 11, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        List<Line> sorted;
        for (const Line& line : c.ledger) {
            sorted.Add(line);
        }
        CKavHjn_G_Kai::SortLinesByKind(sorted);
        const List<Line> walked = InsertionWalk(c.ledger);
        // The loop below indexes both lists by one count, so unequal lengths must end the test
        // here.
        ASSERT_EQ(sorted.GetCount(), walked.GetCount());
        for (std::size_t i = 0; i < sorted.GetCount(); ++i) {
            ASSERT_EQ(sorted.GetAt(i).kind_no, walked.GetAt(i).kind_no) << "line " << i;
            ASSERT_EQ(sorted.GetAt(i).seq, walked.GetAt(i).seq) << "line " << i;
        }
    }
}

TEST(SortLinesByKindTest, ScheduleRecordsMoveWhole) {
    // The real line kind: every byte of a line goes with its kind_no.
    std::vector<S_TEIRITU_MEI> ledger;
    for (int i = 0; i < 40; ++i) {
        S_TEIRITU_MEI line{};
        // Gives the kinds -2, 0, 2, -1, 1 in turn, eight lines of each over the 40, so there are
        // negative kinds and many ties.
        line.kind_no = static_cast<std::int8_t>((i * 7) % 5 - 2);
        // The running number makes each record unique, so the byte comparison also notices two
        // swapped lines of one kind.
        std::snprintf(line.name_1, sizeof line.name_1, "%d", i);
        std::snprintf(line.col_5100, sizeof line.col_5100, "%d", i * 3);
        ledger.push_back(line);
    }
    List<S_TEIRITU_MEI> sorted;
    for (const S_TEIRITU_MEI& line : ledger) {
        sorted.Add(line);
    }
    CKavHjn_G_Kai::SortLinesByKind(sorted);
    const List<S_TEIRITU_MEI> walked = InsertionWalk(ledger);
    ASSERT_EQ(sorted.GetCount(), walked.GetCount());
    for (std::size_t i = 0; i < sorted.GetCount(); ++i) {
        EXPECT_EQ(std::memcmp(&sorted.GetAt(i), &walked.GetAt(i), sizeof(S_TEIRITU_MEI)), 0)
            << "line " << i;
    }
}

}  // namespace
