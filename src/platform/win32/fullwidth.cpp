// The full-width mapping of Windows: LCMapStringA with LCMAP_FULLWIDTH, as the system's
// default locale (Japanese) maps code page 932 text.
#include "platform/fullwidth.h"

#include "platform/text.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

bool IsTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The system's mapping of one character (or a kana and the mark it composes with) when it is
// one full-width double-byte character; otherwise our table's. The system leaves some
// characters half-width or maps them to a character code page 932 lacks (Wine keeps 0x5C
// and turns the lone voiced marks into combining ones): the interchange file then still
// carries the full-width form, as on every other system.
std::string MapUnit(std::string_view unit) {
    const LCID locale = ::GetSystemDefaultLCID();
    const int size = static_cast<int>(unit.size());
    char out[8] = {};
    const int n = ::LCMapStringA(locale, LCMAP_FULLWIDTH, unit.data(), size, out, sizeof out);
    if (n == 2 && IsSjisLeadByte(static_cast<unsigned char>(out[0])) &&
        IsTrailByte(static_cast<unsigned char>(out[1]))) {
        return std::string(out, 2);
    }
    return FullWidthByTable(unit);
}

}  // namespace

std::string ToFullWidth(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() * 2);
    std::size_t i = 0;
    while (i < cp932.size()) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        if (IsSjisLeadByte(c) && i + 1 < cp932.size() &&
            IsTrailByte(static_cast<unsigned char>(cp932[i + 1]))) {
            out.append(cp932.substr(i, 2));  // already double-byte
            i += 2;
            continue;
        }
        // A kana and the mark after it that compose into one character form one unit.
        // (Two characters of their own would give four bytes.)
        const bool composes = i + 1 < cp932.size() && FullWidthOf(c) != 0 &&
                              FullWidthOf(static_cast<unsigned char>(cp932[i + 1])) != 0 &&
                              FullWidthByTable(cp932.substr(i, 2)).size() == 2;
        const std::size_t length = composes ? 2 : 1;
        out += FullWidthOf(c) != 0 ? MapUnit(cp932.substr(i, length)) : std::string(1, cp932[i]);
        i += length;
    }
    return out;
}

}  // namespace platform
