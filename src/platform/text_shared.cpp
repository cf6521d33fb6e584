// The double-byte rules of Shift_JIS, the UTF-8 character helpers and the table that converts
// UTF-8 to CP932 a character at a time, the same on every system; the conversions themselves
// are per system (posix/text.cpp, win32/text.cpp).
#include "platform/text.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/text_os.h"

namespace platform {

bool text_os::IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
    if (text_os::IsAscii(cp932)) {
        return std::string(cp932);
    }
    return text_os::ConvertToUtf8(cp932);
}

namespace {

// UTF-8 to CP932 by table: the CP932 code of every character of the Basic Multilingual Plane
// as the system converts it on its own (text_os::Cp932CodeOf: iconv, or Windows' code page
// 932), asked once per block of 256 characters on the block's first use. Characters convert
// one by one in both encodings (neither has shift states), so a text of such characters
// converts exactly as the system converts it whole, without a call per text.
class Cp932Table {
public:
    static constexpr std::uint16_t kNone = text_os::kNoCp932Code;  // no CP932 character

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
        for (std::uint32_t cp = block << 8; cp < (block + 1) << 8; ++cp) {
            codes_[cp] = text_os::Cp932CodeOf(cp);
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

// The text in CP932 through the table, byte by byte to put(byte), which answers false when
// it has no room; kCannotTell for a sequence that is not a well-formed UTF-8 character of one to
// three bytes (a surrogate, a character beyond the Basic Multilingual Plane, an overlong or cut
// sequence), left to the system.
enum class TableResult { kDone, kCannotTell, kFails, kNoRoom };

template <typename Put>
TableResult TableToCp932(std::string_view utf8, const Put& put) {
    Cp932Table& table = SharedCp932Table();
    const auto byte = [&utf8](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    const auto continuation = [&](std::size_t i) {
        return i < utf8.size() && (byte(i) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = byte(i);
        std::uint32_t cp = 0;
        if (c < 0x80) {
            if (!put(static_cast<char>(c))) {
                return TableResult::kNoRoom;
            }
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF && continuation(i + 1)) {
            cp = (c & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
            i += 2;
        } else if (c >= 0xE0 && c <= 0xEF && continuation(i + 1) && continuation(i + 2)) {
            cp = (c & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) {
                return TableResult::kCannotTell;
            }
            i += 3;
        } else {
            return TableResult::kCannotTell;
        }
        const std::uint16_t code = table.Code(cp);
        if (code == Cp932Table::kNone) {
            return TableResult::kFails;
        }
        if ((code >= 0x100 && !put(static_cast<char>(code >> 8))) ||
            !put(static_cast<char>(code & 0xFF))) {
            return TableResult::kNoRoom;
        }
    }
    return TableResult::kDone;
}

}  // namespace

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (text_os::IsAscii(utf8)) {
        return std::string(utf8);
    }
    std::string out;
    out.reserve(utf8.size());
    switch (TableToCp932(utf8, [&out](char c) {
        out += c;
        return true;
    })) {
        case TableResult::kDone:
            return out;
        case TableResult::kFails:
        case TableResult::kNoRoom:
            return std::nullopt;
        case TableResult::kCannotTell:
            break;
    }
    return text_os::ConvertToCp932(utf8);
}

std::optional<std::size_t> Utf8ToCp932Into(std::string_view utf8, std::span<char> out) {
    std::size_t n = 0;
    switch (TableToCp932(utf8, [&](char c) {
        if (n == out.size()) {
            return false;
        }
        out[n++] = c;
        return true;
    })) {
        case TableResult::kDone:
            return n;
        case TableResult::kFails:
        case TableResult::kNoRoom:
            return std::nullopt;
        case TableResult::kCannotTell:
            break;
    }
    const std::optional<std::string> whole = text_os::ConvertToCp932(utf8);
    if (!whole || whole->size() > out.size()) {
        return std::nullopt;
    }
    std::memcpy(out.data(), whole->data(), whole->size());
    return whole->size();
}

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
    return SjisByte::Illegal;
}

std::string_view SjisWholeCharacters(std::string_view cut) {
    if (!cut.empty() && IsSjisLeadByte(static_cast<unsigned char>(cut.back())) &&
        SjisByteType(cut, cut.size() - 1) == SjisByte::Illegal) {
        cut.remove_suffix(1);
    }
    return cut;
}

std::string_view SjisPrefix(std::string_view s, std::size_t n) {
    return s.size() <= n ? s : SjisWholeCharacters(s.substr(0, n));
}

namespace {
// The full-width form to suggest for a character that CP932 would turn into ASCII.
constexpr struct {
    const char* character;
    const char* full_width;
} kFullWidthForAscii[] = {{"¥", "￥"}, {"‾", "￣"}};

}  // namespace

std::optional<Unrepresentable> FindUnrepresentable(std::string_view utf8) {
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Char ch = DecodeUtf8(utf8, pos);
        if (ch.length == 0) {
            return Unrepresentable{std::string(utf8.substr(pos, 1)), false, {}};
        }
        const std::string_view character = utf8.substr(pos, ch.length);
        pos += ch.length;
        if (ch.code < 0x80 || Utf8ToCp932(character)) {
            continue;
        }
        Unrepresentable found{std::string(character), true, {}};
        for (const auto& entry : kFullWidthForAscii) {
            if (character == entry.character) {
                found.suggestion = entry.full_width;
            }
        }
        if (found.suggestion.empty()) {
            found.suggestion = text_os::OneWayLookAlike(character);
        }
        return found;
    }
    return std::nullopt;
}

std::string DescribeUnrepresentable(const Unrepresentable& found) {
    if (!found.valid_utf8) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(found.character[0]));
        return std::string("the byte ") + byte + " is not UTF-8 text";
    }
    const Utf8Char ch = DecodeUtf8(found.character, 0);
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch.code));
    std::string text =
        "“" + found.character + "” (" + code + ") cannot be kept in Shift_JIS (CP932)";
    if (!found.suggestion.empty()) {
        const bool full_width = DecodeUtf8(found.suggestion, 0).code >= 0xFF00;
        text += std::string("; use ") + (full_width ? "the full-width " : "") + "“" +
                found.suggestion + "” instead";
    }
    return text;
}

Utf8Char DecodeUtf8(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) {
        return {};
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        min = 0x10000;
    } else {
        return {};
    }
    if (s.size() - pos < length) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return {};
        }
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values above U+10FFFF are not UTF-8.
    if (code < min || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return {};
    }
    return {code, length};
}

std::size_t Utf8Length(std::string_view text) {
    std::size_t count = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Utf8Char ch = DecodeUtf8(text, pos);
        pos += ch.length == 0 ? 1 : ch.length;
        ++count;
    }
    return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t n) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < n && pos < text.size(); ++i) {
        const Utf8Char ch = DecodeUtf8(text, pos);
        pos += ch.length == 0 ? 1 : ch.length;
    }
    return text.substr(0, pos);
}

std::size_t Cp932Length(std::string_view utf8) {
    std::size_t bytes = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const Utf8Char ch = DecodeUtf8(utf8, pos);
        pos += ch.length == 0 ? 1 : ch.length;
        const bool single =
            ch.length == 0 || ch.code < 0x80 || (ch.code >= 0xFF61 && ch.code <= 0xFF9F);
        bytes += single ? 1 : 2;
    }
    return bytes;
}

}  // namespace platform
