#include "platform/text.h"
#include "platform/text_os.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace platform {
namespace {

// One iconv conversion descriptor, closed on scope exit. Opening a descriptor costs far more
// than converting a name, so each thread keeps one per direction (Converters) and every
// conversion starts from a fresh shift state.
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

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; on an invalid or unconvertible sequence either fails or,
    // when lossy, emits the replacement and skips one input byte.
    std::optional<std::string> Run(std::string_view in, std::string_view replacement, bool lossy) {
        if (!ok()) {
            return std::nullopt;
        }
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
        std::string out;
        out.resize(in.size() * 2 + 16);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        std::size_t used = 0;
        while (src_left > 0) {
            char* dst = out.data() + used;
            std::size_t dst_left = out.size() - used;
            const std::size_t r = iconv(cd_, &src, &src_left, &dst, &dst_left);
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
            out.resize(used);
            out.append(replacement);
            used = out.size();
            out.resize(used + src_left * 2 + 16);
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

enum class Direction { ToUtf8, ToCp932 };

// Set when this thread's descriptors have been closed (the thread is ending); a conversion
// made after that, by an object destroyed late, opens a descriptor of its own.
thread_local bool t_converters_closed = false;

// This thread's two descriptors, opened on first use.
struct Converters {
    Iconv to_utf8{"UTF-8", "CP932"};
    Iconv to_cp932{"CP932", "UTF-8"};
    ~Converters() { t_converters_closed = true; }
};

// The input converted in that direction (see Iconv::Run).
std::optional<std::string> Convert(Direction direction, std::string_view in,
                                   std::string_view replacement, bool lossy) {
    const bool to_utf8 = direction == Direction::ToUtf8;
    if (t_converters_closed) {
        Iconv once(to_utf8 ? "UTF-8" : "CP932", to_utf8 ? "CP932" : "UTF-8");
        return once.Run(in, replacement, lossy);
    }
    thread_local Converters converters;
    return (to_utf8 ? converters.to_utf8 : converters.to_cp932).Run(in, replacement, lossy);
}

}  // namespace

namespace {

using text_os::IsAscii;
}  // namespace

std::optional<std::string> text_os::ConvertToUtf8(std::string_view cp932) {
    return Convert(Direction::ToUtf8, cp932, {}, false);
}

std::optional<std::string> text_os::ConvertToCp932(std::string_view utf8) {
    auto cp932 = Convert(Direction::ToCp932, utf8, {}, false);
    if (cp932 && Convert(Direction::ToUtf8, *cp932, {}, false) != utf8) {
        return std::nullopt;  // some character would not come back unchanged
    }
    return cp932;
}

std::uint16_t text_os::Cp932CodeOf(char32_t cp) {
    if (cp < 0x80) {
        return static_cast<std::uint16_t>(cp);  // ASCII is itself in CP932
    }
    char utf8[3];
    std::size_t n = 0;
    if (cp < 0x800) {
        utf8[n++] = static_cast<char>(0xC0 | cp >> 6);
        utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        utf8[n++] = static_cast<char>(0xE0 | cp >> 12);
        utf8[n++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    const auto out = ConvertToCp932(std::string_view(utf8, n));
    if (out && out->size() == 1) {
        return static_cast<unsigned char>((*out)[0]);
    }
    if (out && out->size() == 2) {
        return static_cast<std::uint16_t>(static_cast<unsigned char>((*out)[0]) << 8 |
                                          static_cast<unsigned char>((*out)[1]));
    }
    return kNoCp932Code;
}

// What CP932's one-way entry makes of the character, read back: 〜 gives ～. Empty when
// the table has no entry for it or the entry gives ASCII.
std::string text_os::OneWayLookAlike(std::string_view character) {
    Iconv to("CP932", "UTF-8");
    Iconv back("UTF-8", "CP932");
    const auto cp932 = to.Run(character, {}, false);
    if (!cp932 || IsAscii(*cp932)) {
        return {};
    }
    return back.Run(*cp932, {}, false).value_or(std::string());
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
    return Convert(Direction::ToUtf8, cp932, "\xEF\xBF\xBD", true).value_or(std::string());
}

}  // namespace platform
