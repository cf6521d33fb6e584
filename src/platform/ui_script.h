// The script backend: answers every interaction from an answers file, for automation and
// tests. The file is read once; each line ("verb" or "verb argument") answers the next
// interaction, whatever its kind, so a script is the run's interactions in order.
//
// File format: one answer a line; a trailing CR is ignored; empty lines (blanks only count as
// empty) and lines starting with '#' are skipped. The verb is the text up to the first space, the
// argument the rest of the line after that space, kept as written ("edit C:/out file.xml", "key
// shift+F8").
//
// Errors: UiScriptError when the file cannot be read, when the answers run out, or when an
// answer is not one the interaction accepts; the text names the interaction (kind, caption,
// text) and the answer found. The failed interaction is written to the transcript with an
// "error" field before the error is thrown.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/transcript.h"
#include "platform/ui.h"

namespace platform {

// One line of the script.
struct ScriptAnswer {
    std::string verb;
    std::string argument;  // empty when the line is the verb alone
    int line_no = 0;       // 1-based line of the file
};

// The interaction waiting for an answer, as the error text names it.
struct Interaction {
    std::string_view kind;  // the transcript kind: "message", "select", ...
    std::string_view caption;
    std::string_view text;
};

// An answer an interaction accepts: the verb, and whether it needs an argument ("select K1")
// or must stand alone ("ok").
struct AnswerVerb {
    std::string_view verb;
    bool takes_argument = false;
    bool argument_optional = false;  // the verb alone is an answer too ("edit" clears the field)
};

// The answers of a script, handed out in order.
class ScriptAnswers {
public:
    // The answers in the text of an answers file.
    explicit ScriptAnswers(std::string_view content);
    // The answers in the file at path; throws UiScriptError when it cannot be read or holds
    // more than kScriptMaxBytes.
    static ScriptAnswers FromFile(const std::string& path);
    static constexpr std::size_t kScriptMaxBytes = 16 * 1024 * 1024;

    // Takes the next answer for interaction. Returns it when its verb is one of accepted
    // (with an argument exactly when the verb takes one); otherwise, and when no answer is
    // left, throws UiScriptError naming the interaction, the answer found and the accepted
    // verbs. A wrong answer is used up all the same.
    ScriptAnswer Next(const Interaction& interaction, std::initializer_list<AnswerVerb> accepted);
    ScriptAnswer Next(const Interaction& interaction, std::span<const AnswerVerb> accepted);

    // Answers not yet taken.
    std::size_t remaining() const { return answers_.size() - next_; }

private:
    std::vector<ScriptAnswer> answers_;
    std::size_t next_ = 0;
};

class ScriptUi : public Ui {
public:
    ScriptUi(ScriptAnswers answers, Transcript transcript);

    // Ok buttons take "ok"; YesNo buttons take "yes" or "no". Throws UiScriptError otherwise.
    MbAnswer ShowMessageBox(const MessageBoxRequest& request) override;
    // Writes the progress line to the transcript; takes no answer.
    void ShowProgress(const ProgressState& state) override;
    // Takes "select DATA_ID" (a listed data_id), "select #N" (the N-th row, 1-based),
    // "cancel" or "other". Throws UiScriptError for any other answer, an unlisted data_id or
    // a row number outside the list.
    SelectAnswer ShowSelect(const SelectRequest& request) override;

    // Takes "key KEY" (KeyWord's form: "F8", "shift+F8", "enter", "esc", "F1", ...), "VERB
    // TEXT" for an edit control whose verb is VERB ("edit C:/out.xml": the edit's new text),
    // and "VERB" for a button whose verb is VERB ("execute", "browse", "cancel": a click).
    // Throws UiScriptError for any other answer, an unknown key, or a disabled control.
    DialogEvent ShowDialog(const DialogView& view) override;
    // Takes "save PATH" (the path chosen, as written) or "cancel".
    SaveFileAnswer ShowSaveFile(const SaveFileRequest& request) override;

    // Answers not yet taken (for a check at the end of a run).
    std::size_t remaining() const { return answers_.remaining(); }

private:
    // Next answer for interaction; on failure writes record with answer null and the error,
    // then rethrows.
    ScriptAnswer Answer(const Interaction& interaction, JsonLine record,
                        std::initializer_list<AnswerVerb> accepted);
    ScriptAnswer Answer(const Interaction& interaction, JsonLine record,
                        std::span<const AnswerVerb> accepted);
    // Writes record with answer null and error, then throws it.
    [[noreturn]] void Fail(JsonLine record, const std::string& error);

    ScriptAnswers answers_;
    Transcript transcript_;
};

}  // namespace platform
