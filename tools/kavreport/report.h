// The schedule report: one self-contained HTML page (no scripts, no fetched resources,
// printable on A4 landscape) of an interchange file, showing each form as the accountant
// knows it — 別表十六(一), (二), (六), (七), (八) — with its lines, its pages, and the totals of
// cost, limit, booked depreciation, shortfall and excess; lines with an excess are marked.
//
// Errors: a document that is not CP932 or does not follow the schema gives no page but the
// first problem ("line N: rule broken"); a report that cannot be written names the path and
// the system's reason. Nothing is thrown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kavschema/schema.h"
#include "platform/output_file.h"

namespace kavreport {

struct Report {
    bool ok = false;
    std::string html;   // UTF-8, when ok
    std::string error;  // when not ok
};

// A figure of yen as the report shows it: 1234567 -> "1,234,567" (a negative one keeps its sign).
std::string Grouped(std::int64_t value);

// The report of a CP932 interchange document, checked against schema (a schema compiled for
// the call when none is given).
Report MakeReport(std::string_view cp932);
Report MakeReport(std::string_view cp932, const kavschema::InterchangeSchema& schema);

// Reads the interchange file at xml_path and writes its report to html_path, replacing an old
// file only when the whole page has been written.
platform::FileResult WriteReportFile(const std::string& xml_path, const std::string& html_path);

}  // namespace kavreport
