// The receiving end of a launching program's window on Linux (host_window.h), where a window
// is a datagram socket in the user's private runtime folder; a Windows program has real
// windows. Used by the host stand-in and by tests. Linux only.
//
// Errors: Bind answers nullopt when the handle cannot be taken; Receive answers nullopt when
// nothing came in time. Nothing throws.
#pragma once

#include <optional>
#include <string>

#include "platform/host_window.h"
#include "platform/named_marker.h"
#include "platform/window.h"

namespace platform {

// A window's receiving end: binds the window's socket and holds it until destroyed (or the
// process ends, also by a signal: a later Bind of the handle then replaces the socket left
// behind).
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

}  // namespace platform
