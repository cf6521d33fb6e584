// The data-set file: one data set and its ledger assets as UTF-8 JSON, the format kavjet
// imports and exports. Reading is all or nothing: a file with any fault yields no rows, only
// messages; the field-level checks are hostlib's own (CheckFieldValue, CheckDataSet), so the
// tool never takes what the database would refuse, and the ledger rules are the component's
// own (aggregate::CheckDisposal, PeriodEndsBeforeItBegins), so it never takes a period or a
// disposal record the run would stop on.
//
// A missing key reads as 0 or empty; `kind_names` may list fewer than twelve names (the rest
// are empty) and is always written with twelve. Integer fields take JSON integers only (7.0
// is refused); real fields take any number.
//
// Errors: every message is one line "SOURCE: [assets[I] (NAME): ]"KEY": PROBLEM", SOURCE
// being the file's name as given and PROBLEM a phrase that shows the offending value where it
// helps; faults of the whole file omit the parts they lack.
// Rounding: a `rate` (a float field) is rounded to the nearest float when read, and written
// as the shortest text that reads back as that float; doubles as the shortest text that
// reads back as the same double.
//
// The code: dataset_json_read.cpp reads a file (dataset_json_parser the JSON text as events,
// dataset_json_values the values and keys, dataset_json_rules the ledger rules,
// dataset_json_faults the messages); dataset_json_write.cpp writes one. The data set's keys are
// hostlib's DataSetFields(), the asset's AssetFields().
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "hostlib/accounting_db.h"

namespace kavjet {

// The content of one data-set file.
struct DataSetFile {
    hostlib::DataSetRow data_set;
    std::vector<hostlib::AssetRow> assets;
    bool operator==(const DataSetFile&) const = default;
};

// The outcome of reading a data-set file.
struct ParseResult {
    std::optional<DataSetFile> file;  // set only when errors is empty
    std::vector<std::string> errors;  // one message a line, in the form above

    bool ok() const { return file.has_value(); }
};

// Parses the JSON text of a data-set file; source names the file in the messages.
// At most kMaxReportedErrors faults are described, followed by a line saying more exist.
ParseResult ParseDataSetJson(std::string_view text, std::string_view source);
inline constexpr std::size_t kMaxReportedErrors = 20;
// A larger data-set file is not read: some two million assets.
inline constexpr std::size_t kDataSetFileMaxBytes = std::size_t{2} << 30;

// Reads and parses the file at path (named as given in the messages); a file that cannot be
// read, or is larger than kDataSetFileMaxBytes, is one error.
ParseResult ReadDataSetFile(const std::string& path);

// Receives an asset of a data-set file (it may take the row); returns false to stop the
// reading.
using AssetSink = std::function<bool(hostlib::AssetRow& asset)>;

// Reads the file as ReadDataSetFile does, but hands each asset to on_asset in file order while
// the file is still being read, and keeps none: the result's file has no assets. Assets are
// handed on only while the file has shown no fault; a file that has one in the end yields its
// messages as ever, whatever was handed on before (the receiver is to drop it). When on_asset
// returns false the reading stops, and the result has neither file nor messages.
ParseResult ReadDataSetFile(const std::string& path, const AssetSink& on_asset);

// The outcome of writing a data set as JSON.
struct WriteResult {
    std::string json;   // the whole file, ending in a line feed; empty on error
    std::string error;  // why it could not be written (a value JSON cannot hold)

    bool ok() const { return error.empty(); }
};

// Writes every key of the data set in the file order (data-set keys, then each asset's keys
// in AssetFields() order), so that parsing the text gives the same rows back.
WriteResult WriteDataSetJson(const DataSetFile& file);

// The same text written piece by piece to a stream, so that a ledger of any size costs the
// memory of one asset: Begin with the data set, Asset for each asset in order, then End. Each
// returns an error text (as WriteResult's) or "" when the piece was written; after an error
// the stream holds the text up to the piece that failed.
class DataSetJsonStream {
public:
    explicit DataSetJsonStream(std::ostream& out) : out_(out) {}
    std::string Begin(const hostlib::DataSetRow& row);
    std::string Asset(const hostlib::AssetRow& asset);
    std::string End();

private:
    std::ostream& out_;
    std::size_t assets_ = 0;
};

// Shortest decimal texts that read back as the same float / double; plain notation for
// magnitudes from 1e-4 up to 1e15, exponent notation outside. Non-finite values give "".
// The text with control characters (which would garble a terminal, or split a tab-separated
// line) replaced by blanks.
std::string Printable(std::string_view text);

std::string FormatFloat(float value);
std::string FormatDouble(double value);

}  // namespace kavjet
