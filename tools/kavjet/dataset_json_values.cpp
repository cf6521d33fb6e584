#include "kavjet/dataset_json_values.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace kavjet {
namespace {

using hostlib::AssetField;
using hostlib::DataSetField;
using hostlib::FieldType;
using hostlib::FieldValue;

bool IsIntegerType(FieldType type) {
    return type == FieldType::Int8 || type == FieldType::Int16 || type == FieldType::Int32 ||
           type == FieldType::Date;
}
bool IsRealType(FieldType type) {
    return type == FieldType::Float || type == FieldType::Double;
}

// The asset fields' indexes in the order of their names.
struct NamedField {
    std::string_view name;
    std::size_t index;
};
const std::vector<NamedField>& FieldsByName() {
    static const std::vector<NamedField> sorted = [] {
        std::vector<NamedField> fields;
        const auto all = hostlib::AssetFields();
        for (std::size_t i = 0; i < all.size(); ++i) {
            fields.push_back({all[i].name, i});
        }
        std::sort(fields.begin(), fields.end(),
                  [](const NamedField& a, const NamedField& b) { return a.name < b.name; });
        return fields;
    }();
    return sorted;
}

// The plain value as the field's stored value, or the reason it does not suit the field's
// type. Integer fields take JSON integers only: 7.0 is refused, not converted.
std::variant<FieldValue, std::string> ToFieldValue(const Plain& value, FieldType type) {
    const auto* text = std::get_if<std::string_view>(&value);
    if (IsIntegerType(type)) {
        if (const auto* u = std::get_if<std::uint64_t>(&value)) {
            if (*u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::string("is far outside the range of any integer field");
            }
            return FieldValue{static_cast<std::int64_t>(*u)};
        }
        if (const auto* i = std::get_if<std::int64_t>(&value)) {
            return FieldValue{*i};
        }
        return std::string("is not an integer");
    }
    if (IsRealType(type)) {
        if (text != nullptr) {
            return std::string("is not a number");
        }
        const double d = std::visit(
            [](auto n) {
                if constexpr (std::is_arithmetic_v<decltype(n)>) {
                    return static_cast<double>(n);
                } else {
                    return 0.0;
                }
            },
            value);
        if (!std::isfinite(d)) {
            return std::string(type == FieldType::Float ? "does not fit a single-precision float"
                                                        : "does not fit a double");
        }
        if (type == FieldType::Float && std::fabs(d) > std::numeric_limits<float>::max()) {
            return std::string("does not fit a single-precision float");
        }
        return FieldValue{d};
    }
    if (text == nullptr) {
        return std::string("is not a string");
    }
    if (text->find('\0') != std::string_view::npos) {
        // A record text ends at its first NUL: the rest would be lost without a word.
        return std::string("contains a NUL character (\\u0000), which a record text cannot hold");
    }
    return FieldValue{std::string(*text)};
}

// The JSON value as the field's stored value, or the reason its JSON type does not suit.
std::variant<FieldValue, std::string> ToFieldValue(const json& value, FieldType type) {
    if (value.is_number_unsigned()) {
        return ToFieldValue(Plain{value.get<std::uint64_t>()}, type);
    }
    if (value.is_number_integer()) {
        return ToFieldValue(Plain{value.get<std::int64_t>()}, type);
    }
    if (value.is_number_float()) {
        return ToFieldValue(Plain{value.get<double>()}, type);
    }
    if (value.is_string()) {
        return ToFieldValue(Plain{std::string_view(value.get_ref<const std::string&>())}, type);
    }
    // null, true, false, an array or an object: what the field's type says of any other value.
    if (IsIntegerType(type)) {
        return std::string("is not an integer");
    }
    if (IsRealType(type)) {
        return std::string("is not a number");
    }
    return std::string("is not a string");
}

// Converts and checks one value for the field; records a fault and returns false when the
// field cannot hold it. A float field keeps the float nearest the value, as its record does.
bool ReadValue(const json& value, const AssetField& field, const Place& place,
               std::string_view shown_key, Faults* faults, FieldValue* out) {
    auto converted = ToFieldValue(value, field.type);
    if (const auto* reason = std::get_if<std::string>(&converted)) {
        faults->AddValue(place, shown_key, value, *reason);
        return false;
    }
    FieldValue& result = std::get<FieldValue>(converted);
    if (const auto reason = hostlib::CheckFieldValue(field, result)) {
        faults->Add(place, shown_key, *reason);  // the library's reason shows the value itself
        return false;
    }
    if (field.type == FieldType::Float) {
        result = static_cast<double>(static_cast<float>(std::get<double>(result)));
    }
    *out = std::move(result);
    return true;
}

// Reads one data-set key when present; returns false (fault recorded) when it is bad.
bool ReadDataSetKey(const json& root, const DataSetField& field, Faults* faults,
                    hostlib::DataSetRow* row) {
    const auto it = root.find(field.key);
    if (it == root.end()) {
        return true;
    }
    FieldValue value;
    if (!ReadValue(*it, hostlib::CheckedAs(field), Place{}, Quoted(field.key), faults, &value)) {
        return false;
    }
    field.set(row, 0, std::move(value));
    return true;
}

// A run of data-set fields given as one list (the kind names): at most one entry a field, the
// fields not given left empty.
void ReadDataSetList(const json& root, const DataSetField& field, Faults* faults,
                     hostlib::DataSetRow* row) {
    const auto it = root.find(field.key);
    if (it == root.end()) {
        return;
    }
    if (!it->is_array()) {
        faults->AddValue(Place{}, Quoted(field.key), *it, "is not an array");
        return;
    }
    if (it->size() > field.count) {
        faults->Add(Place{}, Quoted(field.key),
                    "has " + std::to_string(it->size()) + " entries, at most " +
                        std::to_string(field.count) + " are allowed");
        return;
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        FieldValue value;
        const std::string shown = Quoted(field.key) + "[" + std::to_string(i) + "]";
        if (ReadValue((*it)[i], hostlib::CheckedAs(field), Place{}, shown, faults, &value)) {
            field.set(row, i, std::move(value));
        }
    }
}

// An entry of "earlier_periods" as a message shows it: a short array of numbers written out
// ([20240401, 20250331]), anything else as ShowValue shows it.
std::string ShowPair(const json& pair) {
    if (!pair.is_array() || pair.size() > 2 ||
        !std::all_of(pair.begin(), pair.end(), [](const json& v) { return v.is_number(); })) {
        return ShowValue(pair);
    }
    std::string text = "[";
    for (std::size_t i = 0; i < pair.size(); ++i) {
        text += (i == 0 ? "" : ", ") + ShowValue(pair[i]);
    }
    return text + "]";
}

// "earlier_periods": an array of at most kEarlierPeriods [first day, last day] pairs of
// calendar dates, the values of two runs of fields (days). Whether they follow each other is
// judged with the records (CheckRecordsCanBeTrue).
void ReadEarlierPeriods(const json& root, const DataSetField& days, Faults* faults,
                        hostlib::DataSetRow* row) {
    const auto it = root.find(days.key);
    if (it == root.end()) {
        return;
    }
    const std::string key = Quoted(days.key);
    if (!it->is_array()) {
        faults->AddValue(Place{}, key, *it, "is not an array");
        return;
    }
    if (it->size() > days.count) {
        faults->Add(Place{}, key,
                    "has " + std::to_string(it->size()) + " entries, at most " +
                        std::to_string(days.count) + " are allowed");
        return;
    }
    const AssetField day = hostlib::CheckedAs(days);
    for (std::size_t i = 0; i < it->size(); ++i) {
        const json& pair = (*it)[i];
        const std::string shown = key + "[" + std::to_string(i) + "]";
        if (!pair.is_array() || pair.size() != 2) {
            faults->Add(Place{}, shown, ShowPair(pair) + " is not a pair [first day, last day]");
            continue;
        }
        hostlib::PeriodDays period;
        FieldValue first, last;
        if (!ReadValue(pair[0], day, Place{}, shown, faults, &first) ||
            !ReadValue(pair[1], day, Place{}, shown, faults, &last)) {
            continue;
        }
        period.first_day = std::get<std::int64_t>(first);
        period.last_day = std::get<std::int64_t>(last);
        if (period.first_day == 0 || period.last_day == 0) {
            faults->Add(Place{}, shown, ShowPair(pair) + " needs two calendar dates yyyymmdd");
            continue;
        }
        row->earlier_periods.push_back(period);
    }
}

// The data set's key: it must be given, and not empty.
void ReadDataId(const json& root, const DataSetField& field, Faults* faults,
                hostlib::DataSetRow* row) {
    const auto id = root.find(field.key);
    if (id == root.end()) {
        faults->Add(Place{}, Quoted(field.key), "is missing; every data set needs its key");
    } else if (ReadDataSetKey(root, field, faults, row) && row->data_id.empty()) {
        faults->AddValue(Place{}, Quoted(field.key), *id, "is empty; every data set needs its key");
    }
}

// The asset field's name as messages show it, made once (it is wanted for every value read).
const std::string& QuotedFieldName(std::size_t index) {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> quoted;
        for (const AssetField& field : hostlib::AssetFields()) {
            quoted.push_back(Quoted(field.name));
        }
        return quoted;
    }();
    return names[index];
}

}  // namespace

// The index of the asset field of that name, or nullopt. The field after `previous` is tried
// first: files list an asset's keys in field order.
std::optional<std::size_t> FieldIndex(std::string_view name, std::optional<std::size_t> previous) {
    const auto fields = hostlib::AssetFields();
    const std::size_t next = previous ? *previous + 1 : 0;
    if (next < fields.size() && fields[next].name == name) {
        return next;
    }
    const std::vector<NamedField>& by_name = FieldsByName();
    const auto it = std::lower_bound(
        by_name.begin(), by_name.end(), name,
        [](const NamedField& field, std::string_view key) { return field.name < key; });
    if (it != by_name.end() && it->name == name) {
        return it->index;
    }
    return std::nullopt;
}

Place AssetPlace(std::size_t index, const AssetObject& asset) {
    static const std::size_t kName = *FieldIndex("name", std::nullopt);
    Place place{index, {}};
    place.raw_name = asset.Text(kName);
    return place;
}

std::optional<FieldValue> CheckedFieldValue(const Plain& value, const AssetField& field) {
    auto converted = ToFieldValue(value, field.type);
    auto* result = std::get_if<FieldValue>(&converted);
    if (result == nullptr || hostlib::CheckFieldValue(field, *result)) {
        return std::nullopt;
    }
    if (field.type == FieldType::Float) {
        *result = static_cast<double>(static_cast<float>(std::get<double>(*result)));
    }
    return std::move(*result);
}

void ReadDataSet(const json& root, Faults* faults, hostlib::DataSetRow* row) {
    const auto fields = hostlib::DataSetFields();
    for (const auto& item : root.items()) {
        const std::string& key = item.key();
        const bool known = key == kAssetsKey ||
                           std::any_of(fields.begin(), fields.end(),
                                       [&key](const DataSetField& f) { return f.key == key; });
        if (!known) {
            faults->Add(Place{}, Quoted(key), "unknown key");
        }
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const DataSetField& field = fields[f];
        if (f == 0) {
            ReadDataId(root, field, faults, row);
        } else if (field.key == kEarlierPeriodsKey) {
            // Two runs of fields (first and last days) given as one list of pairs: read once,
            // in the place of the last of them.
            if (f + 1 == fields.size() || fields[f + 1].key != field.key) {
                ReadEarlierPeriods(root, field, faults, row);
            }
        } else if (field.count > 1) {
            ReadDataSetList(root, field, faults, row);
        } else {
            ReadDataSetKey(root, field, faults, row);
        }
    }
}

void ClearRow(hostlib::AssetRow* row) {
    for (FieldValue& value : row->values) {
        if (auto* text = std::get_if<std::string>(&value)) {
            text->clear();
        } else if (auto* real = std::get_if<double>(&value)) {
            *real = 0.0;
        } else {
            value = std::int64_t{0};
        }
    }
}

void ReadAsset(AssetObject& asset, const Place& place, Faults* faults, hostlib::AssetRow* row) {
    for (const auto& [key, value] : asset.unknown) {
        faults->Add(place, Quoted(key), "unknown key");
    }
    const auto fields = hostlib::AssetFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (const json* value = asset.Find(i)) {
            ReadValue(*value, fields[i], place, QuotedFieldName(i), faults, &row->values[i]);
        }
    }
    // The values checked as they came, once no message can name the asset by them any more.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (asset.given[i] != 0 && asset.is_checked[i] != 0) {
            row->values[i] = std::move(asset.checked[i]);
            asset.is_checked[i] = 0;
        }
    }
}

}  // namespace kavjet
