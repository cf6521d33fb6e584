// Program text written in UTF-8 as the CP932 bytes the product stores and writes.
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// The CP932 bytes of utf8. A text with no CP932 form is a mistake in the test itself: it fails
// the running test, naming the text, and gives an empty string.
std::string Sjis(std::string_view utf8);

}  // namespace testing_support
