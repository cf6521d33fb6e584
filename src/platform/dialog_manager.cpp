/*
 * Decides from a DialogView alone which command Enter gives and which control a mnemonic letter
 * reaches, keeping no state. MnemonicLetter reads the mark in a text, MnemonicControl searches the
 * controls with it, and MnemonicLetterOf runs that search backwards.
 */
#include "platform/dialog_manager.h"

namespace platform {
namespace {

bool IsButton(ControlKind kind) {
    return kind == ControlKind::Button || kind == ControlKind::DefaultButton;
}

bool IsLabel(ControlKind kind) {
    return kind == ControlKind::Static || kind == ControlKind::GroupBox;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

int EnterCommand(const DialogView& view) {
    for (const ControlView& control : view.controls) {
        if (control.id == view.focus_id && view.focus_id != 0 && IsButton(control.kind) &&
            control.enabled) {
            return control.id;
        }
    }
    for (const ControlView& control : view.controls) {
        if (control.kind == ControlKind::DefaultButton) {
            // The first default button settles it: while disabled it gives 0, not IDOK or a later
            // default button.
            return control.enabled ? control.id : 0;
        }
    }
    return IDOK;
}

std::string MnemonicFree(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Skipping the mark copies whatever follows it, so "A&&B" gives "A&B"; a lone & at the
        // very end is kept.
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
        }
        out += text[i];
    }
    return out;
}

char MnemonicLetter(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '&') {
            if (text[i + 1] != '&') {
                return UpperAscii(text[i + 1]);
            }
            // Steps over both halves of "&&", so that "&&&S" still yields S.
            ++i;
        }
    }
    return 0;
}

const ControlView* MnemonicControl(const DialogView& view, char letter) {
    letter = UpperAscii(letter);
    for (std::size_t i = 0; i < view.controls.size(); ++i) {
        const ControlView& control = view.controls[i];
        if (letter == 0 || MnemonicLetter(control.text) != letter || !control.enabled) {
            continue;
        }
        if (IsLabel(control.kind)) {
            for (std::size_t j = i + 1; j < view.controls.size(); ++j) {
                const ControlView& next = view.controls[j];
                if (!IsLabel(next.kind)) {
                    // The first non-label after the label decides; if it is disabled the search
                    // ends here.
                    return next.enabled && !next.verb.empty() ? &next : nullptr;
                }
            }
            return nullptr;
        }
        return control.verb.empty() ? nullptr : &control;
    }
    return nullptr;
}

char MnemonicLetterOf(const DialogView& view, const ControlView& control) {
    for (const ControlView& other : view.controls) {
        const char letter = MnemonicLetter(other.text);
        // Compares addresses, so control must be an element of view.controls, not a copy.
        if (letter != 0 && MnemonicControl(view, letter) == &control) {
            return letter;
        }
    }
    return 0;
}

}  // namespace platform
