// The launch strings the tests start the component with, by what they ask. A launch string is
// the component's one argument, "window,message,function,path", written by the launching
// program: the window it notifies, the message number it hears the end by, the function
// number the end message carries back and the output path (empty: the user chooses). Fewer
// than three commas: not launched; the window then only owns the message boxes.
//
// The parser's own tests spell their texts in their tables of cases; everything else names
// one of these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window.h"

namespace testing_support::launch {

// The launching window of the launch strings below: a test binds it (in a runtime folder of
// its own) to hear what a run sends.
inline constexpr platform::Hwnd kWindow = 424242;
// The message the end is posted with.
inline constexpr std::uint32_t kEndMessage = 33000;

// Launched, function 1, the path chosen in the conditions dialog.
inline constexpr const char* kExport = "424242,33000,1,";
// Launched, function 65535: the end message carries it back as -1.
inline constexpr const char* kFunctionMinusOne = "424242,33000,65535,";
// Only the window and the message: not launched.
inline constexpr const char* kWindowOnly = "424242,33000";
// Window, message and function without the path's comma: not launched.
inline constexpr const char* kNoPathField = "424242,33000,5";
// No launch string at all (the host stand-in's --launch ""): not launched.
inline constexpr const char* kNone = "";

// Launched with the function and the output path fixed by the launching program.
inline std::string WithPath(int function, const std::string& path) {
    return std::to_string(kWindow) + "," + std::to_string(kEndMessage) + "," +
           std::to_string(function) + "," + path;
}

// The host stand-in's line for the end message it received: "post <message> <function> <code>".
inline std::string EndMessageLine(int function, int code) {
    return "post " + std::to_string(kEndMessage) + " " + std::to_string(function) + " " +
           std::to_string(code);
}

// Everything the launching window hears of a launched run, in order: disabled at the start,
// brought to the front and enabled at the end, then the end message.
inline std::vector<std::string> WindowHears(int function, int code) {
    return {"disable", "foreground", "enable", EndMessageLine(function, code)};
}

}  // namespace testing_support::launch
