// The columns a text takes on a terminal, for the console backend's frames, columns and
// in-place editing: East Asian wide and full-width characters take two columns.
//
// Errors: none; an invalid byte counts as one column.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Columns that the UTF-8 text takes on a terminal: 2 for East Asian wide and full-width
// characters, 0 for combining marks, 1 for everything else (half-width katakana included;
// an invalid byte counts as one column).
std::size_t DisplayWidth(std::string_view utf8);

}  // namespace platform
