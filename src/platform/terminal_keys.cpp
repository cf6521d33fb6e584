/*
 * Turns the bytes of one key press into a key by trying the plain forms first (line ends, a lone
 * ESC, one character, ESC and a character) and only then parsing an escape sequence. The parser
 * peels off the leading ESC, an optional second one, the introducer and the final byte; what is
 * left is the parameter text. The helpers map numbers to function keys and modifier bits. No state
 * is kept between calls, so the caller has to pass a whole sequence at once.
 */
#include "platform/terminal_keys.h"

#include <map>

namespace platform {
namespace {

// The xterm modifier parameter (1 + Shift 1 + Alt 2 + Ctrl 4) as modifier bits.
unsigned XtermModifiers(int parameter) {
    // Parameter 6 gives bits 5, which is Shift and Ctrl; 1 gives no modifier. The bit of value 8,
    // set by parameters 9 to 16, is dropped.
    const int bits = parameter - 1;
    unsigned mods = 0;
    if (bits & 1) {
        mods |= kModShift;
    }
    if (bits & 2) {
        mods |= kModAlt;
    }
    if (bits & 4) {
        mods |= kModCtrl;
    }
    return mods;
}

std::optional<DialogKey> FunctionKey(int n) {
    if (n < 1 || n > 12) {
        return std::nullopt;
    }
    // Relies on F1 to F12 being consecutive in DialogKey.
    return static_cast<DialogKey>(static_cast<int>(DialogKey::F1) + n - 1);
}

// The function key of a "CSI n ~" code: 11-15 F1-F5, 17-21 F6-F10, 23-24 F11-F12.
std::optional<DialogKey> TildeKey(int code) {
    static const std::map<int, int> keys = {{11, 1}, {12, 2},  {13, 3},  {14, 4},
                                            {15, 5}, {17, 6},  {18, 7},  {19, 8},
                                            {20, 9}, {21, 10}, {23, 11}, {24, 12}};
    const auto it = keys.find(code);
    return it == keys.end() ? std::nullopt : FunctionKey(it->second);
}

}  // namespace

std::optional<TerminalKey> DecodeTerminalKey(std::string_view bytes) {
    TerminalKey key;
    // A default TerminalKey is already Enter without modifiers.
    if (bytes == "\r" || bytes == "\n" || bytes == "\r\n") {
        return key;
    }
    if (bytes == "\x1b") {
        key.key = DialogKey::Escape;
        return key;
    }
    if (bytes.size() == 1) {
        // Bytes from 0x80 up fail one of the two tests whether char is signed or unsigned.
        if (bytes[0] > ' ' && bytes[0] < 0x7F) {
            key.key_char = bytes[0];
            return key;
        }
        return std::nullopt;
    }
    if (bytes.size() == 2 && bytes[0] == '\x1b' && bytes[1] > ' ' && bytes[1] < 0x7F) {
        key.key_char = bytes[1];  // Alt+letter, sent as ESC and the letter
        key.modifiers = kModAlt;
        return key;
    }
    if (bytes.size() < 3 || bytes[0] != '\x1b') {
        return std::nullopt;
    }
    unsigned extra = 0;
    bytes.remove_prefix(1);
    if (bytes[0] == '\x1b') {  // ESC before a sequence: Alt
        extra = kModAlt;
        bytes.remove_prefix(1);
        if (bytes.size() < 2) {
            return std::nullopt;
        }
    }
    const char intro = bytes[0];
    bytes.remove_prefix(1);
    const char final_byte = bytes.back();
    std::string_view params = bytes.substr(0, bytes.size() - 1);
    std::optional<DialogKey> found;
    int modifier_param = 1;
    if (intro == 'O' && params.empty() && final_byte >= 'P' && final_byte <= 'S') {
        found = FunctionKey(final_byte - 'P' + 1);  // ESC O P .. ESC O S
    } else if (intro == '[' && params == "[" && final_byte >= 'A' && final_byte <= 'E') {
        // Must precede the general '[' branch, whose parser refuses the second '['.
        found = FunctionKey(final_byte - 'A' + 1);  // the Linux console's F1 to F5
    } else if (intro == '[') {
        // CSI n ~, CSI n ; m ~, CSI 1 ; m P..S
        int numbers[2] = {0, 1};
        int count = 0;
        bool digits = false;
        for (const char c : params) {
            if (c >= '0' && c <= '9' && count < 2) {
                // The first digit multiplies by 0 to discard the preset value: "19;2" gives 1,
                // then 19, then 2 in the second slot.
                numbers[count] = numbers[count] * (digits ? 10 : 0) + (c - '0');
                digits = true;
            } else if (c == ';' && count == 0 && digits) {
                count = 1;
                digits = false;
            } else {
                return std::nullopt;
            }
        }
        // Refuses empty parameters (ESC [ A) and a trailing semicolon.
        if (!digits) {
            return std::nullopt;
        }
        modifier_param = count == 1 ? numbers[1] : 1;
        if (final_byte == '~') {
            found = TildeKey(numbers[0]);
        } else if (final_byte >= 'P' && final_byte <= 'S' && numbers[0] == 1 && count == 1) {
            found = FunctionKey(final_byte - 'P' + 1);
        }
    }
    if (!found || modifier_param < 1 || modifier_param > 16) {
        return std::nullopt;
    }
    key.key = *found;
    key.modifiers = XtermModifiers(modifier_param) | extra;
    return key;
}

}  // namespace platform
