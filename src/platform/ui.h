// The user interface: one interface carries every modal interaction of the program (message
// boxes, the progress window, the data-set selection dialogs, the program's own dialogs and the
// save-file dialog). The dialog logic lives above this layer and is the same for every backend;
// a backend only shows what it is given and returns the answer (for a dialog of controls: one
// event at a time, a key, a click or an edited text).
//
// Backends: "console" (interactive, on the terminal), "script" (answers from a file, for
// automation and tests) and, in the Windows build, "win32" (the system's real dialogs). Every
// interaction of every backend is appended to the transcript file named by KAVHJN_TRANSCRIPT, one
// JSON object per line.
//
// Texts handed to the interface are UTF-8; record text in CP932 is converted by the caller.
//
// Errors: the script backend throws UiScriptError when an answer is missing or of the
// wrong kind for the interaction; the message names the interaction. Setting up the
// environment's backend throws UiScriptError too (see MakeUiFromEnvironment).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform {

enum class MbButtons { Ok, YesNo };
enum class MbIcon { None, Exclamation, Information };
// Values as the Windows dialog results.
enum class MbAnswer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageBoxRequest {
    Hwnd owner = kNoWindow;  // the owning window; kNoWindow when none
    std::string caption;
    std::string text;
    MbIcon icon = MbIcon::None;
    MbButtons buttons = MbButtons::Ok;
};

// What a progress window shows after one operation on it.
struct ProgressState {
    enum class Event { Create, Caption, Message, Scale, Foreground, Destroy };
    Event event = Event::Create;
    Hwnd owner = kNoWindow;
    std::string caption;
    std::string message;
    int percent = 0;  // 0 to 100
};

// A data-set selection dialog: the data sets to list, one row each, and the row to preset.
struct SelectRow {
    std::string data_id;
    std::string company_name;
    std::string period;       // "yyyy/mm/dd～yyyy/mm/dd"
    int business_form = 0;    // 2 = individual proprietor
    std::string member_code;  // cooperative edition only; empty otherwise
};

struct SelectRequest {
    Hwnd owner = kNoWindow;
    std::string caption;
    std::vector<SelectRow> rows;
    bool show_member_code = false;  // the member-selection dialog of the cooperative edition
    int preset = -1;                // index of the preset row; -1 when none
};

// How a selection dialog closed: a row chosen, cancelled, or "other" (closed without a
// choice in another way, which the caller treats as neither).
struct SelectAnswer {
    enum class Kind { Chosen, Cancelled, Other };
    Kind kind = Kind::Cancelled;
    int row = -1;  // index into the request's rows when Chosen
};

// Keys a dialog reacts to, with the modifiers held.
enum class DialogKey { Enter, Escape, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12 };
inline constexpr unsigned kModShift = 1;
inline constexpr unsigned kModCtrl = 2;
inline constexpr unsigned kModAlt = 4;

// A control of a dialog as the backend shows it. verb names the control for the user's
// answers ("edit", "browse", "execute", "cancel"); empty when it takes none.
enum class ControlKind { Static, GroupBox, Edit, Button, DefaultButton };

struct ControlView {
    int id = -1;  // -1 for a static text without an id
    ControlKind kind = ControlKind::Static;
    std::string text;  // UTF-8; a '&' marks the next character as the keyboard mnemonic
    bool enabled = true;
    std::string verb;
    int x = 0;  // position in dialog units, for a backend that lays the controls out
    int y = 0;
    int cx = 0;  // size in dialog units
    int cy = 0;
    // The template's styles, for a backend that makes real controls.
    bool tab_stop = false;
    bool border = false;
    bool auto_scroll = false;  // an edit scrolls horizontally as text is typed
    bool align_right = false;  // a static text
    int limit = 0;             // an edit: the characters the user may type; 0 for no limit
    int sel_start = 0;         // an edit: the selection, in characters
    int sel_end = 0;
    int sel_asked = 0;  // an edit: counts the handlers' selections, so that one asked again
                        // (the whole path after a refusal) is shown again
    // What a backend that names the controls in words calls this one: an edit's value
    // ("出力先"); empty: the control's text.
    std::string name = {};
    // A key of the dialog's own that does what the control does (F8 for 実行(F8)), shown
    // beside it; the dialog's handlers take it (PreTranslateMessage).
    std::optional<DialogKey> key = {};
};

// A dialog of controls, in tab order, as it stands when the backend is asked for an event.
struct DialogView {
    Hwnd owner = kNoWindow;   // the parent window
    Hwnd window = kNoWindow;  // the dialog's own window
    std::string kind;         // the transcript kind: "conditions"
    std::string caption;
    std::vector<ControlView> controls;
    int focus_id = 0;  // the control that has the focus; 0 when none
    // The template's font and size in dialog units, and the window's place on the screen in
    // pixels, for a backend that makes a real window.
    std::string font;
    int point_size = 9;
    int cx = 0;
    int cy = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One thing the user did in a dialog: pressed a key, clicked a control, replaced the text of
// an edit control (the edit takes the focus first), moved the focus to a control (with the
// Tab key or the mouse, in a backend with real controls), or closed the window (the system
// menu's close, or the end of the input).
struct DialogEvent {
    enum class Kind { Key, Click, EditText, Focus, Close };
    Kind kind = Kind::Close;
    DialogKey key = DialogKey::Enter;
    unsigned modifiers = 0;  // kModShift | kModCtrl | kModAlt
    int control_id = 0;      // Click, EditText, Focus
    std::string text;        // EditText: the new text
};

// The system's save-file dialog: the file types to offer, the one preset (1-based), the
// proposed name (or path), and the label of its folder box as its hook set it.
struct FileFilter {
    std::string label;    // "中間ファイル(*.xml)"
    std::string pattern;  // "*.xml"
};

struct SaveFileRequest {
    Hwnd owner = kNoWindow;
    std::string title;
    std::vector<FileFilter> filters;
    int filter_index = 1;
    std::string file_name;
    std::string folder_label;    // empty: the system's own
    std::string folder;          // the folder shown, where a bare name typed in it goes
    unsigned flags = 0;          // the OFN_ flags, as Windows numbers them
    std::size_t max_file = 256;  // bytes the chosen path may take, its end included
};

// How the save-file dialog closed: a path chosen (as typed or picked; a bare name is made a
// path in the folder shown by the caller of the interface), or cancelled.
struct SaveFileAnswer {
    bool chosen = false;
    std::string path;
    int filter_index = 1;
};

// The size of the primary screen in pixels.
struct ScreenSize {
    int width = 1920;
    int height = 1080;
};

class UiScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A modal dialog of controls as the interface runs it (the framework's dialog implements it).
class DialogSession {
public:
    // Creates the controls and runs the dialog's initialisation for its window: window is
    // the real window's handle and width x height its size in pixels, or kNoWindow (the
    // session then takes a handle of the interface's own and the size of its template).
    virtual void Start(Hwnd window, int width, int height) = 0;
    // The dialog as its template describes it, before Start: what a backend with real
    // windows builds the window from.
    virtual DialogView TemplateView() const = 0;
    // The controls as they now stand.
    virtual DialogView View() const = 0;
    // Handles one thing the user did.
    virtual void Dispatch(const DialogEvent& event) = 0;
    // True once a handler has ended the dialog.
    virtual bool Ended() const = 0;

protected:
    ~DialogSession() = default;
};

class Ui {
public:
    virtual ~Ui() = default;

    // Shows a modal message box and returns the button chosen.
    virtual MbAnswer ShowMessageBox(const MessageBoxRequest& request) = 0;

    // Shows the state of the (one, modeless) progress window; needs no answer.
    virtual void ShowProgress(const ProgressState& state) = 0;

    // Shows a modal data-set selection dialog and returns how it closed; a Chosen answer
    // always names a row of the request.
    virtual SelectAnswer ShowSelect(const SelectRequest& request) = 0;

    // Runs a modal dialog until a handler ends it. The base starts it with a handle of its
    // own and feeds it ShowDialog's events one at a time; a backend with real windows
    // overrides it to run the system's modal loop.
    virtual void RunDialog(DialogSession& dialog);

    // Shows a dialog of controls and returns the next thing the user did in it. The caller
    // asks again, with the view as it then stands, until the dialog closes. A backend that
    // shows no dialogs answers Close (the base).
    virtual DialogEvent ShowDialog(const DialogView& view);

    // Shows the modal save-file dialog and returns the path chosen, or not chosen when
    // cancelled (the base cancels).
    virtual SaveFileAnswer ShowSaveFile(const SaveFileRequest& request);
    // Whether the save-file dialog itself confirms a new name when request.flags asks for the
    // create prompt (the system's dialog does); otherwise the caller asks in a message box.
    virtual bool SaveFileAsksBeforeCreating() const { return false; }

    // The primary screen's size; the base answers 1920 x 1080.
    virtual ScreenSize GetScreenSize() const { return {}; }

    // A new window handle for a dialog, unique in the process: 0x40000001, 0x40000002, ...
    // (above every process id, which the host stand-in takes for its window).
    Hwnd NewWindowHandle() { return ++last_window_; }

private:
    Hwnd last_window_ = 0x40000000;
};

// The process's user interface, the stand-in for the window system: installed once by the
// program at start (MakeUiFromEnvironment) or by a test. Without one installed, the backend
// the environment asks for is made on first use (errors as MakeUiFromEnvironment). It lives
// until the process ends, so objects destroyed at exit may still use it.
Ui& CurrentUi();
// Installs ui and returns the previous one (null when none was installed). Installing null
// makes the next CurrentUi() build the environment's backend again.
std::unique_ptr<Ui> InstallUi(std::unique_ptr<Ui> ui);

// The backend the environment asks for: KAVHJN_UI=script (answers from the file named by
// KAVHJN_SCRIPT), console (KAVHJN_UI "console", and unset or empty on Linux) or, in the
// Windows build, win32 (unset, empty or "win32"), writing the transcript
// to the file named by KAVHJN_TRANSCRIPT (appended to) when that is set and not empty.
// Errors: throws UiScriptError when KAVHJN_UI names no backend, when KAVHJN_SCRIPT is not
// set or its file cannot be read, or when the transcript file cannot be opened.
std::unique_ptr<Ui> MakeUiFromEnvironment();

}  // namespace platform
