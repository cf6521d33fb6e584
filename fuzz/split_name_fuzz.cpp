// The name split on any name (a name field's text: no NUL), into two and into three fields
// of 17 bytes as the schedules hold them: the pieces and the rest give the name back, each
// piece holds at most 16 bytes, and no piece ends inside a double-byte character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "aggregate/line_fields.h"
#include "fuzz_support.h"
#include "platform/text.h"

namespace {

template <std::size_t... N>
void Check(std::string_view name, char (&... fields)[N]) {
    const std::string_view rest = aggregate::SplitName(name, fields...);
    std::string joined;
    std::size_t cut = 0;
    bool short_piece = false;
    auto piece = [&](const auto& field) {
        const std::string_view text = platform::FieldText(field);
        FUZZ_CHECK(text.size() <= aggregate::kNamePieceBytes, "a piece holds at most 16 bytes");
        FUZZ_CHECK(!short_piece || text.empty(), "a piece follows only a full one");
        if (text.size() < aggregate::kNamePieceBytes - 1) {
            short_piece = true;
        }
        cut += text.size();
        if (!text.empty() && cut < name.size()) {
            FUZZ_CHECK(!platform::IsSjisLeadAt(name, cut - 1), "no character is split");
        }
        joined += text;
    };
    (piece(fields), ...);
    joined += rest;
    FUZZ_CHECK(joined == name, "the pieces and the rest give the name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view name(reinterpret_cast<const char*>(data), size);
    name = name.substr(0, name.find('\0'));
    char a[17], b[17], c[17];
    Check(name, a, b);
    Check(name, a, b, c);
    return 0;
}
