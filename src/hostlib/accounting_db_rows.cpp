#include "hostlib/accounting_db_rows.h"

#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "hostlib/accounting_db_schema.h"
#include "hostlib/accounting_db_sql.h"
#include "platform/shown_text.h"
#include "platform/text.h"

namespace hostlib {
namespace {

bool IsReal(FieldType type) {
    return type == FieldType::Float || type == FieldType::Double;
}

// True when the integer can be held by a field of the type (Int8, Int16, Int32 or Date), as
// CheckFieldValue judges it; checked without building a FieldValue, row after row.
bool FitsIntegerField(FieldType type, std::int64_t n) {
    switch (type) {
        case FieldType::Int8:
            return n >= -128 && n <= 127;
        case FieldType::Int16:
            return n >= -32768 && n <= 32767;
        case FieldType::Date:
            return IsValidDateValue(n);
        default:
            return n >= std::numeric_limits<std::int32_t>::min() &&
                   n <= std::numeric_limits<std::int32_t>::max();
    }
}

// Why the stored value of the column is of the wrong kind for a field of the type (a database
// edited by hand: SQLite keeps text or a real number in an integer column), or nullopt. Such
// a value is never read as a number: 'abc' would read as 0 and '1e6yen' as 1000000.
std::optional<std::string> WrongStoredType(sqlite3_stmt* stmt, int column, FieldType type) {
    const int stored = sqlite3_column_type(stmt, column);
    switch (type) {
        case FieldType::Float:
        case FieldType::Double:
            if (stored == SQLITE_INTEGER || stored == SQLITE_FLOAT) {
                return std::nullopt;
            }
            return stored == SQLITE_TEXT ? "the stored value is text, not a number"
                                         : "the stored value is not a number";
        case FieldType::Text:
            if (stored == SQLITE_TEXT) {
                return std::nullopt;
            }
            return std::string("the stored value is not a text");
        default:
            if (stored == SQLITE_INTEGER) {
                return std::nullopt;
            }
            return stored == SQLITE_FLOAT  ? "the stored value is a real number, not an integer"
                   : stored == SQLITE_TEXT ? "the stored value is text, not an integer"
                                           : "the stored value is not an integer";
    }
}

// The stored text of the column, without a copy (a TEXT value, checked already): the blob
// form needs none to add a NUL, as the text form would.
std::string_view StoredText(sqlite3_stmt* stmt, int column) {
    const auto* text = static_cast<const char*>(sqlite3_column_blob(stmt, column));
    return {text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

}  // namespace

DbStatus PackLedgerRow(sqlite3_stmt* stmt, PackedAsset* out) {
    std::memset(&out->genka, 0, sizeof out->genka);
    std::memset(&out->genkaho, 0, sizeof out->genkaho);
    out->row_id = sqlite3_column_int64(stmt, 0);
    // The sequence number orders the ledger and carries its cursor: it must be an integer.
    if (auto wrong = WrongStoredType(stmt, 1, FieldType::Int32)) {
        return DbStatus::Fail(kJetDatabaseError, "asset of row id " + std::to_string(out->row_id) +
                                                     ": its sequence number: " + *wrong);
    }
    out->seq = sqlite3_column_int64(stmt, 1);
    int column = 2;
    for (const AssetField& field : AssetFields()) {
        unsigned char* at =
            (field.record == RecordKind::Genka ? reinterpret_cast<unsigned char*>(&out->genka)
                                               : reinterpret_cast<unsigned char*>(&out->genkaho)) +
            field.offset;
        const auto bad = [&](const std::string& reason) {
            return DbStatus::Fail(kJetDatabaseError, "asset " + std::to_string(out->seq) + ": \"" +
                                                         std::string(field.name) + "\": " + reason);
        };
        if (auto wrong = WrongStoredType(stmt, column, field.type)) {
            return bad(*wrong);
        }
        switch (field.type) {
            case FieldType::Int8:
            case FieldType::Int16:
            case FieldType::Int32:
            case FieldType::Date: {
                const std::int64_t n = sqlite3_column_int64(stmt, column);
                if (!FitsIntegerField(field.type, n)) {
                    return bad(CheckFieldValue(field, FieldValue{n}).value_or("out of range"));
                }
                if (field.type == FieldType::Int8) {
                    const auto x = static_cast<std::int8_t>(n);
                    std::memcpy(at, &x, 1);
                } else if (field.type == FieldType::Int16) {
                    const auto x = static_cast<std::int16_t>(n);
                    std::memcpy(at, &x, 2);
                } else {
                    const auto x = static_cast<std::int32_t>(n);
                    std::memcpy(at, &x, 4);
                }
                break;
            }
            case FieldType::Float: {
                const auto x = static_cast<float>(sqlite3_column_double(stmt, column));
                std::memcpy(at, &x, sizeof x);
                break;
            }
            case FieldType::Double: {
                const double x = sqlite3_column_double(stmt, column);
                std::memcpy(at, &x, sizeof x);
                break;
            }
            case FieldType::Text: {
                const std::string_view utf8 = StoredText(stmt, column);
                // A NUL would cut the text short in its field, a control character become '?'.
                if (auto control = ControlCharacterIn(utf8)) {
                    return bad("the stored text: " + *control);
                }
                if (!platform::Utf8ToCp932Into(
                        utf8, std::span<char>(reinterpret_cast<char*>(at), field.width - 1u))) {
                    return bad("the stored text does not fit the record");
                }
                break;
            }
        }
        ++column;
    }
    StoreRowId(&out->genka, out->row_id);
    return {};
}

DbStatus ReadDataSetRow(sqlite3_stmt* stmt, int version, DataSetRow* row) {
    row->earlier_periods.clear();
    int c = 0;
    for (const DataSetField& field : DataSetFields()) {
        if (!HasColumns(field, version)) {
            continue;
        }
        for (std::size_t i = 0; i < field.count; ++i, ++c) {
            // Integers are taken as stored; whether they fit is the data set's check.
            const bool text = field.type == FieldType::Text;
            std::optional<std::string> wrong =
                WrongStoredType(stmt, c, text ? FieldType::Text : FieldType::Int32);
            if (!wrong && !text) {
                field.set(row, i, FieldValue{sqlite3_column_int64(stmt, c)});
            } else if (!wrong) {
                const std::string_view stored = StoredText(stmt, c);
                if (auto control = ControlCharacterIn(stored)) {
                    wrong = "the stored text: " + *control;
                } else {
                    field.set(row, i, FieldValue{std::string(stored)});
                }
            }
            if (wrong) {
                return DbStatus::Fail(kJetDatabaseError,
                                      "data set " + platform::QuotedText(row->data_id) + ": \"" +
                                          sqlite3_column_name(stmt, c) + "\": " + *wrong);
            }
        }
    }
    // The earlier periods up to the last one given: one left out inside the list (0, 0) stays,
    // for the data set's check to refuse.
    while (!row->earlier_periods.empty() && row->earlier_periods.back() == PeriodDays{}) {
        row->earlier_periods.pop_back();
    }
    return {};
}

void BindAssetRow(sqlite3_stmt* stmt, int first, const AssetRow& asset) {
    const auto fields = AssetFields();
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const FieldValue& v = asset.values[f];
        const int p = static_cast<int>(f) + first;
        if (const auto* n = std::get_if<std::int64_t>(&v)) {
            if (IsReal(fields[f].type)) {
                sqlite3_bind_double(stmt, p, static_cast<double>(*n));
            } else {
                sqlite3_bind_int64(stmt, p, *n);
            }
        } else if (const auto* x = std::get_if<double>(&v)) {
            // A single-precision field keeps the value the record will hold.
            sqlite3_bind_double(stmt, p,
                                fields[f].type == FieldType::Float
                                    ? static_cast<double>(static_cast<float>(*x))
                                    : *x);
        } else {
            const std::string& text = std::get<std::string>(v);
            sqlite3_bind_text(stmt, p, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        }
    }
}

void BindDataSetRow(sqlite3_stmt* stmt, int first, const DataSetRow& row) {
    int p = first;
    for (const DataSetField& field : DataSetFields()) {
        for (std::size_t i = 0; i < field.count; ++i, ++p) {
            const FieldValue value = field.get(row, i);
            if (const auto* n = std::get_if<std::int64_t>(&value)) {
                sqlite3_bind_int64(stmt, p, *n);
            } else {
                BindText(stmt, p, std::get<std::string>(value));
            }
        }
    }
}

}  // namespace hostlib
