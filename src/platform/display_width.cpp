/*
 * Walks the text one decoded character at a time and adds up columns from two range tables, whose
 * bounds are inclusive. Characters in neither table count as one column, and no state outlives the
 * call.
 */
#include "platform/display_width.h"

#include <algorithm>
#include <span>

#include "platform/text.h"

namespace platform {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// East Asian wide and full-width blocks (the half-width forms U+FF61.. are not among them).
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

// Combining marks and zero-width characters.
constexpr CodeRange kZeroWidth[] = {
    {0x0300, 0x036F},
    {0x200B, 0x200F},
    {0x3099, 0x309A},
    {0xFE00, 0xFE0F},
};

bool InRanges(char32_t code, std::span<const CodeRange> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [code](const CodeRange& range) {
        return code >= range.first && code <= range.last;
    });
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const Utf8Char ch = DecodeUtf8(utf8, pos);
        // Stepping a single byte past what cannot be decoded keeps the loop moving.
        if (ch.length == 0) {
            ++width;
            ++pos;
            continue;
        }
        pos += ch.length;
        // Zero width is tested first because the tables overlap: U+3099 also lies in the wide
        // range 3041 to 33FF and would otherwise count as two.
        if (InRanges(ch.code, kZeroWidth)) {
            continue;
        }
        width += InRanges(ch.code, kWide) ? 2 : 1;
    }
    return width;
}

}  // namespace platform
