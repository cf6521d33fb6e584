// The dialog manager's rules, one set for the dialog and every backend: the command Enter
// gives, the one Esc gives, the control a mnemonic letter reaches, and a control's text
// without its mnemonic mark. They judge a dialog as a backend is shown it (DialogView), so
// that what a backend hints is what the dialog then does: the dialog runs Enter and Esc by
// them (CDialog::Dispatch) whichever backend sent the key, and the console backend reads its
// keys and writes its hint line by them. (The win32 backend's real dialogs take mnemonics
// through the system's own dialog manager, which follows the same rule.)
//
// Errors: none; the functions are pure.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui.h"

namespace platform {

// Control ids the dialog manager gives a meaning.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDC_STATIC = -1;

// The command Enter gives: the focused push button's when that is enabled; else the default
// button's (the dialog's first), none (0) while it is disabled; IDOK in a dialog without a
// default button, whether or not a control has that id.
int EnterCommand(const DialogView& view);

// The command Esc gives: IDCANCEL, whether or not a control has that id.
inline constexpr int kEscapeCommand = IDCANCEL;

// Drops the mnemonic marks of a control text: "参照(&D)..." is "参照(D)...", "&&" is "&".
std::string MnemonicFree(std::string_view text);

// The mnemonic letter of a control text ("参照(&D)..." has D), upper case; 0 when none.
char MnemonicLetter(std::string_view text);

// The control a mnemonic letter (either case) reaches: the first enabled control marked with
// it; a button's or an edit's letter reaches that control, the letter of a static text or a
// group box the next control after it in tab order that is neither. Only a control that takes
// input (one with a verb) is reached, and only when enabled; nullptr when none is.
const ControlView* MnemonicControl(const DialogView& view, char letter);

// The mnemonic letter that reaches control (upper case); 0 when none does.
char MnemonicLetterOf(const DialogView& view, const ControlView& control);

}  // namespace platform
