// The host's conversion object: numbers to plain decimal text for the fixed-width record
// fields, Shift_JIS text copied without splitting a double-byte character, and text to
// numbers.
//
// A field is never cut: text that does not fit its buffer is not written at all (the buffer
// is left empty and the call says so). The array forms take the buffer size from the type.
// Rounding: the decimal text is the value rounded half away from zero to the decimals asked
// for, with the boundary tolerance of hostlib::RoundDecimal (kaikei.h); "-0" never appears.
// Errors: -1 results, as each function states.
#pragma once

#include <cstddef>

// Makes the utility library (conversion, dates, progress window) ready; called once at start.
// Returns 0: it needs no preparation of its own here.
short InitWinLibDLL();

class CConv {
public:
    // out = v rounded to dec decimals (0 to 15) as "%.*f", no thousands separators,
    // NUL-terminated. Returns the length written, or -1 (out then holds the empty string)
    // when the text does not fit in size - 1 bytes, v is not finite or dec is out of range.
    // Nothing is written when out is null or size is 0 (result -1).
    int NotCommaStr(char* out, std::size_t size, double v, short dec) const;
    // The same for a 32-bit integer amount, as "%ld".
    int NotCommaStr(char* out, std::size_t size, long v) const;

    // The forms the record fields use: the size is the field's.
    template <std::size_t N>
    int NotCommaStr(char (&out)[N], double v, short dec) const {
        return NotCommaStr(out, N, v, dec);
    }
    // A single-precision value is widened to double first (0.167f prints as 0.167).
    template <std::size_t N>
    int NotCommaStr(char (&out)[N], float v, short dec) const {
        return NotCommaStr(out, N, static_cast<double>(v), dec);
    }
    template <std::size_t N>
    int NotCommaStr(char (&out)[N], long v) const {
        return NotCommaStr(out, N, v);
    }

    // Copies at most n bytes of the Shift_JIS text src (up to its NUL; no more than n bytes
    // of src are read) into dst and NUL-terminates it; dst must hold n + 1 bytes. A
    // double-byte character that would not fit whole, or a lead byte without its second
    // byte, is left out. Returns the bytes copied (0 for a null src or n below 1; dst is
    // then the empty string when not null).
    short KanjiCopy(unsigned char* dst, const unsigned char* src, short n) const;
    // The same into a char array: n is reduced to N - 1 when larger, so dst never overflows.
    template <std::size_t N>
    short KanjiCopy(char (&dst)[N], const char* src, short n) const {
        static_assert(N >= 1);
        constexpr std::size_t kRoom = N - 1 < 32767 ? N - 1 : 32767;
        const short limit =
            n > 0 && static_cast<std::size_t>(n) > kRoom ? static_cast<short>(kRoom) : n;
        return KanjiCopy(reinterpret_cast<unsigned char*>(dst),
                         reinterpret_cast<const unsigned char*>(src), limit);
    }

    // *out = the number in text: blanks before and after, an optional sign, digits with
    // optional thousands commas (groups of three), optional decimals. flag is not used.
    // Returns 0, or -1 for a null or empty text, anything else in it, or a null out; *out is
    // unchanged on failure.
    short Convert(const char* text, double* out, short flag) const;
};
