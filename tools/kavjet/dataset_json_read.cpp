// Reading a data-set file: the JSON reader's events built into the data set and its assets,
// each value checked as it comes, the faults gathered into the file's messages.
#include "kavjet/dataset_json.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>

#include "aggregate/ledger_rules.h"
#include "kavjet/dataset_json_faults.h"
#include "kavjet/dataset_json_parser.h"
#include "kavjet/dataset_json_rules.h"
#include "kavjet/dataset_json_values.h"
#include "platform/files.h"
#include "platform/shown_text.h"

namespace kavjet {
namespace {

// The parse error's text without nlohmann's "[json.exception...] " tag.
std::string ParseErrorText(const std::exception& error) {
    std::string_view text = error.what();
    if (!text.empty() && text.front() == '[') {
        const auto end = text.find("] ");
        if (end != std::string_view::npos) {
            text.remove_prefix(end + 2);
        }
    }
    return std::string(text);
}

// Parses the data-set file, checking as it reads; parse(builder) runs the JSON reader over the
// input (ReadJsonText, ReadJsonFile). Each asset is handed to on_asset as soon as it is read, while
// the file has no fault so far; the result holds the data set only. The faults in the order:
// duplicate keys, the data set's keys, the assets, the records that cannot be true.
template <typename Parse>
ParseResult ParseDataSet(const Parse& parse, std::string_view source, const AssetSink& on_asset) {
    Faults faults(source);
    Faults asset_faults(source);
    DataSetFile file;
    Faults record_faults(source);
    // Assets read before the period was known: judged against it at the end.
    std::vector<JudgedAsset> pending;
    bool stopped = false;
    std::size_t duplicates_seen = 0;
    std::vector<std::pair<Place, std::string>> duplicates;
    DocumentBuilder* reading = nullptr;
    // The duplicate keys found so far, named by their asset when they lie in one.
    const auto take_duplicates = [&](const AssetObject* asset, std::size_t index) {
        for (; duplicates_seen < reading->duplicates().size(); ++duplicates_seen) {
            const DocumentBuilder::KeyPlace& duplicate = reading->duplicates()[duplicates_seen];
            Place place;
            if (duplicate.asset) {
                place = asset != nullptr && *duplicate.asset == index ? AssetPlace(index, *asset)
                                                                      : Place{duplicate.asset, {}};
                if (place.raw_name != nullptr) {  // kept past the asset: its name shown now
                    place.asset_name = platform::ShownText(*place.raw_name);
                    place.raw_name = nullptr;
                }
            }
            duplicates.emplace_back(std::move(place), duplicate.key);
        }
    };
    hostlib::AssetRow row;  // the asset being read; its memory serves the next one
    DocumentBuilder builder([&](std::size_t index, AssetObject* asset, const json* other) {
        take_duplicates(asset, index);
        if (asset == nullptr) {
            asset_faults.AddValue(Place{index, {}}, {}, *other, "is not an object");
            return true;
        }
        ClearRow(&row);
        const std::size_t faults_before = asset_faults.count();
        ReadAsset(*asset, AssetPlace(index, *asset), &asset_faults, &row);
        if (asset_faults.count() == faults_before) {
            // Judged at once when the period came before the assets (as kavjet export writes
            // it), else kept for the end: a file in the export's order costs one asset.
            const auto period =
                PeriodOf(reading->TopLevel(kPeriodFromKey), reading->TopLevel(kPeriodToKey));
            JudgedAsset judged = JudgedAssetOf(index, row, !period);
            if (period) {
                JudgeAsset(judged, period->first_day, period->last_day, &record_faults,
                           NameOf(row));
            } else if (aggregate::ScheduleOf(judged.facts.kind_no, judged.facts.method,
                                             judged.facts.lump_sum, judged.facts.months_used) !=
                       aggregate::Schedule::kNone) {
                pending.push_back(std::move(judged));  // a record of no schedule is not judged
            }
        }
        // Once the file has a fault nothing of it is kept: the assets are only checked.
        if (asset_faults.empty() && record_faults.empty() && duplicates.empty() && !on_asset(row)) {
            stopped = true;
            return false;
        }
        return true;
    });
    reading = &builder;
    bool parsed = false;
    try {
        parsed = parse(&builder);
    } catch (const DocumentBuilder::TooDeep&) {
        const DocumentBuilder::KeyPlace at = builder.Position();
        faults.Add(Place{at.asset, {}}, at.key.empty() ? std::string() : Quoted(at.key),
                   "values nested more than " + std::to_string(DocumentBuilder::kMaxNesting) +
                       " levels deep; a data-set file nests three");
        return {std::nullopt, faults.Take()};
    }
    if (stopped) {
        return {};
    }
    if (!parsed) {
        if (builder.error_id() == kNumberOverflow) {
            // A number beyond the range of a double (1e400), named where the parser stood.
            const DocumentBuilder::KeyPlace at = builder.Position();
            const std::string_view what = builder.error_text();
            const auto open = what.find('\'');
            const std::string number =
                open == std::string_view::npos || what.back() != '\''
                    ? std::string("a number")
                    : std::string(what.substr(open + 1, what.size() - open - 2));
            faults.Add(Place{at.asset, {}}, at.key.empty() ? std::string() : Quoted(at.key),
                       number + " is beyond the range of a double");
        } else {
            faults.Add(Place{}, {},
                       "invalid JSON at byte " +
                           std::to_string(builder.error_position().value_or(0)) + ": " +
                           ParseErrorText(std::runtime_error(builder.error_text())));
        }
        return {std::nullopt, faults.Take()};
    }
    take_duplicates(nullptr, 0);
    const json& root = builder.root();
    if (!root.is_object()) {
        faults.AddValue(Place{}, {}, root, "is not a JSON object; a data-set file is one object");
        return {std::nullopt, faults.Take()};
    }
    for (const auto& [place, key] : duplicates) {
        faults.Add(place, Quoted(key), "duplicate key; each key may appear once");
    }

    ReadDataSet(root, &faults, &file.data_set);
    if (const auto assets = root.find(kAssetsKey); assets != root.end() && !assets->is_array()) {
        faults.AddValue(Place{}, Quoted(kAssetsKey), *assets, "is not an array");
    }
    faults.Merge(std::move(asset_faults));
    if (faults.empty()) {
        // The library's own view of the data set, so that nothing it refuses gets through.
        const hostlib::DbStatus status = hostlib::CheckDataSet(file.data_set);
        if (!status.ok()) {
            faults.Add(Place{}, {}, status.description);
        }
    }
    if (faults.empty()) {
        Faults period_faults(source);
        CheckRecordsCanBeTrue(file.data_set, pending, &period_faults);
        // Records judged while the file was read were judged against the period it gives, so
        // their faults stand unless that period itself cannot be true.
        if (aggregate::CheckPeriod(static_cast<std::int32_t>(file.data_set.period_from),
                                   static_cast<std::int32_t>(file.data_set.period_to)) ==
            aggregate::PeriodFault::kNone) {
            faults.Merge(std::move(record_faults));
        }
        faults.Merge(std::move(period_faults));
    }
    if (!faults.empty()) {
        return {std::nullopt, faults.Take()};
    }
    return {std::move(file), {}};
}

// Closes a C file at the end of a scope.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

ParseResult ParseDataSetJson(std::string_view text, std::string_view source) {
    std::vector<hostlib::AssetRow> assets;
    ParseResult result = ParseDataSet(
        [text](DocumentBuilder* builder) { return ReadJsonText(text, builder); }, source,
        [&assets](const hostlib::AssetRow& row) {
            assets.push_back(row);
            return true;
        });
    if (result.file) {
        result.file->assets = std::move(assets);
    }
    return result;
}

ParseResult ReadDataSetFile(const std::string& path) {
    std::vector<hostlib::AssetRow> assets;
    ParseResult result = ReadDataSetFile(path, [&assets](const hostlib::AssetRow& row) {
        assets.push_back(row);
        return true;
    });
    if (result.file) {
        result.file->assets = std::move(assets);
    }
    return result;
}

ParseResult ReadDataSetFile(const std::string& path, const AssetSink& on_asset) {
    // Read as a stream: the file's text is never held whole, only the rows made from it. A
    // file larger than the bound is refused from its size, before anything is read.
    const std::string source = platform::NativeToUtf8(path);  // the path as messages show it
    if (platform::RegularFileExists(path) &&
        platform::FileSize(path).value_or(0) > kDataSetFileMaxBytes) {
        return {std::nullopt,
                {platform::DescribeReadError(path, platform::ReadError::kTooLarge,
                                             kDataSetFileMaxBytes)}};
    }
    const std::unique_ptr<std::FILE, FileCloser> file(
        platform::RegularFileExists(path) ? std::fopen(path.c_str(), "rb") : nullptr);
    if (!file) {
        Faults faults(source);
        faults.Add(Place{}, {}, "cannot be read");
        return {std::nullopt, faults.Take()};
    }
    // The text's length, so that a NUL byte in it cannot end it early (0: not checked).
    const auto size = static_cast<std::size_t>(platform::FileSize(path).value_or(0));
    ParseResult result = ParseDataSet(
        [&file, size](DocumentBuilder* builder) { return ReadJsonFile(file.get(), size, builder); },
        source, on_asset);
    if (std::ferror(file.get()) != 0) {
        Faults faults(source);
        faults.Add(Place{}, {}, "cannot be read");
        return {std::nullopt, faults.Take()};
    }
    return result;
}

}  // namespace kavjet
