// The schema check and the schedule report over any file a user may hand them, seeded with
// the golden interchange files: neither may crash, a document the schema accepts always gives
// a report, and one it refuses never does.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "kavreport/report.h"
#include "kavschema/schema.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kavschema::InterchangeSchema schema;  // compiled once per process
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const bool valid = schema.Check(bytes).empty();
    const kavreport::Report report = kavreport::MakeReport(bytes, schema);
    FUZZ_CHECK(report.ok == valid, "a report exactly for the documents the schema accepts");
    FUZZ_CHECK(report.ok ? !report.html.empty() && report.error.empty() : !report.error.empty(),
               "a page or a reason");
    FUZZ_CHECK(report.html.find("<script") == std::string::npos, "no text becomes markup");
    return 0;
}
