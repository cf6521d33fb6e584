/*
 * Draws message boxes, selections, dialogs of controls, save-file prompts and a progress bar as
 * text, and reads the user's answers back as lines or single keys. The prompting methods share one
 * path: end an open progress line, print, read until the answer is usable or the input ends,
 * flush, then append the request with its answer to the transcript. Lines come through ReadLine
 * and dialog keys through ReadDialogKey, and both prefer an injected reader to the input stream.
 * ShowProgress leaves its bar's line open on a terminal, so whatever prints next must call
 * EndProgressLine first.
 */
#include "platform/ui_console.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dialog_manager.h"
#include "platform/display_width.h"
#include "platform/ui_terminal.h"

namespace platform {
namespace {

std::string Spaces(std::size_t n) {
    return std::string(n, ' ');
}

// The text's lines, split at '\n'; a CR before the line break is dropped.
std::vector<std::string> SplitLines(std::string_view text) {
    // The result has at least one line: an empty text gives one empty line, and "a\n" gives "a"
    // and an empty line. "a\r\nb" gives "a" and "b".
    std::vector<std::string> lines;
    while (true) {
        const std::size_t end = text.find('\n');
        // On the last line end is npos, and substr then takes everything that is left.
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

// Each mark is plain ASCII with its trailing blank, so its size in bytes is also its width in
// columns. ShowMessageBox relies on that when it indents continuation lines by mark.size().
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

// Strips blanks, tabs and CRs from both ends and keeps those inside. The CR matters for input with
// CRLF line ends, because std::getline removes only the '\n'. A text of nothing but these
// characters becomes empty, which the callers take as a plain Enter.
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
    // Only A to Z are folded. The bytes of UTF-8 characters pass unchanged, so the Japanese words
    // below still compare equal, and no locale is involved.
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

// Columns between the brackets of the bar, so one '#' stands for 5 percent.
constexpr std::size_t kBarWidth = 20;

std::string ProgressLine(const ProgressState& state) {
    // The clamp comes before the cast: a negative percent would turn into a huge unsigned count,
    // and one above 100 would make kBarWidth - filled wrap around. It also keeps the figure at
    // four characters, which fits the buffer.
    const int percent = std::clamp(state.percent, 0, 100);
    // The division rounds down: 47 percent gives 20 * 47 / 100 = 9 marks and 11 blanks, and the
    // bar is full only at 100.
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

// A key for the console's line commands: a letter, an empty line (Enter), or a key word.
std::optional<TerminalKey> LineKey(std::string_view line) {
    const std::string word = Trimmed(line);
    if (word.empty()) {
        return TerminalKey{};
    }
    TerminalKey key;
    // Key words are tried before single characters, so a word that ParseKeyWord knows is not taken
    // for a letter.
    if (ParseKeyWord(word, &key.key, &key.modifiers)) {
        return key;
    }
    // Only one printable ASCII character counts. A full-width letter is several bytes long and
    // falls through to nullopt, which makes ReadDialogKey ask again.
    if (word.size() == 1 && word[0] > ' ' && word[0] < 0x7F) {
        key.key_char = word[0];
        return key;
    }
    return std::nullopt;
}

// The controls in rows by their y position (rows within 6 dialog units are one), each row
// left to right.
std::vector<std::vector<const ControlView*>> ControlRows(const DialogView& view) {
    // The rows hold pointers into view.controls, so they are valid only while the view lives and
    // its controls are not moved.
    std::vector<const ControlView*> sorted;
    for (const ControlView& control : view.controls) {
        sorted.push_back(&control);
    }
    // Stable, so controls at the same position keep their order in the view.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ControlView* a, const ControlView* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::vector<std::vector<const ControlView*>> rows;
    for (const ControlView* control : sorted) {
        // The distance is measured from the first control of the row, not from the previous one,
        // so small steps do not add up: with y at 10, 14 and 18, the second joins the first (4)
        // and the third starts a new row (8). A group box stands alone, so it starts a row and so
        // does the control after it.
        if (rows.empty() || control->y - rows.back().front()->y > 6 ||
            control->kind == ControlKind::GroupBox ||
            rows.back().front()->kind == ControlKind::GroupBox) {
            rows.emplace_back();
        }
        rows.back().push_back(control);
    }
    // The first sort put y before x, so a row with slightly different heights can be out of order:
    // (y 10, x 80) comes before (y 12, x 5). This sort puts the control at x 5 first.
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const ControlView* a, const ControlView* b) { return a->x < b->x; });
    }
    return rows;
}

// The key that names a control's verb on the console: its first letter; the default button
// has Enter instead.
char VerbKey(const ControlView& control) {
    // The 0 means that no letter reaches the control. It would equal a key_char of 0, so KeyTarget
    // must be called with a real character; ShowDialog deals with key_char 0 before it gets there.
    return control.verb.empty() || control.kind == ControlKind::DefaultButton ? 0 : control.verb[0];
}

// The control a typed character reaches: a verb's first letter, or a mnemonic letter (alone
// or with Alt). nullptr when none.
const ControlView* KeyTarget(const DialogView& view, const TerminalKey& key) {
    // Verbs are looked up before mnemonics, so a letter that is both goes to the verb, and Alt
    // with the letter is the way to the mnemonic. When enabled controls share a first letter, the
    // earliest in the view gets it.
    if ((key.modifiers & kModAlt) == 0) {
        for (const ControlView& control : view.controls) {
            if (control.enabled && VerbKey(control) == key.key_char) {
                return &control;
            }
        }
    }
    return MnemonicControl(view, key.key_char);
}

// The control whose command Enter gives now, when it is enabled; nullptr when Enter gives
// none, or one without an enabled control.
const ControlView* EnterControl(const DialogView& view) {
    const int id = EnterCommand(view);
    for (const ControlView& control : view.controls) {
        // An id of 0 means that Enter has no command, so it must not match a control whose own id
        // is 0. A disabled control is passed over and the search goes on.
        if (id != 0 && control.id == id && control.enabled) {
            return &control;
        }
    }
    return nullptr;
}

// What the prompts call an edit's value: the control's name ("出力先"), else "テキスト".
std::string ValueName(const ControlView& control) {
    return control.name.empty() ? std::string("テキスト") : control.name;
}

// What the key line calls a control: an edit by what is done to its value ("出力先の編集"),
// another control by its name, else by its text without the mnemonic mark.
std::string Label(const ControlView& control) {
    if (control.kind == ControlKind::Edit) {
        return ValueName(control) + "の編集";
    }
    return control.name.empty() ? MnemonicFree(control.text) : control.name;
}

}  // namespace

// The streams are kept as references and must outlive this object. The transcript is taken over by
// value.
ConsoleUi::ConsoleUi(std::istream& in, std::ostream& out, bool out_is_terminal,
                     Transcript transcript)
    : in_(in), out_(out), out_is_terminal_(out_is_terminal), transcript_(std::move(transcript)) {}

// Safe to call at any time: the line break is written only when a bar is open, which happens only
// on a terminal. The width is cleared as well, because the next bar starts on a fresh line and has
// nothing to wipe.
void ConsoleUi::EndProgressLine() {
    if (progress_line_open_) {
        out_ << '\n';
        progress_line_open_ = false;
    }
    progress_width_ = 0;
}

MbAnswer ConsoleUi::ShowMessageBox(const MessageBoxRequest& request) {
    // Nothing below reads this value. It is held in a local so that it lives until the method
    // returns; as an unnamed temporary it would be gone before the first prompt.
    const auto watch = WatchInterrupts(key_reader_ != nullptr);
    EndProgressLine();

    // Rows of the box: the text's lines after the icon mark, continuation lines indented.
    const std::string_view mark = IconMark(request.icon);
    std::vector<std::string> rows;
    for (const std::string& line : SplitLines(request.text)) {
        // Only the first line finds rows empty and gets the mark: with "(i) ", the text "a\nb"
        // becomes "(i) a" and "    b".
        rows.push_back((rows.empty() ? std::string(mark) : Spaces(mark.size())) + line);
    }
    const std::string buttons =
        request.buttons == MbButtons::YesNo ? "[ はい(Y) ]  [ いいえ(N) ]" : "[ OK ]";
    // inner is the widest of the caption, the buttons and the rows. The paddings below subtract a
    // width from it without a sign, so a new kind of row must be measured here too, or the
    // subtraction wraps around.
    std::size_t inner = std::max(DisplayWidth(request.caption), DisplayWidth(buttons));
    for (const std::string& row : rows) {
        inner = std::max(inner, DisplayWidth(row));
    }
    // The 2 covers the blank on each side of a row, so that the corners line up with the bars.
    const std::string rule = "+" + std::string(inner + 2, '-') + "+\n";
    const auto print_row = [&](std::string_view row) {
        out_ << "| " << row << Spaces(inner - DisplayWidth(row)) << " |\n";
    };
    // Centres the buttons: "[ OK ]" is 6 columns, so with an inner width of 21 it is indented by
    // 15 / 2 = 7, and print_row adds the odd column on the right.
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
        // Set before the loop so that the break at the end of input leaves No as the answer.
        answer = MbAnswer::No;
        while (true) {
            out_ << "はい(y) / いいえ(n): " << std::flush;
            // A failed read has to leave the loop, because asking again at the end of input would
            // never stop. The line break ends the open prompt line.
            if (!ReadLine(&typed)) {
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
        if (!ReadLine(&typed)) {
            out_ << '\n';
        }
    }
    out_.flush();
    JsonLine record = MessageRecord(request);
    transcript_.Append(record.String("answer", AnswerWord(answer)));
    return answer;
}

SelectAnswer ConsoleUi::ShowSelect(const SelectRequest& request) {
    const auto watch = WatchInterrupts(key_reader_ != nullptr);
    EndProgressLine();
    out_ << "== " << request.caption << " ==\n";
    const std::size_t count = request.rows.size();
    // Columns padded to the widest entry, by display width.
    std::size_t id_width = 0;
    // The widths are measured over all rows before the first one is printed, since a later row may
    // be the widest.
    std::size_t name_width = 0;
    for (const SelectRow& row : request.rows) {
        id_width = std::max(id_width, DisplayWidth(row.data_id));
        name_width = std::max(name_width, DisplayWidth(row.company_name));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const SelectRow& row = request.rows[i];
        const bool preset = static_cast<int>(i) == request.preset;
        // std::setw applies only to the number that follows it. Full-width characters would upset
        // a setw on the texts, so those are padded with Spaces by display width, plus a gap of two
        // columns.
        out_ << (preset ? '*' : ' ') << std::setw(3) << i + 1 << ". " << row.data_id
             << Spaces(id_width - DisplayWidth(row.data_id) + 2) << row.company_name
             << Spaces(name_width - DisplayWidth(row.company_name) + 2) << row.period;
        if (request.show_member_code) {
            out_ << "  組合員 " << row.member_code;
        }
        out_ << '\n';
    }
    // The sign is tested before the cast. A preset outside the list marks no row and makes a plain
    // Enter ask again.
    const bool has_preset = request.preset >= 0 && static_cast<std::size_t>(request.preset) < count;
    SelectAnswer answer;  // cancelled unless a row is chosen
    std::string typed;
    if (count == 0) {
        out_ << " 選択できるデータがありません。\nEnter キーで閉じます: " << std::flush;
        if (!ReadLine(&typed)) {
            out_ << '\n';
        }
    }
    while (count > 0) {
        out_ << "番号またはデータIDを入力してください (c: 中止"
             << (has_preset ? ", Enter: *印" : "") << "): " << std::flush;
        if (!ReadLine(&typed)) {
            out_ << '\n';
            break;
        }
        const std::string word = Trimmed(typed);
        if (word == "c" || word == "C") {
            break;
        }
        // Stays -1 until the input names a row; anything still at -1 below is asked again.
        int row = -1;
        if (word.empty()) {
            row = has_preset ? request.preset : -1;
        } else if (word.find_first_not_of("0123456789") == std::string::npos && word.size() < 6) {
            // At most five digits get here, so std::stoul cannot throw and the value fits an int.
            // A row number wins over an equal data_id, but a number outside the list falls through
            // to the search: with 3 rows, "2" is the second row, while "0012" is looked up as a
            // data_id.
            const std::size_t n = std::stoul(word);
            row = n >= 1 && n <= count ? static_cast<int>(n - 1) : -1;
        }
        // Runs only when no row has been found, and stops at the first match, so the earliest of
        // several equal IDs is chosen. An empty word is kept from matching an empty data_id.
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

bool ConsoleUi::ReadLine(std::string* line) {
    if (!line_reader_) {
        // std::getline fails only when there is nothing left to read, so a last line without a
        // line end still counts. A CR stays in the line, and callers that care must drop it.
        return static_cast<bool>(std::getline(in_, *line));
    }
    std::optional<std::string> read = line_reader_();
    if (!read) {
        return false;
    }
    *line = std::move(*read);
    return true;
}

std::optional<TerminalKey> ConsoleUi::ReadDialogKey() {
    while (true) {
        if (key_reader_) {
            std::optional<TerminalKey> key = key_reader_();
            if (key) {
                // A single key brings no line end with it, so the prompt's line is ended here
                // before anything else is printed.
                out_ << '\n';
            }
            return key;
        }
        std::string typed;
        if (!ReadLine(&typed)) {
            return std::nullopt;
        }
        // Lines that name no key are asked again here, so ShowDialog sees only well-formed keys or
        // the end of input. Whether the dialog has a use for the key is decided there.
        if (std::optional<TerminalKey> key = LineKey(typed)) {
            return key;
        }
        out_ << "キーが違います。もう一度入力してください: " << std::flush;
    }
}

void ConsoleUi::DrawDialog(const DialogView& view) {
    out_ << "== " << view.caption << " ==\n";
    for (const auto& row : ControlRows(view)) {
        std::string line = " ";
        for (const ControlView* control : row) {
            const std::string text = MnemonicFree(control->text);
            // An id must be positive to carry the mark; otherwise a view without a focus would
            // mark controls whose id is 0.
            if (control->id == view.focus_id && control->id > 0) {
                line += "*";
            }
            switch (control->kind) {
                case ControlKind::GroupBox:
                    line += "-- " + text + " --";
                    break;
                case ControlKind::Edit:
                    line += "[" + text + "]";
                    if (!control->enabled) {
                        line += " (変更できません)";
                    }
                    break;
                case ControlKind::Button:
                case ControlKind::DefaultButton:
                    // A disabled button is not drawn, and the key line below omits it as well.
                    if (control->enabled) {
                        line += "<" + text + ">";
                    }
                    break;
                case ControlKind::Static:
                    line += text;
                    break;
            }
            line += " ";
        }
        out_ << line << '\n';
    }
    // Each control that takes input with the keys that reach it: its mnemonic letter, Enter
    // (on the default button; another button Enter presses is named last), the dialog's own
    // key for it, Esc on the control of its command, the letter of its verb.
    const ControlView* enter = EnterControl(view);
    std::string keys = "キー:";
    for (const ControlView& control : view.controls) {
        // Disabled controls and those without a verb cannot be chosen by a verb, so they are not
        // listed.
        if (!control.enabled || control.verb.empty()) {
            continue;
        }
        std::string names;
        const auto add = [&names](std::string_view name) {
            // Several keys for one control are joined by '/': a button with the mnemonic D and the
            // verb "browse" gets "D/b".
            names.append(names.empty() ? "" : "/").append(name);
        };
        if (const char mnemonic = MnemonicLetterOf(view, control)) {
            add(std::string(1, mnemonic));
        }
        // The same control must be both the default button and the one Enter reaches now. If Enter
        // currently goes to another button, that one is named after the loop instead.
        if (control.kind == ControlKind::DefaultButton && enter == &control) {
            add("Enter");
        }
        if (control.key) {
            add(KeyWord(*control.key, 0));
        }
        if (control.id == kEscapeCommand) {
            add("Esc");
        }
        if (const char verb = VerbKey(control)) {
            add(std::string(1, verb));
        }
        if (!names.empty()) {
            keys += " " + names + "=" + Label(control);
        }
    }
    if (enter != nullptr && enter->kind != ControlKind::DefaultButton) {
        keys += " Enter=" + Label(*enter);
    }
    if (view.focus_id > 0) {
        keys += " (*=フォーカス)";
    }
    out_ << keys << "\n> " << std::flush;
}

DialogEvent ConsoleUi::ShowDialog(const DialogView& view) {
    const auto watch = WatchInterrupts(key_reader_ != nullptr);
    EndProgressLine();
    DrawDialog(view);
    DialogEvent event;  // Close unless a key is read
    while (const std::optional<TerminalKey> key = ReadDialogKey()) {
        // Keys that are not characters, Enter among them, are handed back as they are; the caller
        // decides what they do. Only characters are matched to a control here.
        if (key->key_char == 0) {
            event.kind = DialogEvent::Kind::Key;
            event.key = key->key;
            event.modifiers = key->modifiers;
            break;
        }
        const ControlView* chosen = KeyTarget(view, *key);
        // The dialog is not drawn again; only the prompt is repeated.
        if (chosen == nullptr) {
            out_ << "そのキーは使えません: " << std::flush;
            continue;
        }
        // Set before the kind is known, since a click and an edit both need it.
        event.control_id = chosen->id;
        if (chosen->kind != ControlKind::Edit) {
            event.kind = DialogEvent::Kind::Click;
            break;
        }
        std::optional<std::string> typed;
        if (text_editor_) {
            typed = text_editor_(ValueName(*chosen) + ": ", chosen->text);
        } else {
            out_ << "新しい" << ValueName(*chosen) << " (Enter: そのまま): " << std::flush;
            std::string line;
            if (ReadLine(&line)) {
                // Only the CR is removed, not blanks as Trimmed would do, because they may belong
                // to the new text.
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                typed = line.empty() ? chosen->text : line;
            }
        }
        if (!typed) {
            out_ << '\n';
            // Resets the event to Close and drops the control_id set above, so the end of input
            // during an edit does not look like an action on that control.
            event = {};
            break;
        }
        event.kind = DialogEvent::Kind::EditText;
        event.text = std::move(*typed);
        break;
    }
    if (event.kind == DialogEvent::Kind::Close && !key_reader_) {
        out_ << '\n';
    }
    out_.flush();
    JsonLine record = DialogRecord(view);
    transcript_.Append(record.String("answer", DialogAnswerWord(view, event)));
    return event;
}

SaveFileAnswer ConsoleUi::ShowSaveFile(const SaveFileRequest& request) {
    const auto watch = WatchInterrupts(key_reader_ != nullptr);
    EndProgressLine();
    out_ << "== " << request.title << " ==\n";
    const std::string label = request.folder_label.empty() ? std::string("ファイルの場所")
                                                           : MnemonicFree(request.folder_label);
    out_ << " " << label << ": " << request.folder << '\n';
    const std::size_t index = static_cast<std::size_t>(request.filter_index);
    // The filter index counts from 1, so index 1 shows filters[0]. A negative value becomes a huge
    // number in the cast and fails the upper bound, and then no file type is printed.
    if (index >= 1 && index <= request.filters.size()) {
        out_ << " ファイルの種類: " << request.filters[index - 1].label << '\n';
    }
    out_ << " ファイル名: " << request.file_name << '\n';
    SaveFileAnswer answer;
    // The filter cannot be changed on the console, so the request's own index goes back, also on a
    // cancel.
    answer.filter_index = request.filter_index;
    out_ << "Enter: このファイル名で保存 / 別のパスを入力 / c: キャンセル\n> " << std::flush;
    std::string typed;
    if (!ReadLine(&typed)) {
        out_ << '\n';
    } else {
        const std::string word = Trimmed(typed);
        // A lone c or C cancels, so a file of that name has to be typed with a folder, as in
        // "./c".
        if (word != "c" && word != "C") {
            answer.chosen = true;
            // The path is the typed text or the proposed name unchanged; request.folder is not
            // joined to it here.
            answer.path = word.empty() ? request.file_name : word;
        }
    }
    out_.flush();
    JsonLine record = SaveFileRecord(request);
    transcript_.Append(record.String("answer", SaveFileAnswerWord(answer)));
    return answer;
}

void ConsoleUi::ShowProgress(const ProgressState& state) {
    // Recorded before any early return, so the transcript also holds the events that draw nothing.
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
        // Stores the width without the padding: after a bar of 42 columns, one of 30 is drawn with
        // 12 blanks, and the next has only 30 columns to cover.
        progress_width_ = width;
    } else {
        out_ << line << '\n';
    }
    out_.flush();
}

}  // namespace platform
