/*
 * Turns faults into one-line messages, up to a fixed number of lines. Add builds each line at once
 * from place, key and problem, Merge appends those of a later gatherer, and Take, called last,
 * moves them out. The fault count runs on past the lines kept, so the surplus can be told.
 */
#include "kavjet/dataset_json_faults.h"

#include "kavjet/dataset_json.h"
#include "platform/shown_text.h"

namespace kavjet {

std::string ShowValue(const json& value) {
    if (value.is_structured() && !value.empty()) {
        return value.is_array() ? "[…]" : "{…}";
    }
    constexpr std::size_t kLimit = 60;
    // The replace handler puts U+FFFD for invalid UTF-8, where the default would throw.
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() <= kLimit) {
        return text;
    }
    std::size_t cut = kLimit;
    // Steps back over UTF-8 continuation bytes: a three-byte character at bytes 58 to 60 moves the
    // cut from 60 to 58.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text + "…";
}

std::string Quoted(std::string_view key) {
    return platform::QuotedText(key);
}

Faults::Faults(std::string_view source)
    : source_(platform::ShownText(source, 2 * platform::kShownChars)) {}

void Faults::Add(const Place& place, std::string_view key, std::string_view what) {
    ++count_;
    if (lines_.size() >= kMaxReportedErrors) {
        return;
    }
    std::string line = source_ + ": ";
    if (place.asset) {
        line += "assets[" + std::to_string(*place.asset) + "]";
        const std::string name =
            place.raw_name != nullptr ? platform::ShownText(*place.raw_name) : place.asset_name;
        if (!name.empty()) {
            line += " (" + name + ")";
        }
        line += ": ";
    }
    if (!key.empty()) {
        line += std::string(key) + ": ";
    }
    line += what;
    lines_.push_back(std::move(line));
}

void Faults::Merge(Faults&& later) {
    for (std::string& line : later.lines_) {
        if (lines_.size() < kMaxReportedErrors) {
            lines_.push_back(std::move(line));
        }
    }
    // Adds the full count, including faults whose lines were dropped here or in later.
    count_ += later.count_;
}

std::vector<std::string> Faults::Take() {
    // With 25 faults and 20 lines kept, the extra line reports 5. count_ stays as it was, so
    // empty() still tells of faults afterwards.
    if (count_ > lines_.size()) {
        lines_.push_back(source_ + ": " + std::to_string(count_ - lines_.size()) +
                         " further faults not shown");
    }
    return std::move(lines_);
}

}  // namespace kavjet
