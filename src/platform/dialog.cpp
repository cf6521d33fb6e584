#include "platform/dialog.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/transcript.h"

namespace platform {
namespace {

constexpr int kBaseX = 6;   // pixels per 4 horizontal dialog units
constexpr int kBaseY = 12;  // pixels per 8 vertical dialog units
constexpr int kFrame = 3;
constexpr int kCaption = 18;

// a * b / c rounded half away from zero, as MulDiv.
int MulDiv(int a, int b, int c) {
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
    return VK_F1 + static_cast<unsigned>(static_cast<int>(key) - static_cast<int>(DialogKey::F1));
}

// --- CDlgItem ------------------------------------------------------------------------------

void CDlgItem::SetWindowText(std::string_view text) {
    CDialog::Control& control = dialog_->controls_[index_];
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
    const int length = static_cast<int>(Utf8Length(control.text));
    control.sel_start = start < 0 ? 0 : std::min(start, length);
    control.sel_end = end < 0 ? length : std::min(end, length);
}

int CDlgItem::SelStart() const {
    return dialog_->controls_[index_].sel_start;
}

int CDlgItem::SelEnd() const {
    return dialog_->controls_[index_].sel_end;
}

void CDlgItem::LimitText(int n) {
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
    if (dx->m_bSaveAndValidate) {
        value = item->GetWindowText();
    } else {
        item->SetWindowText(value);
    }
}

// --- CDialog -------------------------------------------------------------------------------

CDialog::CDialog(DialogTemplate dialog_template, CWnd* parent)
    : template_(std::move(dialog_template)), parent_(parent) {}

void CDialog::Create() {
    m_hWnd = CurrentUi().NewWindowHandle();
    controls_.clear();
    controls_.reserve(template_.controls.size());
    for (std::size_t i = 0; i < template_.controls.size(); ++i) {
        const ControlTemplate& tmpl = template_.controls[i];
        controls_.push_back(
            {tmpl, tmpl.text, (tmpl.style & WS_DISABLED) == 0, 0, 0, 0, CDlgItem(this, i)});
    }
    const int width = MulDiv(template_.cx, kBaseX, 4) + 2 * kFrame;
    const int height = MulDiv(template_.cy, kBaseY, 8) + 2 * kFrame + kCaption;
    rect_ = {0, 0, width, height};
    focus_id_ = 0;
    ended_ = false;
    result_ = IDCANCEL;
    if (OnInitDialog()) {
        for (const Control& control : controls_) {
            if (control.enabled && (control.tmpl.style & WS_TABSTOP) != 0) {
                MoveFocus(control.tmpl.id);
                break;
            }
        }
    }
}

int CDialog::DoModal() {
    Create();
    while (!ended_) {
        Dispatch(CurrentUi().ShowDialog(View()));
    }
    return result_;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ended_ = true;
}

CDialog::Control* CDialog::Find(int id) {
    for (Control& control : controls_) {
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
    if (id == focus_id_) {
        return;
    }
    const int old = focus_id_;
    focus_id_ = id;
    if (old != 0) {
        OnFocusChange(old, false);
    }
    OnFocusChange(id, true);
}

int CDialog::DefaultButtonId() const {
    for (const Control& control : controls_) {
        if (control.tmpl.kind == ControlKind::DefaultButton) {
            return control.enabled ? control.tmpl.id : 0;
        }
    }
    return IDOK;
}

DialogView CDialog::View() const {
    DialogView view;
    view.owner = parent_ ? parent_->GetSafeHwnd() : kNoWindow;
    view.window = m_hWnd;
    view.kind = template_.kind;
    view.caption = template_.caption;
    view.focus_id = focus_id_;
    for (const Control& control : controls_) {
        view.controls.push_back({control.tmpl.id, control.tmpl.kind, control.text, control.enabled,
                                 control.tmpl.verb, control.tmpl.x, control.tmpl.y});
    }
    return view;
}

void CDialog::Dispatch(const DialogEvent& event) {
    using Kind = DialogEvent::Kind;
    switch (event.kind) {
        case Kind::Close:
            OnCommand(IDCANCEL);
            return;
        case Kind::EditText: {
            Control* control = Find(event.control_id);
            if (control == nullptr || !control->enabled ||
                control->tmpl.kind != ControlKind::Edit) {
                return;
            }
            MoveFocus(control->tmpl.id);
            // What is typed replaces the selection, here the whole text; typing stops at the
            // limit.
            control->text =
                std::string(control->limit > 0
                                ? Utf8Prefix(event.text, static_cast<std::size_t>(control->limit))
                                : std::string_view(event.text));
            control->sel_start = control->sel_end = static_cast<int>(Utf8Length(control->text));
            return;
        }
        case Kind::Click: {
            Control* control = Find(event.control_id);
            if (control == nullptr || !control->enabled || !IsButton(control->tmpl.kind)) {
                return;
            }
            MoveFocus(control->tmpl.id);
            OnCommand(control->tmpl.id);
            return;
        }
        case Kind::Key:
            break;
    }
    MSG msg{WM_KEYDOWN, VirtualKey(event.key), event.modifiers};
    if (PreTranslateMessage(&msg)) {
        return;
    }
    // The dialog manager's keys: Enter runs the focused push button, else the default one;
    // Esc is the cancel command; F1 asks for help.
    if (event.key == DialogKey::Enter) {
        const Control* focused = Find(focus_id_);
        const int id =
            focused && IsButton(focused->tmpl.kind) ? focused->tmpl.id : DefaultButtonId();
        if (id != 0) {
            OnCommand(id);
        }
    } else if (event.key == DialogKey::Escape) {
        OnCommand(IDCANCEL);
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
    if (UpdateData(TRUE)) {
        EndDialog(IDOK);
    }
}

void CDialog::OnCancel() {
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

BOOL GetSaveFileName(OPENFILENAME* ofn) {
    SaveFileRequest request;
    request.owner = ofn->hwndOwner;
    request.title = ofn->title;
    request.filters = ofn->filters;
    request.filter_index = ofn->nFilterIndex;
    request.file_name = ofn->file;
    const std::size_t slash = ofn->file.rfind(kPathSeparator);
    if (slash != std::string::npos) {
        request.folder = ofn->file.substr(0, slash == 0 ? 1 : slash);
    } else {
        request.folder = ofn->initial_dir.empty() ? CurrentDirectory() : ofn->initial_dir;
        while (request.folder.size() > 1 && request.folder.back() == kPathSeparator) {
            request.folder.pop_back();
        }
    }
    if ((ofn->Flags & OFN_ENABLEHOOK) != 0 && ofn->lpfnHook != nullptr) {
        SaveDialogWindow window(&request);
        ofn->lpfnHook(&window, WM_INITDIALOG, 0, 0);
    }
    while (true) {
        const SaveFileAnswer answer = CurrentUi().ShowSaveFile(request);
        if (!answer.chosen || answer.path.empty()) {
            return FALSE;
        }
        std::string path = answer.path;
        if (path.front() != kPathSeparator) {
            path = JoinPath(request.folder, path);
        }
        if (Utf8Length(path) >= ofn->nMaxFile) {
            return FALSE;
        }
        const bool exists = FileExists(path) || DirectoryExists(path);
        if ((ofn->Flags & OFN_CREATEPROMPT) != 0 && !exists &&
            MessageBox(ofn->hwndOwner, CreatePromptText(path), request.title,
                       kMbYesNoExclamation) != MbAnswer::Yes) {
            continue;  // back to the dialog
        }
        ofn->file = std::move(path);
        ofn->nFilterIndex = answer.filter_index;
        return TRUE;
    }
}

}  // namespace platform
