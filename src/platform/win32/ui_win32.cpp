#include "platform/win32/ui_win32.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/windows_api.h"

#include <commctrl.h>
#include <commdlg.h>

namespace platform {
namespace {

// Constants that windows_api.h leaves undefined because the framework layer uses their names.
constexpr UINT kKeyDown = 0x0100;
constexpr UINT kInitDialog = 0x0110;
constexpr WPARAM kVkReturn = 0x0D;
constexpr WPARAM kVkEscape = 0x1B;
constexpr WPARAM kVkF1 = 0x70;
constexpr WPARAM kVkF12 = 0x7B;
// What a dialog procedure answers: handled, or left to the dialog manager.
constexpr INT_PTR kHandled = 1;
constexpr INT_PTR kNotHandled = 0;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr DWORD kStyleDisabled = 0x08000000;
constexpr DWORD kStyleTabStop = 0x00010000;
constexpr DWORD kStyleBorder = 0x00800000;
constexpr DWORD kEditAutoScroll = 0x0080;
constexpr DWORD kStaticRight = 0x0002;
constexpr DWORD kOfnEnableHook = 0x00000020;

// The predefined window classes of a dialog template.
constexpr WORD kClassButton = 0x0080;
constexpr WORD kClassEdit = 0x0081;
constexpr WORD kClassStatic = 0x0082;

HWND ToHwnd(Hwnd handle) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
}

Hwnd FromHwnd(HWND window) {
    return static_cast<Hwnd>(reinterpret_cast<std::intptr_t>(window));
}

// The window an owner handle names; null when it names none (no owner, or a stale handle).
HWND OwnerWindow(Hwnd owner) {
    HWND window = ToHwnd(owner);
    return owner != kNoWindow && ::IsWindow(window) ? window : nullptr;
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

// UTF-8 text in the ANSI code page, for the system's "A" functions; a character the code page
// lacks becomes its default character.
std::string Ansi(std::string_view utf8) {
    const std::wstring wide = Wide(utf8);
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, wide.data(), size, ansi.data(), length, nullptr, nullptr);
    return ansi;
}

std::string FromAnsi(std::string_view ansi) {
    if (ansi.empty()) {
        return {};
    }
    const int size = static_cast<int>(ansi.size());
    const int length = ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, ansi.data(), size, wide.data(), length);
    return Utf8(wide);
}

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

// An in-memory dialog template (DLGTEMPLATE and its DLGITEMTEMPLATEs), built word by word.
class TemplateBuilder {
public:
    TemplateBuilder(DWORD style, int count, int cx, int cy, std::string_view caption,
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

    void Item(DWORD style, int x, int y, int cx, int cy, int id, WORD class_atom,
              std::string_view text) {
        ItemHeader(style, x, y, cx, cy, id);
        Word(0xFFFF);
        Word(class_atom);
        Finish(text);
    }

    void Item(DWORD style, int x, int y, int cx, int cy, int id, std::string_view class_name,
              std::string_view text) {
        ItemHeader(style, x, y, cx, cy, id);
        Text(class_name);
        Finish(text);
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void ItemHeader(DWORD style, int x, int y, int cx, int cy, int id) {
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
    void Finish(std::string_view text) {
        Text(text);
        Word(0);  // no creation data
    }
    void Word(WORD word) { words_.push_back(word); }
    void Dword(DWORD value) {
        Word(LOWORD(value));
        Word(HIWORD(value));
    }
    void Text(std::string_view utf8) {
        for (const wchar_t c : Wide(utf8)) {
            Word(static_cast<WORD>(c));
        }
        Word(0);
    }

    std::vector<WORD> words_;
};

// The popup of a modal dialog with a caption and a system menu.
constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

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

// Makes a dialog from its template as a modeless window (shown by RunModal).
HWND MakeDialog(const TemplateBuilder& dialog, HWND owner, DLGPROC proc, void* data) {
    return ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dialog.get(), owner, proc,
                                        reinterpret_cast<LPARAM>(data));
}

// Runs a dialog made by MakeDialog modally until done, as the framework's modal loop does:
// each message goes first to pre_translate (true: consumed), then to the dialog manager. The
// owner is disabled while the dialog runs and enabled again only when this disabled it, so an
// owner that its program disabled stays disabled. The window is destroyed at the end.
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

// --- the selection dialogs ----------------------------------------------------------------

constexpr int kIdList = 100;

// The data-set list: one row per data set, the preset one selected; OK (or Enter, or a
// double click) takes the selected row.
class SelectDialog {
public:
    explicit SelectDialog(const SelectRequest& request) : request_(request) {}

    SelectAnswer Run() {
        TemplateBuilder dialog(kDialogStyle | DS_CENTER, 3, 320, 170, request_.caption, 9,
                               "ＭＳ ゴシック");
        dialog.Item(kStyleTabStop | kStyleBorder | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                    7, 7, 306, 134, kIdList, WC_LISTVIEWA, "");
        dialog.Item(kStyleTabStop | BS_DEFPUSHBUTTON, 190, 149, 60, 14, kIdOk, kClassButton, "OK");
        dialog.Item(kStyleTabStop | BS_PUSHBUTTON, 253, 149, 60, 14, kIdCancel, kClassButton,
                    "キャンセル");
        HWND owner = OwnerWindow(request_.owner);
        HWND window = MakeDialog(dialog, owner, &SelectDialog::Proc, this);
        if (window == nullptr) {
            throw std::runtime_error("the selection dialog could not be made (error " +
                                     std::to_string(::GetLastError()) + ")");
        }
        RunModal(window, owner, done_, [](const MSG&) { return false; });
        return answer_;
    }

private:
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == kInitDialog) {
            ::SetWindowLongPtrW(window, DWLP_USER, lparam);
            reinterpret_cast<SelectDialog*>(lparam)->Init(window);
            return 0;  // the list has the focus
        }
        auto* self = reinterpret_cast<SelectDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
        return self != nullptr ? self->Handle(window, message, wparam, lparam) : kNotHandled;
    }

    void Init(HWND window) {
        HWND list = ::GetDlgItem(window, kIdList);
        ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT,
                       LVS_EX_FULLROWSELECT);
        std::vector<std::pair<const char*, int>> columns = {
            {"データID", 70}, {"事業所名", 200}, {"会計期間", 170}};
        if (request_.show_member_code) {
            columns[1].second = 130;
            columns.push_back({"組合員コード", 70});
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            std::wstring title = Wide(columns[i].first);
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH;
            column.cx = columns[i].second;
            column.pszText = title.data();
            ::SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
        }
        for (std::size_t row = 0; row < request_.rows.size(); ++row) {
            const SelectRow& data = request_.rows[row];
            const std::string* cells[] = {&data.data_id, &data.company_name, &data.period,
                                          &data.member_code};
            for (std::size_t i = 0; i < columns.size(); ++i) {
                std::wstring text = Wide(*cells[i]);
                LVITEMW item{};
                item.mask = LVIF_TEXT;
                item.iItem = static_cast<int>(row);
                item.iSubItem = static_cast<int>(i);
                item.pszText = text.data();
                ::SendMessageW(list, i == 0 ? LVM_INSERTITEMW : LVM_SETITEMW, 0,
                               reinterpret_cast<LPARAM>(&item));
            }
        }
        const int count = static_cast<int>(request_.rows.size());
        const int preset = request_.preset >= 0 && request_.preset < count ? request_.preset : 0;
        if (count > 0) {
            LVITEMW state{};
            state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
            state.state = LVIS_SELECTED | LVIS_FOCUSED;  // the preset row, else the first
            ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(preset),
                           reinterpret_cast<LPARAM>(&state));
            ::SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(preset), 0);
        }
        ::SetFocus(list);
    }

    INT_PTR Handle(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_COMMAND && LOWORD(wparam) == kIdOk) {
            Choose(window);
            return kHandled;
        }
        if (message == WM_COMMAND && LOWORD(wparam) == kIdCancel) {
            answer_ = {SelectAnswer::Kind::Cancelled, -1};
            done_ = true;
            return kHandled;
        }
        if (message == WM_NOTIFY) {
            const auto* notice = reinterpret_cast<const NMHDR*>(lparam);
            if (notice->idFrom == kIdList && notice->code == NM_DBLCLK &&
                reinterpret_cast<const NMITEMACTIVATE*>(lparam)->iItem >= 0) {
                Choose(window);
                return kHandled;
            }
        }
        return kNotHandled;
    }

    // Ends with the selected row; with none selected the dialog stays open.
    void Choose(HWND window) {
        const LRESULT row = ::SendMessageW(::GetDlgItem(window, kIdList), LVM_GETNEXTITEM,
                                           static_cast<WPARAM>(-1), LVNI_SELECTED);
        if (row < 0 || row >= static_cast<LRESULT>(request_.rows.size())) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            return;
        }
        answer_ = {SelectAnswer::Kind::Chosen, static_cast<int>(row)};
        done_ = true;
    }

    const SelectRequest& request_;
    SelectAnswer answer_;
    bool done_ = false;
};

// --- the save-file dialog's hook ----------------------------------------------------------

// Sets the folder label of the dialog (its parent) to the text lCustData points at.
UINT_PTR CALLBACK SaveDialogHook(HWND window, UINT message, WPARAM, LPARAM lparam) {
    if (message != kInitDialog) {
        return 0;
    }
    const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lparam);
    const auto* label = reinterpret_cast<const std::string*>(ofn->lCustData);
    if (label != nullptr && !label->empty()) {
        ::SendMessageA(::GetParent(window), CDM_SETCONTROLTEXT, 1091,
                       reinterpret_cast<LPARAM>(label->c_str()));
    }
    return 1;
}

// --- the progress window ------------------------------------------------------------------

constexpr const wchar_t* kProgressClass = L"KavScaleWindow";
constexpr int kProgressWidth = 420;
constexpr int kProgressHeight = 130;

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        return 0;  // the work ends the window, not the user
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Handles the system's messages waiting for the thread, so that a window shown while the
// program works is drawn and answers.
void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

struct WindowCloser {
    void operator()(HWND window) const { ::DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowCloser>;

struct FontDeleter {
    void operator()(HFONT font) const { ::DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// --- message boxes -------------------------------------------------------------------------

// The owner a message box is given. A box owned by a disabled window (the launching program's,
// which the program keeps disabled for the whole run) is owned through a hidden window of ours
// over it: the system enables a box's owner again when the box closes, and only our own window
// may be enabled that way. The box still stays above the launching window, as its owner's.
class BoxOwner {
public:
    explicit BoxOwner(HWND owner) : owner_(owner) {
        if (owner_ == nullptr || ::IsWindowEnabled(owner_) != 0) {
            return;
        }
        RECT place{};
        ::GetWindowRect(owner_, &place);
        stand_in_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, place.left,
                                      place.top, place.right - place.left, place.bottom - place.top,
                                      owner_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~BoxOwner() {
        if (stand_in_ != nullptr) {
            ::DestroyWindow(stand_in_);
        }
    }
    BoxOwner(const BoxOwner&) = delete;
    BoxOwner& operator=(const BoxOwner&) = delete;

    HWND get() const { return stand_in_ != nullptr ? stand_in_ : owner_; }

private:
    HWND owner_;
    HWND stand_in_ = nullptr;
};

// --- the backend --------------------------------------------------------------------------

class Win32Ui final : public Ui {
public:
    explicit Win32Ui(Transcript transcript) : transcript_(std::move(transcript)) {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&controls);
    }

    MbAnswer ShowMessageBox(const MessageBoxRequest& request) override {
        UINT style = request.buttons == MbButtons::YesNo ? MB_YESNO : MB_OK;
        if (request.icon == MbIcon::Exclamation) {
            style |= MB_ICONEXCLAMATION;
        } else if (request.icon == MbIcon::Information) {
            style |= MB_ICONINFORMATION;
        }
        const BoxOwner owner(OwnerWindow(request.owner));
        const int chosen = ::MessageBoxA(owner.get(), Ansi(request.text).c_str(),
                                         Ansi(request.caption).c_str(), style);
        MbAnswer answer = MbAnswer::Ok;
        if (request.buttons == MbButtons::YesNo) {
            answer = chosen == IDYES ? MbAnswer::Yes : MbAnswer::No;
        }
        JsonLine record = MessageRecord(request);
        transcript_.Append(record.String("answer", AnswerWord(answer)));
        return answer;
    }

    void ShowProgress(const ProgressState& state) override {
        transcript_.Append(ProgressRecord(state));
        using Event = ProgressState::Event;
        if (state.event == Event::Destroy) {
            progress_.reset();
            PumpMessages();
            return;
        }
        if (!progress_ && !MakeProgressWindow(state.owner)) {
            return;
        }
        HWND window = progress_.get();
        SetText(window, state.caption);
        SetText(progress_text_, state.message);
        ::SendMessageW(progress_bar_, PBM_SETPOS, static_cast<WPARAM>(state.percent), 0);
        if (state.event == Event::Foreground) {
            ::SetForegroundWindow(window);
        }
        ::UpdateWindow(window);
        PumpMessages();
    }

    SelectAnswer ShowSelect(const SelectRequest& request) override {
        const SelectAnswer answer = SelectDialog(request).Run();
        JsonLine record = SelectRecord(request);
        transcript_.Append(record.String("answer", SelectAnswerWord(request, answer)));
        return answer;
    }

    void RunDialog(DialogSession& dialog) override { ModalDialog(dialog, transcript_).Run(); }

    bool SaveFileAsksBeforeCreating() const override { return true; }

    SaveFileAnswer ShowSaveFile(const SaveFileRequest& request) override {
        std::string filter;
        for (const FileFilter& type : request.filters) {
            filter += Ansi(type.label) + '\0' + Ansi(type.pattern) + '\0';
        }
        filter += '\0';
        const std::size_t size = request.max_file > 0 ? request.max_file : 1;
        std::vector<char> file(size, '\0');
        const std::string start = Ansi(request.file_name);
        start.copy(file.data(), std::min(start.size(), size - 1));
        const std::string title = Ansi(request.title);
        const std::string label = Ansi(request.folder_label);
        // The folder shown for a start name without one (the documents folder).
        const std::string folder = Ansi(request.folder);

        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = OwnerWindow(request.owner);
        ofn.lpstrFilter = filter.c_str();
        ofn.nFilterIndex = static_cast<DWORD>(request.filter_index);
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = static_cast<DWORD>(size);
        ofn.lpstrTitle = title.c_str();
        ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        ofn.Flags = request.flags;
        if ((request.flags & kOfnEnableHook) != 0) {
            ofn.lpfnHook = &SaveDialogHook;
            ofn.lCustData = reinterpret_cast<LPARAM>(&label);
        }
        SaveFileAnswer answer;
        answer.filter_index = request.filter_index;
        if (::GetSaveFileNameA(&ofn)) {
            answer.chosen = true;
            answer.path = FromAnsi(file.data());
            answer.filter_index = static_cast<int>(ofn.nFilterIndex);
        }
        JsonLine record = SaveFileRecord(request);
        transcript_.Append(record.String("answer", SaveFileAnswerWord(answer)));
        return answer;
    }

    ScreenSize GetScreenSize() const override {
        return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }

private:
    // The progress window, centred on the screen: the message line above a progress bar.
    bool MakeProgressWindow(Hwnd owner) {
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &ProgressProc;
        window_class.hInstance = instance;
        window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
        window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        window_class.lpszClassName = kProgressClass;
        ::RegisterClassExW(&window_class);  // fails harmlessly when already registered

        const int x = (::GetSystemMetrics(SM_CXSCREEN) - kProgressWidth) / 2;
        const int y = (::GetSystemMetrics(SM_CYSCREEN) - kProgressHeight) / 2;
        progress_.reset(::CreateWindowExW(
            WS_EX_DLGMODALFRAME, kProgressClass, L"", WS_POPUP | WS_CAPTION | WS_VISIBLE, x, y,
            kProgressWidth, kProgressHeight, OwnerWindow(owner), nullptr, instance, nullptr));
        if (!progress_) {
            return false;
        }
        RECT client{};
        ::GetClientRect(progress_.get(), &client);
        const int inner = client.right - 32;
        progress_text_ =
            ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 16, 14, inner,
                              20, progress_.get(), nullptr, instance, nullptr);
        progress_bar_ =
            ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 16, 44,
                              inner, 22, progress_.get(), nullptr, instance, nullptr);
        ::SendMessageW(progress_bar_, PBM_SETRANGE32, 0, 100);
        if (!font_) {
            HDC screen = ::GetDC(nullptr);
            const int height = -::MulDiv(9, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
            ::ReleaseDC(nullptr, screen);
            font_.reset(::CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                      FIXED_PITCH | FF_MODERN, Wide("ＭＳ ゴシック").c_str()));
        }
        ::SendMessageW(progress_text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), 0);
        return true;
    }

    Transcript transcript_;
    FontHandle font_;
    WindowHandle progress_;  // the progress window while it is shown; its children go with it
    HWND progress_text_ = nullptr;
    HWND progress_bar_ = nullptr;
};

}  // namespace

std::unique_ptr<Ui> MakeWin32Ui(Transcript transcript) {
    return std::make_unique<Win32Ui>(std::move(transcript));
}

}  // namespace platform
