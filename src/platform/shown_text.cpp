/*
 * Copies text one decoded character at a time, replacing what a terminal should not get, and stops
 * at a limit counted in characters, not bytes.
 */
#include "platform/shown_text.h"

#include <algorithm>

#include "platform/transcript.h"

namespace platform {

std::string ShownText(std::string_view text, std::size_t max_chars) {
    std::string out;
    // Room for four bytes per UTF-8 character and three for the "…".
    out.reserve(std::min(text.size(), max_chars * 4 + 3));
    std::size_t chars = 0;
    for (std::size_t pos = 0; pos < text.size(); ++chars) {
        // Tested only while text remains, so exactly max_chars characters get no mark.
        if (chars == max_chars) {
            return out + "…";
        }
        const Utf8Char c = DecodeUtf8(text, pos);
        if (c.length == 0) {
            out.push_back('?');
            ++pos;
        } else if (c.code < 0x20 || c.code == 0x7F || (c.code >= 0x80 && c.code < 0xA0)) {
            out.push_back(' ');
            pos += c.length;
        } else {
            out.append(text.substr(pos, c.length));
            pos += c.length;
        }
    }
    return out;
}

std::string QuotedText(std::string_view text, std::size_t max_chars) {
    return "\"" + ShownText(text, max_chars) + "\"";
}

}  // namespace platform
