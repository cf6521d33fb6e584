// Outside text (names, keys, paths, values read from files or typed) as a message quotes it:
// short and harmless on a terminal, so that a huge or odd value cannot flood or garble the
// output that reports it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// How many characters of a value a message shows.
inline constexpr std::size_t kShownChars = 40;

// The text with control characters as blanks and bytes that are no UTF-8 as '?', cut after
// max_chars characters with "…" to mark the cut.
std::string ShownText(std::string_view text, std::size_t max_chars = kShownChars);

// ShownText in double quotes.
std::string QuotedText(std::string_view text, std::size_t max_chars = kShownChars);

}  // namespace platform
