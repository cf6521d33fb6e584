// The full-width mapping on any bytes: the result is at most twice as long, and for valid
// CP932 text it is valid CP932 again in which no single-byte character with a full-width
// form is left; a pure ASCII text maps character for character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/fullwidth.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string wide = platform::ToFullWidth(text);
    FUZZ_CHECK(wide.size() <= 2 * text.size(), "at most twice as long");

    bool printable_ascii = true;
    for (char c : text) {
        printable_ascii = printable_ascii && c >= 0x20 && c <= 0x7E;
    }
    if (printable_ascii) {
        FUZZ_CHECK(wide.size() == 2 * text.size(), "every ASCII character has its form");
        for (std::size_t i = 0; i < text.size(); ++i) {
            const std::uint16_t code = platform::FullWidthOf(static_cast<unsigned char>(text[i]));
            FUZZ_CHECK(static_cast<unsigned char>(wide[2 * i]) == code >> 8 &&
                           static_cast<unsigned char>(wide[2 * i + 1]) == (code & 0xFF),
                       "character for character");
        }
    }
    if (text.find('\0') != text.npos || !platform::Cp932ToUtf8(text)) {
        return 0;
    }
    FUZZ_CHECK(platform::Cp932ToUtf8(wide).has_value(), "valid text stays valid");
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto c = static_cast<unsigned char>(wide[i]);
        if (platform::IsSjisLeadByte(c)) {
            ++i;
            continue;
        }
        FUZZ_CHECK(platform::FullWidthOf(c) == 0, "no single-byte character with a form is left");
    }
    return 0;
}
