// The asset-kind name table, space stripping and the era-date conversion.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "aggregate/builder_support.h"
#include "support/test_db.h"

namespace {

using aggregate_test::RunFixture;
using aggregate_test::Sjis;

// Builds the sample data set with only its kind names replaced. The array index becomes the kind
// number, which the tests below rely on.
hostlib::DataSetRow WithKinds(const std::array<std::string, kKindCount>& names) {
    hostlib::DataSetRow set = testing_support::SampleDataSet();
    set.kind_names = names;
    return set;
}

TEST(KindTableTest, NamesRecognisedWithTheirSpacesRemoved) {
    struct Case {
        const char* id;
        const char* name;  // as the data set gives it
        const char* kept;  // the entry's name
        int recognised;
    };
    // Row i is fed in as kind i and checked again at index i. Every slot needs a row: one left out
    // would hold a null name, and assigning that to a std::string is undefined.
    const Case cases[kKindCount] = {
        {"standard name", "建物", "建物", 1},
        {"half-width spaces around and between", " 建 物 ", "建物", 1},
        {"full-width spaces around and between", "　建　物　", "建物", 1},
        {"a further character", "建物等", "建物等", 0},
        {"empty", "", "", 0},
        {"half-width katakana", "ｹﾝﾁｸﾌﾞﾂ", "ｹﾝﾁｸﾌﾞﾂ", 0},
        // 14 bytes once stripped: longer than any standard name, not kept.
        {"longer than 12 bytes", "建物附属設備等", "", 0},
        {"12-byte standard name", "建物 附属設備", "建物附属設備", 1},
        {"same standard name twice (1)", "機械装置", "機械装置", 1},
        {"same standard name twice (2)", "機械装置", "機械装置", 1},
        {"same other name twice (1)", "繰延資産", "繰延資産", 0},
        {"same other name twice (2)", "繰延資産", "繰延資産", 0},
    };
    std::array<std::string, kKindCount> names;
    for (int i = 0; i < kKindCount; ++i) {
        names[i] = cases[i].name;
    }
    RunFixture run(WithKinds(names), {});
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    ASSERT_NE(kai->kinds(), nullptr);
    for (int i = 0; i < kKindCount; ++i) {
        SCOPED_TRACE(cases[i].id);
        EXPECT_EQ(aggregate_test::Utf8(kai->kinds()[i].name), cases[i].kept);
        EXPECT_EQ(kai->kinds()[i].recognised, cases[i].recognised);
        // The rest of the record is zeroed, so the kind number alone decides the answer, which
        // must agree with the table's own flag for that index.
        S_GENKA genka{};
        genka.kind_no = static_cast<std::int8_t>(i);
        EXPECT_EQ(kai->IsStdKind(genka), cases[i].recognised);
    }
    // Valid kind numbers run from 0 to 11. These are the neighbours on both sides and the largest
    // int8_t, and each must give 0 rather than index past the table.
    for (const std::int8_t outside : {std::int8_t{-1}, std::int8_t{12}, std::int8_t{127}}) {
        S_GENKA genka{};
        genka.kind_no = outside;
        EXPECT_EQ(kai->IsStdKind(genka), 0) << static_cast<int>(outside);
    }
}

TEST(KindTableTest, EveryStandardNameIsRecognised) {
    const char* const standard[] = {
        "建物",       "建物附属設備", "構築物", "改装費",     "機械装置", "船舶",
        "車両運搬具", "器具備品",     "工具",   "航空機",     "権利金",   "借地権",
        "出資金",     "役員貸付金",   "創業費", "試験研究費", "保証金"};
    // 17 names in two data sets of 12 kinds.
    for (std::size_t first = 0; first < std::size(standard); first += kKindCount) {
        std::array<std::string, kKindCount> names;
        // The first pass takes names 0 to 11, the second 12 to 16, leaving its last seven slots
        // empty. The check after the run uses the same bound, because an empty name is not
        // recognised.
        for (std::size_t i = 0; i < kKindCount && first + i < std::size(standard); ++i) {
            names[i] = standard[first + i];
        }
        RunFixture run(WithKinds(names), {});
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        for (std::size_t i = 0; i < kKindCount && first + i < std::size(standard); ++i) {
            EXPECT_EQ(kai->kinds()[i].recognised, 1) << standard[first + i];
        }
    }
}

// Shift_JIS must be read from the first byte on. In ｱ ｲ the katakana are single bytes above 0x7F,
// and taking one for a lead byte would swallow the space after it. A lead byte followed by the
// terminator is dropped, not paired with it.
TEST(KindTableTest, StripSpacesWalksCharactersFromTheStart) {
    struct Case {
        const char* id;
        std::string source;
        std::string stripped;
    } cases[] = {
        {"both kinds of space", Sjis(" 器具　備品 "), Sjis("器具備品")},
        // 堰 is 0x89 0x81: its second byte and the '@' after it are no full-width space.
        {"trail byte 0x81 before '@'", Sjis("堰@"), Sjis("堰@")},
        {"half-width katakana stay", Sjis("ｱ ｲ"), Sjis("ｱｲ")},
        {"only spaces", Sjis(" 　 "), ""},
        {"lead byte without its second byte", std::string("A\x88"), "A"},
    };
    for (const Case& c : cases) {
        // StripSpaces is given no size, so this buffer must hold the longest source and its
        // terminator.
        char out[64] = {};
        CKavHjn_G_Kai::StripSpaces(c.source.c_str(), out);
        EXPECT_EQ(std::string(out), c.stripped) << c.id;
    }
}

TEST(ConvWarekiDateTest, EraNameYearMonthDay) {
    struct Case {
        std::int32_t date;
        const char* era;
        short year, month, day;
    } cases[] = {
        {20190430, "平成", 31, 4, 30},
        {20190501, "令和", 1, 5, 1},
        {20240229, "令和", 6, 2, 29},
        {19890107, "昭和", 64, 1, 7},
        {0, "", 0, 0, 0},  // no era holds it
    };
    RunFixture run;
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // Two double-byte characters and the terminator fill the five bytes. The filler here and
        // the -1 values below expose any output left unwritten, which matters most for date 0.
        char era[5] = {'x', 'x', 'x', 'x', 'x'};
        short year = -1;
        short month = -1;
        short day = -1;
        // The result is 1 even for date 0, so only the empty era name and the zeros show that no
        // era matched.
        EXPECT_EQ(kai->ConvWarekiDate(c.date, era, &year, &month, &day), 1);
        EXPECT_EQ(aggregate_test::Utf8(era), c.era);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

}  // namespace
