// The JSON text of a data-set file read as a stream of events (RapidJSON's reader) into a
// DocumentBuilder, which builds the document of the data set's keys and hands each asset on
// as soon as it is read.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "kavjet/dataset_json_values.h"

namespace kavjet {

// nlohmann's error id of a number beyond the range of a double, which the messages name.
inline constexpr int kNumberOverflow = 406;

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
        std::optional<hostlib::FieldValue> value = take(hostlib::AssetFields()[*frame.field]);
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

// Reads the JSON text into the builder; false when the text is not JSON (the builder's error
// set) or the builder stopped the reading.
bool ReadJsonText(std::string_view text, DocumentBuilder* builder);
// The same for the text of an open file of size bytes, read a block at a time.
bool ReadJsonFile(std::FILE* file, std::size_t size, DocumentBuilder* builder);

}  // namespace kavjet
