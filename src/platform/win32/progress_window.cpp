/*
 * Applies one progress state at a time to a popup that is built on demand and kept between calls.
 * Show either drops the window or has Make build it if there is none, writes the caption, message
 * and percentage into it, and then handles the thread's waiting messages. Whether progress_ holds
 * a window decides if Make runs, and the raw handles of the two child controls are usable only
 * while it does. The font is kept apart from the window, so a later window reuses it.
 */
#include "platform/win32/progress_window.h"

#include "platform/win32/wide_text.h"

#include <commctrl.h>

namespace platform::win32 {
namespace {

constexpr const wchar_t* kProgressClass = L"KavScaleWindow";
constexpr int kProgressWidth = 420;
constexpr int kProgressHeight = 130;

LRESULT CALLBACK ProgressProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // DefWindowProcW would answer WM_CLOSE by destroying the window, and progress_ would be left
    // holding a dead handle.
    if (message == WM_CLOSE) {
        return 0;  // the work ends the window, not the user
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

// Handles the system's messages waiting for the thread, so that a window shown while the
// program works is drawn and answers.
void PumpMessages() {
    MSG msg;
    // The null window filter takes messages for every window of the thread, so handlers of the
    // program's other windows can run inside Show.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

}  // namespace

void ProgressWindow::Show(const ProgressState& state) {
    using Event = ProgressState::Event;
    // Tested before Make, so that Destroy with no window shown does not build one. The child
    // handles keep their old values, but nothing reads them until Make has set them again.
    if (state.event == Event::Destroy) {
        progress_.reset();
        PumpMessages();
        return;
    }
    // After a failure progress_ stays empty, so the next event tries again.
    if (!progress_ && !Make(state.owner)) {
        return;
    }
    HWND window = progress_.get();
    ::SetWindowTextW(window, Wide(state.caption).c_str());
    ::SetWindowTextW(progress_text_, Wide(state.message).c_str());
    ::SendMessageW(progress_bar_, PBM_SETPOS, static_cast<WPARAM>(state.percent), 0);
    if (state.event == Event::Foreground) {
        ::SetForegroundWindow(window);
    }
    ::UpdateWindow(window);
    PumpMessages();
}

// The progress window, centred on the screen: the message line above a progress bar.
bool ProgressWindow::Make(Hwnd owner) {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &ProgressProc;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT));
    // A class brush can be given as a system colour index plus one, which keeps index 0 apart from
    // a null brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kProgressClass;
    ::RegisterClassExW(&window_class);  // fails harmlessly when already registered

    // On a 1920 by 1080 primary screen this gives x = 750 and y = 475.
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
    // Leaves a margin of 16 on each side: a client width of 400 gives controls 368 wide.
    const int inner = client.right - 32;
    progress_text_ = ::CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 16,
                                       14, inner, 20, progress_.get(), nullptr, instance, nullptr);
    progress_bar_ =
        ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | PBS_SMOOTH, 16, 44,
                          inner, 22, progress_.get(), nullptr, instance, nullptr);
    ::SendMessageW(progress_bar_, PBM_SETRANGE32, 0, 100);
    if (!font_) {
        HDC screen = ::GetDC(nullptr);
        // Nine points in pixels: at 96 dpi MulDiv gives 12, so height is -12. The minus sign asks
        // for character height instead of cell height.
        const int height = -::MulDiv(9, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
        ::ReleaseDC(nullptr, screen);
        font_.reset(::CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET,
                                  OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                  FIXED_PITCH | FF_MODERN, Wide("ＭＳ ゴシック").c_str()));
    }
    ::SendMessageW(progress_text_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), 0);
    return true;
}

}  // namespace platform::win32
