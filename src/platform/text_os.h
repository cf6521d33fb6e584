// The part of the text services that needs the system's own tables, one implementation per
// system (posix/text.cpp, win32/text.cpp). Internal to the platform library.
#pragma once

#include <string>
#include <string_view>

namespace platform::text_os {

// What CP932's one-way entry makes of the character (one UTF-8 character), read back: 〜
// gives ～. Empty when there is no such entry or it gives ASCII.
std::string OneWayLookAlike(std::string_view character);

}  // namespace platform::text_os
