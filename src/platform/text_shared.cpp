// The double-byte rules of Shift_JIS and the UTF-8 character helpers, the same on every
// system; the conversions themselves are per system (posix/text.cpp, win32/text.cpp).
#include "platform/text.h"

#include <cstdio>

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

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    if (text_os::IsAscii(utf8)) {
        return std::string(utf8);
    }
    return text_os::ConvertToCp932(utf8);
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
