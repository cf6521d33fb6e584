// Profile text lookups and the bounded read of a profile's text, the same on every system.
#include "platform/profile.h"

#include "platform/files.h"
#include "platform/profile_os.h"

namespace platform {
namespace {

// Newlines are not among the blanks, as ProfileLookup has already cut the text at them; '\r' is,
// so files with CRLF line ends read the same. The result is a view into the caller's text.
std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && blank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Only the letters A to Z are folded; other bytes, such as those of UTF-8 characters, must match
// exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Takes one pair off, and only when both ends are the same quote: 'a" stays as it is, and so does
// a lone quote. Blanks inside the quotes survive, because the caller trims before this call and
// not after it.
std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::string ProfileLookup(std::string_view content, std::string_view section, std::string_view key,
                          std::string_view default_value) {
    const std::string_view wanted_section = Trim(section);
    const std::string_view wanted_key = Trim(key);
    bool in_section = false;
    bool section_seen = false;
    while (!content.empty()) {
        const auto eol = content.find('\n');
        std::string_view line = Trim(content.substr(0, eol));
        // A last line without a newline uses up all that is left; otherwise the newline goes too,
        // so each turn shortens the text and the loop ends.
        content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const auto close = line.find(']');
            // The count is close - 1 because the name starts after the bracket: in "[ab]" close is
            // 3 and two characters are taken. Without a ']' the rest of the line is the name.
            const std::string_view name =
                Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
            if (in_section) {
                break;  // only the first section of that name counts
            }
            in_section = !section_seen && EqualNoCase(name, wanted_section);
            section_seen = section_seen || in_section;
            continue;
        }
        if (!in_section) {
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        if (EqualNoCase(Trim(line.substr(0, eq)), wanted_key)) {
            // The line is split at its first '=', so "a=b=c" gives "b=c". Returning here makes the
            // first key of a name count.
            return std::string(Unquote(Trim(line.substr(eq + 1))));
        }
    }
    return std::string(Trim(default_value));
}

std::optional<std::string> ReadProfileText(const std::string& path) {
    ReadError error = ReadError::kNone;
    std::optional<std::string> content = ReadWholeFile(path, kProfileMaxBytes, &error);
    // Only a file that is too large is reported; other failures give nullopt silently.
    if (!content && error == ReadError::kTooLarge) {
        profile_os::ReportTooLarge(path);
    }
    return content;
}

namespace profile_os {

void ReportTooLarge(const std::string& path) {
    WriteDiagnostic("profile " + DescribeReadError(path, ReadError::kTooLarge, kProfileMaxBytes) +
                    "; its defaults are used");
}

std::size_t CopyValue(std::string_view value, char* out, std::size_t size) {
    // A size of 0 would wrap in size - 1, hence the caller's duty to pass at least 1. Five bytes
    // into a size of 4 copy three, and the NUL goes to out[3].
    const std::size_t n = value.size() < size - 1 ? value.size() : size - 1;
    value.copy(out, n);
    out[n] = '\0';
    return n;
}

}  // namespace profile_os

}  // namespace platform
