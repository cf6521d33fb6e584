// The schedule report: one self-contained HTML page (no scripts, no fetched resources,
// printable on A4 landscape) of an interchange file, showing each form as the accountant
// knows it — 別表十六(一), (二), (六), (七), (八) — with its lines, its pages, and the totals of
// cost, limit, booked depreciation, shortfall and excess; lines with an excess are marked.
//
// The page is made while the document is read and checked (kavschema's reader), so memory is
// bounded whatever the document's size: a piece of the page and the page of lines being read.
//
// Errors: a document that is not CP932 or does not follow the schema gives no page but the
// first problem ("line N: rule broken"); a report that cannot be written names the path and
// the system's reason; no memory left gives "out of memory". Nothing is thrown.
#pragma once

#include <cstdint>
#include <ostream>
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
// file only when the whole page has been written. Only a plain file of at most
// kavschema::kMaxDocumentBytes is read.
platform::FileResult WriteReportFile(const std::string& xml_path, const std::string& html_path);

// Whether the interchange file at xml_path gives a report ("PATH: problem" when not).
platform::FileResult CheckReportable(const std::string& xml_path);
// Writes the report of the file at xml_path to out as it is made; a failure when the file gives
// none after all (out then holds the page's start) or out fails.
platform::FileResult WriteReport(const std::string& xml_path, std::ostream& out);

// Every failure above is FileError::NoMemory when memory ran out, else Other (or the kind of
// the output file's failure).

}  // namespace kavreport
