// The part of the text services that needs the system's own tables, one implementation per
// system (text.cpp on Linux, win32/text.cpp on Windows). Internal to the platform library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::text_os {

// UTF-8 to CP932 by the system's own conversion; nullopt when a character has none, or one
// that would not come back unchanged.
std::optional<std::string> SystemUtf8ToCp932(std::string_view utf8);

// The CP932 code of one character of the Basic Multilingual Plane (not a surrogate) as
// SystemUtf8ToCp932 converts it: a byte (below 0x100), lead << 8 | trail, or kNoCp932Code.
// Utf8ToCp932 asks it once per character and keeps the answer in a table.
inline constexpr std::uint16_t kNoCp932Code = 0xFFFF;
std::uint16_t Cp932CodeOf(char32_t cp);

// What CP932's one-way entry makes of the character (one UTF-8 character), read back: 〜
// gives ～. Empty when there is no such entry or it gives ASCII.
std::string OneWayLookAlike(std::string_view character);

}  // namespace platform::text_os
