#include "platform/text.h"
#include "platform/text_os.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>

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
// UTF-8 to CP932 by table: the CP932 code of every character of the Basic Multilingual Plane
// as iconv converts it on its own, asked of iconv once per block of 256 characters on the
// block's first use. Characters convert one by one in both encodings (neither has shift
// states), so a text of such characters converts exactly as iconv converts it whole.
class Cp932Table {
public:
    static constexpr std::uint16_t kNone = 0xFFFF;  // no CP932 character (iconv fails)

    // The code of character cp (below 0x10000, not a surrogate): a byte (below 0x100), a
    // lead and trail byte (lead << 8 | trail), or kNone.
    std::uint16_t Code(std::uint32_t cp) {
        const std::uint32_t block = cp >> 8;
        if (!built_[block].load(std::memory_order_acquire)) {
            Build(block);
        }
        return codes_[cp];
    }

private:
    void Build(std::uint32_t block) {
        const std::lock_guard<std::mutex> lock(building_);
        if (built_[block].load(std::memory_order_relaxed)) {
            return;  // another thread built it meanwhile
        }
        Iconv iconv_table("CP932", "UTF-8");
        Iconv back("UTF-8", "CP932");
        for (std::uint32_t cp = block << 8; cp < (block + 1) << 8; ++cp) {
            char utf8[3];
            std::size_t n = 0;
            if (cp < 0x80) {
                utf8[n++] = static_cast<char>(cp);
            } else if (cp < 0x800) {
                utf8[n++] = static_cast<char>(0xC0 | cp >> 6);
                utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                utf8[n++] = static_cast<char>(0xE0 | cp >> 12);
                utf8[n++] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
                utf8[n++] = static_cast<char>(0x80 | (cp & 0x3F));
            }
            const std::string_view character(utf8, n);
            auto out = iconv_table.Run(character, {}, false);
            if (out && back.Run(*out, {}, false) != character) {
                out.reset();  // a one-way entry: the character would not come back
            }
            std::uint16_t code = kNone;
            if (out && out->size() == 1) {
                code = static_cast<unsigned char>((*out)[0]);
            } else if (out && out->size() == 2) {
                code = static_cast<std::uint16_t>(static_cast<unsigned char>((*out)[0]) << 8 |
                                                  static_cast<unsigned char>((*out)[1]));
            }
            codes_[cp] = code;
        }
        built_[block].store(true, std::memory_order_release);
    }

    std::mutex building_;
    std::array<std::atomic<bool>, 256> built_{};
    std::array<std::uint16_t, 0x10000> codes_{};
};

Cp932Table& SharedCp932Table() {
    static Cp932Table table;  // built block by block, thread-safe
    return table;
}

// The text in CP932 through the table, or nullopt when the table cannot tell: a sequence that
// is not a well-formed UTF-8 character of one to three bytes (a surrogate, a character beyond
// the Basic Multilingual Plane, an overlong or cut sequence) is left to iconv. *fails is set
// when a character has no CP932 counterpart.
std::optional<std::string> TableToCp932(std::string_view utf8, bool* fails) {
    Cp932Table& table = SharedCp932Table();
    std::string out;
    out.reserve(utf8.size());
    const auto byte = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const auto continuation = [&](std::size_t i) {
        return i < utf8.size() && (byte(i) & 0xC0) == 0x80;
    };
    *fails = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = byte(i);
        std::uint32_t cp = 0;
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) {
            cp = (c & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            cp = (c & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                return std::nullopt;
            }
            i += 3;
        } else {
            return std::nullopt;
        }
        const std::uint16_t code = table.Code(cp);
        if (code == Cp932Table::kNone) {
            *fails = true;
            return std::nullopt;
        }
        if (code >= 0x100) {
            out += static_cast<char>(code >> 8);
        }
        out += static_cast<char>(code & 0xFF);
    }
    return out;
}

}  // namespace

std::optional<std::string> text_os::ConvertToUtf8(std::string_view cp932) {
    return Convert(Direction::ToUtf8, cp932, {}, false);
}

std::optional<std::string> text_os::ConvertToCp932(std::string_view utf8) {
    bool fails = false;
    if (auto cp932 = TableToCp932(utf8, &fails)) {
        return cp932;
    }
    if (fails) {
        return std::nullopt;
    }
    auto cp932 = Convert(Direction::ToCp932, utf8, {}, false);
    if (cp932 && Convert(Direction::ToUtf8, *cp932, {}, false) != utf8) {
        return std::nullopt;  // some character would not come back unchanged
    }
    return cp932;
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
