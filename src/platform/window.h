// Windows and window handles. A window handle is a positive number; 0 stands for no window.
// The launching program's window is reached by its handle only (see host_window.h).
#pragma once

#include <cstdint>

namespace platform {

using Hwnd = std::int32_t;
inline constexpr Hwnd kNoWindow = 0;

// The framework's window object for a handle: what dialogs and the progress window take as
// their parent.
class CWnd {
public:
    CWnd() = default;
    explicit CWnd(Hwnd hwnd) : m_hWnd(hwnd) {}
    Hwnd GetSafeHwnd() const { return m_hWnd; }

    Hwnd m_hWnd = kNoWindow;
};

}  // namespace platform
