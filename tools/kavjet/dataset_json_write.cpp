// Writing a data-set file: every key of the data set in the file's order, then its assets,
// piece by piece to a stream.
#include "kavjet/dataset_json.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavjet/dataset_json_values.h"

namespace kavjet {
namespace {

using hostlib::AssetField;
using hostlib::FieldType;
using hostlib::FieldValue;

// Gives the shortest digits that read back as the same value of type T, or an empty string for
// infinities and NaN, which JSON has no number for. Writer::Value turns that empty string into an
// error.
template <typename T>
std::string FormatReal(T value) {
    if (!std::isfinite(value)) {
        return {};
    }
    if (value == 0) {
        // A plain "-0" would be read back as an integer, which has no negative zero, so the sign
        // is kept by writing a fraction.
        return std::signbit(value) ? "-0.0" : "0";
    }
    char buffer[128];
    const T magnitude = std::fabs(value);
    // Within these bounds the value is written without an exponent: 100000 gives "100000", where
    // the unformatted overload would pick the shorter "1e+05". The upper bound also keeps the
    // fixed form well inside the buffer; 1e300 would need 301 digits.
    const bool plain = magnitude >= static_cast<T>(1e-4) && magnitude < static_cast<T>(1e15);
    const auto result =
        plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
              : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A JSON string literal of UTF-8 text; false when the text is not valid UTF-8.
bool AppendString(std::string_view text, std::string* out) {
    // dump() throws type_error on invalid UTF-8 before anything is appended, so a refused text
    // leaves out unchanged.
    try {
        *out += json(std::string(text)).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

// Collects one piece of the file in memory. Writing goes on after an error, but Finish then gives
// the error instead of the text, so callers need no check after each call.
class Writer {
public:
    void Raw(std::string_view text) { out_ += text; }
    // The key is written unescaped, so it must hold no quote, backslash or control character.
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
            // A float field's value is held as a double, so it is narrowed first to get the
            // float's own short digits: the float nearest 0.1 gives "0.1", not
            // "0.10000000149011612".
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
        // The first error is the one reported; later ones are dropped.
        if (error_.empty()) {
            error_ = std::move(error);
        }
    }

    // Moves the text or error out, so it is to be called once, as the last call.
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

// Writes a finished piece to the stream; its error text, or "".
std::string Emit(Writer& w, std::ostream& out) {
    // A piece with an error writes nothing to the stream, though the pieces before it stay there.
    WriteResult piece = w.Finish();
    if (!piece.ok()) {
        return piece.error;
    }
    out << piece.json;
    return {};
}

}  // namespace

std::string Printable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Unsigned, since bytes from 0x80 up would be negative in a signed char and pass for
        // control characters; they are kept, so multi-byte UTF-8 text survives.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            c = ' ';
        }
    }
    return out;
}

// Ends after the "assets" key without its value, which the first Asset call or End supplies. The
// calls must therefore be Begin, then Asset for each asset, then End.
std::string DataSetJsonStream::Begin(const hostlib::DataSetRow& row) {
    Writer w;
    constexpr std::string_view kTop = "  ";
    w.Raw("{\n");
    for (const hostlib::DataSetField& field : hostlib::DataSetFields()) {
        if (field.key == kEarlierPeriodsKey) {
            // Two runs of fields share this key, so writing it here would give it twice.
            continue;  // after the period, below
        }
        w.Key(kTop, field.key);
        w.Raw(field.count > 1 ? "[" : "");
        for (std::size_t i = 0; i < field.count; ++i) {
            w.Raw(i == 0 ? "" : ", ");
            w.Value(field.get(row, i), hostlib::CheckedAs(field), field.key);
        }
        // The comma is right even after the last field, because the "assets" key follows.
        w.Raw(field.count > 1 ? "],\n" : ",\n");
        // Written only when the data set gives them, so that a data set without keeps its text.
        if (field.key == kPeriodToKey && !row.earlier_periods.empty()) {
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
    // The separator comes before an asset, as the stream does not know whether another will
    // follow.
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
    // With no asset written the array was not opened yet, so it is written whole here.
    out_ << (assets_ == 0 ? "[]\n}\n" : "\n  ]\n}\n");
    return {};
}

// Stops at the first error and returns it alone, discarding the text gathered so far.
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
