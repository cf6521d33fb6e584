// Outside text as messages quote it.
#include "platform/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, ShortAndHarmless) {
    struct Case {
        const char* id;
        std::string text;
        std::size_t max_chars;
        std::string shown;
    };
    // The limit counts characters of the source text, and the cut mark comes on top of it:
    // "abcdef" at 5 shows five letters plus the mark. Each invalid byte becomes one question mark.
    const Case cases[] = {
        {"short", "K1", 40, "K1"},
        {"exactly the limit", "abcde", 5, "abcde"},
        {"cut with a mark", "abcdef", 5, "abcde…"},
        {"cut at a character, not a byte", "トラクター第一号", 3, "トラク…"},
        {"control characters as blanks", "a\nb\tc\x1b[2J", 40, "a b c [2J"},
        {"bytes that are no UTF-8", "a\xFF\x81z", 40, "a??z"},
        {"ten megabytes", std::string(10 << 20, 'n'), 40, std::string(40, 'n') + "…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::ShownText(c.text, c.max_chars), c.shown) << c.id;
    }
    // The quotes are added outside the limit too: three letters, the mark and two quotes.
    EXPECT_EQ(platform::QuotedText("abcdef", 3), "\"abc…\"");
}

}  // namespace
