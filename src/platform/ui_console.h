// The console backend: the interactive user interface on a terminal. A message box is a
// framed box of text followed by a prompt; the progress window is a one-line bar.
// The streams are injected (the terminal's standard input and output in the program, string
// streams in tests); texts are UTF-8 and are framed by their display width, so that
// full-width characters take two columns.
//
// End of input answers every message box at once: Ok, or No for a yes/no question (the
// cautious answer, as closing the window would be), and cancels a selection dialog.
// Errors: none; a failing output stream is not reported.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

#include "platform/transcript.h"
#include "platform/ui.h"

namespace platform {

// Columns that the UTF-8 text takes on a terminal: 2 for East Asian wide and full-width
// characters, 0 for combining marks, 1 for everything else (half-width katakana included;
// an invalid byte counts as one column).
std::size_t DisplayWidth(std::string_view utf8);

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
    // anything else. End of input cancels.
    SelectAnswer ShowSelect(const SelectRequest& request) override;

private:
    // Ends a progress line still being redrawn, so that other output starts on a new line.
    void EndProgressLine();

    std::istream& in_;
    std::ostream& out_;
    bool out_is_terminal_;
    Transcript transcript_;
    bool progress_line_open_ = false;  // a bar is drawn and its line not ended
    std::size_t progress_width_ = 0;   // columns of the bar last drawn
};

// A console backend on the process's standard input and output.
std::unique_ptr<Ui> MakeTerminalUi(Transcript transcript);

}  // namespace platform
