// The double-byte rules of Shift_JIS, the same on every system.
#include "platform/text.h"

namespace platform {

namespace {
constexpr bool IsSjisTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}
}  // namespace

// Walks whole characters from the start until one covers pos, so the cost grows with pos. In 83
// 5C, position 1 is Trail although 5C alone is a backslash.
SjisByte SjisByteType(std::string_view s, std::size_t pos) {
    std::size_t i = 0;
    while (i < s.size() && s[i] != '\0') {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 1;
        bool valid = true;
        if (IsSjisLeadByte(c)) {
            valid = i + 1 < s.size() && IsSjisTrailByte(static_cast<unsigned char>(s[i + 1]));
            len = valid ? 2 : 1;
        }
        if (pos < i + len) {
            if (!valid) {
                return SjisByte::Illegal;
            }
            if (len == 1) {
                return SjisByte::Single;
            }
            return pos == i ? SjisByte::Lead : SjisByte::Trail;
        }
        i += len;
    }
    // An empty string and a pos past the end also land here.
    return SjisByte::Illegal;
}

std::string_view SjisPrefix(std::string_view s, std::size_t n) {
    if (s.size() <= n) {
        return s;
    }
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Any byte after a lead byte is taken as its pair here, without the trail check of
        // SjisByteType; a lead byte that ends s counts as one.
        const std::size_t len = IsSjisLeadByte(c) && i + 1 < s.size() ? 2 : 1;
        if (i + len > n) {
            break;
        }
        i += len;
    }
    return s.substr(0, i);
}

}  // namespace platform
