/*
 * Plays the user's part from a prepared script: each request takes the next script line as its
 * answer, and both go to the transcript. ScriptAnswers splits the script into verbs with arguments
 * and hands them out once, in order; ScriptUi names the verbs a request accepts and turns the line
 * it gets into the typed answer. The script must therefore follow the exact order of the requests,
 * while progress updates use up no line. A line that does not fit, or a missing one, is recorded
 * with a null answer and the error text, and then thrown as UiScriptError.
 */
#include "platform/ui_script.h"

#include <optional>
#include <utility>

#include "platform/files.h"

namespace platform {
namespace {

// "ok", "yes or no", "select ID, cancel or other".
std::string AcceptedList(std::span<const AnswerVerb> accepted) {
    std::string list;
    std::size_t i = 0;
    for (const AnswerVerb& verb : accepted) {
        if (i > 0) {
            // " or " goes before the last verb and ", " before the others, so three verbs read "a,
            // b or c" and a single one has no separator.
            list += i + 1 == accepted.size() ? " or " : ", ";
        }
        list += verb.verb;
        // Tested first because an edit control's verb sets both flags, and its argument should be
        // shown as optional.
        if (verb.argument_optional) {
            list += " [...]";
        } else if (verb.takes_argument) {
            list += " ...";
        }
        ++i;
    }
    return list;
}

// Gives [message] "caption": "text" for the error messages; the part after the colon is left out
// when the request has no text.
std::string Describe(const Interaction& interaction) {
    std::string text =
        "[" + std::string(interaction.kind) + "] \"" + std::string(interaction.caption) + "\"";
    if (!interaction.text.empty()) {
        text += ": \"" + std::string(interaction.text) + "\"";
    }
    return text;
}

std::string AnswerLine(const ScriptAnswer& answer) {
    // Put together again from its parts for error messages, so a blank after a verb without an
    // argument is not shown.
    return answer.argument.empty() ? answer.verb : answer.verb + " " + answer.argument;
}

// The row that "select" names: "#N" is the N-th row (1-based), anything else a data_id.
// -1 when no row matches.
int FindRow(const SelectRequest& request, const std::string& argument) {
    const int count = static_cast<int>(request.rows.size());
    // A lone "#" is too short to be a row number and is looked up as a data_id.
    if (argument.size() > 1 && argument.front() == '#') {
        int n = 0;
        for (std::size_t i = 1; i < argument.size(); ++i) {
            const char c = argument[i];
            // Testing n against count before each further digit keeps n below ten times count plus
            // ten, however long the argument is. With 12 rows, "#999" reaches 99 and is turned
            // down at the third digit.
            if (c < '0' || c > '9' || n > count) {
                return -1;
            }
            n = n * 10 + (c - '0');
        }
        // "#0" names no row, and "#1" gives index 0.
        return n >= 1 && n <= count ? n - 1 : -1;
    }
    // The first match wins when several rows have the same data_id; "#N" can still reach the later
    // ones.
    for (int i = 0; i < count; ++i) {
        if (request.rows[static_cast<std::size_t>(i)].data_id == argument) {
            return i;
        }
    }
    return -1;
}

}  // namespace

ScriptAnswers::ScriptAnswers(std::string_view content) {
    int line_no = 0;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
        // Counted before blank and comment lines are skipped, so that the numbers in error
        // messages match the lines of the script.
        ++line_no;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // A '#' starts a comment only in the first column. An empty line already meets the first
        // condition, so front() is never called on it.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') {
            continue;
        }
        // Only the first blank separates the verb. The rest is kept as written, further blanks
        // included, so paths and texts may contain them: "save a b.txt" has the argument "a
        // b.txt".
        const std::size_t space = line.find(' ');
        ScriptAnswer answer;
        answer.verb = std::string(line.substr(0, space));
        if (space != std::string_view::npos) {
            answer.argument = std::string(line.substr(space + 1));
        }
        answer.line_no = line_no;
        answers_.push_back(std::move(answer));
    }
}

ScriptAnswers ScriptAnswers::FromFile(const std::string& path) {
    ReadError error = ReadError::kNone;
    const std::optional<std::string> content = ReadWholeFile(path, kScriptMaxBytes, &error);
    if (!content) {
        // A script that cannot be read stops the run with an exception here, rather than acting as
        // an empty script that fails at the first request.
        throw UiScriptError("the script file " + DescribeReadError(path, error, kScriptMaxBytes));
    }
    // The constructor copies each verb and argument into strings, so the file's content may go
    // away after this.
    return ScriptAnswers(*content);
}

ScriptAnswer ScriptAnswers::Next(const Interaction& interaction,
                                 std::initializer_list<AnswerVerb> accepted) {
    // The span points into the caller's braced list, which lives until the end of the calling
    // expression, so it must not be kept beyond this call.
    return Next(interaction, std::span<const AnswerVerb>(accepted.begin(), accepted.size()));
}

ScriptAnswer ScriptAnswers::Next(const Interaction& interaction,
                                 std::span<const AnswerVerb> accepted) {
    if (next_ >= answers_.size()) {
        throw UiScriptError("script: no answer left for " + Describe(interaction) + " (expected " +
                            AcceptedList(accepted) + ")");
    }
    // The position moves on before the check, so a line that does not fit is used up as well.
    ScriptAnswer answer = answers_[next_++];
    for (const AnswerVerb& verb : accepted) {
        // Without the optional flag, an argument must be present exactly when the verb takes one:
        // "select" alone and "ok now" both fail, "select 5" passes.
        if (answer.verb == verb.verb &&
            (verb.argument_optional || answer.argument.empty() != verb.takes_argument)) {
            return answer;
        }
    }
    throw UiScriptError("script line " + std::to_string(answer.line_no) + ": \"" +
                        AnswerLine(answer) + "\" does not answer " + Describe(interaction) +
                        " (expected " + AcceptedList(accepted) + ")");
}

ScriptUi::ScriptUi(ScriptAnswers answers, Transcript transcript)
    : answers_(std::move(answers)), transcript_(std::move(transcript)) {}

ScriptAnswer ScriptUi::Answer(const Interaction& interaction, JsonLine record,
                              std::initializer_list<AnswerVerb> accepted) {
    return Answer(interaction, std::move(record),
                  std::span<const AnswerVerb>(accepted.begin(), accepted.size()));
}

// Does not return. ShowDialog relies on that and goes on after the call as if the check had
// passed. It works on its own copy of the record.
void ScriptUi::Fail(JsonLine record, const std::string& error) {
    record.Null("answer").String("error", error);
    transcript_.Append(record);
    throw UiScriptError(error);
}

ScriptAnswer ScriptUi::Answer(const Interaction& interaction, JsonLine record,
                              std::span<const AnswerVerb> accepted) {
    try {
        return answers_.Next(interaction, accepted);
    } catch (const UiScriptError& error) {
        // The failed request is written before the exception leaves, so the transcript shows where
        // the script stopped fitting. The bare throw passes on the same exception.
        record.Null("answer").String("error", error.what());
        transcript_.Append(record);
        throw;
    }
}

MbAnswer ScriptUi::ShowMessageBox(const MessageBoxRequest& request) {
    const Interaction interaction{"message", request.caption, request.text};
    JsonLine record = MessageRecord(request);
    MbAnswer result = MbAnswer::Ok;
    if (request.buttons == MbButtons::YesNo) {
        // The record is passed as a copy, so the fields added on a failure cannot get into the one
        // appended below.
        const ScriptAnswer answer = Answer(interaction, record, {{"yes"}, {"no"}});
        result = answer.verb == "yes" ? MbAnswer::Yes : MbAnswer::No;
    } else {
        // The returned answer needs no look, as anything but "ok" has already thrown.
        Answer(interaction, record, {{"ok"}});
    }
    transcript_.Append(record.String("answer", AnswerWord(result)));
    return result;
}

SelectAnswer ScriptUi::ShowSelect(const SelectRequest& request) {
    const Interaction interaction{"select", request.caption, {}};
    JsonLine record = SelectRecord(request);
    const ScriptAnswer answer =
        Answer(interaction, record, {{"select", true}, {"cancel"}, {"other"}});
    SelectAnswer result;
    if (answer.verb == "cancel") {
        result.kind = SelectAnswer::Kind::Cancelled;
    } else if (answer.verb == "other") {
        result.kind = SelectAnswer::Kind::Other;
    } else {
        result.kind = SelectAnswer::Kind::Chosen;
        result.row = FindRow(request, answer.argument);
        // The verb and the presence of an argument were checked in Next, but only the list of rows
        // can tell whether the argument names one.
        if (result.row < 0) {
            const std::string error = "script line " + std::to_string(answer.line_no) + ": \"" +
                                      AnswerLine(answer) + "\" names no listed data set of " +
                                      Describe(interaction);
            record.Null("answer").String("error", error);
            transcript_.Append(record);
            throw UiScriptError(error);
        }
    }
    transcript_.Append(record.String("answer", SelectAnswerWord(request, result)));
    return result;
}

DialogEvent ScriptUi::ShowDialog(const DialogView& view) {
    const Interaction interaction{view.kind, view.caption, {}};
    JsonLine record = DialogRecord(view);
    // The accepted verbs come from the dialog itself. Disabled controls are included, so that
    // using one gets its own error below and not a message about an unknown verb.
    std::vector<AnswerVerb> accepted;
    for (const ControlView& control : view.controls) {
        if (!control.verb.empty()) {
            const bool edit = control.kind == ControlKind::Edit;
            // An edit's argument is optional so that the verb alone can stand for an empty text;
            // for other controls an argument is an error.
            accepted.push_back({control.verb, edit, edit});
        }
    }
    // Accepted by every dialog, whatever its controls, and always with an argument, as in "key
    // F8".
    accepted.push_back({"key", true});
    const ScriptAnswer answer = Answer(interaction, record, accepted);
    const std::string where =
        "script line " + std::to_string(answer.line_no) + ": \"" + AnswerLine(answer) + "\" ";
    DialogEvent event;
    if (answer.verb == "key") {
        event.kind = DialogEvent::Kind::Key;
        if (!ParseKeyWord(answer.argument, &event.key, &event.modifiers)) {
            Fail(record, where + "names no key of " + Describe(interaction) +
                             " (F1 to F12 or enter or esc, after shift+, ctrl+ or alt+)");
        }
    } else {
        // One of the controls is sure to match, since the verb was accepted from this same list.
        // The first one with the verb decides, even if it is disabled and a later one is not.
        for (const ControlView& control : view.controls) {
            if (control.verb != answer.verb) {
                continue;
            }
            if (!control.enabled) {
                Fail(record, where + "uses the disabled control \"" + control.text + "\" of " +
                                 Describe(interaction));
            }
            event.control_id = control.id;
            if (control.kind == ControlKind::Edit) {
                event.kind = DialogEvent::Kind::EditText;
                event.text = answer.argument;
            } else {
                event.kind = DialogEvent::Kind::Click;
            }
            break;
        }
    }
    transcript_.Append(record.String("answer", DialogAnswerWord(view, event)));
    return event;
}

SaveFileAnswer ScriptUi::ShowSaveFile(const SaveFileRequest& request) {
    const Interaction interaction{"save_dialog", request.title, request.file_name};
    JsonLine record = SaveFileRecord(request);
    // "save" needs a path of its own: unlike on the console, there is no short answer that accepts
    // the proposed name. The argument is used as the path unchanged.
    const ScriptAnswer answer = Answer(interaction, record, {{"save", true}, {"cancel"}});
    SaveFileAnswer result;
    result.filter_index = request.filter_index;
    if (answer.verb == "save") {
        result.chosen = true;
        result.path = answer.argument;
    }
    transcript_.Append(record.String("answer", SaveFileAnswerWord(result)));
    return result;
}

void ScriptUi::ShowProgress(const ProgressState& state) {
    // Only recorded: nothing is asked, so the position in the script stays where it is.
    transcript_.Append(ProgressRecord(state));
}

}  // namespace platform
