// The messages of a data-set file: where a fault lies and the one line that names it
// ("SOURCE: [assets[I] (NAME): ]KEY: PROBLEM"), gathered for one file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kavjet {

using json = nlohmann::json;

// A JSON value as a message shows it: its JSON text, cut (at a character boundary) when long.
// A non-empty array or object shows as […] or {…}: its content is beside the point, and
// writing it out would recurse as deep as the file nests.
std::string ShowValue(const json& value);

// A key as a message shows it, quoted.
std::string Quoted(std::string_view key);

// Where a fault lies: the data set itself, or one of its assets.
struct Place {
    std::optional<std::size_t> asset;
    std::string asset_name;  // empty when the asset has no name text
    // Or the asset's name as read, to be shortened only when a message names it.
    const std::string* raw_name = nullptr;
};

// Gathers the messages of one file, in the one message form; at most kMaxReportedErrors, then
// a line saying how many more there are.
class Faults {
public:
    explicit Faults(std::string_view source);

    // what: "VALUE REASON" or "REASON"; key: the key as shown (already quoted), or empty.
    void Add(const Place& place, std::string_view key, std::string_view what);
    void AddValue(const Place& place, std::string_view key, const json& value,
                  std::string_view reason) {
        Add(place, key, ShowValue(value) + " " + std::string(reason));
    }
    // Adds the faults of later after these ones, as if they had been added here.
    void Merge(Faults&& later);

    bool empty() const { return count_ == 0; }
    std::size_t count() const { return count_; }
    std::vector<std::string> Take();

private:
    std::string source_;
    std::vector<std::string> lines_;
    std::size_t count_ = 0;
};

}  // namespace kavjet
