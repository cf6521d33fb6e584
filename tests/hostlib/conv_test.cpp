// CConv: plain decimal text for the record fields, Shift_JIS copies that never split a
// character, and numbers read from text.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "hostlib/conv.h"

namespace {

// Exercises the three conversions of CConv against fixed-size buffers, where the returned count
// and the text left in the buffer are checked together. Number formatting must write the whole
// text with its NUL or return -1 and leave an empty string. Character copying may shorten the
// text, but only between characters, and returns the bytes copied. Reading numbers goes the other
// way and leaves the target variable alone when the text is refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An amount field of the schedule records: 12 characters and the NUL.
using AmountField = char[13];

// On success the result is the text length without the NUL. Values are rounded half away from zero
// to the given decimals, and a result of zero is written without a minus sign.
TEST(NotCommaStr, DoubleToPlainText) {
    struct Case {
        const char* id;
        double v;
        short dec;
        const char* text;  // nullptr: does not fit or not a number (-1, empty)
    };
    // Whether the text fits is decided after rounding: 999999999999.5 becomes 1000000000000, 13
    // digits, which with the NUL needs 14 bytes and is refused. A minus sign takes a place too, so
    // -99999999999 with its 11 digits just fits. 12345678.5 with four decimals is 12345678.5000,
    // 13 characters, and is refused. Decimal counts of -1 and 16 are refused whatever the value.
    const Case cases[] = {
        {"whole", 1234567.0, 0, "1234567"},
        {"half_up", 123456.5, 0, "123457"},
        {"half_negative", -123456.5, 0, "-123457"},
        {"below_half", 0.4999999999, 0, "0"},
        {"ulp_above_whole", 100200.00000000001, 0, "100200"},
        {"small_negative", -0.4, 0, "0"},
        {"negative_zero", -0.0, 0, "0"},
        {"negative_zero_decimals", -0.0, 3, "0.000"},
        {"small_negative_decimals", -0.0004, 3, "0.000"},
        {"binary_below_half", 2.675, 2, "2.68"},
        {"binary_below_half_3", 1.0005, 3, "1.001"},
        {"scaled_below_half", 1.005, 2, "1.01"},  // 1.005 x 100 = 100.49999999999999
        {"guarantee", 0.04448, 5, "0.04448"},
        {"negative_decimals", -12.3456, 2, "-12.35"},
        {"twelve_digits", 999999999999.0, 0, "999999999999"},
        {"twelve_with_sign", -99999999999.0, 0, "-99999999999"},
        {"thirteen_digits", 1000000000000.0, 0, nullptr},
        {"rounds_up_to_thirteen", 999999999999.5, 0, nullptr},
        {"decimals_too_long", 12345678.5, 4, nullptr},
        {"nan", kNaN, 0, nullptr},
        {"infinity", kInf, 0, nullptr},
        {"negative_infinity", -kInf, 2, nullptr},
        {"huge", 1e300, 0, nullptr},
        {"decimals_negative", 1.0, -1, nullptr},
        {"decimals_too_many", 1.0, 16, nullptr},
    };
    const CConv conv;
    for (const Case& c : cases) {
        AmountField out;
        // Filled with X so that the empty string expected after a failure can only come from
        // NotCommaStr writing the NUL.
        std::memset(out, 'X', sizeof out);
        const int n = conv.NotCommaStr(out, c.v, c.dec);
        if (c.text == nullptr) {
            EXPECT_EQ(n, -1) << c.id;
            EXPECT_STREQ(out, "") << c.id;
        } else {
            EXPECT_EQ(n, static_cast<int>(std::strlen(c.text))) << c.id;
            EXPECT_STREQ(out, c.text) << c.id;
        }
    }
}

// A float passed here is widened to double first, so 0.167f arrives a little below 0.167 and must
// still print as 0.167. Trailing zeros are kept: 0.2f gives 0.200.
TEST(NotCommaStr, FloatRatesWidenedToThreeDecimals) {
    struct Case {
        const char* id;
        float v;
        const char* text;  // nullptr: does not fit (-1, empty)
    };
    const Case cases[] = {
        {"rate_0167", 0.167f, "0.167"},
        {"rate_0286", 0.286f, "0.286"},
        {"rate_02", 0.2f, "0.200"},
        {"rate_1", 1.0f, "1.000"},
        {"negative_zero", -0.0f, "0.000"},
        {"negative_does_not_fit", -0.125f, nullptr},  // 6 characters, the field holds 5
    };
    const CConv conv;
    for (const Case& c : cases) {
        char out[6];  // a rate field
        const int n = conv.NotCommaStr(out, c.v, 3);
        EXPECT_EQ(n, c.text ? static_cast<int>(std::strlen(c.text)) : -1) << c.id;
        EXPECT_STREQ(out, c.text ? c.text : "") << c.id;
    }
}

// The integer form follows the same rule as the double form: the whole text or -1, never a cut
// number. 123456789 needs ten bytes and the field has eight, so nothing of it remains.
TEST(NotCommaStr, LongAndBufferLimits) {
    const CConv conv;
    AmountField out;
    EXPECT_EQ(conv.NotCommaStr(out, 0L), 1);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(conv.NotCommaStr(out, -2147483648L), 11);
    EXPECT_STREQ(out, "-2147483648");
    char short_field[8];
    EXPECT_EQ(conv.NotCommaStr(short_field, 123456789L), -1);
    EXPECT_STREQ(short_field, "");

    // The text and its NUL must fit whole.
    char two[2] = {'X', 'X'};
    EXPECT_EQ(conv.NotCommaStr(two, 12.0, 0), -1);
    EXPECT_STREQ(two, "");
    EXPECT_EQ(conv.NotCommaStr(two, 7.0, 0), 1);
    EXPECT_STREQ(two, "7");
    // One byte has room for the NUL alone, so even a single digit is refused, but the NUL is still
    // written.
    char one[1] = {'X'};
    EXPECT_EQ(conv.NotCommaStr(one, 5L), -1);
    EXPECT_EQ(one[0], '\0');
    // With a null buffer or a size of 0 there is no place even for the NUL, so only the -1 reports
    // the failure.
    EXPECT_EQ(conv.NotCommaStr(nullptr, 13, 5.0, 0), -1);
    EXPECT_EQ(conv.NotCommaStr(out, 0, 5.0, 0), -1);
}

// Bytes have to be classified from the start of the text. A second byte can be 0x5C, an ASCII
// backslash, or lie in the lead-byte range, so looking only at the byte before the cut would
// mistake it.
TEST(KanjiCopy, CopiesWholeCharactersOnly) {
    struct Case {
        const char* id;
        std::string src;
        short n;
        std::string expected;
    };
    // For 95 5C 95 5C with n = 3, the first pair takes two bytes and the second would end at byte
    // four, so 2 bytes are copied. A half-width katakana is a single byte and may be cut after. A
    // lead byte followed by the NUL is dropped, since its character is incomplete.
    const Case cases[] = {
        {"ascii_whole", "ABC", 16, "ABC"},
        {"ascii_cut", "ABCDEFGHIJKLMNOPQRS", 16, "ABCDEFGHIJKLMNOP"},
        {"kanji_fits", "A\x95\x5c", 3, "A\x95\x5c"},
        {"cut_before_lead",
         "A\x95\x5c"
         "B",
         2, "A"},
        {"trail_5c_then_cut", "\x95\x5c\x95\x5c", 3, "\x95\x5c"},
        // 亜 = 0x88 0x9F: its second byte lies in the lead-byte range.
        {"trail_in_lead_range",
         "\x88\x9f"
         "A",
         2, "\x88\x9f"},
        {"lead_after_pair", "\x88\x9f\x95\x5c", 3, "\x88\x9f"},
        {"halfwidth_katakana", "\xb6\xde", 1, "\xb6"},
        {"lead_before_nul", "A\x95", 5, "A"},
        {"n_zero", "ABC", 0, ""},
        {"n_negative", "ABC", -1, ""},
        {"empty", "", 16, ""},
    };
    const CConv conv;
    for (const Case& c : cases) {
        // n counts text bytes without the NUL, so the target needs n + 1 bytes; for n of 0 or less
        // it still needs one, because an empty string is written.
        const std::size_t room = c.n > 0 ? static_cast<std::size_t>(c.n) + 1 : 1;
        std::vector<unsigned char> dst(room + 1, 0xEE);  // one guard byte after dst
        const short got =
            conv.KanjiCopy(dst.data(), reinterpret_cast<const unsigned char*>(c.src.c_str()), c.n);
        EXPECT_EQ(got, static_cast<short>(c.expected.size())) << c.id;
        // Builds the string up to the first NUL, so a missing terminator would show as extra 0xEE
        // bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dst.data())), c.expected) << c.id;
        EXPECT_EQ(dst[room], 0xEE) << c.id << ": wrote past n + 1 bytes";
    }
}

// The array's size limits the copy even when n is larger: five bytes leave room for four, so
// ABCDEFG with n = 16 gives ABCD. In ABC followed by a pair, the fourth byte would be a lone lead
// byte, so only 3 are copied. A null source clears the array.
TEST(KanjiCopy, ArrayFormNeverOverflows) {
    const CConv conv;
    char five[5];
    EXPECT_EQ(conv.KanjiCopy(five, "ABCDEFG", 16), 4);
    EXPECT_STREQ(five, "ABCD");
    EXPECT_EQ(conv.KanjiCopy(five, "ABC\x95\x5c", 16), 3);
    EXPECT_STREQ(five, "ABC");
    EXPECT_EQ(conv.KanjiCopy(five, nullptr, 4), 0);
    EXPECT_STREQ(five, "");
    // Only n bytes of the source are read: a field without a NUL is safe.
    const char unterminated[3] = {'A', 'B', 'C'};
    EXPECT_EQ(conv.KanjiCopy(five, unterminated, 3), 3);
    EXPECT_STREQ(five, "ABC");
}

// Blanks and tabs are allowed around the number, not inside it or after the sign. Once commas are
// used, the first group has one to three digits and each later one exactly three, so 12,3456 and
// 1234,567 are refused. A digit is required on at least one side of the point, and exponents are
// not read.
TEST(Convert, ReadsNumbers) {
    struct Case {
        const char* id;
        const char* text;
        bool ok;
        double expected;
    };
    const Case cases[] = {
        {"digits", "12345", true, 12345.0},
        {"commas_sign_decimals_blanks", " -1,234,567.89 ", true, -1234567.89},
        {"plus", "+0.5", true, 0.5},
        {"leading_point", ".5", true, 0.5},
        {"trailing_point", "1.", true, 1.0},
        {"one_group", "1,234", true, 1234.0},
        {"tabs", "\t42\t", true, 42.0},
        {"negative_zero", "-0", true, 0.0},
        {"null", nullptr, false, 0},
        {"empty", "", false, 0},
        {"blanks", "   ", false, 0},
        {"letters", "abc", false, 0},
        {"trailing_letter", "12a", false, 0},
        {"short_group", "1,23", false, 0},
        {"long_group", "12,3456", false, 0},
        {"long_first_group", "1234,567", false, 0},
        {"leading_comma", ",123", false, 0},
        {"double_comma", "1,,234", false, 0},
        {"comma_in_decimals", "1,234.5,6", false, 0},
        {"two_points", "1.2.3", false, 0},
        {"blank_after_sign", "- 5", false, 0},
        {"exponent", "1e5", false, 0},
        {"two_signs", "--1", false, 0},
        {"sign_only", "+", false, 0},
        {"point_only", ".", false, 0},
        {"inner_blank", "1 000", false, 0},
    };
    const CConv conv;
    for (const Case& c : cases) {
        // No accepted case expects 7.0, so finding it afterwards proves that a refused text left
        // the variable untouched.
        double out = 7.0;
        const short result = conv.Convert(c.text, &out, 0);
        EXPECT_EQ(result, c.ok ? 0 : -1) << c.id;
        EXPECT_EQ(out, c.ok ? c.expected : 7.0) << c.id;
    }
    // Valid text does not help when there is nowhere to store the number.
    EXPECT_EQ(conv.Convert("1", nullptr, 0), -1);
}

}  // namespace
