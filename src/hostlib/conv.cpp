#include "hostlib/conv.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "hostlib/kaikei.h"
#include "platform/text.h"

namespace {

// Copies the finished text into out when it fits, else leaves out empty.
int StoreText(char* out, std::size_t size, const char* text, int length) {
    if (length < 0 || static_cast<std::size_t>(length) > size - 1) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, text, static_cast<std::size_t>(length) + 1);
    return length;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

int CConv::NotCommaStr(char* out, std::size_t size, double v, short dec) const {
    if (out == nullptr || size == 0) {
        return -1;
    }
    if (!std::isfinite(v) || dec < 0 || dec > 15) {
        out[0] = '\0';
        return -1;
    }
    const double rounded = hostlib::RoundDecimal(v, dec, hostlib::RoundRule::kHalfAwayFromZero);
    // The largest double has 309 digits before the point; 15 decimals, sign and NUL follow.
    // to_chars writes what "%.*f" writes (as printf does in the "C" locale), without the
    // allocations some C libraries' printf makes for a floating-point number.
    char text[336];
    const auto written = std::to_chars(text, text + sizeof text - 1, rounded,
                                       std::chars_format::fixed, static_cast<int>(dec));
    if (written.ec != std::errc()) {
        out[0] = '\0';
        return -1;
    }
    *written.ptr = '\0';
    return StoreText(out, size, text, static_cast<int>(written.ptr - text));
}

int CConv::NotCommaStr(char* out, std::size_t size, long v) const {
    if (out == nullptr || size == 0) {
        return -1;
    }
    char text[24];
    const int length = std::snprintf(text, sizeof text, "%ld", v);
    return StoreText(out, size, text, length);
}

short CConv::KanjiCopy(unsigned char* dst, const unsigned char* src, short n) const {
    if (dst == nullptr) {
        return 0;
    }
    dst[0] = '\0';
    if (src == nullptr || n < 1) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(src);
    // Only the n bytes are looked at: a last byte that begins a character whose second byte
    // lies beyond them (or is missing) does not go along.
    const std::string_view part = platform::SjisWholeCharacters(
        std::string_view(text, strnlen(text, static_cast<std::size_t>(n))));
    std::memcpy(dst, part.data(), part.size());
    dst[part.size()] = '\0';
    return static_cast<short>(part.size());
}

short CConv::Convert(const char* text, double* out, short /*flag*/) const {
    if (text == nullptr || out == nullptr) {
        return -1;
    }
    std::string_view s(text);
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    // The number without its commas, for from_chars (which takes no '+').
    std::string plain;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') {
            plain += '-';
        }
        ++i;
    }
    // Whole part: digits, with commas only between groups of three.
    std::size_t digits = 0;
    std::size_t group = 0;
    bool grouped = false;
    for (; i < s.size() && (IsDigit(s[i]) || s[i] == ','); ++i) {
        if (s[i] == ',') {
            if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) {
                return -1;
            }
            grouped = true;
            group = 0;
            continue;
        }
        plain += s[i];
        ++digits;
        ++group;
    }
    if (grouped && group != 3) {
        return -1;
    }
    if (i < s.size() && s[i] == '.') {
        plain += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            plain += s[i];
            ++digits;
        }
    }
    if (digits == 0 || i != s.size()) {
        return -1;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size()) {
        return -1;
    }
    *out = value == 0.0 ? 0.0 : value;
    return 0;
}

short InitWinLibDLL() {
    return 0;
}
