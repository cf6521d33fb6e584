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
// with the keys it takes: the first letter of a control's verb ("e" edit the path, "b" browse,
// "c" cancel), the mnemonic letters shown (alone or with Alt: D presses 参照(D), the F of a
// group box goes to the control after it), Enter (the focused button, else the default one,
// as the hint line says), Esc, F1 to F12 with Shift, Ctrl or Alt. On a terminal the keys are
// read one at a time (a key reader); otherwise one command a line: the letter, an empty line
// for Enter, or a key word ("F8", "esc").
// Errors: none; a failing output stream is not reported.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/transcript.h"
#include "platform/ui.h"

namespace platform {

// Columns that the UTF-8 text takes on a terminal: 2 for East Asian wide and full-width
// characters, 0 for combining marks, 1 for everything else (half-width katakana included;
// an invalid byte counts as one column).
std::size_t DisplayWidth(std::string_view utf8);

// Drops the mnemonic marks of a control text: "参照(&D)..." is shown "参照(D)...", "&&" is "&".
std::string MnemonicFree(std::string_view text);

// A key read from a terminal: a printable character (key_char not 0), or a dialog key.
struct TerminalKey {
    char key_char = 0;
    DialogKey key = DialogKey::Enter;
    unsigned modifiers = 0;
};

// The key of the bytes one key press sent: CR or LF is Enter, a lone ESC is Esc, the VT and
// xterm sequences of F1 to F12 (ESC O P, ESC [ 1 1 ~, ESC [ 1 9 ~, ESC [ [ A, ...) with the
// xterm modifier parameter (ESC [ 1 9 ; 2 ~ is Shift+F8: 2 Shift, 3 Alt, 5 Ctrl, sums of
// them), an ESC before a sequence adding Alt; a printable ASCII character is itself.
// nullopt for anything else.
std::optional<TerminalKey> DecodeTerminalKey(std::string_view bytes);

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

// A console backend on the process's standard input and output; when the input is a
// terminal, dialog keys are read one at a time and the path is edited in place, in raw mode
// (the terminal's mode restored after each key or edit). While it waits on the terminal,
// Ctrl+C, SIGINT, SIGTERM and SIGHUP end the wait as the end of the input does (a signal the
// process ignores stays ignored), and every later interaction answers at once in the same
// way: the run ends as a cancellation, its end message posted.
std::unique_ptr<Ui> MakeTerminalUi(Transcript transcript);

// For the console backend: the interrupting signals caught while it waits for one interaction
// on a terminal, from before it draws until it has its answer, so that none of them finds the
// terminal undone; held as long as the handle lives. Null when not on a terminal (and on
// Windows, whose console has no such signals).
std::shared_ptr<void> WatchInterrupts(bool on_terminal);

}  // namespace platform
