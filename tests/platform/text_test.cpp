#include "platform/text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Cp932, RoundTripsJapaneseText) {
    const std::string utf8 = "株式会社みどり農園 ﾄﾗｸﾀｰ ＡＢＣ ～ ＼";
    const auto cp932 = Utf8ToCp932(utf8);
    ASSERT_TRUE(cp932.has_value());
    EXPECT_EQ(Cp932ToUtf8(*cp932), utf8);
}

TEST(Cp932, BackslashAndTildeAreAscii) {
    // The CP932 table keeps 0x5C and 0x7E as the ASCII backslash and tilde.
    EXPECT_EQ(Utf8ToCp932("a\\b~c"), std::string("a\\b~c"));
    EXPECT_EQ(Utf8ToCp932("表"), std::string("\x95\x5C"));
}

TEST(Cp932, RefusesInsteadOfReplacing) {
    EXPECT_FALSE(Utf8ToCp932("emoji \xF0\x9F\x98\x80").has_value());
    EXPECT_FALSE(Utf8ToCp932("\xC3\xA9").has_value());      // é has no CP932 form
    EXPECT_FALSE(Utf8ToCp932("\xFF\xFE").has_value());      // not UTF-8
    EXPECT_FALSE(Cp932ToUtf8("\x81").has_value());          // lead byte without trail
    EXPECT_EQ(Cp932ToUtf8Lossy("a\x81"), "a\xEF\xBF\xBD");  // display form
}

// CP932's one-way entries would change the text: ¥ would reach the file as a backslash,
// 〜 as ～. Such characters are refused and named, with what to write instead.
TEST(Cp932, RefusesCharactersThatWouldNotComeBack) {
    struct Case {
        const char* text;
        const char* character;  // the first one refused
        const char* suggestion;
    } cases[] = {
        {"¥100ショップ", "¥", "￥"}, {"a‾b", "‾", "￣"},
        {"〜", "〜", "～"},          {"−5", "−", "－"},
        {"ab¢", "¢", "￠"},          {"OK ￥ then ¥", "¥", "￥"},
        {"café", "é", ""},           {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", ""},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Utf8ToCp932(c.text).has_value()) << c.text;
        const auto found = FindUnrepresentable(c.text);
        ASSERT_TRUE(found.has_value()) << c.text;
        EXPECT_EQ(found->character, c.character) << c.text;
        EXPECT_EQ(found->suggestion, c.suggestion) << c.text;
    }
    EXPECT_EQ(DescribeUnrepresentable(*FindUnrepresentable("¥1")),
              "“¥” (U+00A5) cannot be kept in Shift_JIS (CP932); use the full-width “￥” instead");
    EXPECT_EQ(DescribeUnrepresentable(*FindUnrepresentable("a\xFF")),
              "the byte 0xFF is not UTF-8 text");
    EXPECT_FALSE(FindUnrepresentable("￥100 ～ ＼ \\ ~ 表").has_value());
}

// Every character of the Basic Multilingual Plane that converts comes back unchanged.
TEST(Cp932, EveryAcceptedCharacterRoundTrips) {
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        std::string utf8;
        if (cp < 0x800) {
            utf8 = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xE0 | cp >> 12), static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                    static_cast<char>(0x80 | (cp & 0x3F))};
        }
        if (const auto cp932 = Utf8ToCp932(utf8)) {
            ASSERT_EQ(Cp932ToUtf8(*cp932), utf8) << "U+" << std::hex << static_cast<unsigned>(cp);
        }
    }
}

// Into a field's bytes: the same bytes as the text form when they fit, nothing when they do
// not fit or have no CP932 form; a byte past the room is never written.
TEST(Cp932, IntoAFieldWritesWhatFitsOnly) {
    struct Case {
        const char* id;
        std::string utf8;
        std::size_t room;
        bool fits;
    } cases[] = {
        {"ascii exactly", "abc", 3, true},
        {"ascii one short", "abcd", 3, false},
        {"double-byte exactly", "農園", 4, true},
        {"double-byte cut", "農園", 3, false},
        {"half-width kana", "ﾄﾗｸﾀｰ", 5, true},
        {"empty", "", 0, true},
        {"no CP932 form", "caf\xC3\xA9", 8, false},
        {"beyond the plane", "\xF0\x9F\x98\x80", 8, false},
        {"not UTF-8", "a\xFF", 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string field(c.room + 1, '#');
        const auto n = Utf8ToCp932Into(c.utf8, std::span<char>(field.data(), c.room));
        ASSERT_EQ(n.has_value(), c.fits);
        EXPECT_EQ(field.back(), '#');
        if (c.fits) {
            EXPECT_EQ(field.substr(0, *n), Utf8ToCp932(c.utf8).value());
        }
    }
}

TEST(SjisByteType, JudgesEachByteFromTheStart) {
    // "表" is 0x95 0x5C: its second byte looks like a backslash.
    const std::string s = std::string("a\x95\x5C") + "\x81\x40" + "b";
    struct Case {
        std::size_t pos;
        SjisByte expected;
    } cases[] = {{0, SjisByte::Single}, {1, SjisByte::Lead},  {2, SjisByte::Trail},
                 {3, SjisByte::Lead},   {4, SjisByte::Trail}, {5, SjisByte::Single},
                 {6, SjisByte::Illegal}};
    for (const Case& c : cases) {
        EXPECT_EQ(SjisByteType(s, c.pos), c.expected) << "position " << c.pos;
    }
    // 0x81 0x81: the second 0x81 is a trail byte, not the start of a character.
    EXPECT_EQ(SjisByteType("\x81\x81", 1), SjisByte::Trail);
    // A lead byte at the end has no second byte.
    EXPECT_EQ(SjisByteType("ab\x95", 2), SjisByte::Illegal);
    // Half-width katakana are single bytes.
    EXPECT_EQ(SjisByteType("\xB6\xDE", 1), SjisByte::Single);
}

TEST(SjisPrefix, NeverSplitsACharacter) {
    const std::string s =
        "ab\x95\x5C"
        "c";
    EXPECT_EQ(SjisPrefix(s, 3), "ab");
    EXPECT_EQ(SjisPrefix(s, 4), "ab\x95\x5C");
    EXPECT_EQ(SjisPrefix(s, 10), s);
    EXPECT_EQ(SjisPrefix(s, 0), "");
}

TEST(SjisWholeCharacters, DropsOnlyALeadByteLeftWithoutItsSecondByte) {
    struct Case {
        std::string cut;
        std::string kept;
    } cases[] = {
        {"ab\x95", "ab"},              // 表 cut after its first byte
        {"ab\x95\x5C", "ab\x95\x5C"},  // 表 whole: its 0x5C is no lead byte
        {"\x81\x81", "\x81\x81"},      // the second 0x81 is a trail byte
        {"\x81\x81\x81", "\x81\x81"},  // judged from the start
        {"a\xB6", "a\xB6"},            // half-width ｶ is one byte
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SjisWholeCharacters(c.cut), c.kept);
    }
}

TEST(Fields, SetFieldRefusesWhatDoesNotFit) {
    char field[5];
    EXPECT_TRUE(SetField(field, "abcd"));
    EXPECT_EQ(FieldText(field), "abcd");
    EXPECT_FALSE(SetField(field, "abcde"));
    EXPECT_EQ(FieldText(field), "");
    EXPECT_TRUE(FieldEmpty(field));
    char full[3] = {'x', 'y', 'z'};  // no NUL: the whole array
    EXPECT_EQ(FieldText(full), "xyz");
}

}  // namespace
}  // namespace platform
