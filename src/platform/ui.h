// The user interface: one interface carries every modal interaction of the program (message
// boxes, the progress window, the data-set selection dialogs; the conditions and save-file
// dialogs come with the parts that need them). The dialog logic lives above this layer and is the
// same for every backend; a backend only shows what it is given and returns the answer.
//
// Backends: "console" (interactive, on the terminal) and "script" (answers from a file, for
// automation and tests). Every interaction of every backend is appended to the transcript
// file named by KAVHJN_TRANSCRIPT, one JSON object per line.
//
// Texts handed to the interface are UTF-8; record text in CP932 is converted by the caller.
//
// Errors: the script backend throws UiScriptError when an answer is missing or of the
// wrong kind for the interaction; the message names the interaction. Setting up the
// environment's backend throws UiScriptError too (see MakeUiFromEnvironment).
#pragma once

#include <cstdint>
#include <memory>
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

class UiScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
// KAVHJN_SCRIPT) or console (KAVHJN_UI unset, empty or "console"), writing the transcript
// to the file named by KAVHJN_TRANSCRIPT (appended to) when that is set and not empty.
// Errors: throws UiScriptError when KAVHJN_UI names no backend, when KAVHJN_SCRIPT is not
// set or its file cannot be read, or when the transcript file cannot be opened.
std::unique_ptr<Ui> MakeUiFromEnvironment();

}  // namespace platform
