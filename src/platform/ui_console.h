// The console backend: the interactive user interface on a terminal. A message box is a
// framed box of text followed by a prompt; the progress window is a one-line bar.
// The streams are injected (the terminal's standard input and output in the program, string
// streams in tests); texts are UTF-8 and are framed by their display width, so that
// full-width characters take two columns.
//
// End of input answers every message box at once: Ok, or No for a yes/no question (the
// cautious answer, as closing the window would be), cancels a selection or save-file dialog
// and closes a dialog of controls.
//
// A dialog of controls is drawn as text, row by row, the control with the focus marked '*',
// with a line of the keys it takes: the first letter of a control's verb ("e" edit, "b"
// browse, "c" cancel; the default button has Enter instead), the mnemonic letters shown (alone
// or with Alt: D presses 参照(D), the F of a group box goes to the control after it), Enter and
// Esc as the dialog manager gives them (dialog_manager.h), the dialog's own keys named beside
// their controls (F8), F1 to F12 with Shift, Ctrl or Alt. The line names an edit by its value
// (the control's name: "出力先の編集"). On a terminal the keys are read one at a time (a key
// reader); otherwise one command a line: the letter, an empty line for Enter, or a key word
// ("F8", "esc"). The terminal itself is ui_terminal.h's.
// Errors: none; a failing output stream is not reported.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal_keys.h"
#include "platform/transcript.h"
#include "platform/ui.h"

namespace platform {

// Reads one key press; nullopt at the end of the input.
using KeyReader = std::function<std::optional<TerminalKey>()>;
// Reads one line (without its line end); nullopt at the end of the input.
using LineReader = std::function<std::optional<std::string>()>;
// Lets the user edit text in place, shown after prompt and starting as initial: the text on
// Enter, initial again when the edit is abandoned (Esc); nullopt at the end of the input.
using TextEditor =
    std::function<std::optional<std::string>(std::string_view prompt, std::string_view initial)>;

class ConsoleUi : public Ui {
public:
    // out_is_terminal: the progress bar is redrawn in place with '\r' (otherwise one line is
    // printed for each change).
    ConsoleUi(std::istream& in, std::ostream& out, bool out_is_terminal,
              Transcript transcript = {});

    // Prints the box and reads the answer: Enter for Ok; y/n (yes/no, はい/いいえ) for YesNo,
    // asking again on anything else. End of input answers Ok / No.
    MbAnswer ShowMessageBox(const MessageBoxRequest& request) override;
    // Draws `caption [########            ]  40%  message`; Destroy ends the line.
    // A Foreground event changes nothing on the terminal and draws nothing.
    void ShowProgress(const ProgressState& state) override;
    // Prints the rows numbered from 1 (the preset one marked '*') and reads the choice: a
    // row number, a data_id, c to cancel, or Enter for the preset row; asks again on
    // anything else. End of input cancels. With no rows it says there is nothing to choose
    // and cancels after Enter.
    SelectAnswer ShowSelect(const SelectRequest& request) override;
    // Draws the dialog and reads one key (or command line); asks again on a key the dialog
    // does not take. The edit key edits the text in place with the text editor, or else asks
    // for the new text on a line of its own (an empty line keeps the text). End of input
    // answers Close.
    DialogEvent ShowDialog(const DialogView& view) override;
    // Prints the proposed name, the file type and the folder label, and reads a line: Enter
    // accepts the proposal, a path chooses it, c cancels. End of input cancels.
    SaveFileAnswer ShowSaveFile(const SaveFileRequest& request) override;

    // Reads dialog keys from reader instead of lines of the input stream.
    void SetKeyReader(KeyReader reader) { key_reader_ = std::move(reader); }
    // Reads answer lines from reader instead of the input stream.
    void SetLineReader(LineReader reader) { line_reader_ = std::move(reader); }
    // Edits the path in place with editor instead of asking for a new line.
    void SetTextEditor(TextEditor editor) { text_editor_ = std::move(editor); }

private:
    // The next key of a dialog: from the key reader, else a command line. nullopt at the end.
    std::optional<TerminalKey> ReadDialogKey();
    // The next answer line: from the line reader, else the input stream. false at the end.
    bool ReadLine(std::string* line);
    void DrawDialog(const DialogView& view);

    // Ends a progress line still being redrawn, so that other output starts on a new line.
    void EndProgressLine();

    std::istream& in_;
    std::ostream& out_;
    bool out_is_terminal_;
    Transcript transcript_;
    KeyReader key_reader_;
    LineReader line_reader_;
    TextEditor text_editor_;
    bool progress_line_open_ = false;  // a bar is drawn and its line not ended
    std::size_t progress_width_ = 0;   // columns of the bar last drawn
};

}  // namespace platform
