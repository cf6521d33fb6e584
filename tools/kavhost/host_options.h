// What the host stand-in's two mains share: its command line, the launch string it gives the
// component, and how the end message's lParam becomes its exit status.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace kavhost {

inline constexpr int kNoEndMessage = 3;    // no end message arrived (or no child started)
inline constexpr int kCodeOutOfRange = 4;  // the end message's lParam is no exit status
inline constexpr int kUsage = 64;          // a wrong command line

// Whether text is a whole decimal number of type T.
template <typename T>
bool IsNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

struct Options {
    std::string msg = "33000";
    std::string fn = "1";
    std::string path;
    std::optional<std::string> launch;
    std::optional<std::string> program;
};

// Reads the options (--msg N, --fn F, --path P, --launch TEXT, --program PATH); nullopt after
// a usage message naming `usage_name` when they are wrong.
std::optional<Options> ParseOptions(int argc, char** argv, const char* usage_name);

// The launch string "HANDLE,MSG,FN,PATH" for the window handle, or --launch as given.
std::string LaunchString(const Options& options, unsigned long long handle);

// The exit status for the lParam of the last end message (kNoEndMessage when none came,
// kCodeOutOfRange after a message when it is outside 0-255).
int ExitStatus(const std::optional<long long>& end_code);

}  // namespace kavhost
