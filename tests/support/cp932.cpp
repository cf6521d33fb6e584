/*
 * Converts through platform::Utf8ToCp932 and reports a missing result as a non-fatal failure, so
 * the calling test carries on with an empty string.
 */
#include "support/cp932.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/text.h"

namespace testing_support {

std::string Sjis(std::string_view utf8) {
    std::optional<std::string> bytes = platform::Utf8ToCp932(utf8);
    if (!bytes) {
        ADD_FAILURE() << "the test's text has no CP932 form: " << utf8;
        return {};
    }
    return *std::move(bytes);
}

}  // namespace testing_support
