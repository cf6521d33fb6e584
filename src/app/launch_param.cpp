/*
 * Cuts the launch text at its first three commas, one search at a time, and puts each number
 * through AtolText, which saturates or gives 0 instead of reporting an error.
 */
#include "app/launch_param.h"

#include <limits>

namespace app {

std::int32_t AtolText(std::string_view text) {
    std::size_t pos = 0;
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    while (pos < text.size() && is_space(text[pos])) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    // Accumulate the magnitude, held just past the 32-bit range so that it cannot overflow.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
        if (magnitude > kLimit) {
            magnitude = kLimit;
        }
    }
    // The cap is 2147483648, so an overlong negative number lands exactly on the lowest 32-bit
    // value; only a positive one can still be one too large, and it becomes 2147483647.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

int ParseLaunchString(std::string_view text, LaunchFields& fields) {
    if (text.empty()) {
        return 0;
    }
    const std::size_t first = text.find(',');
    if (first == std::string_view::npos) {
        return 0;
    }
    // Stored before the next comma is looked for: "12,5" sets the window to 12, leaves the message
    // alone and returns 0.
    fields.parent_wnd = AtolText(text.substr(0, first));
    const std::size_t second = text.find(',', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    fields.notify_msg =
        static_cast<std::uint32_t>(AtolText(text.substr(first + 1, second - first - 1)));
    const std::size_t third = text.find(',', second + 1);
    if (third == std::string_view::npos) {
        return 0;
    }
    const auto fn =
        static_cast<std::uint32_t>(AtolText(text.substr(second + 1, third - second - 1)));
    // Going through 16 unsigned bits gives the wrap: 65535 becomes -1 and 65537 becomes 1.
    fields.function_no = static_cast<std::int16_t>(static_cast<std::uint16_t>(fn & 0xFFFFu));
    const std::string_view rest = text.substr(third + 1);
    // An empty path after the third comma keeps the caller's value.
    if (!rest.empty()) {
        fields.out_path = std::string(rest);
    }
    return 1;
}

}  // namespace app
