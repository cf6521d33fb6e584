// Filling the text fields of a schedule line: plain digits, rates, formatted numbers and
// copied texts, each checked against its field's width. A figure that does not fit is never
// cut: the field stays empty and the aggregator is told, so that the run stops with a
// message naming the asset and the field.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "aggregate/kavhjn_g_kai.h"
#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "platform/text.h"

namespace aggregate {

class LineFields {
public:
    LineFields(CKavHjn_G_Kai& kai, const S_GENKA& genka) : kai_(kai), genka_(genka) {}

    // Plain digits: v with 0 decimals, no thousands separators (CConv::NotCommaStr's text).
    template <std::size_t N>
    void Digits(char (&field)[N], double v, std::string_view name) {
        if (WholeNumberText(field, v) < 0) {
            kai_.FieldDoesNotFit(genka_, name);
        }
    }

    // v with dec decimals (a rate written with 3, for example).
    template <std::size_t N>
    void Decimals(char (&field)[N], double v, short dec, std::string_view name) {
        if (g_conv->NotCommaStr(field, v, dec) < 0) {
            kai_.FieldDoesNotFit(genka_, name);
        }
    }

    // Rate text: the single-precision rate with 3 decimals.
    template <std::size_t N>
    void RateText(char (&field)[N], float rate, std::string_view name) {
        if (g_conv->NotCommaStr(field, rate, 3) < 0) {
            kai_.FieldDoesNotFit(genka_, name);
        }
    }

    // An integer or a double with a printf format ("%d", "%02d", "%6.5f").
    template <std::size_t N, typename T>
    void Format(char (&field)[N], const char* format, T value, std::string_view name) {
        char text[64];
        const int n = FormatText(text, format, value);
        // A text longer than the work buffer was cut by snprintf: it fits no field.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof text ||
            !platform::SetField(field, std::string_view(text, static_cast<std::size_t>(n)))) {
            platform::SetField(field, "");
            kai_.FieldDoesNotFit(genka_, name);
        }
    }

    // A text copied whole.
    template <std::size_t N>
    void Text(char (&field)[N], std::string_view text, std::string_view name) {
        if (!platform::SetField(field, text)) {
            kai_.FieldDoesNotFit(genka_, name);
        }
    }

    // The era date of date as an era name field and two-digit era year and month fields
    // ("%02d"); the era name is checked whole, never cut.
    template <std::size_t NE, std::size_t NY, std::size_t NM>
    void EraYearMonth(char (&era_field)[NE], char (&year_field)[NY], char (&month_field)[NM],
                      std::int32_t date) {
        std::string era;
        short year = 0;
        short month = 0;
        kai_.ConvWarekiDate(date, &era, &year, &month, nullptr);
        Text(era_field, era, "元号");
        Format(year_field, "%02d", static_cast<int>(year), "和暦年");
        Format(month_field, "%02d", static_cast<int>(month), "月");
    }

private:
    // What CConv::NotCommaStr(field, v, 0) writes and answers. A whole number below 2^40 in
    // magnitude (every amount a 12-byte field can hold) is its integer's digits, "0" for
    // -0.0: such numbers are written without printf, the rest by NotCommaStr itself.
    template <std::size_t N>
    static int WholeNumberText(char (&field)[N], double v) {
        if (!(v == std::trunc(v) && std::fabs(v) < 1099511627776.0)) {
            return g_conv->NotCommaStr(field, v, 0);
        }
        char text[24];
        const auto result = std::to_chars(text, text + sizeof text, static_cast<long long>(v));
        const auto n = static_cast<std::size_t>(result.ptr - text);
        if (n > N - 1) {
            field[0] = '\0';  // as NotCommaStr leaves a text that does not fit
            return -1;
        }
        std::memcpy(field, text, n);
        field[n] = '\0';
        return static_cast<int>(n);
    }

    // snprintf(text, 64, format, value); "%d" and "%02d" of an int or a short are made
    // without printf.
    template <typename T>
    static int FormatText(char (&text)[64], const char* format, T value) {
        if constexpr (std::is_same_v<T, int> || std::is_same_v<T, short>) {
            const bool plain = std::strcmp(format, "%d") == 0;
            if (plain || std::strcmp(format, "%02d") == 0) {
                char* at = text;
                if (!plain && value >= 0 && value < 10) {
                    *at++ = '0';
                }
                const auto result = std::to_chars(at, text + sizeof text - 1, value);
                *result.ptr = '\0';
                return static_cast<int>(result.ptr - text);
            }
        }
        return std::snprintf(text, sizeof text, format, value);
    }

    CKavHjn_G_Kai& kai_;
    const S_GENKA& genka_;
};

// Bytes of one name piece: the name fields hold 16 bytes and a NUL.
inline constexpr std::size_t kNamePieceBytes = 16;

// Splits a Shift_JIS name into pieces of at most 16 bytes, one per field in order: a rest of
// more than 16 bytes is cut after 16 bytes, or after 15 when byte 15 begins a double-byte
// character, so no character is ever split. Fields beyond the name stay empty. Returns the
// part of the name that no field could take (empty when it fits).
template <std::size_t... N>
std::string_view SplitName(std::string_view name, char (&... fields)[N]) {
    static_assert(((N >= kNamePieceBytes + 1) && ...), "a name field holds 16 bytes");
    auto take = [&name](auto& field) {
        std::size_t cut = name.size();
        if (cut > kNamePieceBytes) {
            cut = platform::IsSjisLeadAt(name, kNamePieceBytes - 1) ? kNamePieceBytes - 1
                                                                    : kNamePieceBytes;
        }
        platform::SetField(field, name.substr(0, cut));
        name.remove_prefix(cut);
    };
    (take(fields), ...);
    return name;
}

}  // namespace aggregate
