// The launch string parser on any text: the result says whether three commas are there, the
// numbers are C's own reading of each field (strtoll held to 32 bits), the function number
// its low 16 bits, and the path the whole rest after the third comma.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "app/launch_param.h"
#include "fuzz_support.h"

namespace {

// C's atol of the field on a 32-bit long, held at the nearest end when out of range.
std::int32_t ReferenceAtol(std::string_view field) {
    const std::string text(field);  // a NUL in the field ends the number, as it does in C
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(app::AtolText(text) == ReferenceAtol(text), "AtolText reads as C's atol");

    app::LaunchFields fields;
    fields.out_path = "unchanged";
    const int launched = app::ParseLaunchString(text, fields);

    std::size_t commas[3] = {};
    std::size_t found = 0;
    for (std::size_t pos = 0; found < 3 && (pos = text.find(',', pos)) != text.npos; ++pos) {
        commas[found++] = pos;
    }
    FUZZ_CHECK(launched == (found == 3 ? 1 : 0), "launched exactly when three commas are there");
    const app::LaunchFields initial;
    const std::int32_t hwnd = found >= 1 ? ReferenceAtol(text.substr(0, commas[0])) : 0;
    FUZZ_CHECK(fields.parent_wnd == (found >= 1 ? hwnd : initial.parent_wnd), "window handle");
    if (found >= 2) {
        const auto msg = static_cast<std::uint32_t>(
            ReferenceAtol(text.substr(commas[0] + 1, commas[1] - commas[0] - 1)));
        FUZZ_CHECK(fields.notify_msg == msg, "message number");
    } else {
        FUZZ_CHECK(fields.notify_msg == initial.notify_msg, "message number kept");
    }
    if (found == 3) {
        const auto fn = static_cast<std::uint32_t>(
            ReferenceAtol(text.substr(commas[1] + 1, commas[2] - commas[1] - 1)));
        FUZZ_CHECK(fields.function_no == static_cast<std::int16_t>(fn & 0xFFFFu),
                   "function number is the low 16 bits");
        const std::string_view rest = text.substr(commas[2] + 1);
        FUZZ_CHECK(fields.out_path == (rest.empty() ? std::string("unchanged") : std::string(rest)),
                   "the path is the whole rest");
    } else {
        FUZZ_CHECK(fields.function_no == initial.function_no, "function number kept");
        FUZZ_CHECK(fields.out_path == "unchanged", "path kept");
    }
    return 0;
}
