// The values of a data-set file checked as they are read: a JSON value against the field
// that is to hold it (hostlib's own checks, CheckFieldValue), the data set's keys (from the
// library's table of data-set fields) and one asset's object. Each fault becomes a message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hostlib/accounting_db.h"
#include "kavjet/dataset_json_faults.h"

namespace kavjet {

// Keys of the file beside the data set's fields: its assets, and the keys the ledger rules'
// messages name.
inline constexpr std::string_view kAssetsKey = "assets";
inline constexpr std::string_view kEarlierPeriodsKey = "earlier_periods";
inline constexpr std::string_view kPeriodFromKey = "period_from";
inline constexpr std::string_view kPeriodToKey = "period_to";

// The index of the asset field of that name, or nullopt. The field after `previous` is tried
// first: files list an asset's keys in field order.
std::optional<std::size_t> FieldIndex(std::string_view name, std::optional<std::size_t> previous);

// One object of the "assets" array as the parser read it, without building a document of it:
// the value of each field given, by field index, and the keys that name no field with their
// values. A key given twice keeps its last value, as in a JSON document.
struct AssetObject {
    std::vector<json> values = std::vector<json>(hostlib::AssetFields().size());
    std::vector<char> given = std::vector<char>(hostlib::AssetFields().size(), 0);
    // A field whose value the reader found good as it came (a plain value the field holds,
    // see TakeChecked) keeps it here, checked, instead of in values.
    std::vector<hostlib::FieldValue> checked =
        std::vector<hostlib::FieldValue>(hostlib::AssetFields().size());
    std::vector<char> is_checked = std::vector<char>(hostlib::AssetFields().size(), 0);
    json::object_t unknown;  // in name order, as a document keeps its keys

    void Clear() {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (given[i] != 0) {
                values[i] = nullptr;
                given[i] = 0;
                is_checked[i] = 0;
            }
        }
        unknown.clear();
    }
    // The field's value, or null when not given or checked.
    const json* Find(std::size_t field) const {
        return given[field] != 0 && is_checked[field] == 0 ? &values[field] : nullptr;
    }
    // The field's text when it was given as one.
    const std::string* Text(std::size_t field) const {
        if (given[field] == 0) {
            return nullptr;
        }
        if (is_checked[field] != 0) {
            return std::get_if<std::string>(&checked[field]);
        }
        return values[field].is_string() ? &values[field].get_ref<const std::string&>() : nullptr;
    }
};

// The place of an asset for a message, naming it by its name when it has one.
Place AssetPlace(std::size_t index, const AssetObject& asset);

// A plain JSON value: a number (as a document reads it: a non-negative integer unsigned, a
// negative one signed, any other number a double) or a text.
using Plain = std::variant<std::int64_t, std::uint64_t, double, std::string_view>;

// The value as the field keeps it when the field holds it (the checks of ReadValue, which
// names the fault of any other); nullopt otherwise.
std::optional<hostlib::FieldValue> CheckedFieldValue(const Plain& value,
                                                     const hostlib::AssetField& field);

// Reads the data set's keys of the file's object into the row, adding a fault for every key
// that is unknown or holds a value its field cannot, in the order of the data-set fields.
void ReadDataSet(const json& root, Faults* faults, hostlib::DataSetRow* row);

// Every value of the row 0 or empty again, as a new row has them, keeping its memory.
void ClearRow(hostlib::AssetRow* row);
// Reads the asset's values into the row: the unknown keys' faults first, in name order, then
// those of the fields.
void ReadAsset(AssetObject& asset, const Place& place, Faults* faults, hostlib::AssetRow* row);

}  // namespace kavjet
