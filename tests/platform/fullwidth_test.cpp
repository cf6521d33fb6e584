// The full-width mapping: every single-byte value against the Unicode full-width forms (checked
// through the CP932 conversion, not through our own table), the forms the house plan fixes,
// and the composition of voiced and semi-voiced marks.
#include "platform/fullwidth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cp932.h"

namespace {

// UTF-8 of one code point.
std::string Utf8(char32_t cp) {
    // Handles code points up to U+FFFF, at most three bytes, which is enough for the characters
    // used here. For example U+FF21 gives 0xEF, 0xBC, 0xA1.
    std::string s;
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return s;
}

using testing_support::Sjis;

// The full-width characters of the half-width katakana 0xA1 to 0xDF, in byte order.
const std::vector<std::string>& FullWidthKana() {
    static const std::vector<std::string> kana = [] {
        const std::u32string text =
            U"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
            U"ハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
        std::vector<std::string> out;
        // The text is UTF-32, so each element is one whole character and its position is the byte
        // value minus 0xA1.
        for (char32_t cp : text) {
            out.push_back(Utf8(cp));
        }
        return out;
    }();
    return kana;
}

TEST(FullWidth, EverySingleByteValue) {
    // 0xE0 - 0xA1 = 63 entries. A missing or extra character would shift the lookup below or run
    // it past the end.
    ASSERT_EQ(FullWidthKana().size(), 0xE0u - 0xA1u);
    for (int b = 0; b <= 0xFF; ++b) {
        // Built with an explicit length, so byte 0 gives a string of one byte and not an empty
        // one.
        const std::string input(1, static_cast<char>(b));
        std::string expected;
        if (b == 0x20) {
            expected = Sjis(Utf8(U'\u3000'));
        } else if (b >= 0x21 && b <= 0x7E) {
            // ASCII and the full-width forms run in the same order: 'A' is 0x41, and 0xFF01 + 0x20
            // = U+FF21.
            expected = Sjis(Utf8(static_cast<char32_t>(0xFF01 + (b - 0x21))));
        } else if (b >= 0xA1 && b <= 0xDF) {
            // For example 0xB1 is index 16, the full-width ア.
            expected = Sjis(FullWidthKana()[static_cast<std::size_t>(b - 0xA1)]);
        } else {
            expected = input;  // control, lead and undefined bytes are no character to map
        }
        EXPECT_EQ(platform::ToFullWidth(input), expected) << "byte 0x" << std::hex << b;
        const std::uint16_t code = platform::FullWidthOf(static_cast<unsigned char>(b));
        // An unchanged byte is one without a full-width form, which FullWidthOf reports as 0.
        if (expected == input) {
            EXPECT_EQ(code, 0) << "byte 0x" << std::hex << b;
        } else {
            ASSERT_EQ(expected.size(), 2u);
            // The first byte is the high one: 0x81, 0x40 becomes 0x8140. The casts keep bytes
            // above 0x7F from turning negative where char is signed.
            EXPECT_EQ(code, (static_cast<unsigned char>(expected[0]) << 8) |
                                static_cast<unsigned char>(expected[1]))
                << "byte 0x" << std::hex << b;
        }
    }
}

// Compares with literal codes, independent of the conversion the previous test relies on. CP932
// has more than one code for some characters, so a change of the chosen one shows up here.
TEST(FullWidth, FormsFixedByTheHousePlan) {
    struct Case {
        const char* id;
        unsigned char byte;
        std::uint16_t code;
    };
    const Case cases[] = {
        {"apostrophe", 0x27, 0xFA56}, {"quote", 0x22, 0xFA57}, {"backslash", 0x5C, 0x815F},
        {"tilde", 0x7E, 0x8160},      {"grave", 0x60, 0x814D}, {"space", 0x20, 0x8140},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::FullWidthOf(c.byte), c.code) << c.id;
    }
}

TEST(FullWidth, TextsWithMarksAndDoubleByteCharacters) {
    struct Case {
        const char* id;
        const char* input_utf8;
        const char* expected_utf8;
    };
    // A half-width kana and its mark are two single bytes that merge into one double-byte
    // character. Where no composed form exists, as with ｱﾞ or ｶﾟ, the kana and the mark are
    // widened separately.
    const Case cases[] = {
        {"letters", "ABC", "ＡＢＣ"},
        {"voiced", "ｶﾞｷﾞｸﾞｹﾞｺﾞ", "ガギグゲゴ"},
        {"voiced_ta_row", "ﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞ", "ダヂヅデド"},
        {"voiced_and_semi_voiced_ha_row", "ﾊﾞﾊﾟﾋﾞﾋﾟﾌﾞﾌﾟﾍﾞﾍﾟﾎﾞﾎﾟ", "バパビピブプベペボポ"},
        {"vu", "ｳﾞ", "ヴ"},
        {"mark_without_composed_form", "ｱﾞﾅﾟ", "ア゛ナ゜"},
        {"semi_voiced_ka", "ｶﾟ", "カ゜"},
        {"lone_marks", "ﾞﾟ", "゛゜"},
        {"double_byte_unchanged", "株式会社ﾐﾄﾞﾘ", "株式会社ミドリ"},
        {"mixed", "(有)ﾔﾏﾀﾞ 1-2", "（有）ヤマダ　１－２"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToFullWidth(Sjis(c.input_utf8)), Sjis(c.expected_utf8)) << c.id;
    }
}

TEST(FullWidth, InvalidSequencesPassUnchanged) {
    struct Case {
        const char* id;
        std::string input;
        std::string expected;
    };
    // In the first case 'A' becomes 0x82 0x60 and the final 0x82 is kept. In the second, a 0x5C
    // taken by itself would become 0x815F and destroy the character.
    const Case cases[] = {
        // A lead byte at the end stays alone; a 0x5C second byte belongs to its character.
        {"lone_lead_at_end", "A\x82", "\x82\x60\x82"},
        {"sjis_5c_trail", "\x95\x5C", "\x95\x5C"},
        {"lead_with_invalid_second", "\x82\x0A", "\x82\x0A"},
        {"control_bytes", "\t\r\n", "\t\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ToFullWidth(c.input), c.expected) << c.id;
    }
}

}  // namespace
