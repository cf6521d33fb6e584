/*
 * Converts between CP932 and UTF-8 through iconv and walks Shift_JIS text by character. The strict
 * conversions return ASCII input as it is and otherwise open a descriptor for the one call,
 * failing on the first sequence that does not convert; the lossy one puts U+FFFD there and goes
 * on. The Shift_JIS functions need no iconv: they step from the start of the string, since a
 * byte's role depends on those before it.
 */
#include "platform/text.h"

#include <iconv.h>
#include <cerrno>

namespace platform {
namespace {

// One iconv conversion descriptor, closed on scope exit.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) {
            iconv_close(cd_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // iconv_open reports failure as -1, not null; Run and the destructor both test for it.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; on an invalid or unconvertible sequence either fails or,
    // when lossy, emits the replacement and skips one input byte.
    std::optional<std::string> Run(std::string_view in, std::string_view replacement, bool lossy) {
        if (!ok()) {
            return std::nullopt;
        }
        std::string out;
        // Only a first guess: 100 half-width katakana take 300 bytes in UTF-8 against 216 here, so
        // the E2BIG branch doubles the buffer.
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        std::size_t used = 0;
        while (src_left > 0) {
            char* dst = out.data() + used;
            std::size_t dst_left = out.size() - used;
            const std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
            // iconv advances its pointers even when it stops early, so output written before an
            // error is counted and kept.
            used = out.size() - dst_left;
            if (r != static_cast<std::size_t>(-1)) {
                if (r > 0 && !lossy) {
                    return std::nullopt;  // glibc counts irreversible conversions here
                }
                continue;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            if (!lossy) {
                return std::nullopt;
            }
            // Cuts the unused tail first, so the replacement directly follows the converted text.
            out.resize(used);
            out.append(replacement);
            used = out.size();
            out.resize(used + src_left * 2 + 16);
            // The byte after a bad lead byte is read again on its own.
            ++src;
            --src_left;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    iconv_t cd_;
};

}  // namespace

namespace {
// ASCII is the same in both encodings (CP932 keeps 0x5C and 0x7E as ASCII), so such text
// needs no conversion.
bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}
}  // namespace

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
    if (IsAscii(cp932)) {
        return std::string(cp932);
    }
    return Iconv("UTF-8", "CP932").Run(cp932, {}, false);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    return Iconv("CP932", "UTF-8").Run(utf8, {}, false);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
    // With lossy set, Run fails only when the descriptor did not open; the result is then empty.
    return Iconv("UTF-8", "CP932").Run(cp932, "\xEF\xBF\xBD", true).value_or(std::string());
}

namespace {
constexpr bool IsSjisTrailByte(unsigned char c) {
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}
}  // namespace

SjisByte SjisByteType(std::string_view s, std::size_t pos) {
    std::size_t i = 0;
    while (i < s.size() && s[i] != '\0') {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = 1;
        bool valid = true;
        if (IsSjisLeadByte(c)) {
            valid = i + 1 < s.size() && IsSjisTrailByte(static_cast<unsigned char>(s[i + 1]));
            // A bad lead byte counts as one byte, so the walk resumes at the very next one.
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
    return SjisByte::Illegal;
}

std::string_view SjisPrefix(std::string_view s, std::size_t n) {
    if (s.size() <= n) {
        return s;
    }
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = IsSjisLeadByte(c) && i + 1 < s.size() ? 2 : 1;
        // Stops before a pair that would cross n: for 41 83 5C 42 and n = 2 the result is 41
        // alone.
        if (i + len > n) {
            break;
        }
        i += len;
    }
    return s.substr(0, i);
}

}  // namespace platform
