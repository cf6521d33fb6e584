// Text services: Shift_JIS (code page 932) <-> UTF-8 conversion, the double-byte rules of
// Shift_JIS, and fixed-width NUL-terminated fields as the records hold them.
//
// Record fields, kind names and the interchange file are CP932; texts shown to the user are
// UTF-8. Conversions use iconv's "CP932" table (0x5C is the backslash, not the yen sign) and
// never replace an unrepresentable character: they fail instead. A character counts as
// representable only when it comes back unchanged from CP932: the table's one-way entries
// (¥ to 0x5C, ‾ to 0x7E, 〜 to the code of ～, ...) would change the text silently.
//
// Errors: the conversions return std::nullopt when the input is not valid in its encoding
// or a character has no counterpart in the other one.
#pragma once

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

std::optional<std::string> Cp932ToUtf8(std::string_view cp932);
std::optional<std::string> Utf8ToCp932(std::string_view utf8);
// The same written into out (no NUL added): the bytes written, or nullopt when the text has no
// CP932 form or its form needs more than out's bytes. Costs no allocation.
std::optional<std::size_t> Utf8ToCp932Into(std::string_view utf8, std::span<char> out);

// Why Utf8ToCp932 refuses a text: its first character that CP932 cannot hold unchanged.
struct Unrepresentable {
    std::string character;   // the character (UTF-8); the offending bytes when not UTF-8
    bool valid_utf8 = true;  // false: the text is not UTF-8 at that place
    std::string suggestion;  // a CP932 character to write instead (¥ -> ￥); empty if none
};
// The first character of utf8 that Utf8ToCp932 refuses; nullopt when the text converts.
std::optional<Unrepresentable> FindUnrepresentable(std::string_view utf8);
// The reason as a message shows it: "“¥” (U+00A5) cannot be kept in Shift_JIS (CP932); use
// the full-width “￥” instead" (the suggestion part only when there is one).
std::string DescribeUnrepresentable(const Unrepresentable& found);

// One UTF-8 character: its code point and its length in bytes; length 0 when the bytes at the
// position are not a valid (shortest-form, non-surrogate) UTF-8 sequence or pos is at the end.
struct Utf8Char {
    char32_t code = 0;
    std::size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view s, std::size_t pos);

// The number of UTF-8 characters in text (an invalid byte counts as one).
std::size_t Utf8Length(std::string_view text);
// The first n UTF-8 characters of text.
std::string_view Utf8Prefix(std::string_view text, std::size_t n);

// The length of native (UTF-8) text as the Windows program holds it, in CP932 bytes: one for
// ASCII and half-width katakana, two for every other character (also one that CP932 lacks,
// which the Windows build could not take at all). Buffers of the Windows program are sized
// in these bytes.
std::size_t Cp932Length(std::string_view utf8);
// The bytes a native buffer needs to hold any text that fits a CP932 buffer of cp932_bytes
// (NUL included): a CP932 byte becomes at most three UTF-8 bytes (half-width katakana); and
// whether native text fits a CP932 buffer of cp932_bytes, its NUL included. On Windows native
// text is CP932 itself.
#ifdef _WIN32
constexpr std::size_t NativeBufferSize(std::size_t cp932_bytes) {
    return cp932_bytes;
}
inline bool FitsCp932Buffer(std::string_view native, std::size_t cp932_bytes) {
    return native.size() < cp932_bytes;
}
#else
constexpr std::size_t NativeBufferSize(std::size_t cp932_bytes) {
    return 3 * cp932_bytes;
}
inline bool FitsCp932Buffer(std::string_view utf8, std::size_t cp932_bytes) {
    return Cp932Length(utf8) < cp932_bytes;
}
#endif

// For display of record text that may be damaged: invalid bytes become U+FFFD.
std::string Cp932ToUtf8Lossy(std::string_view cp932);

// A native path (files.h) as text for the user interface, which is UTF-8, and back: the same
// bytes on Linux; CP932 on Windows, where a byte that does not convert is shown as U+FFFD and
// a character CP932 lacks becomes '?' (a name no file can have), as the system's ANSI
// functions do.
std::string NativeToUtf8(std::string_view native);
std::string Utf8ToNative(std::string_view utf8);
// Record text (CP932) as native text, for a name the program keeps beside its paths: the same
// bytes on Windows; UTF-8 on Linux, a byte that does not convert shown as U+FFFD.
std::string Cp932ToNative(std::string_view cp932);

// True when the byte can begin a double-byte Shift_JIS character (0x81-0x9F, 0xE0-0xFC).
constexpr bool IsSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// True when the byte can be the second byte of a double-byte Shift_JIS character (0x40-0xFC
// but 0x7F).
constexpr bool IsSjisTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The role of one byte of a Shift_JIS string, judged by walking the string from its start
// (a byte that looks like a lead byte may be the second byte of the character before it).
enum class SjisByte { Single, Lead, Trail, Illegal };

// Role of s[pos]; the walk stops at a NUL, and a position at or after the NUL is Illegal.
// A lead byte followed by the NUL or by an invalid second byte is Illegal.
SjisByte SjisByteType(std::string_view s, std::size_t pos);

// True when s[pos] is the first byte of a double-byte character (judged from the start).
inline bool IsSjisLeadAt(std::string_view s, std::size_t pos) {
    return SjisByteType(s, pos) == SjisByte::Lead;
}

// True when s[pos] is the second byte of a double-byte character (judged from the start).
inline bool IsSjisTrailAt(std::string_view s, std::size_t pos) {
    return SjisByteType(s, pos) == SjisByte::Trail;
}

// The longest prefix of s of at most n bytes that does not split a double-byte character
// (judged from the start); s itself when it has at most n bytes.
std::string_view SjisPrefix(std::string_view s, std::size_t n);

// The bytes of a cut text up to its last whole character: a last byte that begins a
// double-byte character (judged from the start) is left out, as its second byte lies beyond
// the cut or is missing.
std::string_view SjisWholeCharacters(std::string_view cut);

// Fixed-width fields: a char array of N bytes holding at most N - 1 bytes and a NUL.

// The field's text up to its NUL (all N bytes when no NUL is there).
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    const void* nul = std::memchr(field, 0, N);
    return {field, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N};
}

// Copies text into the field and NUL-fills the rest. Returns false, leaving the field
// empty, when the text does not fit in N - 1 bytes: a field is never cut silently.
template <std::size_t N>
bool SetField(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    if (text.size() > N - 1) {
        return false;
    }
    std::memcpy(field, text.data(), text.size());
    return true;
}

// True when the field's text is empty.
template <std::size_t N>
bool FieldEmpty(const char (&field)[N]) {
    return field[0] == '\0';
}

#ifdef _WIN32
inline std::string NativeToUtf8(std::string_view native) {
    return Cp932ToUtf8Lossy(native);
}

inline std::string Cp932ToNative(std::string_view cp932) {
    return std::string(cp932);
}

inline std::string Utf8ToNative(std::string_view utf8) {
    if (std::optional<std::string> whole = Utf8ToCp932(utf8)) {
        return *whole;
    }
    std::string native;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[pos]);
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        native += Utf8ToCp932(utf8.substr(pos, length)).value_or("?");
        pos += length;
    }
    return native;
}
#else
inline std::string NativeToUtf8(std::string_view native) {
    return std::string(native);
}

inline std::string Cp932ToNative(std::string_view cp932) {
    return Cp932ToUtf8Lossy(cp932);
}

inline std::string Utf8ToNative(std::string_view utf8) {
    return std::string(utf8);
}
#endif

}  // namespace platform
