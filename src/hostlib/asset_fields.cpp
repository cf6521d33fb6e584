// The asset fields and data-set fields: their record places, their checks, and packing rows
// into records and back.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "hostlib/accounting_db.h"
#include "hostlib/ymd.h"
#include "platform/text.h"

namespace hostlib {
namespace {

// The member's own name becomes the field name and, through the schema, the SQL column name, so
// renaming a record member also renames its column. Offset and width come from the compiler, but
// the FieldType is given by hand: it must match the member's size, because packing a number writes
// as many bytes as the type has, whatever the width says.
#define KAV_FIELD(rec, type, record_kind, field)                \
    AssetField {                                                \
#field, RecordKind::record_kind, FieldType::type,       \
            static_cast < std::uint16_t>(offsetof(rec, field)), \
            static_cast < std::uint16_t>(sizeof(rec::field))    \
    }

// The position of an entry is also the index of its value in AssetRow::values and its place among
// the asset columns and bound parameters. The type and width here drive the checks, the packing
// and the unpacking alike.
const AssetField kAssetFields[] = {
    KAV_FIELD(S_GENKA, Date, Genka, acquire_date),
    KAV_FIELD(S_GENKA, Int8, Genka, kind_no),
    KAV_FIELD(S_GENKA, Int8, Genka, status),
    KAV_FIELD(S_GENKA, Text, Genka, name),
    KAV_FIELD(S_GENKA, Double, Genka, cost),
    KAV_FIELD(S_GENKA, Double, Genka, opening_book_value),
    KAV_FIELD(S_GENKA, Int8, Genka, method),
    KAV_FIELD(S_GENKA, Int16, Genka, life_years),
    KAV_FIELD(S_GENKA, Float, Genka, rate),
    KAV_FIELD(S_GENKA, Int8, Genka, residual_pct),
    KAV_FIELD(S_GENKA, Int8, Genka, limit_pct),
    KAV_FIELD(S_GENKA, Int32, Genka, limit_amount),
    KAV_FIELD(S_GENKA, Int8, Genka, months_used),
    KAV_FIELD(S_GENKA, Double, Genka, depreciation),
    KAV_FIELD(S_GENKA, Double, Genka, extra_depreciation),
    KAV_FIELD(S_GENKA, Double, Genka, closing_book_value),
    KAV_FIELD(S_GENKA, Date, Genka, disposal_date),
    KAV_FIELD(S_GENKA, Int8, Genka, lump_sum),
    KAV_FIELD(S_GENKAHO, Int8, GenkaHo, new_method_flag),
    KAV_FIELD(S_GENKAHO, Int8, GenkaHo, old_method_state),
    KAV_FIELD(S_GENKAHO, Double, GenkaHo, revised_cost),
    KAV_FIELD(S_GENKAHO, Double, GenkaHo, alt_cost),
    KAV_FIELD(S_GENKAHO, Double, GenkaHo, compression_amount),
    KAV_FIELD(S_GENKAHO, Int16, GenkaHo, alt_cost_flag),
    KAV_FIELD(S_GENKAHO, Int16, GenkaHo, rate_table_flag),
    KAV_FIELD(S_GENKAHO, Int16, GenkaHo, compression_flag),
};

#undef KAV_FIELD

// Reading and setting the data-set fields of a row.
template <std::string DataSetRow::*Member>
FieldValue GetText(const DataSetRow& row, std::size_t) {
    // The entry index is ignored, since these accessors serve fields with a count of 1.
    return row.*Member;
}
template <std::string DataSetRow::*Member>
void SetText(DataSetRow* row, std::size_t, FieldValue value) {
    // The setters expect the alternative that matches the field's type; std::get throws
    // std::bad_variant_access on any other.
    row->*Member = std::get<std::string>(std::move(value));
}
template <std::int64_t DataSetRow::*Member>
FieldValue GetInteger(const DataSetRow& row, std::size_t) {
    return row.*Member;
}
template <std::int64_t DataSetRow::*Member>
void SetInteger(DataSetRow* row, std::size_t, FieldValue value) {
    row->*Member = std::get<std::int64_t>(value);
}
FieldValue GetKindName(const DataSetRow& row, std::size_t i) {
    return row.kind_names[i];
}
void SetKindName(DataSetRow* row, std::size_t i, FieldValue value) {
    row->kind_names[i] = std::get<std::string>(std::move(value));
}
// An earlier period's day; a period the row does not give is 0, 0.
template <std::int64_t PeriodDays::*Day>
FieldValue GetEarlierDay(const DataSetRow& row, std::size_t i) {
    // Giving 0 past the end lets a caller walk all kEarlierPeriods entries of a row that has
    // fewer, as binding a row for storage does.
    return i < row.earlier_periods.size() ? row.earlier_periods[i].*Day : std::int64_t{0};
}
template <std::int64_t PeriodDays::*Day>
void SetEarlierDay(DataSetRow* row, std::size_t i, FieldValue value) {
    // Days may arrive in any order, so the list grows to reach entry i and the gaps are zero
    // periods. Reading a stored row calls this for every entry, which makes the list full length
    // until ReadDataSetRow trims the zero periods at its end.
    if (row->earlier_periods.size() <= i) {
        row->earlier_periods.resize(i + 1);
    }
    row->earlier_periods[i].*Day = std::get<std::int64_t>(value);
}

template <typename T>
constexpr auto kWidth = static_cast<std::uint16_t>(sizeof(T));

// Each entry gives the column name, the key used in messages, the type, the width, the number of
// entries, the schema version that introduced it, and its accessors. data_id must stay first,
// because the schema code makes the first entry the unique key. The two earlier_ fields share one
// key since both fill the same list, one day each. A field added later needs a higher version, or
// existing databases will be asked for columns they do not have.
const DataSetField kDataSetFields[] = {
    {"data_id", "data_id", FieldType::Text, kWidth<decltype(S_KANRI2::data_id)>, 1, 1,
     GetText<&DataSetRow::data_id>, SetText<&DataSetRow::data_id>},
    {"company_name", "company_name", FieldType::Text, kWidth<decltype(S_KANRI::company_name)>, 1, 1,
     GetText<&DataSetRow::company_name>, SetText<&DataSetRow::company_name>},
    {"business_form", "business_form", FieldType::Int16, kWidth<decltype(S_KANRI::business_form)>,
     1, 1, GetInteger<&DataSetRow::business_form>, SetInteger<&DataSetRow::business_form>},
    {"period_from", "period_from", FieldType::Date, kWidth<std::int32_t>, 1, 1,
     GetInteger<&DataSetRow::period_from>, SetInteger<&DataSetRow::period_from>},
    {"period_to", "period_to", FieldType::Date, kWidth<std::int32_t>, 1, 1,
     GetInteger<&DataSetRow::period_to>, SetInteger<&DataSetRow::period_to>},
    {"rounding_code", "rounding_code", FieldType::Int16, kWidth<decltype(S_KANRI3::rounding_code)>,
     1, 1, GetInteger<&DataSetRow::rounding_code>, SetInteger<&DataSetRow::rounding_code>},
    {"kind_name", "kind_names", FieldType::Text, kKindNameWidth, kKindCount, 1, GetKindName,
     SetKindName},
    {"member_code", "member_code", FieldType::Text, kWidth<decltype(S_ENV::member_code)>, 1, 1,
     GetText<&DataSetRow::member_code>, SetText<&DataSetRow::member_code>},
    {"earlier_from", "earlier_periods", FieldType::Date, kWidth<std::int32_t>, kEarlierPeriods, 2,
     GetEarlierDay<&PeriodDays::first_day>, SetEarlierDay<&PeriodDays::first_day>},
    {"earlier_to", "earlier_periods", FieldType::Date, kWidth<std::int32_t>, kEarlierPeriods, 2,
     GetEarlierDay<&PeriodDays::last_day>, SetEarlierDay<&PeriodDays::last_day>},
};

// The integer range of a field type.
bool IntegerRange(FieldType type, std::int64_t* lo, std::int64_t* hi, const char** what) {
    // For real and text types the result is false and the outputs stay untouched, which sends
    // CheckFieldValue on to its other branches.
    switch (type) {
        case FieldType::Int8:
            *lo = -128, *hi = 127, *what = "a signed 8-bit integer";
            return true;
        case FieldType::Int16:
            *lo = -32768, *hi = 32767, *what = "a signed 16-bit integer";
            return true;
        case FieldType::Int32:
        case FieldType::Date:
            *lo = std::numeric_limits<std::int32_t>::min();
            *hi = std::numeric_limits<std::int32_t>::max();
            *what = "a signed 32-bit integer";
            return true;
        default:
            return false;
    }
}

// The limit counts CP932 bytes, not characters or UTF-8 bytes. With a limit of 39, 19 kanji of two
// bytes each (38) fit and 20 (40) do not, though the 19 take 57 bytes in UTF-8.
std::optional<std::string> CheckText(std::string_view utf8, std::size_t max_bytes) {
    if (auto control = ControlCharacterIn(utf8)) {
        return control;
    }
    const auto cp932 = platform::Utf8ToCp932(utf8);
    if (!cp932) {
        // The conversion reports just that it failed; this second pass finds the character to
        // name, with a general message if it finds none.
        const auto found = platform::FindUnrepresentable(utf8);
        return found ? platform::DescribeUnrepresentable(*found)
                     : std::string("the text is not representable in Shift_JIS (CP932)");
    }
    if (cp932->size() > max_bytes) {
        return "the text is " + std::to_string(cp932->size()) + " bytes in Shift_JIS; at most " +
               std::to_string(max_bytes) + " fit";
    }
    return std::nullopt;
}

// An offset has meaning only within the record the field names, so both records are passed and
// field.record picks the base.
unsigned char* FieldAddress(const AssetField& field, S_GENKA* genka, S_GENKAHO* genkaho) {
    return (field.record == RecordKind::Genka ? reinterpret_cast<unsigned char*>(genka)
                                              : reinterpret_cast<unsigned char*>(genkaho)) +
           field.offset;
}

// Copying bytes instead of writing through a T pointer works at any alignment and respects the
// aliasing rules. T decides how many bytes are written, so callers cast to the exact stored type
// first.
template <typename T>
void Store(unsigned char* at, T value) {
    std::memcpy(at, &value, sizeof value);
}

template <typename T>
T Load(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The field of that name in a field table, or null.
template <typename Field>
const Field* FindByName(std::span<const Field> fields, std::string_view name) {
    for (const Field& field : fields) {
        if (field.name == name) {
            return &field;
        }
    }
    return nullptr;
}

std::string Quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

}  // namespace

std::span<const AssetField> AssetFields() {
    return kAssetFields;
}

const AssetField* FindAssetField(std::string_view name) {
    return FindByName(std::span<const AssetField>(kAssetFields), name);
}

std::span<const DataSetField> DataSetFields() {
    return kDataSetFields;
}

const DataSetField* FindDataSetField(std::string_view name) {
    return FindByName(std::span<const DataSetField>(kDataSetFields), name);
}

AssetField CheckedAs(const DataSetField& field) {
    // Lets CheckFieldValue serve data-set fields too. The record and offset are fillers that the
    // check does not read, so the result must not be given to FieldAddress.
    return AssetField{field.key, RecordKind::Genka, field.type, 0, field.width};
}

bool IsValidDateValue(std::int64_t d) {
    // 0 stands for no date, as in the disposal_date of a freshly built AssetRow.
    return d == 0 || IsCalendarDate(d);
}

// Returns the reason a value cannot be stored in the field, or nullopt when it can. PackAsset and
// CheckDataSet run it before they narrow or convert anything, so their casts depend on its limits.
// An integer field takes no double, not even 5.0, while a real field takes either kind of number.
std::optional<std::string> CheckFieldValue(const AssetField& field, const FieldValue& value) {
    std::int64_t lo = 0, hi = 0;
    const char* what = "";
    if (IntegerRange(field.type, &lo, &hi, &what)) {
        const auto* n = std::get_if<std::int64_t>(&value);
        if (n == nullptr) {
            return std::string("expected an integer");
        }
        if (*n < lo || *n > hi) {
            return std::to_string(*n) + " does not fit " + what;
        }
        // The 32-bit range was tested first, so a larger number is reported as not fitting rather
        // than as a bad date.
        if (field.type == FieldType::Date && !IsValidDateValue(*n)) {
            return std::to_string(*n) + " is neither 0 nor a calendar date yyyymmdd";
        }
        return std::nullopt;
    }
    if (field.type == FieldType::Float || field.type == FieldType::Double) {
        const double* x = std::get_if<double>(&value);
        double v = 0;
        if (x != nullptr) {
            v = *x;
        } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
            v = static_cast<double>(*n);
        } else {
            return std::string("expected a number");
        }
        // This has to precede the float limit: a NaN compares false with everything and would pass
        // that test.
        if (!std::isfinite(v)) {
            return std::string("the number is not finite");
        }
        // Compared as a double, before any narrowing, because converting a value beyond float's
        // range is undefined. For example, 1e39 is refused here, while a Double field accepts it.
        if (field.type == FieldType::Float && std::fabs(v) > std::numeric_limits<float>::max()) {
            char text[32];
            std::snprintf(text, sizeof text, "%g", v);
            return std::string(text) + " does not fit a single-precision float";
        }
        return std::nullopt;
    }
    const auto* text = std::get_if<std::string>(&value);
    if (text == nullptr) {
        return std::string("expected a text");
    }
    // One byte of the width is kept back for the terminating NUL.
    return CheckText(*text, field.width - 1u);
}

// Going byte by byte is enough for UTF-8: the bytes of a multi-byte character are all 0x80 or
// above, so none can be mistaken for a control code or 0x7F. Tab, line feed and carriage return
// pass. The first offending byte decides the message; 0x07, for instance, is reported as U+0007.
std::optional<std::string> ControlCharacterIn(std::string_view utf8) {
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            return std::string("the text holds a NUL character, which a record field cannot keep");
        }
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "%04X", byte);
            return "the text holds the control character U+" + std::string(code) +
                   ", which the interchange file cannot keep";
        }
    }
    return std::nullopt;
}

// Every value starts as the alternative its field type calls for, in table order, so a new row can
// be indexed by table position and passes the type checks without being filled in.
AssetRow::AssetRow() {
    values.reserve(std::size(kAssetFields));
    for (const AssetField& field : kAssetFields) {
        switch (field.type) {
            case FieldType::Text:
                values.emplace_back(std::string());
                break;
            case FieldType::Float:
            case FieldType::Double:
                values.emplace_back(0.0);
                break;
            default:
                values.emplace_back(std::int64_t{0});
        }
    }
}

FieldValue& AssetRow::at(std::string_view name) {
    // The distance from the start of the table is the index into values, so values must keep the
    // table's order and length. The name has to be one from the table.
    return values.at(static_cast<std::size_t>(FindAssetField(name) - kAssetFields));
}

const FieldValue& AssetRow::at(std::string_view name) const {
    return values.at(static_cast<std::size_t>(FindAssetField(name) - kAssetFields));
}

DbStatus CheckDataSet(const DataSetRow& row) {
    const auto fail = [&](std::string_view field, const std::string& reason) {
        return DbStatus::Fail(kJetBadArgument, Quoted(field) + ": " + reason);
    };
    // Needs its own test, since CheckFieldValue accepts an empty text.
    if (row.data_id.empty()) {
        return fail("data_id", "a data set needs a key");
    }
    for (const DataSetField& field : kDataSetFields) {
        if (field.key == "earlier_periods") {
            continue;  // a period not given is no date: checked below
        }
        for (std::size_t i = 0; i < field.count; ++i) {
            // The message names the entry of a repeated field, such as kind_names[3], and the
            // plain key of a single one.
            if (auto reason = CheckFieldValue(CheckedAs(field), field.get(row, i))) {
                return fail(field.count == 1
                                ? std::string(field.key)
                                : std::string(field.key) + "[" + std::to_string(i) + "]",
                            *reason);
            }
        }
    }
    // Whether the periods follow each other is the ledger rules' business; here, whether the
    // control record can hold them.
    if (row.earlier_periods.size() > static_cast<std::size_t>(kEarlierPeriods)) {
        return fail("earlier_periods", std::to_string(row.earlier_periods.size()) +
                                           " periods are given; at most " +
                                           std::to_string(kEarlierPeriods) + " are kept");
    }
    for (std::size_t i = 0; i < row.earlier_periods.size(); ++i) {
        const PeriodDays& period = row.earlier_periods[i];
        // Stricter than CheckFieldValue, which takes 0 as a date: a listed period needs both days.
        // This is where a zero period left inside the list by ReadDataSetRow is refused.
        for (const std::int64_t day : {period.first_day, period.last_day}) {
            if (!IsCalendarDate(day)) {
                return fail("earlier_periods[" + std::to_string(i) + "]",
                            std::to_string(day) + " is not a calendar date yyyymmdd");
            }
        }
    }
    return {};
}

// Checks and writes field by field, so a failure leaves the records partly filled and they must
// not be used. Any refused value gives kJetTooLong, whether it is too long, out of range or of the
// wrong kind.
DbStatus PackAsset(const AssetRow& row, S_GENKA* genka, S_GENKAHO* genkaho) {
    // Clearing first also supplies the NUL after each text, and zeroes lib_row_id, which is not in
    // the field table. A row id must therefore be stored after packing.
    std::memset(genka, 0, sizeof *genka);
    std::memset(genkaho, 0, sizeof *genkaho);
    for (std::size_t i = 0; i < std::size(kAssetFields); ++i) {
        const AssetField& field = kAssetFields[i];
        const FieldValue& value = row.values[i];
        if (auto reason = CheckFieldValue(field, value)) {
            return DbStatus::Fail(kJetTooLong, Quoted(field.name) + ": " + *reason);
        }
        unsigned char* at = FieldAddress(field, genka, genkaho);
        switch (field.type) {
            case FieldType::Int8:
                Store(at, static_cast<std::int8_t>(std::get<std::int64_t>(value)));
                break;
            case FieldType::Int16:
                Store(at, static_cast<std::int16_t>(std::get<std::int64_t>(value)));
                break;
            case FieldType::Int32:
            case FieldType::Date:
                Store(at, static_cast<std::int32_t>(std::get<std::int64_t>(value)));
                break;
            case FieldType::Float:
            case FieldType::Double: {
                // A real field may hold an integer, which CheckFieldValue allows, so both
                // alternatives are handled.
                const double v = std::holds_alternative<double>(value)
                                     ? std::get<double>(value)
                                     : static_cast<double>(std::get<std::int64_t>(value));
                if (field.type == FieldType::Float) {
                    Store(at, static_cast<float>(v));
                } else {
                    Store(at, v);
                }
                break;
            }
            case FieldType::Text: {
                // The result is used without a test because CheckFieldValue has just converted the
                // same text and found it at most width - 1 bytes long. The copy thus leaves at
                // least one zero byte at the end.
                const auto cp932 = platform::Utf8ToCp932(std::get<std::string>(value));
                std::memcpy(at, cp932->data(), cp932->size());
                break;
            }
        }
    }
    return {};
}

// The reverse of PackAsset, but without checks: numbers are taken as the records hold them, so a
// date may come out that CheckFieldValue would refuse. The row id is not part of an AssetRow;
// LoadRowId reads it.
AssetRow UnpackAsset(const S_GENKA& genka, const S_GENKAHO& genkaho) {
    AssetRow row;
    for (std::size_t i = 0; i < std::size(kAssetFields); ++i) {
        const AssetField& field = kAssetFields[i];
        // The casts just satisfy FieldAddress, which PackAsset needs for writing; here the bytes
        // are only read.
        const unsigned char* at =
            FieldAddress(field, const_cast<S_GENKA*>(&genka), const_cast<S_GENKAHO*>(&genkaho));
        switch (field.type) {
            case FieldType::Int8:
                row.values[i] = std::int64_t{Load<std::int8_t>(at)};
                break;
            case FieldType::Int16:
                row.values[i] = std::int64_t{Load<std::int16_t>(at)};
                break;
            case FieldType::Int32:
            case FieldType::Date:
                row.values[i] = std::int64_t{Load<std::int32_t>(at)};
                break;
            case FieldType::Float:
                // Widening shows the float's rounding: a rate packed from 0.1 comes back as about
                // 0.100000001.
                row.values[i] = static_cast<double>(Load<float>(at));
                break;
            case FieldType::Double:
                row.values[i] = Load<double>(at);
                break;
            case FieldType::Text: {
                const auto* text = reinterpret_cast<const char*>(at);
                // Bounded by the width, so a text that fills its field with no NUL does not run on
                // into the next one.
                const std::size_t len = strnlen(text, field.width);
                row.values[i] = platform::Cp932ToUtf8Lossy(std::string_view(text, len));
                break;
            }
        }
    }
    return row;
}

// Fills whichever records the caller asks for; a null pointer skips that one. The whole row is
// checked before the first write, so on failure every record is left as it was.
DbStatus PackDataSet(const DataSetRow& row, S_KANRI* kanri, S_KANRI2* kanri2, S_KANRI3* kanri3,
                     S_ENV* env) {
    if (DbStatus status = CheckDataSet(row); !status) {
        return status;
    }
    // Dereferenced without a test because CheckDataSet has already refused any text that does not
    // convert.
    const auto cp932 = [](const std::string& utf8) { return *platform::Utf8ToCp932(utf8); };
    if (kanri != nullptr) {
        std::memset(kanri, 0, sizeof *kanri);
        platform::SetField(kanri->company_name, cp932(row.company_name));
        // A yyyymmdd number is split by division: 20240401 / 10000 is 2024, 20240401 / 100 % 100
        // is 4 and 20240401 % 100 is 1. A period of 0 gives 0 for all three parts.
        kanri->period_start_year = static_cast<std::int16_t>(row.period_from / 10000);
        kanri->period_start_month = static_cast<std::int16_t>(row.period_from / 100 % 100);
        kanri->period_start_day = static_cast<std::int16_t>(row.period_from % 100);
        kanri->period_end_year = static_cast<std::int16_t>(row.period_to / 10000);
        kanri->period_end_month = static_cast<std::int16_t>(row.period_to / 100 % 100);
        kanri->period_end_day = static_cast<std::int16_t>(row.period_to % 100);
        kanri->business_form = static_cast<std::int16_t>(row.business_form);
        // CheckDataSet limits the list to kEarlierPeriods, so the index stays within the arrays.
        // Slots beyond the list keep the 0 from the memset.
        for (std::size_t i = 0; i < row.earlier_periods.size(); ++i) {
            kanri->earlier_from[i] = static_cast<std::int32_t>(row.earlier_periods[i].first_day);
            kanri->earlier_to[i] = static_cast<std::int32_t>(row.earlier_periods[i].last_day);
        }
        for (int i = 0; i < kKindCount; ++i) {
            platform::SetField(kanri->kind_names[i], cp932(row.kind_names[i]));
        }
    }
    if (kanri2 != nullptr) {
        std::memset(kanri2, 0, sizeof *kanri2);
        platform::SetField(kanri2->data_id, cp932(row.data_id));
    }
    if (kanri3 != nullptr) {
        std::memset(kanri3, 0, sizeof *kanri3);
        kanri3->rounding_code = static_cast<std::int16_t>(row.rounding_code);
    }
    if (env != nullptr) {
        std::memset(env, 0, sizeof *env);
        platform::SetField(env->data_id, cp932(row.data_id));
        platform::SetField(env->member_code, cp932(row.member_code));
    }
    return {};
}

// Writes the lowest byte first, whatever the machine's byte order: 258 (0x0102) begins with the
// bytes 2 and 1, followed by zeros. PackLedgerRow calls this after clearing and filling the
// record.
void StoreRowId(S_GENKA* genka, std::int64_t row_id) {
    for (std::size_t i = 0; i < sizeof genka->lib_row_id; ++i) {
        genka->lib_row_id[i] =
            static_cast<unsigned char>(static_cast<std::uint64_t>(row_id) >> (8 * i));
    }
}

// Rebuilds the id from the same byte order, so 2 | 1 << 8 gives 258 again. The work is done
// unsigned, so that a high top byte is not shifted into a sign bit; a cleared record gives 0.
std::int64_t LoadRowId(const S_GENKA& genka) {
    std::uint64_t id = 0;
    for (std::size_t i = 0; i < sizeof genka.lib_row_id; ++i) {
        id |= static_cast<std::uint64_t>(genka.lib_row_id[i]) << (8 * i);
    }
    return static_cast<std::int64_t>(id);
}

}  // namespace hostlib
