#include "kavbatch/summary.h"

#include <string_view>

#include "platform/text.h"

namespace kavbatch {
namespace {

constexpr const char* kScheduleNames[kSchedules] = {"(一)", "(二)", "(六)", "(七)", "(八)"};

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

std::string Grouped(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string text = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            text += ',';
        }
        text += digits[i];
    }
    return text;
}

std::string SummaryCsv(const std::vector<DataSetResult>& results) {
    std::string csv = "\xEF\xBB\xBF";
    csv +=
        "データID,会社名,事業年度,別表十六(一)行数,別表十六(二)行数,別表十六(六)行数,"
        "別表十六(七)行数,別表十六(八)行数,償却限度額,当期償却額,償却超過額,出力ファイル,"
        "結果,メッセージ\r\n";
    for (const DataSetResult& r : results) {
        const bool written = r.outcome == Outcome::kWritten;
        std::vector<std::string> fields = {r.data_id, r.company, r.period};
        for (const std::int64_t lines : r.lines) {
            fields.push_back(written ? std::to_string(lines) : "");
        }
        fields.push_back(written ? std::to_string(r.totals.limit) : "");
        fields.push_back(written ? std::to_string(r.totals.booked) : "");
        fields.push_back(written && r.totals.excess != 0 ? std::to_string(r.totals.excess) : "");
        fields.push_back(platform::NativeToUtf8(r.file));
        fields.push_back(OutcomeWord(r.outcome));
        fields.push_back(JoinedMessages(r, " / "));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                csv += ',';
            }
            csv += CsvField(fields[i]);
        }
        csv += "\r\n";
    }
    return csv;
}

std::string SummaryText(const std::vector<DataSetResult>& results) {
    std::string text;
    std::size_t counts[3] = {};
    for (const DataSetResult& r : results) {
        ++counts[static_cast<int>(r.outcome)];
        text +=
            r.data_id + "  " + r.company + "  " + r.period + "  " + OutcomeWord(r.outcome) + "\n";
        if (r.outcome == Outcome::kWritten) {
            text += "   ";
            for (int s = 0; s < kSchedules; ++s) {
                text +=
                    std::string(" ") + kScheduleNames[s] + " " + std::to_string(r.lines[s]) + "行";
            }
            text += "\n    償却限度額 " + Grouped(r.totals.limit) + "円  当期償却額 " +
                    Grouped(r.totals.booked) + "円";
            if (r.totals.excess != 0) {
                text += "  償却超過額 " + Grouped(r.totals.excess) + "円";
            }
            text += "\n";
        }
        if (!r.file.empty()) {
            text += "    " + platform::NativeToUtf8(r.file) + "\n";
        }
        for (const std::string& message : r.messages) {
            std::string shown;
            for (const char c : message) {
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
