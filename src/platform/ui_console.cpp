#include "platform/ui_console.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace platform {
namespace {

struct CodeRange {
    char32_t first;
    char32_t last;
};

// East Asian wide and full-width blocks (the half-width forms U+FF61.. are not among them).
constexpr CodeRange kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
};

// Combining marks and zero-width characters.
constexpr CodeRange kZeroWidth[] = {
    {0x0300, 0x036F},
    {0x200B, 0x200F},
    {0x3099, 0x309A},
    {0xFE00, 0xFE0F},
};

bool InRanges(char32_t code, std::span<const CodeRange> ranges) {
    return std::any_of(ranges.begin(), ranges.end(), [code](const CodeRange& range) {
        return code >= range.first && code <= range.last;
    });
}

std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

// The text's lines, split at '\n'; a CR before the line break is dropped.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    while (true) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (end == std::string_view::npos) {
            return lines;
        }
        text.remove_prefix(end + 1);
    }
}

std::string_view IconMark(MbIcon icon) {
    switch (icon) {
        case MbIcon::Exclamation:
            return "(!) ";
        case MbIcon::Information:
            return "(i) ";
        case MbIcon::None:
            break;
    }
    return "";
}

std::string Trimmed(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// Yes or No for a typed answer; nullopt for anything else.
std::optional<MbAnswer> ParseYesNo(std::string_view typed) {
    std::string word = Trimmed(typed);
    std::transform(word.begin(), word.end(), word.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    if (word == "y" || word == "yes" || word == "はい" || word == "ｙ") {
        return MbAnswer::Yes;
    }
    if (word == "n" || word == "no" || word == "いいえ" || word == "ｎ") {
        return MbAnswer::No;
    }
    return std::nullopt;
}

constexpr std::size_t kBarWidth = 20;

std::string ProgressLine(const ProgressState& state) {
    const int percent = std::clamp(state.percent, 0, 100);
    const std::size_t filled = kBarWidth * static_cast<std::size_t>(percent) / 100;
    char figure[8];
    std::snprintf(figure, sizeof figure, "%3d%%", percent);
    std::string line;
    if (!state.caption.empty()) {
        line += state.caption + " ";
    }
    line += "[" + std::string(filled, '#') + Spaces(kBarWidth - filled) + "] " + figure;
    if (!state.message.empty()) {
        line += "  " + state.message;
    }
    return line;
}

}  // namespace

std::size_t DisplayWidth(std::string_view utf8) {
    std::size_t width = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const Utf8Char ch = DecodeUtf8(utf8, pos);
        if (ch.length == 0) {
            ++width;
            ++pos;
            continue;
        }
        pos += ch.length;
        if (InRanges(ch.code, kZeroWidth)) {
            continue;
        }
        width += InRanges(ch.code, kWide) ? 2 : 1;
    }
    return width;
}

ConsoleUi::ConsoleUi(std::istream& in, std::ostream& out, bool out_is_terminal,
                     Transcript transcript)
    : in_(in), out_(out), out_is_terminal_(out_is_terminal), transcript_(std::move(transcript)) {}

void ConsoleUi::EndProgressLine() {
    if (progress_line_open_) {
        out_ << '\n';
        progress_line_open_ = false;
    }
    progress_width_ = 0;
}

MbAnswer ConsoleUi::ShowMessageBox(const MessageBoxRequest& request) {
    EndProgressLine();

    // Rows of the box: the text's lines after the icon mark, continuation lines indented.
    const std::string_view mark = IconMark(request.icon);
    std::vector<std::string> rows;
    for (const std::string& line : SplitLines(request.text)) {
        rows.push_back((rows.empty() ? std::string(mark) : Spaces(mark.size())) + line);
    }
    const std::string buttons =
        request.buttons == MbButtons::YesNo ? "[ はい(Y) ]  [ いいえ(N) ]" : "[ OK ]";
    std::size_t inner = std::max(DisplayWidth(request.caption), DisplayWidth(buttons));
    for (const std::string& row : rows) {
        inner = std::max(inner, DisplayWidth(row));
    }
    const std::string rule = "+" + std::string(inner + 2, '-') + "+\n";
    const auto print_row = [&](std::string_view row) {
        out_ << "| " << row << Spaces(inner - DisplayWidth(row)) << " |\n";
    };
    const std::size_t button_indent = (inner - DisplayWidth(buttons)) / 2;

    out_ << rule;
    print_row(request.caption);
    out_ << rule;
    for (const std::string& row : rows) {
        print_row(row);
    }
    print_row("");
    print_row(Spaces(button_indent) + buttons);
    out_ << rule;

    MbAnswer answer = MbAnswer::Ok;
    std::string typed;
    if (request.buttons == MbButtons::YesNo) {
        answer = MbAnswer::No;
        while (true) {
            out_ << "はい(y) / いいえ(n): " << std::flush;
            if (!std::getline(in_, typed)) {
                out_ << '\n';
                break;
            }
            if (const std::optional<MbAnswer> chosen = ParseYesNo(typed)) {
                answer = *chosen;
                break;
            }
            out_ << "y または n で答えてください。\n";
        }
    } else {
        out_ << "Enter キーで閉じます: " << std::flush;
        if (!std::getline(in_, typed)) {
            out_ << '\n';
        }
    }
    out_.flush();
    JsonLine record = MessageRecord(request);
    transcript_.Append(record.String("answer", AnswerWord(answer)));
    return answer;
}

SelectAnswer ConsoleUi::ShowSelect(const SelectRequest& request) {
    EndProgressLine();
    out_ << "== " << request.caption << " ==\n";
    const std::size_t count = request.rows.size();
    // Columns padded to the widest entry, by display width.
    std::size_t id_width = 0;
    std::size_t name_width = 0;
    for (const SelectRow& row : request.rows) {
        id_width = std::max(id_width, DisplayWidth(row.data_id));
        name_width = std::max(name_width, DisplayWidth(row.company_name));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SelectRow& row = request.rows[i];
        const bool preset = static_cast<int>(i) == request.preset;
        out_ << (preset ? '*' : ' ') << std::setw(3) << i + 1 << ". " << row.data_id
             << Spaces(id_width - DisplayWidth(row.data_id) + 2) << row.company_name
             << Spaces(name_width - DisplayWidth(row.company_name) + 2) << row.period;
        if (request.show_member_code) {
            out_ << "  組合員 " << row.member_code;
        }
        out_ << '\n';
    }
    const bool has_preset = request.preset >= 0 && static_cast<std::size_t>(request.preset) < count;
    SelectAnswer answer;  // cancelled unless a row is chosen
    std::string typed;
    while (true) {
        out_ << "番号またはデータIDを入力してください (c: 中止"
             << (has_preset ? ", Enter: *印" : "") << "): " << std::flush;
        if (!std::getline(in_, typed)) {
            out_ << '\n';
            break;
        }
        const std::string word = Trimmed(typed);
        if (word == "c" || word == "C") {
            break;
        }
        int row = -1;
        if (word.empty()) {
            row = has_preset ? request.preset : -1;
        } else if (word.find_first_not_of("0123456789") == std::string::npos && word.size() < 6) {
            const std::size_t n = std::stoul(word);
            row = n >= 1 && n <= count ? static_cast<int>(n - 1) : -1;
        }
        for (std::size_t i = 0; row < 0 && i < count; ++i) {
            if (request.rows[i].data_id == word && !word.empty()) {
                row = static_cast<int>(i);
            }
        }
        if (row >= 0) {
            answer = {SelectAnswer::Kind::Chosen, row};
            break;
        }
        out_ << "一覧の番号かデータIDで答えてください。\n";
    }
    out_.flush();
    JsonLine record = SelectRecord(request);
    transcript_.Append(record.String("answer", SelectAnswerWord(request, answer)));
    return answer;
}

void ConsoleUi::ShowProgress(const ProgressState& state) {
    transcript_.Append(ProgressRecord(state));
    using Event = ProgressState::Event;
    if (state.event == Event::Destroy) {
        EndProgressLine();
        out_.flush();
        return;
    }
    if (state.event == Event::Foreground) {
        return;
    }
    const std::string line = ProgressLine(state);
    const std::size_t width = DisplayWidth(line);
    if (out_is_terminal_) {
        // Redraw in place; blanks wipe what is left of a longer line drawn before.
        out_ << '\r' << line << Spaces(progress_width_ > width ? progress_width_ - width : 0);
        progress_line_open_ = true;
        progress_width_ = width;
    } else {
        out_ << line << '\n';
    }
    out_.flush();
}

std::unique_ptr<Ui> MakeTerminalUi(Transcript transcript) {
    return std::make_unique<ConsoleUi>(std::cin, std::cout, ::isatty(STDOUT_FILENO) == 1,
                                       std::move(transcript));
}

}  // namespace platform
