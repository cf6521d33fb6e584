// The common library's progress window: a modeless window with a caption, one line of
// message and a percentage scale, shown over the user interface (platform/ui.h). Every
// operation on a shown window sends the whole current state to CurrentUi().ShowProgress,
// with the parent's handle (taken at construction) as owner.
//
// Calls before Create or after the window is gone only update the state kept for the next
// Create; nothing is shown for them. Texts are UTF-8.
// Errors: none reported; a progress window needs no answer.
#pragma once

#include "platform/ui.h"
#include "platform/window.h"

namespace hostlib {

class CScaleDlg {
public:
    // parent: the window the progress window belongs to; null for none. Only its handle is
    // kept, so the window object need not outlive this one.
    explicit CScaleDlg(const platform::CWnd* parent);
    // Destroys the window when it is still shown.
    ~CScaleDlg();
    CScaleDlg(const CScaleDlg&) = delete;
    CScaleDlg& operator=(const CScaleDlg&) = delete;

    // The host library's two window settings (this program passes 2, 1). The interface
    // shows every progress window alike, so they are only kept (mode(), flags()).
    // Returns 0, the library's success.
    short Init(short mode, int flags);

    // Shows the window (Create event). Returns 1; a window already shown stays as it is.
    int Create();
    // Sets the caption (Caption event); null is the empty text.
    void SetWindowText(const char* utf8);
    // Sets the message line (Message event); null is the empty text.
    void DispMessage(const char* utf8);
    // Sets the scale to percent clamped to 0..100 (Scale event).
    void DispScale(short percent);
    // Brings the window to the front (Foreground event). Returns 1 when shown, else 0.
    int SetForegroundWindow();
    // Ends the window's work: destroys the window when it is shown.
    void Term();
    // Destroys the window (Destroy event, sent once however Term and DestroyWindow are
    // combined). Returns 1 when a shown window was destroyed, 0 when none was shown.
    int DestroyWindow();

    bool shown() const { return shown_; }
    short mode() const { return mode_; }
    int flags() const { return flags_; }
    // What the window shows (or would show once created).
    const platform::ProgressState& state() const { return state_; }

private:
    // Sends the current state as event when the window is shown.
    void Send(platform::ProgressState::Event event);
    // Sends the current state as event.
    void Notify(platform::ProgressState::Event event) const;

    platform::ProgressState state_;
    bool shown_ = false;
    short mode_ = 0;
    int flags_ = 0;
};

}  // namespace hostlib
