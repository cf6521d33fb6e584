// The launching program's window, reached by its handle: enabling, bringing to the
// foreground and posting a message. On Windows the handle is a real HWND and the calls are
// the system's. On Linux a window is the Unix datagram socket "window-<handle>" (handle in
// decimal) in the user's private runtime folder (PrivateRuntimeFolder in files.h), bound by
// the program that owns the window, which no other user can reach; each call sends it one text
// datagram: "disable", "enable", "foreground" or "post MSG WPARAM LPARAM" (decimal, MSG
// unsigned, WPARAM and LPARAM signed). The receiving end (posix/host_window_endpoint.h) takes
// a datagram only from a process of its own user (the kernel's sender credentials).
//
// Errors: a handle that is not positive, or that no live window of this user holds, makes a
// call fail quietly with 0, as a stale handle does on Windows. A window whose queue stays full
// for two seconds counts as gone too; the calls never block longer than that.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform {

// wParam and lParam of a posted message: signed, as wide as a pointer.
using WParam = std::int64_t;
using LParam = std::int64_t;

// Sends "disable" (enable 0) or "enable" (enable non-zero). Returns 1 when the window got
// it, 0 when there is no such window. Unlike Windows, the result does not tell the window's
// previous state: only the window knows it.
int EnableWindow(Hwnd hwnd, int enable);

// Sends "foreground". Returns 1 when the window got it, 0 when there is no such window.
int SetForegroundWindow(Hwnd hwnd);

// Sends "post MSG WPARAM LPARAM". Returns 1 when the message was queued for the window,
// 0 when there is no such window.
int PostMessageA(Hwnd hwnd, std::uint32_t msg, WParam wparam, LParam lparam);

}  // namespace platform
