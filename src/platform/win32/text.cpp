// Shift_JIS (code page 932) <-> UTF-8 on Windows: through UTF-16 with MultiByteToWideChar and
// WideCharToMultiByte, refusing invalid input (MB_ERR_INVALID_CHARS) and characters code page
// 932 lacks (WC_NO_BEST_FIT_CHARS, and the default character's use checked) instead of
// replacing them; and the same calls, replacing instead, for the text the Windows API is
// handed to show (wide_text.h).
#include "platform/text.h"
#include "platform/text_os.h"

#include <climits>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

constexpr UINT kCp932 = 932;

using text_os::IsAscii;

// Bytes that code page 932 maps only to private-use stand-ins (0x80, 0xA0, 0xFD to 0xFF):
// they are no Shift_JIS characters, and the conversion refuses them on every system.
bool IsStrayByte(unsigned char c) {
    return c == 0x80 || c == 0xA0 || c >= 0xFD;
}

// How a conversion meets what the other side cannot hold: Refuse gives nullopt (the records'
// and the file's text, which must come back unchanged); Replace does what the system's
// functions do with no flags (a byte that is no character becomes U+FFFD, a character the code
// page lacks its best fit or default character), for text that is only shown.
enum class Invalid { Refuse, Replace };

std::optional<std::wstring> ToWide(UINT code_page, std::string_view in,
                                   Invalid invalid = Invalid::Refuse) {
    if (in.size() > INT_MAX) {
        return std::nullopt;
    }
    const int size = static_cast<int>(in.size());
    const DWORD flags = invalid == Invalid::Refuse ? MB_ERR_INVALID_CHARS : 0;
    const int n = ::MultiByteToWideChar(code_page, flags, in.data(), size, nullptr, 0);
    if (n <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(code_page, flags, in.data(), size, wide.data(), n) != n) {
        return std::nullopt;
    }
    return wide;
}

std::optional<std::string> FromWide(UINT code_page, std::wstring_view in,
                                    Invalid invalid = Invalid::Refuse) {
    if (in.size() > INT_MAX) {
        return std::nullopt;
    }
    const int size = static_cast<int>(in.size());
    // UTF-8 takes neither the best-fit flag nor the default-character check.
    const bool utf8 = code_page == CP_UTF8;
    const bool refuse = invalid == Invalid::Refuse;
    const DWORD flags = !refuse ? 0 : utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL used_default = 0;
    BOOL* const used = utf8 || !refuse ? nullptr : &used_default;
    const int n =
        ::WideCharToMultiByte(code_page, flags, in.data(), size, nullptr, 0, nullptr, used);
    if (n <= 0 || used_default) {
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    if (::WideCharToMultiByte(code_page, flags, in.data(), size, out.data(), n, nullptr, used) !=
            n ||
        used_default) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> Convert(UINT from, UINT to, std::string_view in) {
    const auto wide = ToWide(from, in);
    return wide ? FromWide(to, *wide) : std::nullopt;
}

bool HasStrayByte(std::string_view cp932) {
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        if (IsSjisLeadByte(c)) {
            ++i;  // its second byte is judged by the conversion
        } else if (IsStrayByte(c)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> text_os::ConvertToUtf8(std::string_view cp932) {
    if (HasStrayByte(cp932)) {
        return std::nullopt;
    }
    return Convert(kCp932, CP_UTF8, cp932);
}

std::optional<std::string> text_os::ConvertToCp932(std::string_view utf8) {
    auto cp932 = Convert(CP_UTF8, kCp932, utf8);
    if (cp932 && (HasStrayByte(*cp932) || Cp932ToUtf8(*cp932) != utf8)) {
        return std::nullopt;  // some character would not come back unchanged
    }
    return cp932;
}

std::uint16_t text_os::Cp932CodeOf(char32_t cp) {
    // One UTF-16 unit each way, as ConvertToCp932 converts a text, without its strings: a
    // table of the code page is built from a call or two per character.
    const auto wide = static_cast<wchar_t>(cp);
    char bytes[2];
    BOOL used_default = 0;
    const int n = ::WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, sizeof bytes,
                                        nullptr, &used_default);
    if (n <= 0 || used_default || (n == 1 && IsStrayByte(static_cast<unsigned char>(bytes[0])))) {
        return kNoCp932Code;
    }
    wchar_t back[2];
    if (::MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, bytes, n, back, 2) != 1 ||
        back[0] != wide) {
        return kNoCp932Code;  // a one-way entry: the character would not come back
    }
    return n == 1 ? static_cast<unsigned char>(bytes[0])
                  : static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                               static_cast<unsigned char>(bytes[1]));
}

std::wstring win32::Wide(std::string_view utf8) {
    return ToWide(CP_UTF8, utf8, Invalid::Replace).value_or(std::wstring());
}

std::string win32::Utf8(std::wstring_view wide) {
    return FromWide(CP_UTF8, wide, Invalid::Replace).value_or(std::string());
}

std::string win32::ToCodePage(unsigned code_page, std::string_view utf8) {
    return FromWide(code_page, Wide(utf8), Invalid::Replace).value_or(std::string());
}

std::string win32::Ansi(std::string_view utf8) {
    return ToCodePage(CP_ACP, utf8);
}

std::string win32::FromAnsi(std::string_view ansi) {
    return Utf8(ToWide(CP_ACP, ansi, Invalid::Replace).value_or(std::wstring()));
}

// The characters of JIS X 0208 that code page 932 has only as look-alikes (one-way entries of
// iconv's table on Linux), for a system whose best fit does not know them (Wine's).
constexpr struct {
    const char* character;
    const char* look_alike;
} kJisLookAlikes[] = {
    {"〜", "～"}, {"−", "－"}, {"‖", "∥"}, {"¢", "￠"}, {"£", "￡"}, {"¬", "￢"},
};

std::string text_os::OneWayLookAlike(std::string_view character) {
    for (const auto& entry : kJisLookAlikes) {
        if (character == entry.character) {
            return entry.look_alike;
        }
    }
    const auto wide = ToWide(CP_UTF8, character);
    if (!wide || wide->empty() || wide->size() > 2) {
        return {};
    }
    // The system's best fit is the code page's one-way entry.
    char cp932[8] = {};
    BOOL used_default = 0;
    const int n = ::WideCharToMultiByte(kCp932, 0, wide->data(), static_cast<int>(wide->size()),
                                        cp932, sizeof cp932, nullptr, &used_default);
    if (n <= 0 || used_default || IsAscii(std::string_view(cp932, static_cast<std::size_t>(n)))) {
        return {};
    }
    return Cp932ToUtf8(std::string_view(cp932, static_cast<std::size_t>(n)))
        .value_or(std::string());
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
    if (auto whole = Cp932ToUtf8(cp932)) {
        return *whole;
    }
    // Character by character: one that does not convert becomes U+FFFD for its first byte,
    // and the walk goes on after that byte.
    std::string out;
    for (std::size_t i = 0; i < cp932.size();) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        const std::size_t length = IsSjisLeadByte(c) && i + 1 < cp932.size() ? 2 : 1;
        if (auto piece = Cp932ToUtf8(cp932.substr(i, length))) {
            out += *piece;
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace platform
