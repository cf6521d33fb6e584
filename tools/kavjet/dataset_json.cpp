#include "kavjet/dataset_json.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <nlohmann/json.hpp>

#include "aggregate/ledger_rules.h"
#include "hostlib/ymd.h"
#include "platform/files.h"
#include "platform/shown_text.h"

namespace kavjet {
namespace {

using hostlib::AssetField;
using hostlib::FieldType;
using hostlib::FieldValue;
using nlohmann::json;

// The data-set keys in file order. Their values are checked with the same CheckFieldValue as
// the asset fields, through a field description of the record field that holds them; only
// type and width matter for the check.
struct DataSetKey {
    std::string_view name;
    FieldType type;
    std::uint16_t width;  // text: bytes including the NUL
};
constexpr DataSetKey kDataId{"data_id", FieldType::Text, sizeof(S_KANRI2::data_id)};
constexpr DataSetKey kCompanyName{"company_name", FieldType::Text, sizeof(S_KANRI::company_name)};
constexpr DataSetKey kBusinessForm{"business_form", FieldType::Int16, 2};
constexpr DataSetKey kPeriodFrom{"period_from", FieldType::Date, 4};
constexpr DataSetKey kPeriodTo{"period_to", FieldType::Date, 4};
constexpr DataSetKey kRoundingCode{"rounding_code", FieldType::Int16, 2};
constexpr DataSetKey kKindName{"kind_names", FieldType::Text, kKindNameWidth};
constexpr DataSetKey kMemberCode{"member_code", FieldType::Text, sizeof(S_ENV::member_code)};
constexpr std::string_view kAssetsKey = "assets";
// Optional: the fiscal periods before the current one, [first day, last day] each.
constexpr std::string_view kEarlierPeriodsKey = "earlier_periods";
constexpr std::string_view kFileKeys[] = {
    kDataId.name,       kCompanyName.name,  kBusinessForm.name, kPeriodFrom.name, kPeriodTo.name,
    kEarlierPeriodsKey, kRoundingCode.name, kKindName.name,     kMemberCode.name, kAssetsKey};

AssetField FieldOf(const DataSetKey& key) {
    return AssetField{key.name, hostlib::RecordKind::Genka, key.type, 0, key.width};
}

bool IsIntegerType(FieldType type) {
    return type == FieldType::Int8 || type == FieldType::Int16 || type == FieldType::Int32 ||
           type == FieldType::Date;
}
bool IsRealType(FieldType type) {
    return type == FieldType::Float || type == FieldType::Double;
}

// A JSON value as a message shows it: its JSON text, cut (at a character boundary) when long.
// A non-empty array or object shows as […] or {…}: its content is beside the point, and
// writing it out would recurse as deep as the file nests.
std::string ShowValue(const json& value) {
    if (value.is_structured() && !value.empty()) {
        return value.is_array() ? "[…]" : "{…}";
    }
    constexpr std::size_t kLimit = 60;
    std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() <= kLimit) {
        return text;
    }
    std::size_t cut = kLimit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    text.resize(cut);
    return text + "…";
}

// Where a fault lies: the data set itself, or one of its assets.
struct Place {
    std::optional<std::size_t> asset;
    std::string asset_name;  // empty when the asset has no name text
    // Or the asset's name as read, to be shortened only when a message names it.
    const std::string* raw_name = nullptr;
};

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

// One object of the "assets" array as the parser read it, without building a document of it:
// the value of each field given, by field index, and the keys that name no field with their
// values. A key given twice keeps its last value, as in a JSON document.
struct AssetObject {
    std::vector<json> values = std::vector<json>(hostlib::AssetFields().size());
    std::vector<char> given = std::vector<char>(hostlib::AssetFields().size(), 0);
    // A field whose value the reader found good as it came (a plain value the field holds,
    // see TakeChecked) keeps it here, checked, instead of in values.
    std::vector<FieldValue> checked = std::vector<FieldValue>(hostlib::AssetFields().size());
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

Place AssetPlace(std::size_t index, const AssetObject& asset) {
    static const std::size_t kName = *FieldIndex("name", std::nullopt);
    Place place{index, {}};
    place.raw_name = asset.Text(kName);
    return place;
}

// Gathers the messages of one file, in the one message form.
class Faults {
public:
    explicit Faults(std::string_view source)
        : source_(platform::ShownText(source, 2 * platform::kShownChars)) {}

    // what: "VALUE REASON" or "REASON"; key: the key as shown (already quoted), or empty.
    void Add(const Place& place, std::string_view key, std::string_view what) {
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
    void AddValue(const Place& place, std::string_view key, const json& value,
                  std::string_view reason) {
        Add(place, key, ShowValue(value) + " " + std::string(reason));
    }

    // Adds the faults of later after these ones, as if they had been added here.
    void Merge(Faults&& later) {
        for (std::string& line : later.lines_) {
            if (lines_.size() < kMaxReportedErrors) {
                lines_.push_back(std::move(line));
            }
        }
        count_ += later.count_;
    }

    bool empty() const { return count_ == 0; }
    std::size_t count() const { return count_; }
    std::vector<std::string> Take() {
        if (count_ > lines_.size()) {
            lines_.push_back(source_ + ": " + std::to_string(count_ - lines_.size()) +
                             " further faults not shown");
        }
        return std::move(lines_);
    }

private:
    std::string source_;
    std::vector<std::string> lines_;
    std::size_t count_ = 0;
};

std::string Quoted(std::string_view key) {
    return platform::QuotedText(key);
}

// Builds the document from the parser's events, except the elements of the top-level "assets"
// array: each is handed to on_asset as soon as it is complete and not kept, so reading costs
// one asset at a time and stays linear in the number of assets; an element that is an object
// is read into an AssetObject, not a document (a key is looked up once, nothing is sorted). On the
// way it gathers the keys given twice in one object (the document keeps the last one), refuses deep
// nesting, and knows where it stands, so that faults found while parsing name the asset (by
// index, inside "assets") and the key.
class DocumentBuilder : public json::json_sax_t {
public:
    // The file nests three levels (the data set, its assets, one asset); a document nested
    // much deeper is refused while it is read, before it costs memory or stack.
    static constexpr std::size_t kMaxNesting = 32;
    struct TooDeep {};

    // A key given twice, or where the parser stands.
    struct KeyPlace {
        std::optional<std::size_t> asset;
        std::string key;
    };

    // Receives an element of "assets": the object read, or else the other value. Returns false
    // to stop the parse.
    using AssetSink =
        std::function<bool(std::size_t index, AssetObject* object, const json* other)>;

    explicit DocumentBuilder(AssetSink on_asset) : on_asset_(std::move(on_asset)) {}

    bool null() override { return Add(json(nullptr)); }
    bool boolean(bool value) override { return Add(json(value)); }
    bool number_integer(number_integer_t value) override { return Add(json(value)); }
    bool number_unsigned(number_unsigned_t value) override { return Add(json(value)); }
    bool number_float(number_float_t value, const string_t&) override { return Add(json(value)); }
    bool string(string_t& value) override { return Add(json(std::move(value))); }
    bool binary(binary_t& value) override { return Add(json::binary(std::move(value))); }

    // A plain value (number, text, true, false, null) about to be read: when it is the value
    // of an asset's field that the field holds (take: the value as the field stores it, or
    // nullopt), it is kept checked and true is answered; false leaves it to the events above.
    template <typename Take>
    bool TakeChecked(const Take& take) {
        if (stack_.empty()) {
            return false;  // a value at the top: the file is no object
        }
        Frame& frame = stack_.back();
        if (!frame.asset || !frame.field) {
            return false;
        }
        std::optional<FieldValue> value = take(hostlib::AssetFields()[*frame.field]);
        if (!value) {
            return false;
        }
        asset_.checked[*frame.field] = std::move(*value);
        asset_.is_checked[*frame.field] = 1;
        return true;
    }

    bool start_object(std::size_t) override { return Open(json::object()); }
    bool start_array(std::size_t) override { return Open(json::array()); }
    bool key(string_t& name) override {
        Frame& frame = stack_.back();
        if (frame.asset) {
            return AssetKey(frame, std::move(name));
        }
        return ObjectKey(frame, name);
    }
    // The same for a key the reader holds: a field of an asset costs no copy of its name.
    bool key_view(std::string_view name) {
        Frame& frame = stack_.back();
        if (frame.asset) {
            if (const auto field = FieldIndex(name, frame.field)) {
                return AssetField(frame, *field);
            }
            return AssetKey(frame, std::string(name));
        }
        std::string copy(name);
        return ObjectKey(frame, copy);
    }

private:
    struct Frame;
    bool ObjectKey(Frame& frame, string_t& name) {
        // The value's place is made now; a key given again keeps its place, the value is
        // replaced.
        auto [slot, fresh] = frame.value.get_ref<json::object_t&>().try_emplace(std::move(name));
        frame.slot = slot;
        frame.has_key = true;
        if (!fresh) {
            duplicates_.push_back({CurrentAsset(), slot->first});
        }
        return true;
    }

public:
    bool end_object() override { return Close(); }
    bool end_array() override { return Close(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override {
        Failed(position, error.id, error.what());
        return false;
    }
    // The parse failed at the byte position (1-based) for the reason, with nlohmann's error id
    // for the kind (406: a number beyond a double's range).
    void Failed(std::size_t position, int id, std::string text) {
        error_position_ = position;
        error_id_ = id;
        error_text_ = std::move(text);
    }

    json& root() { return root_; }
    // A value of the file's object read so far, while the parser is inside it (null when the
    // key has not come yet or is being read).
    const json* TopLevel(std::string_view key) const {
        if (stack_.empty() || !stack_[0].value.is_object()) {
            return nullptr;
        }
        const auto& object = stack_[0].value.get_ref<const json::object_t&>();
        const auto it = object.find(std::string(key));
        return it == object.end() || it->second.is_null() ? nullptr : &it->second;
    }
    const std::vector<KeyPlace>& duplicates() const { return duplicates_; }
    // Set when the parse failed: the byte, nlohmann's error id and its text.
    std::optional<std::size_t> error_position() const { return error_position_; }
    int error_id() const { return error_id_; }
    const std::string& error_text() const { return error_text_; }

    // Where the parser stands: the asset (inside "assets") and the key of the innermost
    // object being read (empty at the top or before its first key).
    KeyPlace Position() const {
        const std::optional<std::size_t> asset = CurrentAsset();
        const std::size_t outermost = asset ? 2 : 0;  // inside an asset, only its own keys
        for (std::size_t i = stack_.size(); i > outermost; --i) {
            if (stack_[i - 1].value.is_object()) {
                return {asset, KeyOf(stack_[i - 1])};
            }
        }
        return {asset, {}};
    }

private:
    struct Frame {
        json value;
        json::object_t::iterator slot{};   // objects: the place of the value being read
        bool has_key = false;              // objects: slot (or field or unknown) is set
        std::size_t elements = 0;          // arrays: elements begun so far
        bool asset = false;                // an element of "assets", read into asset_
        std::optional<std::size_t> field;  // asset: the field being read, else slot is in
                                           // asset_.unknown
    };

    std::string KeyOf(const Frame& frame) const {
        if (!frame.has_key) {
            return "";
        }
        if (frame.asset) {
            return frame.field ? std::string(hostlib::AssetFields()[*frame.field].name)
                               : frame.slot->first;
        }
        return frame.slot->first;
    }

    // A key of an asset: its field, or an unknown key kept with its name.
    bool AssetKey(Frame& frame, std::string&& name) {
        if (const auto field = FieldIndex(name, frame.field)) {
            return AssetField(frame, *field);
        }
        frame.has_key = true;
        frame.field.reset();
        bool fresh = false;
        std::tie(frame.slot, fresh) = asset_.unknown.try_emplace(std::move(name));
        if (!fresh) {
            duplicates_.push_back({CurrentAsset(), KeyOf(frame)});
        }
        return true;
    }
    // A key of an asset that names its field.
    bool AssetField(Frame& frame, std::size_t field) {
        frame.has_key = true;
        frame.field = field;
        if (asset_.given[field] != 0) {
            duplicates_.push_back({CurrentAsset(), KeyOf(frame)});
        }
        asset_.given[field] = 1;
        return true;
    }

    // A value begins in the innermost array: counted.
    void Begin() {
        if (!stack_.empty() && stack_.back().value.is_array()) {
            ++stack_.back().elements;
        }
    }
    bool Open(json value) {
        if (stack_.size() >= kMaxNesting) {
            throw TooDeep{};
        }
        Begin();
        const bool asset = value.is_object() && InAssets();
        Frame& frame = stack_.emplace_back();
        frame.value = std::move(value);
        frame.asset = asset;
        if (frame.asset) {
            asset_.Clear();
        }
        return true;
    }
    bool Close() {
        const bool asset = stack_.back().asset;
        json value = std::move(stack_.back().value);
        stack_.pop_back();
        if (asset) {
            return on_asset_(stack_.back().elements - 1, &asset_, nullptr);
        }
        return Put(std::move(value));
    }
    bool Add(json value) {
        Begin();
        return Put(std::move(value));
    }
    // Whether the innermost frame is the top-level "assets" array.
    bool InAssets() const {
        return stack_.size() == 2 && stack_[0].value.is_object() && stack_[0].has_key &&
               stack_[0].slot->first == kAssetsKey && stack_[1].value.is_array();
    }
    // The asset being read, when the parser is inside top-level "assets"[i].
    std::optional<std::size_t> CurrentAsset() const {
        if (stack_.size() >= 3 && stack_[0].value.is_object() && stack_[0].has_key &&
            stack_[0].slot->first == kAssetsKey && stack_[1].value.is_array() &&
            stack_[1].elements > 0) {
            return stack_[1].elements - 1;
        }
        return std::nullopt;
    }
    // Puts a complete value where it belongs: into its parent, to on_asset, or as the root.
    bool Put(json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
        } else if (const Frame& frame = stack_.back(); frame.asset) {
            if (frame.field) {
                asset_.values[*frame.field] = std::move(value);
                asset_.is_checked[*frame.field] = 0;
            } else {
                frame.slot->second = std::move(value);
            }
        } else if (frame.value.is_object()) {
            frame.slot->second = std::move(value);
        } else if (InAssets()) {
            return on_asset_(frame.elements - 1, nullptr, &value);
        } else {
            stack_.back().value.push_back(std::move(value));
        }
        return true;
    }

    AssetSink on_asset_;
    AssetObject asset_;  // the asset being read
    std::vector<Frame> stack_;
    json root_;
    std::vector<KeyPlace> duplicates_;
    std::optional<std::size_t> error_position_;
    int error_id_ = 0;
    std::string error_text_;
};

// A plain JSON value: a number (as a document reads it: a non-negative integer unsigned, a
// negative one signed, any other number a double) or a text.
using Plain = std::variant<std::int64_t, std::uint64_t, double, std::string_view>;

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

// The value as the field keeps it when the field holds it (the checks of ReadValue, which
// names the fault of any other); nullopt otherwise.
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
template <typename T>
bool ReadDataSetKey(const json& root, const DataSetKey& key, Faults* faults, T* out) {
    const auto it = root.find(key.name);
    if (it == root.end()) {
        return true;
    }
    FieldValue value;
    if (!ReadValue(*it, FieldOf(key), Place{}, Quoted(key.name), faults, &value)) {
        return false;
    }
    *out = std::get<T>(std::move(value));
    return true;
}

void ReadKindNames(const json& root, Faults* faults, hostlib::DataSetRow* row) {
    const auto it = root.find(kKindName.name);
    if (it == root.end()) {
        return;
    }
    if (!it->is_array()) {
        faults->AddValue(Place{}, Quoted(kKindName.name), *it, "is not an array");
        return;
    }
    if (it->size() > row->kind_names.size()) {
        faults->Add(Place{}, Quoted(kKindName.name),
                    "has " + std::to_string(it->size()) + " entries, at most " +
                        std::to_string(row->kind_names.size()) + " are allowed");
        return;
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        FieldValue value;
        const std::string shown = Quoted(kKindName.name) + "[" + std::to_string(i) + "]";
        if (ReadValue((*it)[i], FieldOf(kKindName), Place{}, shown, faults, &value)) {
            row->kind_names[i] = std::get<std::string>(std::move(value));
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
// calendar dates. Whether they follow each other is judged with the records
// (CheckRecordsCanBeTrue).
void ReadEarlierPeriods(const json& root, Faults* faults, hostlib::DataSetRow* row) {
    const auto it = root.find(kEarlierPeriodsKey);
    if (it == root.end()) {
        return;
    }
    const std::string key = Quoted(kEarlierPeriodsKey);
    if (!it->is_array()) {
        faults->AddValue(Place{}, key, *it, "is not an array");
        return;
    }
    if (it->size() > static_cast<std::size_t>(kEarlierPeriods)) {
        faults->Add(Place{}, key,
                    "has " + std::to_string(it->size()) + " entries, at most " +
                        std::to_string(kEarlierPeriods) + " are allowed");
        return;
    }
    const AssetField day{kEarlierPeriodsKey, hostlib::RecordKind::Genka, FieldType::Date, 0, 4};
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

void ReadDataSet(const json& root, Faults* faults, hostlib::DataSetRow* row) {
    for (const auto& [key, value] : root.items()) {
        bool known = false;
        for (const std::string_view name : kFileKeys) {
            known = known || name == key;
        }
        if (!known) {
            faults->Add(Place{}, Quoted(key), "unknown key");
        }
    }
    const auto id = root.find(kDataId.name);
    if (id == root.end()) {
        faults->Add(Place{}, Quoted(kDataId.name), "is missing; every data set needs its key");
    } else if (ReadDataSetKey(root, kDataId, faults, &row->data_id) && row->data_id.empty()) {
        faults->AddValue(Place{}, Quoted(kDataId.name), *id,
                         "is empty; every data set needs its key");
    }
    ReadDataSetKey(root, kCompanyName, faults, &row->company_name);
    ReadDataSetKey(root, kBusinessForm, faults, &row->business_form);
    ReadDataSetKey(root, kPeriodFrom, faults, &row->period_from);
    ReadDataSetKey(root, kPeriodTo, faults, &row->period_to);
    ReadDataSetKey(root, kRoundingCode, faults, &row->rounding_code);
    ReadKindNames(root, faults, row);
    ReadDataSetKey(root, kMemberCode, faults, &row->member_code);
    ReadEarlierPeriods(root, faults, row);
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

// Every value of the row 0 or empty again, as a new row has them, keeping its memory.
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
    // The unknown keys first, in name order, then the fields.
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

// --- Records that cannot be true ------------------------------------------------------------

// The reason a disposal record cannot be true, as the message shows it after the key.
std::string DisposalReason(aggregate::DisposalFault fault, const aggregate::RecordFacts& facts,
                           std::int32_t period_from, std::int32_t period_to) {
    const std::string date = std::to_string(facts.disposal_date);
    switch (fault) {
        case aggregate::DisposalFault::kNoDate:
            return "0: an asset that left the books (status 3 or 4) needs the day it left";
        case aggregate::DisposalFault::kNotADate:
            return date + " is no calendar date";
        case aggregate::DisposalFault::kAfterPeriodEnd:
            return date + " is after the period's last day " + std::to_string(period_to);
        case aggregate::DisposalFault::kBeforeAcquisition:
            return date + " is before the asset's acquire_date " +
                   std::to_string(facts.acquire_date);
        case aggregate::DisposalFault::kStillOnTheBooks:
            return date + " is before the period's first day " + std::to_string(period_from) +
                   ", yet the asset has an opening_book_value of " +
                   FormatDouble(facts.opening_book_value);
        case aggregate::DisposalFault::kNone:
            break;
    }
    return {};
}

// The reason the record's value cannot be true (aggregate::CheckRecord), after the key.
std::string RecordReason(const aggregate::RecordVerdict& verdict,
                         const aggregate::RecordFacts& facts, std::int32_t period_from,
                         std::int32_t period_to) {
    switch (verdict.fault) {
        case aggregate::RecordFault::kNoAcquireDate:
            return "0: an asset of a schedule needs the day it was acquired";
        case aggregate::RecordFault::kBeforeTheEras:
            return std::to_string(facts.acquire_date) + " is before " +
                   std::to_string(hostlib::kFirstEraDay) +
                   ", the first day of the era calendar the schedules print";
        case aggregate::RecordFault::kNegativeCost:
            return FormatDouble(facts.cost) + " is below 0";
        case aggregate::RecordFault::kNegativeOpeningBook:
            return FormatDouble(facts.opening_book_value) + " is below 0";
        case aggregate::RecordFault::kBookValueNotYetAcquired:
            return FormatDouble(facts.opening_book_value) + " on an asset acquired on " +
                   std::to_string(facts.acquire_date) + ", after the period's last day " +
                   std::to_string(period_to) + ": it was not on the books when the period began";
        case aggregate::RecordFault::kNegativeMonthsUsed:
            return std::to_string(facts.months_used) + " is below 0";
        case aggregate::RecordFault::kMonthsUsedAboveHeld: {
            const std::int32_t first =
                aggregate::InsidePeriod(facts.acquire_date, period_from, period_to)
                    ? facts.acquire_date
                    : period_from;
            const std::int32_t last =
                aggregate::LeftTheBooks(facts.status) ? facts.disposal_date : period_to;
            return std::to_string(facts.months_used) + " is more than the " +
                   std::to_string(verdict.months_held) + " months from " + std::to_string(first) +
                   " to " + std::to_string(last) + " that the asset was held in the period";
        }
        case aggregate::RecordFault::kLifeOutOfRange:
            return std::to_string(facts.life_years) +
                   " is outside the useful lives of 1 to 100 years";
        case aggregate::RecordFault::kResidualPctOutOfRange:
            return std::to_string(facts.residual_pct) + " is outside 0 to 100 percent";
        case aggregate::RecordFault::kLimitPctOutOfRange:
            return std::to_string(facts.limit_pct) + " is outside 0 to 100 percent";
        case aggregate::RecordFault::kDisposal:
            return DisposalReason(verdict.disposal, facts, period_from, period_to);
        case aggregate::RecordFault::kNone:
            break;
    }
    return {};
}

// An asset as the ledger rules judge it, with its place for a message.
struct JudgedAsset {
    std::size_t index;
    std::string name;  // as read; shortened only when a message shows it
    aggregate::RecordFacts facts;
};

// The asset's name in a row (which has passed the field checks), or null.
const std::string* NameOf(const hostlib::AssetRow& row) {
    static const std::size_t kName =
        static_cast<std::size_t>(hostlib::FindAssetField("name") - hostlib::AssetFields().data());
    return std::get_if<std::string>(&row.values[kName]);
}

// The asset as the rules see it: the values its records will hold (the row has passed the
// field checks, so each fits its field). Its name is kept only when with_name says so.
JudgedAsset JudgedAssetOf(std::size_t index, const hostlib::AssetRow& row, bool with_name) {
    // The fields' places in a row, found once.
    static const auto place = [](std::string_view key) {
        return static_cast<std::size_t>(hostlib::FindAssetField(key) -
                                        hostlib::AssetFields().data());
    };
    static const std::size_t kKind = place("kind_no"), kStatus = place("status"),
                             kMethod = place("method"), kLumpSum = place("lump_sum"),
                             kMonths = place("months_used"), kAcquired = place("acquire_date"),
                             kLeft = place("disposal_date"), kCost = place("cost"),
                             kBook = place("opening_book_value"), kLife = place("life_years"),
                             kResidual = place("residual_pct"), kLimit = place("limit_pct"),
                             kNewMethod = place("new_method_flag"),
                             kOldState = place("old_method_state");
    const auto integer = [&row](std::size_t field) {
        const auto* n = std::get_if<std::int64_t>(&row.values[field]);
        return n == nullptr ? std::int64_t{0} : *n;
    };
    const auto real = [&row](std::size_t field) {
        if (const auto* n = std::get_if<std::int64_t>(&row.values[field])) {
            return static_cast<double>(*n);
        }
        const auto* d = std::get_if<double>(&row.values[field]);
        return d == nullptr ? 0.0 : *d;
    };
    aggregate::RecordFacts facts;
    facts.kind_no = static_cast<std::int8_t>(integer(kKind));
    facts.status = static_cast<std::int8_t>(integer(kStatus));
    facts.method = static_cast<std::int8_t>(integer(kMethod));
    facts.lump_sum = static_cast<std::int8_t>(integer(kLumpSum));
    facts.months_used = static_cast<std::int8_t>(integer(kMonths));
    facts.acquire_date = static_cast<std::int32_t>(integer(kAcquired));
    facts.disposal_date = static_cast<std::int32_t>(integer(kLeft));
    facts.cost = real(kCost);
    facts.opening_book_value = real(kBook);
    facts.life_years = static_cast<std::int16_t>(integer(kLife));
    facts.residual_pct = static_cast<std::int8_t>(integer(kResidual));
    facts.limit_pct = static_cast<std::int8_t>(integer(kLimit));
    facts.new_method_flag = static_cast<std::int8_t>(integer(kNewMethod));
    facts.old_method_state = static_cast<std::int8_t>(integer(kOldState));
    const std::string* name = with_name ? NameOf(row) : nullptr;
    return JudgedAsset{index, name == nullptr ? std::string() : *name, facts};
}

// The period the file gave before the assets, when it can be true; nullopt otherwise (the
// assets are then judged at the end).
std::optional<aggregate::PeriodSpan> PeriodReadSoFar(const DocumentBuilder& reading) {
    const json* from = reading.TopLevel(kPeriodFrom.name);
    const json* to = reading.TopLevel(kPeriodTo.name);
    if (from == nullptr || to == nullptr || !from->is_number_integer() ||
        !to->is_number_integer()) {
        return std::nullopt;
    }
    const std::int64_t first = from->get<std::int64_t>();
    const std::int64_t last = to->get<std::int64_t>();
    if (!hostlib::IsCalendarDate(first) || !hostlib::IsCalendarDate(last) ||
        aggregate::CheckPeriod(static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)) !=
            aggregate::PeriodFault::kNone) {
        return std::nullopt;
    }
    return aggregate::PeriodSpan{static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
}

// Adds the fault of the asset, if it has one, judged against the period (one CheckPeriod has
// passed).
void JudgeAsset(const JudgedAsset& asset, std::int32_t period_from, std::int32_t period_to,
                Faults* faults, const std::string* name = nullptr) {
    const aggregate::RecordVerdict verdict =
        aggregate::CheckRecord(asset.facts, period_from, period_to);
    if (verdict.fault != aggregate::RecordFault::kNone) {
        faults->Add(Place{asset.index, {}, name != nullptr ? name : &asset.name},
                    Quoted(aggregate::FaultField(verdict.fault)),
                    RecordReason(verdict, asset.facts, period_from, period_to));
    }
}

// The fault of a period that cannot be true, or false when it can be.
bool PeriodFault(std::int32_t from, std::int32_t to, Faults* faults) {
    switch (aggregate::CheckPeriod(from, to)) {
        case aggregate::PeriodFault::kNone:
            return false;
        case aggregate::PeriodFault::kNoPeriod:
            faults->Add(Place{}, Quoted(from == 0 ? kPeriodFrom.name : kPeriodTo.name),
                        "0: a data set needs the first and the last day of its fiscal period");
            break;
        case aggregate::PeriodFault::kEndsBeforeItBegins:
            faults->Add(Place{}, Quoted(kPeriodTo.name),
                        std::to_string(to) + " is before \"period_from\" " + std::to_string(from) +
                            "; a period cannot end before it begins");
            break;
        case aggregate::PeriodFault::kLongerThanAYear:
            faults->Add(Place{}, Quoted(kPeriodTo.name),
                        std::to_string(to) + " makes the period from " + std::to_string(from) +
                            " " + std::to_string(aggregate::PeriodMonths(from, to)) +
                            " months long; a fiscal period is at most " +
                            std::to_string(aggregate::kMaxPeriodMonths));
            break;
    }
    return true;
}

// The fault of earlier periods that cannot be true (aggregate::CheckEarlierPeriods).
void EarlierPeriodsFault(const hostlib::DataSetRow& set, Faults* faults) {
    std::vector<aggregate::PeriodSpan> spans;
    for (const hostlib::PeriodDays& period : set.earlier_periods) {
        spans.push_back({static_cast<std::int32_t>(period.first_day),
                         static_cast<std::int32_t>(period.last_day)});
    }
    const aggregate::EarlierPeriodsVerdict verdict =
        aggregate::CheckEarlierPeriods(spans, static_cast<std::int32_t>(set.period_from));
    if (verdict.fault == aggregate::EarlierPeriodsFault::kNone || verdict.index >= spans.size()) {
        return;
    }
    const aggregate::PeriodSpan& span = spans[verdict.index];
    const std::string shown =
        "[" + std::to_string(span.first_day) + ", " + std::to_string(span.last_day) + "]";
    std::string reason;
    switch (verdict.fault) {
        case aggregate::EarlierPeriodsFault::kNone:
        case aggregate::EarlierPeriodsFault::kTooMany:  // refused when read
        case aggregate::EarlierPeriodsFault::kNotADate:
            reason = shown + " holds a day that is no calendar date";
            break;
        case aggregate::EarlierPeriodsFault::kEndsBeforeItBegins:
            reason = shown + " ends before it begins";
            break;
        case aggregate::EarlierPeriodsFault::kLongerThanAYear:
            reason = shown + " is " +
                     std::to_string(aggregate::PeriodMonths(span.first_day, span.last_day)) +
                     " months long; a fiscal period is at most " +
                     std::to_string(aggregate::kMaxPeriodMonths);
            break;
        case aggregate::EarlierPeriodsFault::kNotConsecutive:
            reason = shown + " does not begin the day after the period before it ends (" +
                     std::to_string(spans[verdict.index - 1].last_day) +
                     "); the periods follow each other, oldest first";
            break;
        case aggregate::EarlierPeriodsFault::kNotBeforeTheCurrent:
            reason = shown + " does not end the day before \"period_from\" " +
                     std::to_string(set.period_from);
            break;
    }
    faults->Add(Place{}, Quoted(kEarlierPeriodsKey) + "[" + std::to_string(verdict.index) + "]",
                reason);
}

// What the component would refuse although every field holds a value it can: a period or
// earlier periods that cannot be true, and the records judged at the end (those read before
// the period was known), so that import and run judge a ledger alike.
void CheckRecordsCanBeTrue(const hostlib::DataSetRow& set, const std::vector<JudgedAsset>& pending,
                           Faults* faults) {
    const auto from = static_cast<std::int32_t>(set.period_from);
    const auto to = static_cast<std::int32_t>(set.period_to);
    if (PeriodFault(from, to, faults)) {
        return;  // every record would be judged against a period that is none
    }
    EarlierPeriodsFault(set, faults);
    for (const JudgedAsset& asset : pending) {
        JudgeAsset(asset, from, to, faults);
    }
}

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

// --- Writing ---------------------------------------------------------------------------------

template <typename T>
std::string FormatReal(T value) {
    if (!std::isfinite(value)) {
        return {};
    }
    if (value == 0) {
        return std::signbit(value) ? "-0.0" : "0";
    }
    char buffer[128];
    const T magnitude = std::fabs(value);
    const bool plain = magnitude >= static_cast<T>(1e-4) && magnitude < static_cast<T>(1e15);
    const auto result =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A JSON string literal of UTF-8 text; false when the text is not valid UTF-8.
bool AppendString(std::string_view text, std::string* out) {
    try {
        *out += json(std::string(text)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

class Writer {
public:
    void Raw(std::string_view text) { out_ += text; }
    void Key(std::string_view indent, std::string_view key) {
        out_ += indent;
        out_ += '"';
        out_ += key;
        out_ += "\": ";
    }
    void Text(std::string_view text, std::string_view what) {
        if (!AppendString(text, &out_)) {
            Fail(std::string(what) + " is not valid UTF-8 text");
        }
    }
    void Value(const FieldValue& value, const AssetField& field, std::string_view what) {
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            out_ += std::to_string(*n);
        } else if (const auto* d = std::get_if<double>(&value)) {
            const std::string text = field.type == FieldType::Float
                                         ? FormatFloat(static_cast<float>(*d))
                                         : FormatDouble(*d);
            if (text.empty()) {
                Fail(std::string(what) + " is not a finite number");
            }
            out_ += text;
        } else {
            Text(std::get<std::string>(value), what);
        }
    }
    void Fail(std::string error) {
        if (error_.empty()) {
            error_ = std::move(error);
        }
    }

    WriteResult Finish() {
        if (!error_.empty()) {
            return {{}, std::move(error_)};
        }
        return {std::move(out_), {}};
    }

private:
    std::string out_;
    std::string error_;
};

}  // namespace

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return out;
}

namespace {

// Parses the data-set file, checking as it reads; parse(builder) runs the JSON reader over the
// input (ReadJson). Each asset is handed to on_asset as soon as it is read, while the file has
// no fault so far; the result holds the data set only. The faults in the order: duplicate
// keys, the data set's keys, the assets, the records that cannot be true.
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
            const auto period = PeriodReadSoFar(*reading);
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
        if (builder.error_id() == 406) {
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

// nlohmann's error id of a number beyond the range of a double, which the messages name.
constexpr int kNumberOverflow = 406;

// RapidJSON's reader events handed to the builder as the SAX events it takes, with the numbers
// read from their text as a JSON document reads them: an integer as a signed 64-bit one, else
// as an unsigned one, else (like every number with a fraction or an exponent) as a double.
class ReaderEvents : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ReaderEvents> {
public:
    explicit ReaderEvents(DocumentBuilder& builder) : builder_(builder) {}

    bool Null() { return builder_.null(); }
    bool Bool(bool value) { return builder_.boolean(value); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const char* end = text + length;
        if (std::string_view(text, length).find_first_of(".eE") == std::string_view::npos) {
            if (text[0] != '-') {
                std::uint64_t unsigned_value = 0;
                if (const auto [at, error] = std::from_chars(text, end, unsigned_value);
                    error == std::errc() && at == end) {
                    return Checked(Plain{unsigned_value}) ||
                           builder_.number_unsigned(unsigned_value);
                }
            } else {
                std::int64_t signed_value = 0;
                if (const auto [at, error] = std::from_chars(text, end, signed_value);
                    error == std::errc() && at == end) {
                    return Checked(Plain{signed_value}) || builder_.number_integer(signed_value);
                }
            }
        }
        std::string number(text, length);
        const double value = std::strtod(number.c_str(), nullptr);
        if (!std::isfinite(value)) {
            overflow_ = std::move(number);
            return false;
        }
        return Checked(Plain{value}) || builder_.number_float(value, number);
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        if (Checked(Plain{std::string_view(text, length)})) {
            return true;
        }
        std::string value(text, length);
        return builder_.string(value);
    }
    bool StartObject() { return builder_.start_object(static_cast<std::size_t>(-1)); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        return builder_.key_view(std::string_view(text, length));
    }
    bool EndObject(rapidjson::SizeType) { return builder_.end_object(); }
    bool StartArray() { return builder_.start_array(static_cast<std::size_t>(-1)); }
    bool EndArray(rapidjson::SizeType) { return builder_.end_array(); }

    // The text of a number beyond the range of a double, when one stopped the reading.
    const std::optional<std::string>& overflow() const { return overflow_; }

private:
    // Kept checked when it is an asset field's value that the field holds.
    bool Checked(const Plain& value) {
        return builder_.TakeChecked(
            [&value](const AssetField& field) { return CheckedFieldValue(value, field); });
    }

    DocumentBuilder& builder_;
    std::optional<std::string> overflow_;
};

// Why the reader stopped, as the message says it after "invalid JSON at byte N: ".
std::string ReaderErrorText(rapidjson::ParseErrorCode code) {
    switch (code) {
        case rapidjson::kParseErrorDocumentEmpty:
            return "the text holds no JSON value";
        case rapidjson::kParseErrorDocumentRootNotSingular:
            return "more text follows the end of the JSON value";
        case rapidjson::kParseErrorValueInvalid:
            return "no JSON value starts here";
        case rapidjson::kParseErrorObjectMissName:
            return "a key (a string) is missing in an object";
        case rapidjson::kParseErrorObjectMissColon:
            return "a ':' is missing after a key";
        case rapidjson::kParseErrorObjectMissCommaOrCurlyBracket:
            return "a ',' or '}' is missing after a member of an object";
        case rapidjson::kParseErrorArrayMissCommaOrSquareBracket:
            return "a ',' or ']' is missing after an element of an array";
        case rapidjson::kParseErrorStringUnicodeEscapeInvalidHex:
            return "a \\u escape without four hexadecimal digits";
        case rapidjson::kParseErrorStringUnicodeSurrogateInvalid:
            return "a \\u escape of half a character (a surrogate without its pair)";
        case rapidjson::kParseErrorStringEscapeInvalid:
            return "an escape that JSON does not have";
        case rapidjson::kParseErrorStringMissQuotationMark:
            return "a string without its closing quotation mark";
        case rapidjson::kParseErrorStringInvalidEncoding:
            return "a string that is not valid UTF-8 or holds an unescaped control character";
        case rapidjson::kParseErrorNumberMissFraction:
            return "a number without digits after its '.'";
        case rapidjson::kParseErrorNumberMissExponent:
            return "a number without digits in its exponent";
        default:
            return "not JSON text";
    }
}

// The reader's own memory (the text of a string or number being read) from the heap; an
// allocation that fails throws std::bad_alloc, as the program's others do.
class ReaderAllocator {
public:
    [[maybe_unused]] static constexpr bool kNeedFree = true;  // RapidJSON's allocator concept
    void* Malloc(std::size_t size) {
        if (size == 0) {
            return nullptr;
        }
        void* memory = std::malloc(size);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return memory;
    }
    void* Realloc(void* original, std::size_t, std::size_t size) {
        if (size == 0) {
            std::free(original);
            return nullptr;
        }
        void* memory = std::realloc(original, size);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return memory;
    }
    static void Free(void* memory) { std::free(memory); }
};

// A file read a block at a time as the reader's input stream (RapidJSON's stream concept):
// a byte costs a comparison, the block's end a read. After the end Peek and Take give NUL.
class FileBlocks {
public:
    using Ch = char;
    explicit FileBlocks(std::FILE* file) : file_(file), block_(1 << 16) {
        next_ = end_ = block_.data();
        Fill();
    }

    [[gnu::always_inline]] Ch Peek() const { return *next_; }
    [[gnu::always_inline]] Ch Take() {
        const Ch c = *next_;
        if (++next_ == end_) {
            Fill();
        }
        return c;
    }
    std::size_t Tell() const { return before_ + static_cast<std::size_t>(next_ - block_.data()); }
    // Not used by a reader that does not read in place.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    std::size_t PutEnd(Ch*) { return 0; }

private:
    void Fill() {
        next_ = block_.data();
        if (at_end_) {
            return;  // the NUL stays, and is not counted
        }
        before_ += static_cast<std::size_t>(end_ - block_.data());
        const std::size_t got = std::fread(block_.data(), 1, block_.size(), file_);
        if (got == 0) {
            // The end (or a read error, which ferror tells): a NUL that is never passed.
            at_end_ = true;
            block_[0] = '\0';
            end_ = block_.data() + 1;
            return;
        }
        end_ = block_.data() + got;
    }

    std::FILE* file_;
    std::vector<char> block_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    std::size_t before_ = 0;  // bytes of the blocks before this one
    bool at_end_ = false;
};

// The text of the number that begins at byte offset of the JSON text (reread there), for a
// message; empty when it cannot be had.
using NumberAt = std::function<std::string(std::size_t offset)>;

// The number at the start of bytes, at most its first kMaxShownNumber bytes.
std::string NumberText(std::string_view bytes) {
    constexpr std::size_t kMaxShownNumber = 4096;
    std::size_t n = 0;
    while (n < bytes.size() && n < kMaxShownNumber &&
           std::string_view("0123456789.eE+-").find(bytes[n]) != std::string_view::npos) {
        ++n;
    }
    return std::string(bytes.substr(0, n));
}

// Reads the stream's JSON text into the builder; false when the text is not JSON or the
// builder stopped the reading (its error set in the first case). size: the bytes of the text,
// so that a NUL byte, which ends the reader's input, cannot end the text early.
template <typename Stream>
bool ReadJson(Stream& stream, std::size_t size, const NumberAt& number_at,
              DocumentBuilder* builder) {
    // The recursive reader: the builder refuses nesting beyond DocumentBuilder::kMaxNesting,
    // so the recursion is never deeper than that.
    constexpr unsigned kFlags =
        rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    ReaderAllocator allocator;
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ReaderAllocator> reader(
        &allocator);
    ReaderEvents events(*builder);
    const rapidjson::ParseResult result = reader.Parse<kFlags>(stream, events);
    std::optional<std::string> overflow = events.overflow();
    if (result.Code() == rapidjson::kParseErrorNumberTooBig) {
        overflow = number_at(result.Offset());
    }
    if (overflow) {
        builder->Failed(
            result.Offset() + 1, kNumberOverflow,
            overflow->empty() ? "number overflow" : "number overflow parsing '" + *overflow + "'");
        return false;
    }
    if (result.Code() == rapidjson::kParseErrorTermination) {
        return false;  // the builder stopped it
    }
    if (result.IsError()) {
        // A NUL byte ends the reader's input: inside a string it is a control character.
        const bool nul = result.Code() == rapidjson::kParseErrorStringMissQuotationMark &&
                         result.Offset() < size;
        builder->Failed(result.Offset() + 1, 101,
                        nul ? "a string holds a NUL byte, which JSON writes \\u0000"
                            : ReaderErrorText(result.Code()));
        return false;
    }
    if (stream.Tell() < size) {
        builder->Failed(stream.Tell() + 1, 101,
                        ReaderErrorText(rapidjson::kParseErrorDocumentRootNotSingular));
        return false;
    }
    return true;
}

}  // namespace

ParseResult ParseDataSetJson(std::string_view text, std::string_view source) {
    std::vector<hostlib::AssetRow> assets;
    ParseResult result = ParseDataSet(
        [text](DocumentBuilder* builder) {
            rapidjson::MemoryStream stream(text.data(), text.size());
            const auto number_at = [text](std::size_t offset) {
                return offset < text.size() ? NumberText(text.substr(offset)) : std::string();
            };
            return ReadJson(stream, text.size(), number_at, builder);
        },
        source,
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
        [&file, size](DocumentBuilder* builder) {
            FileBlocks stream(file.get());
            const auto number_at = [&file](std::size_t offset) {
                char bytes[4096];
                if (std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) {
                    return std::string();
                }
                const std::size_t got = std::fread(bytes, 1, sizeof bytes, file.get());
                return NumberText(std::string_view(bytes, got));
            };
            return ReadJson(stream, size, number_at, builder);
        },
        source, on_asset);
    if (std::ferror(file.get()) != 0) {
        Faults faults(source);
        faults.Add(Place{}, {}, "cannot be read");
        return {std::nullopt, faults.Take()};
    }
    return result;
}

namespace {

// Writes a finished piece to the stream; its error text, or "".
std::string Emit(Writer& w, std::ostream& out) {
    WriteResult piece = w.Finish();
    if (!piece.ok()) {
        return piece.error;
    }
    out << piece.json;
    return {};
}

}  // namespace

std::string DataSetJsonStream::Begin(const hostlib::DataSetRow& row) {
    Writer w;
    constexpr std::string_view kTop = "  ";
    w.Raw("{\n");
    w.Key(kTop, kDataId.name);
    w.Text(row.data_id, kDataId.name);
    w.Raw(",\n");
    w.Key(kTop, kCompanyName.name);
    w.Text(row.company_name, kCompanyName.name);
    w.Raw(",\n");
    const std::pair<std::string_view, std::int64_t> numbers[] = {
        {kBusinessForm.name, row.business_form},
        {kPeriodFrom.name, row.period_from},
        {kPeriodTo.name, row.period_to},
        {kRoundingCode.name, row.rounding_code}};
    for (const auto& [name, value] : numbers) {
        w.Key(kTop, name);
        w.Raw(std::to_string(value));
        w.Raw(",\n");
        // Written only when the data set gives them, so that a data set without keeps its text.
        if (name == kPeriodTo.name && !row.earlier_periods.empty()) {
            w.Key(kTop, kEarlierPeriodsKey);
            w.Raw("[");
            for (std::size_t i = 0; i < row.earlier_periods.size(); ++i) {
                w.Raw(i == 0 ? "[" : ", [");
                w.Raw(std::to_string(row.earlier_periods[i].first_day) + ", " +
                      std::to_string(row.earlier_periods[i].last_day) + "]");
            }
            w.Raw("],\n");
        }
    }
    w.Key(kTop, kKindName.name);
    w.Raw("[");
    for (std::size_t i = 0; i < row.kind_names.size(); ++i) {
        w.Raw(i == 0 ? "" : ", ");
        w.Text(row.kind_names[i], kKindName.name);
    }
    w.Raw("],\n");
    w.Key(kTop, kMemberCode.name);
    w.Text(row.member_code, kMemberCode.name);
    w.Raw(",\n");
    w.Key(kTop, kAssetsKey);
    return Emit(w, out_);
}

std::string DataSetJsonStream::Asset(const hostlib::AssetRow& asset) {
    const auto fields = hostlib::AssetFields();
    const std::string index = "assets[" + std::to_string(assets_) + "]";
    if (asset.values.size() != fields.size()) {
        return index + " does not hold one value per field";
    }
    Writer w;
    w.Raw(assets_ == 0 ? "[\n    {\n" : ",\n    {\n");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        w.Key("      ", fields[i].name);
        w.Value(asset.values[i], fields[i], index + "." + std::string(fields[i].name));
        w.Raw(i + 1 < fields.size() ? ",\n" : "\n");
    }
    w.Raw("    }");
    ++assets_;
    return Emit(w, out_);
}

std::string DataSetJsonStream::End() {
    out_ << (assets_ == 0 ? "[]\n}\n" : "\n  ]\n}\n");
    return {};
}

WriteResult WriteDataSetJson(const DataSetFile& file) {
    std::ostringstream out;
    DataSetJsonStream stream(out);
    std::string error = stream.Begin(file.data_set);
    for (std::size_t a = 0; error.empty() && a < file.assets.size(); ++a) {
        error = stream.Asset(file.assets[a]);
    }
    if (error.empty()) {
        error = stream.End();
    }
    if (!error.empty()) {
        return {{}, std::move(error)};
    }
    return {std::move(out).str(), {}};
}

std::string FormatFloat(float value) {
    return FormatReal(value);
}
std::string FormatDouble(double value) {
    return FormatReal(value);
}

}  // namespace kavjet
