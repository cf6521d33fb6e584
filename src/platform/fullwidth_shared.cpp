#include "platform/fullwidth.h"

#include <array>

#include "platform/text.h"

namespace platform {
namespace {

// Full-width forms of 0x20 to 0x7E, in byte order.
constexpr std::array<std::uint16_t, 0x7F - 0x20> kAscii = {
    0x8140, 0x8149, 0xFA57, 0x8194, 0x8190, 0x8193, 0x8195, 0xFA56,  // space ! " # $ % & '
    0x8169, 0x816A, 0x8196, 0x817B, 0x8143, 0x817C, 0x8144, 0x815E,  // ( ) * + , - . /
    0x824F, 0x8250, 0x8251, 0x8252, 0x8253, 0x8254, 0x8255, 0x8256,  // 0 - 7
    0x8257, 0x8258, 0x8146, 0x8147, 0x8183, 0x8181, 0x8184, 0x8148,  // 8 9 : ; < = > ?
    0x8197, 0x8260, 0x8261, 0x8262, 0x8263, 0x8264, 0x8265, 0x8266,  // @ A - G
    0x8267, 0x8268, 0x8269, 0x826A, 0x826B, 0x826C, 0x826D, 0x826E,  // H - O
    0x826F, 0x8270, 0x8271, 0x8272, 0x8273, 0x8274, 0x8275, 0x8276,  // P - W
    0x8277, 0x8278, 0x8279, 0x816D, 0x815F, 0x816E, 0x814F, 0x8151,  // X Y Z [ \ ] ^ _
    0x814D, 0x8281, 0x8282, 0x8283, 0x8284, 0x8285, 0x8286, 0x8287,  // ` a - g
    0x8288, 0x8289, 0x828A, 0x828B, 0x828C, 0x828D, 0x828E, 0x828F,  // h - o
    0x8290, 0x8291, 0x8292, 0x8293, 0x8294, 0x8295, 0x8296, 0x8297,  // p - w
    0x8298, 0x8299, 0x829A, 0x816F, 0x8162, 0x8170, 0x8160,          // x y z { | } ~
};

// Full-width forms of the half-width katakana 0xA1 to 0xDF, in byte order.
constexpr std::array<std::uint16_t, 0xE0 - 0xA1> kKana = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340,  // ｡ ｢ ｣ ､ ･ ｦ ｧ
    0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385, 0x8387,  // ｨ ｩ ｪ ｫ ｬ ｭ ｮ
    0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349,  // ｯ ｰ ｱ ｲ ｳ ｴ ｵ
    0x834A, 0x834C, 0x834E, 0x8350, 0x8352, 0x8354, 0x8356,  // ｶ ｷ ｸ ｹ ｺ ｻ ｼ
    0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365,  // ｽ ｾ ｿ ﾀ ﾁ ﾂ ﾃ
    0x8367, 0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E,  // ﾄ ﾅ ﾆ ﾇ ﾈ ﾉ ﾊ
    0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380,  // ﾋ ﾌ ﾍ ﾎ ﾏ ﾐ ﾑ
    0x8381, 0x8382, 0x8384, 0x8386, 0x8388, 0x8389, 0x838A,  // ﾒ ﾓ ﾔ ﾕ ﾖ ﾗ ﾘ
    0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B,  // ﾙ ﾚ ﾛ ﾜ ﾝ ﾞ ﾟ
};

constexpr unsigned char kVoicedMark = 0xDE;      // ﾞ
constexpr unsigned char kSemiVoicedMark = 0xDF;  // ﾟ

// The composed form of a half-width katakana and the mark after it, or 0 when there is none.
// In the full-width table the voiced form follows its plain form, the semi-voiced one comes
// second (カ ガ, ハ バ パ); ヴ stands apart.
std::uint16_t Composed(unsigned char kana, unsigned char mark) {
    const bool ka_to = kana >= 0xB6 && kana <= 0xC4;  // ｶ to ﾄ
    const bool ha_ho = kana >= 0xCA && kana <= 0xCE;  // ﾊ to ﾎ
    if (mark == kVoicedMark) {
        if (kana == 0xB3) {  // ｳ
            return 0x8394;
        }
        if (ka_to || ha_ho) {
            return static_cast<std::uint16_t>(FullWidthOf(kana) + 1);
        }
    } else if (mark == kSemiVoicedMark && ha_ho) {
        return static_cast<std::uint16_t>(FullWidthOf(kana) + 2);
    }
    return 0;
}

void AppendCode(std::string& out, std::uint16_t code) {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

}  // namespace

std::uint16_t FullWidthOf(unsigned char c) {
    if (c >= 0x20 && c <= 0x7E) {
        return kAscii[c - 0x20];
    }
    if (c >= 0xA1 && c <= 0xDF) {
        return kKana[c - 0xA1];
    }
    return 0;
}

std::string FullWidthByTable(std::string_view cp932) {
    std::string out;
    out.reserve(cp932.size() * 2);
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto c = static_cast<unsigned char>(cp932[i]);
        if (IsSjisLeadByte(c) && i + 1 < cp932.size() &&
            IsSjisTrailByte(static_cast<unsigned char>(cp932[i + 1]))) {
            out.append(cp932.substr(i, 2));
            ++i;
            continue;
        }
        if (i + 1 < cp932.size()) {
            if (const std::uint16_t composed =
                    Composed(c, static_cast<unsigned char>(cp932[i + 1]))) {
                AppendCode(out, composed);
                ++i;
                continue;
            }
        }
        if (const std::uint16_t code = FullWidthOf(c)) {
            AppendCode(out, code);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

}  // namespace platform
