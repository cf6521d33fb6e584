// CKavHjn_G_Kai::StripSpaces on any NUL-terminated bytes, into a destination exactly as long
// as the source and its NUL: the result is the source without its half-width and full-width
// spaces, judged character by character from the start, and never longer than the source.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "aggregate/kavhjn_g_kai.h"
#include "fuzz_support.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    const std::size_t length = std::strlen(source.c_str());
    const auto src = std::make_unique<char[]>(length + 1);
    std::memcpy(src.get(), source.c_str(), length + 1);
    const auto dst = std::make_unique<char[]>(length + 1);
    std::memset(dst.get(), 'Z', length + 1);

    CKavHjn_G_Kai::StripSpaces(src.get(), dst.get());
    const std::size_t out = strnlen(dst.get(), length + 1);
    FUZZ_CHECK(out <= length, "the result ends in a NUL within the destination");

    // The source's characters less the spaces, walking as the double-byte rule walks.
    const std::string_view text(src.get(), length);
    std::string expected;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (platform::IsSjisLeadByte(c)) {
            if (i + 1 >= text.size()) {
                break;  // a lead byte at the end is no character
            }
            if (!(c == 0x81 && static_cast<unsigned char>(text[i + 1]) == 0x40)) {
                expected.append(text.substr(i, 2));
            }
            i += 2;
            continue;
        }
        if (c != ' ') {
            expected.push_back(text[i]);
        }
        ++i;
    }
    FUZZ_CHECK(std::string_view(dst.get(), out) == expected, "the source without its spaces");
    return 0;
}
