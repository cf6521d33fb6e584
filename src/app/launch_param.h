// The launch string: the text the bookkeeping product starts this program with,
// "HWND,MSG,FN,PATH" — the window to report to, the message to post there at the end, the
// function number and an optional fixed output path (the rest of the text, commas included).
// Numbers are read as C atol/atoi read them (leading blanks, an optional sign, the digits up
// to the first other character; none gives 0) on a 32-bit long; the function number keeps
// the low 16 bits of its value, read as signed.
//
// Length: a 260-byte working buffer (the system's path size) would cut it. Here the text is taken
// whole whatever its length, so that a long output path is never cut; a path too long for the
// system is refused later by the code that checks and opens it.
// Errors: none; a missing or incomplete string is simply not a launch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/window.h"

namespace app {

// The fields a launch string sets. Initial values are those of an unlaunched run.
struct LaunchFields {
    platform::Hwnd parent_wnd = platform::kNoWindow;
    std::uint32_t notify_msg = 0;
    std::int16_t function_no = 1;
    std::string out_path;
};

// C atol on a 32-bit long: leading white space, an optional sign, decimal digits; 0 when no
// digits come first; a value outside the 32-bit range is held at its nearest end.
std::int32_t AtolText(std::string_view text);

// Splits text into fields. Returns 1 (launched: three commas found) or 0 (not launched).
// The fields before the first missing comma are set even when the result is 0; the others
// keep their values. An empty text changes nothing.
int ParseLaunchString(std::string_view text, LaunchFields& fields);

}  // namespace app
