// The Windows API for the Windows implementations of the platform services. The framework
// names of this project (MessageBox, GetSaveFileName, SetCurrentDirectory, TRUE, IDOK,
// WM_KEYDOWN, ...) are macros in <windows.h>; this header includes it and undefines those,
// so that our declarations and the API can be used in one translation unit. Include it
// after the platform headers; where a Windows constant was undefined, use ours (the values
// are the same) or the literal. Further API headers (commdlg.h, commctrl.h) go before it,
// after <windows.h>, so that their clashing macros are undefined too.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef TRUE
#undef FALSE
#undef IDOK
#undef IDCANCEL
#undef IDC_STATIC
#undef WS_DISABLED
#undef WS_TABSTOP
#undef WS_BORDER
#undef ES_AUTOHSCROLL
#undef SS_RIGHT
#undef WM_KEYDOWN
#undef WM_INITDIALOG
#undef VK_RETURN
#undef VK_ESCAPE
#undef VK_F1
#undef VK_F8
#undef OFN_HIDEREADONLY
#undef OFN_NOCHANGEDIR
#undef OFN_ENABLEHOOK
#undef OFN_CREATEPROMPT
#undef OFN_EXPLORER
#undef OPENFILENAME
#undef MessageBox
#undef GetSaveFileName
#undef SetCurrentDirectory
#undef SetWindowText
#undef GetWindowText
#undef CreateDirectory
#undef GetEnvironmentVariable
#undef PostMessage
#undef GetMessage
#undef DispatchMessage
#undef LoadString
#undef GetPrivateProfileString
#undef DrawText

#include <cstdint>

#include "platform/window.h"

namespace platform::win32 {

// Our window handle as the system's, and back. Window handles are 32-bit values on 64-bit
// Windows too (so that 32- and 64-bit programs can share them), sign-extended to a pointer.
inline HWND ToHwnd(Hwnd handle) {
    return reinterpret_cast<HWND>(static_cast<std::intptr_t>(handle));
}

inline Hwnd FromHwnd(HWND window) {
    return static_cast<Hwnd>(reinterpret_cast<std::intptr_t>(window));
}

// The window an owner handle names; null when it names none (no owner, or a stale handle).
inline HWND OwnerWindow(Hwnd owner) {
    HWND window = ToHwnd(owner);
    return owner != kNoWindow && ::IsWindow(window) ? window : nullptr;
}

}  // namespace platform::win32
