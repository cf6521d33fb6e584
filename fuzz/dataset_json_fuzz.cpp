// The data-set file reader on any text: a file is taken whole or not at all, every message is
// one line, at most kMaxReportedErrors faults and one closing line are described, and a file
// that is taken is one the library accepts too (its data set passes the library's check and
// packs into the control records, each asset packs into its records and unpacks as the same
// row) and writes back as JSON that reads as the same rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "hostlib/accounting_db.h"
#include "hostlib/records.h"
#include "kavjet/dataset_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kavjet::ParseResult result = kavjet::ParseDataSetJson(text, "fuzz.json");
    FUZZ_CHECK(result.ok() == result.file.has_value(), "rows only without errors");
    FUZZ_CHECK(result.errors.size() <= kavjet::kMaxReportedErrors + 1, "errors are bounded");
    for (const std::string& error : result.errors) {
        FUZZ_CHECK(error.find('\n') == std::string::npos && error.find('\r') == std::string::npos,
                   "a message is one line");
        FUZZ_CHECK(error.starts_with("fuzz.json: "), "a message names the file");
    }
    if (!result.ok()) {
        return 0;
    }
    const kavjet::DataSetFile& file = *result.file;
    const hostlib::DbStatus checked = hostlib::CheckDataSet(file.data_set);
    if (!checked) {
        std::fprintf(stderr, "%s\n", checked.description.c_str());
    }
    FUZZ_CHECK(checked.ok(), "the library accepts the data set");
    S_KANRI kanri{};
    S_KANRI2 kanri2{};
    S_KANRI3 kanri3{};
    S_ENV env{};
    const hostlib::DbStatus packed =
        hostlib::PackDataSet(file.data_set, &kanri, &kanri2, &kanri3, &env);
    if (!packed) {
        std::fprintf(stderr, "%s\n", packed.description.c_str());
    }
    FUZZ_CHECK(packed.ok(), "the data set packs into its records");
    for (const hostlib::AssetRow& asset : file.assets) {
        S_GENKA genka{};
        S_GENKAHO genkaho{};
        const hostlib::DbStatus status = hostlib::PackAsset(asset, &genka, &genkaho);
        if (!status) {
            std::fprintf(stderr, "%s\n", status.description.c_str());
        }
        FUZZ_CHECK(status.ok(), "an asset packs into its records");
        FUZZ_CHECK(hostlib::UnpackAsset(genka, genkaho) == asset, "and unpacks as the same row");
    }
    const kavjet::WriteResult written = kavjet::WriteDataSetJson(*result.file);
    FUZZ_CHECK(written.ok(), "a file that was read can be written");
    const kavjet::ParseResult again = kavjet::ParseDataSetJson(written.json, "again.json");
    FUZZ_CHECK(again.ok(), "the written file reads back");
    FUZZ_CHECK(*again.file == *result.file, "and gives the same rows");
    return 0;
}
