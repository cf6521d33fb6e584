/*
 * Keeps the progress window's state and passes a snapshot of it to the user interface. The setters
 * change state_ first and then call Send, which drops the event unless shown_ is set; Create sets
 * that flag and DestroyWindow clears it.
 */
#include "hostlib/scale_dlg.h"

#include <algorithm>

namespace hostlib {

using Event = platform::ProgressState::Event;

CScaleDlg::CScaleDlg(const platform::CWnd* parent) {
    state_.owner = parent != nullptr ? parent->GetSafeHwnd() : platform::kNoWindow;
}

CScaleDlg::~CScaleDlg() {
    try {
        DestroyWindow();
    } catch (...) {
        // A destructor must not throw; the window is gone for this program either way.
    }
}

short CScaleDlg::Init(short mode, int flags) {
    mode_ = mode;
    flags_ = flags;
    return 0;
}

int CScaleDlg::Create() {
    if (!shown_) {
        // Set before Send, which would otherwise drop the Create event.
        shown_ = true;
        Send(Event::Create);
    }
    return 1;
}

void CScaleDlg::SetWindowText(const char* utf8) {
    state_.caption = utf8 != nullptr ? utf8 : "";
    Send(Event::Caption);
}

void CScaleDlg::DispMessage(const char* utf8) {
    state_.message = utf8 != nullptr ? utf8 : "";
    Send(Event::Message);
}

void CScaleDlg::DispScale(short percent) {
    state_.percent = std::clamp<int>(percent, 0, 100);
    Send(Event::Scale);
}

int CScaleDlg::SetForegroundWindow() {
    Send(Event::Foreground);
    return shown_ ? 1 : 0;
}

void CScaleDlg::Term() {
    DestroyWindow();
}

int CScaleDlg::DestroyWindow() {
    if (!shown_) {
        return 0;
    }
    shown_ = false;  // gone even when showing the event fails
    // Calls Notify directly because shown_ is already false and Send would drop the event.
    Notify(Event::Destroy);
    return 1;
}

void CScaleDlg::Send(Event event) {
    if (shown_) {
        Notify(event);
    }
}

void CScaleDlg::Notify(Event event) const {
    // The event goes into a copy, so state_ holds no trace of which event was sent last.
    platform::ProgressState state = state_;
    state.event = event;
    platform::CurrentUi().ShowProgress(state);
}

}  // namespace hostlib
