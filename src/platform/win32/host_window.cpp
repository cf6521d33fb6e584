// The launching program's window on Windows: a real window, its HWND given in decimal.
#include "platform/host_window.h"

#include "platform/win32/windows_api.h"

namespace platform {

using win32::ToHwnd;

int EnableWindow(Hwnd hwnd, int enable) {
    const HWND window = ToHwnd(hwnd);
    if (hwnd <= 0 || !::IsWindow(window)) {
        return 0;
    }
    ::EnableWindow(window, enable != 0 ? 1 : 0);  // its result is the previous state
    return 1;
}

int SetForegroundWindow(Hwnd hwnd) {
    return hwnd > 0 && ::SetForegroundWindow(ToHwnd(hwnd)) ? 1 : 0;
}

int PostMessageA(Hwnd hwnd, std::uint32_t msg, WParam wparam, LParam lparam) {
    return hwnd > 0 && ::PostMessageA(ToHwnd(hwnd), msg, static_cast<WPARAM>(wparam),
                                      static_cast<LPARAM>(lparam))
               ? 1
               : 0;
}

}  // namespace platform
