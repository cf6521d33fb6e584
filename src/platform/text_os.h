// The part of the text services that needs the system's own tables, one implementation per
// system (posix/text.cpp, win32/text.cpp), and what both take from the shared half
// (text_shared.cpp). Internal to the platform library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text_os {

// Whether the text is ASCII alone, the same bytes in both encodings (CP932 keeps 0x5C and
// 0x7E as ASCII), which then needs no conversion.
bool IsAscii(std::string_view s);

// Cp932ToUtf8 and Utf8ToCp932 for a text that is not ASCII alone, by the system's own
// conversion (ConvertToCp932 refuses a character that would not come back unchanged).
std::optional<std::string> ConvertToUtf8(std::string_view cp932);
std::optional<std::string> ConvertToCp932(std::string_view utf8);

// The CP932 code of one character of the Basic Multilingual Plane (not a surrogate) as
// ConvertToCp932 converts it: a byte (below 0x100), lead << 8 | trail, or kNoCp932Code.
// Utf8ToCp932 asks it once per character and keeps the answer in a table.
inline constexpr std::uint16_t kNoCp932Code = 0xFFFF;
std::uint16_t Cp932CodeOf(char32_t cp);

// What CP932's one-way entry makes of the character (one UTF-8 character), read back: 〜
// gives ～. Empty when there is no such entry or it gives ASCII.
std::string OneWayLookAlike(std::string_view character);

}  // namespace platform::text_os
