/*
 * Keeps a dialog's state in memory and lets the user interface drive it. Create builds live
 * controls from the template; the interface then draws the views and sends events to Dispatch,
 * which turns them into focus moves, new text and commands until EndDialog sets the result that
 * DoModal returns. A CDlgItem is a handle by dialog and index into the same control list, so it
 * works only on controls that Create has made. The save-file part fills a request, lets the
 * caller's hook adjust it, and shows it until a path is accepted or the user gives up.
 */
#include "platform/dialog.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/transcript.h"

namespace platform {
namespace {

constexpr int kBaseX = 6;   // pixels per 4 horizontal dialog units
constexpr int kBaseY = 12;  // pixels per 8 vertical dialog units
constexpr int kFrame = 3;
constexpr int kCaption = 18;

// a * b / c rounded half away from zero, as MulDiv.
int MulDiv(int a, int b, int c) {
    // Widened before multiplying, so that the product cannot overflow int. Division cuts toward
    // zero, so half the divisor is added on the side of the sign: 5 * 6 / 4 is 7.5 and gives 8,
    // and -5 gives -8. c must be positive.
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

bool IsButton(ControlKind kind) {
    return kind == ControlKind::Button || kind == ControlKind::DefaultButton;
}

}  // namespace

unsigned VirtualKey(DialogKey key) {
    switch (key) {
        case DialogKey::Enter:
            return VK_RETURN;
        case DialogKey::Escape:
            return VK_ESCAPE;
        default:
            break;
    }
    // Function keys are mapped by their distance from F1, so F3 becomes VK_F1 + 2. This needs
    // DialogKey to list them consecutively and in order.
    return VK_F1 + static_cast<unsigned>(static_cast<int>(key) - static_cast<int>(DialogKey::F1));
}

// --- CDlgItem ------------------------------------------------------------------------------

void CDlgItem::SetWindowText(std::string_view text) {
    CDialog::Control& control = dialog_->controls_[index_];
    // Text set by the program is stored whole: the limit of LimitText is applied only to text that
    // arrives through Dispatch. The old selection might lie beyond the new text, so it goes back
    // to the start.
    control.text = std::string(text);
    control.sel_start = control.sel_end = 0;
}

std::string CDlgItem::GetWindowText() const {
    return dialog_->controls_[index_].text;
}

void CDlgItem::EnableWindow(BOOL enable) {
    dialog_->controls_[index_].enabled = enable != FALSE;
}

BOOL CDlgItem::IsWindowEnabled() const {
    return dialog_->controls_[index_].enabled ? TRUE : FALSE;
}

void CDlgItem::SetFocus() {
    dialog_->MoveFocus(dialog_->controls_[index_].tmpl.id);
}

void CDlgItem::SetSel(int start, int end) {
    CDialog::Control& control = dialog_->controls_[index_];
    // Positions are measured by Utf8Length, not in bytes, and clipped to the text. A negative end
    // means the end of the text, so on a text of 5 letters SetSel(0, -1) selects 0 to 5 and
    // SetSel(3, 9) selects 3 to 5.
    const int length = static_cast<int>(Utf8Length(control.text));
    control.sel_start = start < 0 ? 0 : std::min(start, length);
    control.sel_end = end < 0 ? length : std::min(end, length);
    // Counts requests, so that a view shows a new one even when the range is the same as before.
    ++control.sel_asked;
}

int CDlgItem::SelStart() const {
    return dialog_->controls_[index_].sel_start;
}

int CDlgItem::SelEnd() const {
    return dialog_->controls_[index_].sel_end;
}

void CDlgItem::LimitText(int n) {
    // Zero or less means no limit. Text already in the control is not shortened.
    dialog_->controls_[index_].limit = n;
}

int CDlgItem::GetLimitText() const {
    return dialog_->controls_[index_].limit;
}

int CDlgItem::GetDlgCtrlID() const {
    return dialog_->controls_[index_].tmpl.id;
}

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
    CDlgItem* item = dx->m_pDlgWnd->GetDlgItem(id);
    if (item == nullptr) {
        return;
    }
    // Saving copies from the control to the variable, otherwise the other way. With an id the
    // dialog lacks, neither is touched.
    if (dx->m_bSaveAndValidate) {
        value = item->GetWindowText();
    } else {
        item->SetWindowText(value);
    }
}

// --- CDialog -------------------------------------------------------------------------------

CDialog::CDialog(DialogTemplate dialog_template, CWnd* parent)
    : template_(std::move(dialog_template)), parent_(parent) {}

void CDialog::Create(Hwnd window, int width, int height) {
    m_hWnd = window != kNoWindow ? window : CurrentUi().NewWindowHandle();
    // This ends the life of items handed out by GetDlgItem earlier, so such pointers must not be
    // kept across a second Create.
    controls_.clear();
    controls_.reserve(template_.controls.size());
    for (std::size_t i = 0; i < template_.controls.size(); ++i) {
        const ControlTemplate& tmpl = template_.controls[i];
        controls_.push_back(
            {tmpl, tmpl.text, (tmpl.style & WS_DISABLED) == 0, 0, 0, 0, 0, CDlgItem(this, i)});
    }
    if (window == kNoWindow) {
        // With no window given, the size comes from the template: 200 by 100 dialog units are 300
        // by 150 pixels, and the frame and caption make that 306 by 174.
        width = MulDiv(template_.cx, kBaseX, 4) + 2 * kFrame;
        height = MulDiv(template_.cy, kBaseY, 8) + 2 * kFrame + kCaption;
    }
    rect_ = {0, 0, width, height};
    // Zero stands for no focus yet, so the first MoveFocus reports a gain without a loss.
    focus_id_ = 0;
    ended_ = false;
    // The result if the interface stops running the dialog before anything calls EndDialog.
    result_ = IDCANCEL;
    // Runs after the state is reset, so it may already use the controls, move the focus or end the
    // dialog. An override that has set the focus itself returns FALSE to keep it; otherwise the
    // first enabled tab stop gets it.
    if (OnInitDialog()) {
        for (const Control& control : controls_) {
            if (control.enabled && (control.tmpl.style & WS_TABSTOP) != 0) {
                MoveFocus(control.tmpl.id);
                break;
            }
        }
    }
}

namespace {

// The dialog as the user interface runs it.
class Session final : public DialogSession {
public:
    explicit Session(CDialog& dialog) : dialog_(dialog) {}
    void Start(Hwnd window, int width, int height) override {
        dialog_.Create(window, width, height);
    }
    DialogView TemplateView() const override { return dialog_.TemplateView(); }
    DialogView View() const override { return dialog_.View(); }
    void Dispatch(const DialogEvent& event) override { dialog_.Dispatch(event); }
    bool Ended() const override { return dialog_.Ended(); }

private:
    CDialog& dialog_;
};

}  // namespace

int CDialog::DoModal() {
    Session session(*this);
    CurrentUi().RunDialog(session);
    return result_;
}

void CDialog::EndDialog(int result) {
    // Only records the outcome: the calling handler runs on, and the interface learns of the end
    // through Ended. A later call replaces the result.
    result_ = result;
    ended_ = true;
}

CDialog::Control* CDialog::Find(int id) {
    for (Control& control : controls_) {
        // IDC_STATIC is the shared id of labels and names no single control, so it is never found.
        // Of controls with the same id the first wins.
        if (control.tmpl.id == id && id != IDC_STATIC) {
            return &control;
        }
    }
    return nullptr;
}

CDlgItem* CDialog::GetDlgItem(int id) {
    Control* control = Find(id);
    return control ? &control->item : nullptr;
}

BOOL CDialog::UpdateData(BOOL save_and_validate) {
    CDataExchange dx(this, save_and_validate);
    DoDataExchange(&dx);
    return TRUE;
}

void CDialog::MoveWindow(int x, int y, int width, int height, BOOL) {
    rect_ = {x, y, x + width, y + height};
}

int CDialog::GetFocusId() const {
    return focus_id_;
}

void CDialog::MoveFocus(int id) {
    // Without this, clicking or typing in the control that has the focus would report a focus
    // change each time.
    if (id == focus_id_) {
        return;
    }
    const int old = focus_id_;
    // Set before the notices, so that OnFocusChange already sees the new control in GetFocusId.
    // The loss is reported before the gain.
    focus_id_ = id;
    if (old != 0) {
        OnFocusChange(old, false);
    }
    OnFocusChange(id, true);
}

namespace {

ControlView ShowControl(const ControlTemplate& tmpl, const std::string& text, bool enabled) {
    ControlView shown{tmpl.id, tmpl.kind, text, enabled, tmpl.verb, tmpl.x, tmpl.y};
    shown.cx = tmpl.cx;
    shown.cy = tmpl.cy;
    shown.tab_stop = (tmpl.style & WS_TABSTOP) != 0;
    shown.border = (tmpl.style & WS_BORDER) != 0;
    shown.auto_scroll = (tmpl.style & ES_AUTOHSCROLL) != 0;
    shown.align_right = (tmpl.style & SS_RIGHT) != 0;
    shown.name = tmpl.name;
    shown.key = tmpl.key;
    return shown;
}

}  // namespace

DialogView CDialog::TemplateView() const {
    DialogView view = Frame();
    // Reads the template rather than the live controls, so the controls are listed even before
    // Create; limits and selections stay at their defaults.
    for (const ControlTemplate& tmpl : template_.controls) {
        view.controls.push_back(ShowControl(tmpl, tmpl.text, (tmpl.style & WS_DISABLED) == 0));
    }
    return view;
}

// The view is a copy: later changes to the controls show only in a new one.
DialogView CDialog::View() const {
    DialogView view = Frame();
    for (const Control& control : controls_) {
        ControlView shown = ShowControl(control.tmpl, control.text, control.enabled);
        shown.limit = control.limit;
        shown.sel_start = control.sel_start;
        shown.sel_end = control.sel_end;
        shown.sel_asked = control.sel_asked;
        view.controls.push_back(std::move(shown));
    }
    return view;
}

DialogView CDialog::Frame() const {
    DialogView view;
    view.owner = parent_ ? parent_->GetSafeHwnd() : kNoWindow;
    view.window = m_hWnd;
    view.kind = template_.kind;
    view.caption = template_.caption;
    view.focus_id = focus_id_;
    view.font = template_.font;
    view.point_size = template_.point_size;
    // cx and cy are in dialog units, while width and height below are the pixels of the current
    // rectangle.
    view.cx = template_.cx;
    view.cy = template_.cy;
    view.left = rect_.left;
    view.top = rect_.top;
    view.width = rect_.Width();
    view.height = rect_.Height();
    return view;
}

void CDialog::Dispatch(const DialogEvent& event) {
    using Kind = DialogEvent::Kind;
    switch (event.kind) {
        case Kind::Close:
            // Closing the window takes the same way as the cancel command, so an override of
            // OnCancel or OnCommand can keep the dialog open.
            OnCommand(IDCANCEL);
            return;
        case Kind::EditText: {
            Control* control = Find(event.control_id);
            // The state is checked again here because an event may name a control that cannot take
            // it; such an event is dropped.
            if (control == nullptr || !control->enabled ||
                control->tmpl.kind != ControlKind::Edit) {
                return;
            }
            // The control left behind gets its focus notice before this text changes. The control
            // pointer is used afterwards, so an OnFocusChange override must not call Create.
            MoveFocus(control->tmpl.id);
            // What is typed replaces the selection, here the whole text; typing stops at the
            // limit.
            control->text =
                std::string(control->limit > 0
                                ? Utf8Prefix(event.text, static_cast<std::size_t>(control->limit))
                                : std::string_view(event.text));
            // The caret goes behind the last character kept: with a limit of 4, typing 12345
            // leaves 1234 and the caret at 4.
            control->sel_start = control->sel_end = static_cast<int>(Utf8Length(control->text));
            return;
        }
        case Kind::Click: {
            Control* control = Find(event.control_id);
            if (control == nullptr || !control->enabled || !IsButton(control->tmpl.kind)) {
                return;
            }
            // Focus moves first, so whatever OnFocusChange does for the field just left is done
            // before the command runs.
            MoveFocus(control->tmpl.id);
            OnCommand(control->tmpl.id);
            return;
        }
        case Kind::Focus: {
            const Control* control = Find(event.control_id);
            if (control != nullptr && control->enabled) {
                MoveFocus(control->tmpl.id);
            }
            return;
        }
        case Kind::Key:
            break;
    }
    // The dialog's own handler sees each key first, and TRUE from it stops the default handling.
    // Keys other than Enter, Esc and F1 have no effect beyond this call.
    MSG msg{WM_KEYDOWN, VirtualKey(event.key), event.modifiers};
    if (PreTranslateMessage(&msg)) {
        return;
    }
    // The dialog manager's keys: Enter and Esc give their commands; F1 asks for help.
    if (event.key == DialogKey::Enter) {
        // The choice is made from the current view, so it follows the present focus and enabled
        // states; 0 means Enter gives no command.
        if (const int id = EnterCommand(View()); id != 0) {
            OnCommand(id);
        }
    } else if (event.key == DialogKey::Escape) {
        OnCommand(kEscapeCommand);
    } else if (event.key == DialogKey::F1) {
        OnHelpInfo();
    }
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    // The fields are read back before the dialog ends, so the caller finds them filled when
    // DoModal returns.
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
    // No data exchange here: the variables keep the values they had.
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCommand(int id) {
    if (id == IDOK) {
        OnOK();
        return TRUE;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    // FALSE tells an overriding class that the command was not handled here.
    return FALSE;
}

void CDialog::OnFocusChange(int, bool) {}

BOOL CDialog::OnHelpInfo() {
    return FALSE;
}

// --- the save-file dialog -----------------------------------------------------------------

BOOL SaveDialogWindow::SetControlText(int control_id, std::string_view text) {
    if (control_id != kSaveDialogFolderLabel) {
        return FALSE;
    }
    request_->folder_label = std::string(text);
    return TRUE;
}

std::string CreatePromptText(std::string_view path) {
    return std::string(path) + "\nこのファイルは存在しません。\nファイルを作成しますか？";
}

// The caller's strings are native and the request's are UTF-8, so both directions are converted
// here. The file and filter index are written back only when TRUE is returned.
BOOL GetSaveFileName(OPENFILENAME* ofn) {
    SaveFileRequest request;
    request.owner = ofn->hwndOwner;
    request.title = ofn->title;
    request.filters = ofn->filters;
    request.filter_index = ofn->nFilterIndex;
    request.file_name = NativeToUtf8(ofn->file);
    request.flags = ofn->Flags;
    request.max_file = ofn->nMaxFile;
    // The folder shown, native; the interface has it in UTF-8.
    std::string folder;
    const std::size_t slash = FindLastSeparator(ofn->file);
    if (slash != std::string::npos) {
        folder = ofn->file.substr(0, slash == 0 ? 1 : slash);
    } else {
        folder = ofn->initial_dir.empty() ? CurrentDirectory() : ofn->initial_dir;
        // Trailing separators go, but one character is always left, so that the root survives.
        while (folder.size() > 1 && EndsWithSeparator(folder)) {
            folder.pop_back();
        }
    }
    request.folder = NativeToUtf8(folder);
    // The hook runs once, before the first showing, so its label is in the request each time the
    // dialog appears. Its window is local to this block and must not be kept.
    if ((ofn->Flags & OFN_ENABLEHOOK) != 0 && ofn->lpfnHook != nullptr) {
        SaveDialogWindow window(&request);
        ofn->lpfnHook(&window, WM_INITDIALOG, 0, 0);
    }
    while (true) {
        const SaveFileAnswer answer = CurrentUi().ShowSaveFile(request);
        if (!answer.chosen || answer.path.empty()) {
            return FALSE;
        }
        std::string path = Utf8ToNative(answer.path);
        if (!IsAbsolutePath(path)) {
            // A bare name belongs to the folder that was shown, not to the process's current
            // directory.
            path = JoinPath(folder, path);
        }
        const std::string shown = NativeToUtf8(path);
        // The limit counts a closing NUL, as in a character buffer: with 260, a path of 259 passes
        // and one of 260 is refused.
        if (Utf8Length(shown) >= ofn->nMaxFile) {
            return FALSE;
        }
        // A folder of that name counts as existing too, so creating a file is not offered for it.
        const bool exists = FileExists(path) || DirectoryExists(path);
        // The question is asked here only if the caller wants it and the interface does not ask it
        // itself, so the user never gets it twice.
        if ((ofn->Flags & OFN_CREATEPROMPT) != 0 && !exists &&
            !CurrentUi().SaveFileAsksBeforeCreating() &&
            MessageBox(ofn->hwndOwner, CreatePromptText(shown), request.title,
                       kMbYesNoExclamation) != MbAnswer::Yes) {
            continue;  // back to the dialog
        }
        ofn->file = std::move(path);
        ofn->nFilterIndex = answer.filter_index;
        return TRUE;
    }
}

}  // namespace platform
