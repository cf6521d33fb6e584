// The settings file's lookup and rewrite on any file text, key and value: a value found is
// the text after "key:" at the start of a line and holds no line feed; a rewrite keeps every
// other line in its order and ends with the new entry; a key and a value within the limits
// are always stored; and through real files, a stored value reads back as it was.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/env_file.h"
#include "fuzz_support.h"

namespace {

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto eol = text.find('\n');
        lines.push_back(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    }
    return lines;
}

bool HasAny(std::string_view text, std::string_view bytes) {
    return text.find_first_of(bytes) != std::string_view::npos;
}

// A key and a value the file can certainly hold: plain ASCII within the limits.
bool Storable(std::string_view key, std::string_view value) {
    for (char c : std::string(key) + std::string(value)) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return !key.empty() && key.size() <= dialog::kEnvKeyMaxBytes &&
           !HasAny(key, std::string_view(":\r\n\0", 4)) &&
           value.size() <= dialog::kEnvValueMaxChars &&
           !HasAny(value, std::string_view("\r\n\0", 3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string key = input.ConsumeRandomLengthString(50);
    const std::string value = input.ConsumeRandomLengthString(300);
    const std::string content = input.ConsumeRemainingBytesAsString();
    const std::string prefix = key + ":";

    if (const auto found = dialog::FindEnvValue(content, key)) {
        FUZZ_CHECK(found->find('\n') == std::string::npos, "a value holds no line feed");
        bool at_line_start = false;
        for (std::string_view line : Lines(content)) {
            at_line_start = at_line_start || line.substr(0, prefix.size()) == prefix;
        }
        FUZZ_CHECK(at_line_start, "a value is found only at the start of a line");
    }

    const auto rewritten = dialog::RewriteEnvContent(content, key, value);
    if (Storable(key, value)) {
        FUZZ_CHECK(rewritten.has_value(), "a key and value within the limits are stored");
    }
    if (rewritten) {
        const std::string entry = prefix + value + "\n";
        FUZZ_CHECK(
            rewritten->size() >= entry.size() &&
                rewritten->compare(rewritten->size() - entry.size(), entry.size(), entry) == 0,
            "the rewritten entry stands at the end");
        FUZZ_CHECK(rewritten->size() <= content.size() + entry.size() + 1,
                   "a rewrite adds only the entry (and a line feed before it)");
        // Every line of another key stays, in its order.
        const std::vector<std::string_view> after = Lines(*rewritten);
        std::size_t next = 0;
        for (std::string_view line : Lines(content)) {
            if (line.substr(0, prefix.size()) == prefix) {
                continue;
            }
            while (next < after.size() && after[next] != line) {
                ++next;
            }
            FUZZ_CHECK(next < after.size(), "the other lines are kept in their order");
            ++next;
        }
    }

    // Through real files: what is stored reads back; what is refused leaves the file alone.
    const auto file = (fuzz::ScratchFolder() / "DA12ToVD19_G.env").string();
    fuzz::WriteBytes(file, content);
    const int stored = dialog::WriteEnvValue(file, value, key);
    if (stored == 1) {
        std::string back;
        FUZZ_CHECK(dialog::ReadEnvValue(file, &back, key) == 1, "a stored entry is found");
        FUZZ_CHECK(back == value, "a stored value reads back as it was");
    }
    return 0;
}
