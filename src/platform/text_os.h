// The part of the text services that needs the system's own tables, one implementation per
// system (posix/text.cpp, win32/text.cpp), and what both take from the shared half
// (text_shared.cpp). Internal to the platform library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform::text_os {

// Whether the text is ASCII alone, the same bytes in both encodings (CP932 keeps 0x5C and
// 0x7E as ASCII), which then needs no conversion.
bool IsAscii(std::string_view s);

// Cp932ToUtf8 and Utf8ToCp932 for a text that is not ASCII alone.
std::optional<std::string> ConvertToUtf8(std::string_view cp932);
std::optional<std::string> ConvertToCp932(std::string_view utf8);

// What CP932's one-way entry makes of the character (one UTF-8 character), read back: 〜
// gives ～. Empty when there is no such entry or it gives ASCII.
std::string OneWayLookAlike(std::string_view character);

}  // namespace platform::text_os
