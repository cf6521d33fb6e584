// The keys of a terminal: the bytes one key press sends, decoded into the keys a dialog takes
// (Enter, Esc, F1 to F12 with Shift, Ctrl or Alt) or a printable character, as the VT and
// xterm terminals and the Linux console send them.
//
// Errors: none; bytes that are no such key decode to nullopt.
#pragma once

#include <optional>
#include <string_view>

#include "platform/ui.h"

namespace platform {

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

}  // namespace platform
