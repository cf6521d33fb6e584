// Full-width mapping of Shift_JIS (code page 932) text: every single-byte character that has a
// full-width form (ASCII letters, digits, symbols and space, half-width katakana) becomes that
// double-byte form, as the company name of the interchange file needs it.
//
// Our own table, not the system's locale mapping: 0x27 -> 0xFA56 (＇), 0x22 -> 0xFA57 (＂),
// 0x5C -> 0x815F (＼), 0x7E -> 0x8160 (～), 0x60 -> 0x814D (｀). A half-width katakana followed
// by a voiced or semi-voiced mark composes into one character where the full-width form
// exists (ｶﾞ -> ガ, ﾊﾟ -> パ, ｳﾞ -> ヴ); otherwise the mark is mapped on its own (゛, ゜).
// Double-byte characters, control bytes and bytes that are no character pass unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The full-width form of one single-byte CP932 character as its two-byte code (lead byte in
// the high 8 bits), or 0 when the byte has none (control bytes, lead bytes, undefined bytes).
std::uint16_t FullWidthOf(unsigned char c);

// The text with every single-byte character that has a full-width form replaced by it and the
// voiced and semi-voiced marks composed, by our table; everything else is copied unchanged. The
// walk follows the double-byte rule: a lead byte and its second byte are copied together, a lead
// byte without a valid second byte (at the end, for instance) is copied alone. The result is at
// most twice as long as the input.
std::string FullWidthByTable(std::string_view cp932);

// The system's full-width mapping, which the interchange file uses: our table on Linux; on
// Windows LCMapStringA with LCMAP_FULLWIDTH in the system's default locale, character by
// character, our table's form standing in where the system gives no full-width double-byte
// character (so the result is the table's on every system).
std::string ToFullWidth(std::string_view cp932);

}  // namespace platform
