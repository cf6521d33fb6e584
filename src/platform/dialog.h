// The framework's dialog class and the system's save-file dialog. A CDialog is built from a
// template of controls (id, kind, text, position in dialog units, style) and runs modally over
// the user interface: the backend shows the controls and returns one event at a time, which
// the dialog turns into the framework's messages — key-down through PreTranslateMessage,
// then Enter and Esc to the commands the dialog manager gives them (dialog_manager.h), F1 to
// OnHelpInfo, clicks to OnCommand, focus changes to OnFocusChange — until a handler calls
// EndDialog.
//
// Geometry: dialog units map to pixels with the base units of a 9-point font at 96 dpi
// (6 x 12 pixels: x * 6 / 4, y * 12 / 8, rounded); the window adds a 3-pixel frame on each
// side and an 18-pixel caption.
// Errors: none of its own; errors of the user interface (UiScriptError) pass through DoModal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_manager.h"
#include "platform/text.h"
#include "platform/ui.h"
#include "platform/winapp.h"
#include "platform/window.h"

namespace platform {

// Control styles.
inline constexpr unsigned WS_DISABLED = 0x1;
inline constexpr unsigned WS_TABSTOP = 0x2;
inline constexpr unsigned WS_BORDER = 0x4;
inline constexpr unsigned ES_AUTOHSCROLL = 0x8;
inline constexpr unsigned SS_RIGHT = 0x10;

// Messages and keys that reach PreTranslateMessage.
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_INITDIALOG = 0x0110;
inline constexpr unsigned VK_RETURN = 0x0D;
inline constexpr unsigned VK_ESCAPE = 0x1B;
inline constexpr unsigned VK_F1 = 0x70;
inline constexpr unsigned VK_F8 = 0x77;

struct ControlTemplate {
    int id = IDC_STATIC;
    ControlKind kind = ControlKind::Static;
    std::string text;                  // UTF-8
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
    unsigned style = 0;
    std::string verb;                   // how the user's answers name the control (see ControlView)
    std::string name = {};              // what the console calls it (see ControlView)
    std::optional<DialogKey> key = {};  // a key of the dialog's own for it (see ControlView)
};

struct DialogTemplate {
    int id = 0;
    std::string kind;  // what the transcript calls the dialog ("conditions")
    std::string caption;
    std::string font;
    int point_size = 9;
    int cx = 0, cy = 0;                     // dialog units
    std::vector<ControlTemplate> controls;  // in tab order
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// A message as the dialog's message pre-translation sees it; modifiers are the keys held
// (kModShift, kModCtrl, kModAlt) when it was sent.
struct MSG {
    unsigned message = 0;
    unsigned wParam = 0;  // the virtual key of WM_KEYDOWN
    unsigned modifiers = 0;
};

// The virtual key of a dialog key (VK_F1 + n for the function keys).
unsigned VirtualKey(DialogKey key);

class CDialog;

// A control of a running dialog, as GetDlgItem gives it.
class CDlgItem {
public:
    void SetWindowText(std::string_view text);
    std::string GetWindowText() const;
    void EnableWindow(BOOL enable);
    BOOL IsWindowEnabled() const;
    // Moves the focus to this control (the change is notified to the dialog).
    void SetFocus();
    // Selects characters start to end (end -1: to the end of the text).
    void SetSel(int start, int end);
    int SelStart() const;
    int SelEnd() const;
    // Limits what the user can type to n characters; text set by the program is not cut.
    void LimitText(int n);
    int GetLimitText() const;
    int GetDlgCtrlID() const;

private:
    friend class CDialog;
    CDlgItem(CDialog* dialog, std::size_t index) : dialog_(dialog), index_(index) {}
    CDialog* dialog_;
    std::size_t index_;
};

// The data exchange between a dialog's controls and its members.
class CDataExchange {
public:
    CDataExchange(CDialog* dialog, BOOL save) : m_pDlgWnd(dialog), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    BOOL m_bSaveAndValidate;  // TRUE: controls to members
};

// Exchanges the text of control id with value.
void DDX_Text(CDataExchange* dx, int id, std::string& value);

class CDialog : public CWnd {
public:
    CDialog(DialogTemplate dialog_template, CWnd* parent);
    virtual ~CDialog() = default;
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    // Has the user interface run the dialog (RunDialog): creates the controls, calls
    // OnInitDialog, puts the focus (on the first enabled tab stop when OnInitDialog returned
    // TRUE) and handles the events until EndDialog; returns the result given to EndDialog
    // (IDOK, IDCANCEL, ...).
    int DoModal();
    // Ends the modal loop with result once the current handler returns.
    void EndDialog(int result);

    // The control of id; null when the template has none (or the dialog is not running).
    CDlgItem* GetDlgItem(int id);
    // TRUE when the exchange ran (it never fails here).
    BOOL UpdateData(BOOL save_and_validate = TRUE);

    Rect GetWindowRect() const { return rect_; }
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    // The id of the control that has the focus; 0 when none.
    int GetFocusId() const;
    const DialogTemplate& dialog_template() const { return template_; }
    CWnd* GetParent() const { return parent_; }

    // What the backend is shown: the controls as they stand.
    DialogView View() const;
    // The controls as the template makes them, before Create.
    DialogView TemplateView() const;
    // Handles one event as the framework would; exposed for tests of the handlers.
    void Dispatch(const DialogEvent& event);
    // Creates the window and the controls and calls OnInitDialog without running the loop
    // (DoModal's first half; tests of the handlers call it alone). window is the real
    // window's handle and width x height its size in pixels, or kNoWindow for a handle of
    // the user interface's own and the size of the template.
    void Create(Hwnd window = kNoWindow, int width = 0, int height = 0);
    bool Ended() const { return ended_; }

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    // TRUE when the message was handled and must not be processed further.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // The base exchanges the data into the controls (UpdateData(FALSE)) and returns TRUE.
    virtual BOOL OnInitDialog();
    // The base exchanges the data from the controls and ends with IDOK.
    virtual void OnOK();
    // The base ends with IDCANCEL.
    virtual void OnCancel();
    // A click on a button (or the command of Enter / Esc); the base handles IDOK and IDCANCEL.
    // TRUE when handled.
    virtual BOOL OnCommand(int id);
    // The control id got (gained) or lost the focus.
    virtual void OnFocusChange(int id, bool gained);
    // F1: the base does nothing and returns FALSE.
    virtual BOOL OnHelpInfo();

private:
    friend class CDlgItem;
    struct Control {
        ControlTemplate tmpl;
        std::string text;
        bool enabled = true;
        int limit = 0;  // 0: none
        int sel_start = 0;
        int sel_end = 0;
        int sel_asked = 0;  // how many times a handler set the selection
        CDlgItem item;
    };
    void MoveFocus(int id);
    // The view's header (everything but the controls).
    DialogView Frame() const;
    Control* Find(int id);

    DialogTemplate template_;
    CWnd* parent_;
    std::vector<Control> controls_;
    Rect rect_;
    int focus_id_ = 0;
    bool ended_ = false;
    int result_ = IDCANCEL;
};

// --- the save-file dialog -----------------------------------------------------------------

inline constexpr unsigned OFN_HIDEREADONLY = 0x4;
inline constexpr unsigned OFN_NOCHANGEDIR = 0x8;
inline constexpr unsigned OFN_ENABLEHOOK = 0x20;
inline constexpr unsigned OFN_CREATEPROMPT = 0x2000;
inline constexpr unsigned OFN_EXPLORER = 0x80000;

// The save-file dialog's window as its hook sees it.
class SaveDialogWindow {
public:
    explicit SaveDialogWindow(SaveFileRequest* request) : request_(request) {}
    // The common dialog's set-control-text message; control 1091 is the folder label. TRUE
    // when the control is one the dialog has.
    BOOL SetControlText(int control_id, std::string_view text);

private:
    SaveFileRequest* request_;
};

inline constexpr int kSaveDialogFolderLabel = 1091;

using SaveDialogHook = int (*)(SaveDialogWindow* window, unsigned message, std::intptr_t wparam,
                               std::intptr_t lparam);

struct OPENFILENAME {
    Hwnd hwndOwner = kNoWindow;
    std::vector<FileFilter> filters;
    int nFilterIndex = 1;
    std::string file;            // in: the start name; out: the full path chosen
    std::size_t nMaxFile = 256;  // characters the path may have, its end included
    std::string title;
    // The folder shown when the start name has none; empty: the current directory.
    std::string initial_dir;
    unsigned Flags = 0;
    SaveDialogHook lpfnHook = nullptr;  // called with WM_INITDIALOG when OFN_ENABLEHOOK
};

// Runs the save-file dialog. It shows the start name's folder, or initial_dir for a bare
// name. TRUE when a file was chosen: ofn->file is its full path (a relative answer joined to
// the folder shown) and nFilterIndex the type shown. With OFN_CREATEPROMPT a name where
// nothing is yet is first confirmed in a Yes/No box captioned with the title (by the system's
// dialog itself where the backend shows that one); No returns to the dialog. FALSE when cancelled,
// or when the path has nMaxFile characters or more (the buffer would not hold it); ofn->file is
// then unchanged.
BOOL GetSaveFileName(OPENFILENAME* ofn);

// The create prompt's text for path.
std::string CreatePromptText(std::string_view path);

}  // namespace platform
