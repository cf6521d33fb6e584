// The progress window of the win32 backend: a popup with a caption, the message line and a
// common-controls progress bar, centred on the screen and not closable by the user; the
// messages waiting for the thread are handled after each change, so that it is drawn while the
// program works. Internal to the platform library, Windows only.
//
// Errors: none; a window that cannot be made is not shown.
#pragma once

#include <memory>
#include <type_traits>

#include "platform/ui.h"
#include "platform/win32/windows_api.h"

namespace platform::win32 {

class ProgressWindow {
public:
    // Shows the window as state says: made on the first event, changed by each, destroyed by
    // Destroy; Foreground also brings it to the front.
    void Show(const ProgressState& state);

private:
    struct WindowCloser {
        void operator()(HWND window) const { ::DestroyWindow(window); }
    };
    using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowCloser>;
    struct FontDeleter {
        void operator()(HFONT font) const { ::DeleteObject(font); }
    };
    using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

    bool Make(Hwnd owner);

    FontHandle font_;
    WindowHandle progress_;  // the progress window while it is shown; its children go with it
    HWND progress_text_ = nullptr;
    HWND progress_bar_ = nullptr;
};

}  // namespace platform::win32
