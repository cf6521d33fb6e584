// Text for the Windows API: the program's UTF-8 as UTF-16 for the wide functions and the
// controls, and in a code page (the ANSI one for the "A" functions, a console's), and back.
// These are the conversions of win32/text.cpp in the form for text that is only shown: what the
// other side cannot hold is replaced as the system's functions replace it, never refused (a
// byte that is no character becomes U+FFFD, a character the code page lacks its best fit or
// default character). Windows only.
//
// Errors: none; a text too long for the API (2^31 bytes or more) gives the empty text.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);
// UTF-8 in code_page (a console's output code page, say).
std::string ToCodePage(unsigned code_page, std::string_view utf8);
// UTF-8 in the ANSI code page, for the "A" functions, and their text as UTF-8.
std::string Ansi(std::string_view utf8);
std::string FromAnsi(std::string_view ansi);

}  // namespace platform::win32
