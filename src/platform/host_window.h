// The launching program's window, reached by its handle: enabling, bringing to the
// foreground and posting a message. On Windows the handle is a real HWND and the calls are
// the system's. On Linux a window is the Unix datagram socket "window-<handle>" (handle in
// decimal) in the user's private runtime folder (PrivateRuntimeFolder in files.h), bound by
// the program that owns the window, which no other user can reach; each call sends it one text
// datagram: "disable", "enable", "foreground" or "post MSG WPARAM LPARAM" (decimal, MSG
// unsigned, WPARAM and LPARAM signed). The receiving end takes a datagram only from a process
// of its own user (the kernel's sender credentials).
//
// Errors: a handle that is not positive, or that no live window of this user holds, makes a
// call fail quietly with 0, as a stale handle does on Windows. A window whose queue stays full
// for two seconds counts as gone too; the calls never block longer than that.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/named_marker.h"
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

#ifndef _WIN32
// The receiving end of a window (Linux; a Windows program has real windows): binds the
// window's socket and holds it until destroyed (or the process ends, also by a signal: a later
// Bind of the handle then replaces the socket left behind). Used by the host stand-in and by
// tests.
class HostWindowEndpoint {
public:
    // Binds the socket of hwnd. nullopt when hwnd is not positive, a live window holds the
    // handle, or there is no private runtime folder. What windows of holders that ended left in
    // the folder is removed.
    static std::optional<HostWindowEndpoint> Bind(Hwnd hwnd);

    HostWindowEndpoint(HostWindowEndpoint&& other) noexcept;
    HostWindowEndpoint& operator=(HostWindowEndpoint&& other) noexcept;
    HostWindowEndpoint(const HostWindowEndpoint&) = delete;
    HostWindowEndpoint& operator=(const HostWindowEndpoint&) = delete;
    ~HostWindowEndpoint();

    Hwnd hwnd() const { return hwnd_; }

    // Waits at most timeout_ms for a datagram of this user and returns its text; nullopt
    // when none came in time (a timeout of 0 only takes one already queued). Datagrams of
    // other users and ones longer than the calls send (4096 bytes) are dropped unread.
    std::optional<std::string> Receive(int timeout_ms);

private:
    HostWindowEndpoint(Hwnd hwnd, NamedMarker hold, std::string path, std::string hold_path,
                       int fd);
    void Close();

    Hwnd hwnd_ = kNoWindow;
    NamedMarker hold_;       // the handle's lock: its holder alone may bind or remove the socket
    std::string path_;       // the socket file, removed when the window closes
    std::string hold_path_;  // the lock's file, removed with it
    int fd_ = -1;
};
#endif

}  // namespace platform
