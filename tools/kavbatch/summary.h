// The summary of a batch export: one row per data set (key, company, period, the lines of each
// schedule, the totals of 償却限度額 and 当期償却額, 償却超過額 when there is any, the file, the
// result and the messages), as text for the terminal and as CSV for a spreadsheet; and the
// progress bar drawn while the exports run.
//
// The CSV is UTF-8 with a byte-order mark (so that a spreadsheet opens it as Japanese), CR LF
// line ends, fields quoted when they hold a comma, a quote or a line end, amounts as plain
// integers; a text that would begin like a formula starts with an apostrophe. On the terminal
// the data set's key and company are shown as messages quote outside text (control
// characters as blanks, long ones cut). Errors: none; the texts are built in memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kavbatch/export.h"

namespace kavbatch {

// The word of an outcome: "出力", "スキップ", "失敗".
const char* OutcomeWord(Outcome outcome);

// The CSV of the results, header first.
std::string SummaryCsv(const std::vector<DataSetResult>& results);

// The summary for the terminal (UTF-8): a block per data set, then the counts of each outcome.
std::string SummaryText(const std::vector<DataSetResult>& results);

// One drawing of the progress bar: "\r[#####.....]  12/100 データ" (no line end).
std::string ProgressBar(std::size_t done, std::size_t total);

}  // namespace kavbatch
