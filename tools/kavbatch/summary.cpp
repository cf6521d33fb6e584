#include "kavbatch/summary.h"

#include <string_view>

#include "kavreport/report.h"
#include "platform/shown_text.h"
#include "platform/text.h"
#include "schedules/schedules.h"

namespace kavbatch {
namespace {

// Every schedule's tax form is one of 別表十六; the terminal shows only its number, "(一)".
constexpr std::string_view kFormFamily = "別表十六";
static_assert([] {
    for (const schedules::ScheduleInfo& info : schedules::kSchedules) {
        if (!std::string_view(info.table).starts_with(kFormFamily)) {
            return false;
        }
    }
    return true;
}());

std::string_view FormNumber(const schedules::ScheduleInfo& info) {
    return std::string_view(info.table).substr(kFormFamily.size());
}

// A CSV field: quoted (quotes doubled) when it holds a comma, a quote or a line end.
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

// A text field for a spreadsheet: one that would begin like a formula (= + - @, a tab or a
// carriage return: a company name from the database, say) is kept as text by a leading
// apostrophe, so that opening the summary never runs what a data set holds.
std::string CsvText(std::string_view text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos) {
        return CsvField("'" + std::string(text));
    }
    return CsvField(text);
}

// Text from the database for the terminal: control characters but the line feed as blanks.
std::string ForTerminal(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F) {
            c = ' ';
        }
    }
    return shown;
}

// The messages of a data set on one line each, in the order shown.
std::string JoinedMessages(const DataSetResult& result, std::string_view separator) {
    std::string text;
    for (const std::string& message : result.messages) {
        if (!text.empty()) {
            text += separator;
        }
        // A message's own line breaks become blanks: one message is one line of the summary.
        for (const char c : message) {
            text += (c == '\n' || c == '\r') ? ' ' : c;
        }
    }
    return text;
}

}  // namespace

const char* OutcomeWord(Outcome outcome) {
    switch (outcome) {
        case Outcome::kWritten:
            return "出力";
        case Outcome::kSkipped:
            return "スキップ";
        case Outcome::kFailed:
            break;
    }
    return "失敗";
}

std::string SummaryCsv(const std::vector<DataSetResult>& results) {
    std::string csv = "\xEF\xBB\xBF";
    csv += "データID,会社名,事業年度";
    for (const schedules::ScheduleInfo& info : schedules::kSchedules) {
        csv += std::string(",") + info.table + "行数";
    }
    csv += ",償却限度額,当期償却額,償却超過額,出力ファイル,結果,メッセージ\r\n";
    for (const DataSetResult& r : results) {
        const bool written = r.outcome == Outcome::kWritten;
        csv += CsvText(r.data_id) + "," + CsvText(r.company) + "," + CsvText(r.period);
        for (const std::int64_t lines : r.lines) {
            csv += "," + (written ? std::to_string(lines) : "");
        }
        csv += "," + (written ? std::to_string(r.totals.limit) : "");
        csv += "," + (written ? std::to_string(r.totals.booked) : "");
        csv += "," + (written && r.totals.excess != 0 ? std::to_string(r.totals.excess) : "");
        csv += "," + CsvText(platform::NativeToUtf8(r.file)) + "," + OutcomeWord(r.outcome) + "," +
               CsvText(JoinedMessages(r, " / ")) + "\r\n";
    }
    return csv;
}

std::string SummaryText(const std::vector<DataSetResult>& results) {
    std::string text;
    std::size_t counts[3] = {};
    for (const DataSetResult& r : results) {
        ++counts[static_cast<int>(r.outcome)];
        text += platform::ShownText(r.data_id) + "  " + platform::ShownText(r.company, 80) + "  " +
                r.period + "  " + OutcomeWord(r.outcome) + "\n";
        if (r.outcome == Outcome::kWritten) {
            text += "   ";
            for (std::size_t s = 0; s < kSchedules; ++s) {
                text += " " + std::string(FormNumber(schedules::kSchedules[s])) + " " +
                        std::to_string(r.lines[s]) + "行";
            }
            text += "\n    償却限度額 " + kavreport::Grouped(r.totals.limit) + "円  当期償却額 " +
                    kavreport::Grouped(r.totals.booked) + "円";
            if (r.totals.excess != 0) {
                text += "  償却超過額 " + kavreport::Grouped(r.totals.excess) + "円";
            }
            text += "\n";
        }
        if (!r.file.empty()) {
            text += "    " + ForTerminal(platform::NativeToUtf8(r.file)) + "\n";
        }
        for (const std::string& message : r.messages) {
            std::string shown;
            for (const char c : ForTerminal(message)) {
                shown += c;
                if (c == '\n') {
                    shown += "      ";
                }
            }
            text += "    ! " + shown + "\n";
        }
    }
    text += "出力 " + std::to_string(counts[static_cast<int>(Outcome::kWritten)]) +
            "件、スキップ " + std::to_string(counts[static_cast<int>(Outcome::kSkipped)]) +
            "件、失敗 " + std::to_string(counts[static_cast<int>(Outcome::kFailed)]) + "件\n";
    return text;
}

std::string ProgressBar(std::size_t done, std::size_t total) {
    constexpr std::size_t kWidth = 30;
    const std::size_t filled = total == 0 ? kWidth : done * kWidth / total;
    std::string bar = "\r[";
    bar.append(filled, '#');
    bar.append(kWidth - filled, '.');
    bar += "] " + std::to_string(done) + "/" + std::to_string(total) + " データ";
    return bar;
}

}  // namespace kavbatch
