#include "platform/posix/host_window_endpoint.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace platform {

namespace {

// How long a sender waits for room in a window's queue before giving up.
constexpr int kSendTimeoutSeconds = 2;
// Datagrams longer than this are dropped; the texts the calls send are far shorter.
constexpr std::size_t kMaxDatagram = 4096;

// The socket file of a handle's window and its address.
struct WindowAddress {
    std::string path;
    sockaddr_un addr{};
};

std::optional<WindowAddress> AddressOf(Hwnd hwnd) {
    if (hwnd <= 0) {
        return std::nullopt;
    }
    const std::optional<std::string> folder = PrivateRuntimeFolder();
    if (!folder) {
        return std::nullopt;
    }
    WindowAddress address;
    address.path = JoinPath(*folder, "window-" + std::to_string(hwnd));
    address.addr.sun_family = AF_UNIX;
    if (address.path.size() + 1 > sizeof(address.addr.sun_path)) {
        return std::nullopt;  // a runtime folder too deep for a socket name
    }
    std::memcpy(address.addr.sun_path, address.path.c_str(), address.path.size() + 1);
    return address;
}

const sockaddr* Raw(const WindowAddress& address) {
    return reinterpret_cast<const sockaddr*>(&address.addr);
}

// The lock that makes one process the holder of a handle, and its file (named_marker.h).
std::string HoldName(Hwnd hwnd) {
    return "window-" + std::to_string(hwnd);
}
std::string HoldPath(const std::string& folder, const std::string& hold_name) {
    return JoinPath(folder, "marker-" + hold_name);
}

// Removes what the windows of holders that ended (killed ones) left in the folder: the marker
// file and the socket of each handle whose marker nobody holds, taken while they are removed,
// so that a new holder of the handle is never disturbed.
void RemoveStaleWindows(const std::string& folder, Hwnd own) {
    constexpr std::string_view kPrefix = "marker-window-";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> handles;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.starts_with(kPrefix) && name.size() > kPrefix.size() &&
            name.find_first_not_of("0123456789", kPrefix.size()) == std::string_view::npos) {
            handles.emplace_back(name.substr(kPrefix.size()));
        }
    }
    ::closedir(dir);
    for (const std::string& handle : handles) {
        if (handle == std::to_string(own)) {
            continue;
        }
        NamedMarker stale = NamedMarker::Create("window-" + handle);
        if (!stale) {
            continue;  // a live window, or one being made
        }
        ::unlink(JoinPath(folder, "window-" + handle).c_str());
        ::unlink(HoldPath(folder, "window-" + handle).c_str());
    }
}

// Closes a descriptor at the end of a scope.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

// Sends one datagram to the window; 1 when it was queued there, 0 otherwise.
int SendToWindow(Hwnd hwnd, const std::string& text) {
    const auto address = AddressOf(hwnd);
    if (!address) {
        return 0;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    FdCloser closer(fd);
    timeval timeout{kSendTimeoutSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, Raw(*address), sizeof address->addr) != 0) {
        return 0;  // no such window, or one left behind by a holder that ended
    }
    ssize_t sent;
    do {
        sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(text.size()) ? 1 : 0;
}

// The sender's user id of a received message; nullopt when the kernel gave none.
std::optional<uid_t> SenderUid(msghdr& message) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS &&
            c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            return credentials.uid;
        }
    }
    return std::nullopt;
}

}  // namespace

int EnableWindow(Hwnd hwnd, int enable) {
    return SendToWindow(hwnd, enable != 0 ? "enable" : "disable");
}

int SetForegroundWindow(Hwnd hwnd) {
    return SendToWindow(hwnd, "foreground");
}

int PostMessageA(Hwnd hwnd, std::uint32_t msg, WParam wparam, LParam lparam) {
    return SendToWindow(hwnd, "post " + std::to_string(msg) + " " + std::to_string(wparam) + " " +
                                  std::to_string(lparam));
}

std::optional<HostWindowEndpoint> HostWindowEndpoint::Bind(Hwnd hwnd) {
    const auto address = AddressOf(hwnd);
    if (!address) {
        return std::nullopt;
    }
    NamedMarker hold = NamedMarker::Create(HoldName(hwnd));
    if (!hold) {
        return std::nullopt;  // a live window has the handle
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // Holding the handle's lock, a socket file there is one whose holder ended.
    ::unlink(address->path.c_str());
    const int on = 1;
    if (::bind(fd, Raw(*address), sizeof address->addr) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    const std::string folder = address->path.substr(0, address->path.rfind(kPathSeparator));
    RemoveStaleWindows(folder, hwnd);
    return HostWindowEndpoint(hwnd, std::move(hold), address->path,
                              HoldPath(folder, HoldName(hwnd)), fd);
}

HostWindowEndpoint::HostWindowEndpoint(Hwnd hwnd, NamedMarker hold, std::string path,
                                       std::string hold_path, int fd)
    : hwnd_(hwnd),
      hold_(std::move(hold)),
      path_(std::move(path)),
      hold_path_(std::move(hold_path)),
      fd_(fd) {}

HostWindowEndpoint::HostWindowEndpoint(HostWindowEndpoint&& other) noexcept
    : hwnd_(std::exchange(other.hwnd_, kNoWindow)),
      hold_(std::move(other.hold_)),
      path_(std::move(other.path_)),
      hold_path_(std::move(other.hold_path_)),
      fd_(std::exchange(other.fd_, -1)) {}

HostWindowEndpoint& HostWindowEndpoint::operator=(HostWindowEndpoint&& other) noexcept {
    if (this != &other) {
        Close();
        hwnd_ = std::exchange(other.hwnd_, kNoWindow);
        hold_ = std::move(other.hold_);
        path_ = std::move(other.path_);
        hold_path_ = std::move(other.hold_path_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HostWindowEndpoint::~HostWindowEndpoint() {
    Close();
}

void HostWindowEndpoint::Close() {
    if (fd_ >= 0) {
        // Still holding the handle: the socket and the marker's file are ours to remove.
        ::unlink(path_.c_str());
        ::unlink(hold_path_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
    hold_.Close();
}

std::optional<std::string> HostWindowEndpoint::Receive(int timeout_ms) {
    if (fd_ < 0) {
        return std::nullopt;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd waiting{fd_, POLLIN, 0};
        const int ready =
            ::poll(&waiting, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char buffer[kMaxDatagram];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec part{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::nullopt;
        }
        const bool whole = (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
        if (whole && SenderUid(message) == ::getuid()) {
            return std::string(buffer, static_cast<std::size_t>(n));
        }
        // Another user's datagram, or an overlong one: dropped, and the wait goes on.
    }
}

}  // namespace platform
