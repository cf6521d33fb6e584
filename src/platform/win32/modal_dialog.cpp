// The win32 backend's dialog templates, its modal loop and the dialog of controls of a
// session run as a real dialog.
#include "platform/win32/modal_dialog.h"

#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

// Constants that windows_api.h leaves undefined because the framework layer uses their names.
constexpr UINT kKeyDown = 0x0100;
constexpr WPARAM kVkReturn = 0x0D;
constexpr WPARAM kVkEscape = 0x1B;
constexpr WPARAM kVkF1 = 0x70;
constexpr WPARAM kVkF12 = 0x7B;
constexpr DWORD kStyleDisabled = 0x08000000;
constexpr DWORD kEditAutoScroll = 0x0080;
constexpr DWORD kStaticRight = 0x0002;

// A control's text, read and written in UTF-16 so that no character is lost on the way.
std::string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return Utf8(text);
}

void SetText(HWND window, std::string_view utf8) {
    ::SetWindowTextW(window, Wide(utf8).c_str());
}

// The modifier keys held, as the thread's key state has them.
unsigned HeldModifiers() {
    unsigned held = 0;
    if (::GetKeyState(VK_SHIFT) < 0) {
        held |= kModShift;
    }
    if (::GetKeyState(VK_CONTROL) < 0) {
        held |= kModCtrl;
    }
    if (::GetKeyState(VK_MENU) < 0) {
        held |= kModAlt;
    }
    return held;
}

// The dialog key of a virtual key; nullopt for keys the dialog's handlers do not take.
std::optional<DialogKey> KeyOf(WPARAM virtual_key) {
    if (virtual_key == kVkReturn) {
        return DialogKey::Enter;
    }
    if (virtual_key == kVkEscape) {
        return DialogKey::Escape;
    }
    if (virtual_key >= kVkF1 && virtual_key <= kVkF12) {
        return static_cast<DialogKey>(static_cast<int>(DialogKey::F1) +
                                      static_cast<int>(virtual_key - kVkF1));
    }
    return std::nullopt;
}

DWORD ControlStyle(const ControlView& control) {
    DWORD style = control.enabled ? 0 : kStyleDisabled;
    if (control.tab_stop) {
        style |= kStyleTabStop;
    }
    if (control.border) {
        style |= kStyleBorder;
    }
    switch (control.kind) {
        case ControlKind::Static:
            return style | (control.align_right ? kStaticRight : SS_LEFT);
        case ControlKind::GroupBox:
            return style | BS_GROUPBOX;
        case ControlKind::Edit:
            return style | ES_LEFT | (control.auto_scroll ? kEditAutoScroll : 0);
        case ControlKind::Button:
            return style | BS_PUSHBUTTON;
        case ControlKind::DefaultButton:
            return style | BS_DEFPUSHBUTTON;
    }
    return style;
}

WORD ControlClass(ControlKind kind) {
    switch (kind) {
        case ControlKind::Static:
            return kClassStatic;
        case ControlKind::Edit:
            return kClassEdit;
        default:
            break;
    }
    return kClassButton;
}

// A dialog of controls run as a real modal dialog. The handlers stay the session's: the window
// feeds it what the user did (keys as PreTranslateMessage sees them in the modal loop; clicks;
// the edit's text; focus changes) and after each event shows the session's controls as they
// then stand.
class ModalDialog {
public:
    ModalDialog(DialogSession& session, Transcript& transcript)
        : session_(session), transcript_(transcript) {}

    void Run() {
        const DialogView layout = session_.TemplateView();
        TemplateBuilder dialog(kDialogStyle, static_cast<int>(layout.controls.size()), layout.cx,
                               layout.cy, layout.caption, layout.point_size, layout.font);
        for (const ControlView& control : layout.controls) {
            dialog.Item(ControlStyle(control), control.x, control.y, control.cx, control.cy,
                        control.id, ControlClass(control.kind), control.text);
        }
        HWND owner = OwnerWindow(layout.owner);
        HWND window = MakeDialog(dialog, owner, &ModalDialog::Proc, this);
        if (window == nullptr) {
            if (error_) {
                std::rethrow_exception(error_);
            }
            throw std::runtime_error("the dialog \"" + layout.caption +
                                     "\" could not be made (error " +
                                     std::to_string(::GetLastError()) + ")");
        }
        RunModal(window, owner, done_, [this](const MSG& msg) { return PreTranslate(msg); });
        if (error_) {
            std::rethrow_exception(error_);
        }
    }

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kInitDialog) {
            ::SetWindowLongPtrW(window, DWLP_USER, lparam);
            return reinterpret_cast<ModalDialog*>(lparam)->Init(window);
        }
        auto* self = reinterpret_cast<ModalDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
        return self != nullptr ? self->Handle(message, wparam, lparam) : kNotHandled;
    }

    INT_PTR Init(HWND window) {
        window_ = window;
        RECT rect{};
        ::GetWindowRect(window, &rect);
        busy_ = true;
        try {
            session_.Start(FromHwnd(window), rect.right - rect.left, rect.bottom - rect.top);
        } catch (...) {
            error_ = std::current_exception();
        }
        busy_ = false;
        if (error_ || session_.Ended()) {
            done_ = true;
            return kHandled;
        }
        Apply(true);
        // 0 when the session has put the focus; 1 lets the dialog manager choose.
        return session_.View().focus_id == 0 ? 1 : 0;
    }

    INT_PTR Handle(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case WM_COMMAND: {
                if (busy_ || syncing_) {
                    return kHandled;
                }
                const int id = LOWORD(wparam);
                if (lparam != 0 && HIWORD(wparam) == BN_CLICKED) {
                    Feed({DialogEvent::Kind::Click, DialogKey::Enter, 0, id, {}});
                    return kHandled;
                }
                if (lparam == 0 && id == kIdCancel) {
                    Feed({});  // the window's close
                    return kHandled;
                }
                return kNotHandled;
            }
            case WM_CLOSE:
                if (!busy_) {
                    Feed({});
                }
                return kHandled;
            case WM_HELP:
                return kHandled;  // F1 reaches the handlers as a key
            default:
                break;
        }
        return kNotHandled;
    }

    // Ends the modal loop; the window disappears at once.
    void End() {
        done_ = true;
        ::ShowWindow(window_, SW_HIDE);
    }

    // What the dialog's PreTranslateMessage sees: key-down messages of the keys its handlers
    // take are handed to them and consumed.
    bool PreTranslate(const MSG& msg) {
        if (busy_ || window_ == nullptr || session_.Ended() ||
            (msg.hwnd != window_ && !::IsChild(window_, msg.hwnd))) {
            return false;
        }
        NoteFocus();
        if (msg.message != kKeyDown || session_.Ended()) {
            return false;
        }
        const std::optional<DialogKey> key = KeyOf(msg.wParam);
        if (!key) {
            return false;
        }
        Feed({DialogEvent::Kind::Key, *key, HeldModifiers(), 0, {}});
        return true;
    }

    // Hands one event to the session, after the edits' typed text; ends the window when a
    // handler ended the dialog, else shows the controls as they now stand.
    void Feed(const DialogEvent& event) {
        if (busy_ || session_.Ended()) {
            return;
        }
        if (event.kind != DialogEvent::Kind::EditText) {
            FlushEdits();
            if (session_.Ended()) {
                return;
            }
        }
        const DialogView before = session_.View();
        busy_ = true;
        try {
            session_.Dispatch(event);
        } catch (...) {
            error_ = std::current_exception();
        }
        busy_ = false;
        JsonLine record = DialogRecord(before);
        transcript_.Append(record.String("answer", DialogAnswerWord(before, event)));
        if (error_ || session_.Ended()) {
            End();
            return;
        }
        Apply(event.kind != DialogEvent::Kind::EditText);
    }

    // The text typed into an edit reaches the session before anything else the user does.
    void FlushEdits() {
        for (const ControlView& control : session_.View().controls) {
            if (control.kind != ControlKind::Edit || !control.enabled || control.id < 0) {
                continue;
            }
            std::string typed = WindowText(::GetDlgItem(window_, control.id));
            if (typed != control.text) {
                DialogEvent event{DialogEvent::Kind::EditText, DialogKey::Enter, 0, control.id,
                                  std::move(typed)};
                Feed(event);
            }
        }
    }

    // A focus moved by the user (Tab, the mouse, a mnemonic) is told to the session.
    void NoteFocus() {
        HWND focus = ::GetFocus();
        if (focus == nullptr || !::IsChild(window_, focus)) {
            return;
        }
        const int id = ::GetDlgCtrlID(focus);
        const DialogView view = session_.View();
        if (id == view.focus_id) {
            return;
        }
        for (const ControlView& control : view.controls) {
            if (control.id == id && control.id >= 0 && control.enabled) {
                Feed({DialogEvent::Kind::Focus, DialogKey::Enter, 0, id, {}});
                return;
            }
        }
    }

    // Shows the session's controls: texts, enabled states, the edits' limits and (unless the
    // user has just typed) selections, the focus and the window's place.
    void Apply(bool with_selection) {
        syncing_ = true;
        const DialogView view = session_.View();
        for (const ControlView& control : view.controls) {
            HWND item = control.id >= 0 ? ::GetDlgItem(window_, control.id) : nullptr;
            if (item == nullptr) {
                continue;
            }
            if (WindowText(item) != control.text) {
                SetText(item, control.text);
            }
            if ((::IsWindowEnabled(item) != 0) != control.enabled) {
                ::EnableWindow(item, control.enabled ? 1 : 0);
            }
            if (control.kind == ControlKind::Edit) {
                Applied& applied = applied_[control.id];
                if (applied.limit != control.limit) {
                    ::SendMessageW(item, EM_LIMITTEXT, static_cast<WPARAM>(control.limit), 0);
                    applied.limit = control.limit;
                }
            }
        }
        if (!placed_ || view.left != placed_->left || view.top != placed_->top ||
            view.width != placed_->width || view.height != placed_->height) {
            ::SetWindowPos(window_, nullptr, view.left, view.top, view.width, view.height,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            placed_ = view;
        }
        if (view.focus_id != 0) {
            HWND item = ::GetDlgItem(window_, view.focus_id);
            if (item != nullptr && ::GetFocus() != item) {
                ::SetFocus(item);
            }
        }
        for (const ControlView& control : view.controls) {
            if (control.kind != ControlKind::Edit || control.id < 0) {
                continue;
            }
            Applied& applied = applied_[control.id];
            // A selection a handler asked for is shown even when it is the one shown before:
            // the user may have moved the caret since.
            const bool changed = applied.sel_start != control.sel_start ||
                                 applied.sel_end != control.sel_end ||
                                 applied.sel_asked != control.sel_asked;
            if (with_selection && changed) {
                ::SendMessageW(::GetDlgItem(window_, control.id), EM_SETSEL,
                               static_cast<WPARAM>(control.sel_start),
                               static_cast<LPARAM>(control.sel_end));
            }
            applied.sel_start = control.sel_start;
            applied.sel_end = control.sel_end;
            applied.sel_asked = control.sel_asked;
        }
        syncing_ = false;
    }

    // What was last applied to an edit.
    struct Applied {
        int limit = -1;
        int sel_start = -1;
        int sel_end = -1;
        int sel_asked = -1;
    };

    DialogSession& session_;
    Transcript& transcript_;
    HWND window_ = nullptr;
    bool done_ = false;     // the modal loop ends
    bool busy_ = false;     // a handler is running (its own message boxes may be up)
    bool syncing_ = false;  // the controls are being set from the session
    std::map<int, Applied> applied_;
    std::optional<DialogView> placed_;
    std::exception_ptr error_;
};

}  // namespace

TemplateBuilder::TemplateBuilder(DWORD style, int count, int cx, int cy, std::string_view caption,
                                 int point_size, std::string_view font) {
    Dword(style | DS_SETFONT);
    Dword(0);  // extended style
    Word(static_cast<WORD>(count));
    Word(0);  // x
    Word(0);  // y
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(caption);
    Word(static_cast<WORD>(point_size));
    Text(font);
}

void TemplateBuilder::Item(DWORD style, int x, int y, int cx, int cy, int id, WORD class_atom,
                           std::string_view text) {
    ItemHeader(style, x, y, cx, cy, id);
    Word(0xFFFF);
    Word(class_atom);
    Finish(text);
}

void TemplateBuilder::Item(DWORD style, int x, int y, int cx, int cy, int id,
                           std::string_view class_name, std::string_view text) {
    ItemHeader(style, x, y, cx, cy, id);
    Text(class_name);
    Finish(text);
}

void TemplateBuilder::ItemHeader(DWORD style, int x, int y, int cx, int cy, int id) {
    if (words_.size() % 2 != 0) {  // each item starts on a DWORD boundary
        Word(0);
    }
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(static_cast<WORD>(id));
}

void TemplateBuilder::Finish(std::string_view text) {
    Text(text);
    Word(0);  // no creation data
}

void TemplateBuilder::Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
}

void TemplateBuilder::Text(std::string_view utf8) {
    for (const wchar_t c : Wide(utf8)) {
        Word(static_cast<WORD>(c));
    }
    Word(0);
}

HWND MakeDialog(const TemplateBuilder& dialog, HWND owner, DLGPROC proc, void* data) {
    return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialog.get(), owner, proc,
                                        reinterpret_cast<LPARAM>(data));
}

void RunModal(HWND window, HWND owner, const bool& done,
              const std::function<bool(const MSG&)>& pre_translate) {
    const bool enable_owner = owner != nullptr && ::IsWindowEnabled(owner) != 0;
    if (enable_owner) {
        ::EnableWindow(owner, 0);
    }
    if (!done) {
        ::ShowWindow(window, SW_SHOW);
    }
    MSG msg;
    while (!done) {
        const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0) {
                ::PostQuitMessage(static_cast<int>(msg.wParam));  // for the outer loop
            }
            break;
        }
        if (pre_translate(msg) || ::IsDialogMessageW(window, &msg)) {
            continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    if (enable_owner) {
        ::EnableWindow(owner, 1);
    }
    if (owner != nullptr && ::GetActiveWindow() == window) {
        ::SetActiveWindow(owner);
    }
    ::DestroyWindow(window);
}

void RunSessionDialog(DialogSession& session, Transcript& transcript) {
    ModalDialog(session, transcript).Run();
}

}  // namespace platform::win32
