/*
 * Carries short text commands to a window over Unix datagram sockets. The sending calls format a
 * text and hand it to SendToWindow, which opens a socket for that one datagram and closes it
 * again. On the other side HostWindowEndpoint binds the address and Receive returns the texts one
 * by one. Both sides derive the address from the user id and the handle, so the endpoint must be
 * bound under the same user before anything is sent; otherwise the send returns 0.
 */
#include "platform/host_window.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

namespace platform {

namespace {

// How long a sender waits for room in a window's queue before giving up.
constexpr int kSendTimeoutSeconds = 2;
// Datagrams longer than this are cut; the texts the calls send are far shorter.
constexpr std::size_t kMaxDatagram = 4096;

// The abstract address of a name, and the length to pass with it.
struct AbstractAddress {
    sockaddr_un addr{};
    socklen_t length = 0;
};

std::optional<AbstractAddress> MakeAddress(const std::string& name) {
    AbstractAddress address;
    address.addr.sun_family = AF_UNIX;
    // The extra byte is the leading NUL. A name that does not fit is refused, since a cut one
    // could match another window's.
    if (name.size() + 1 > sizeof(address.addr.sun_path)) {
        return std::nullopt;
    }
    // sun_path[0] stays NUL: the abstract namespace, which vanishes with its holder.
    std::memcpy(address.addr.sun_path + 1, name.data(), name.size());
    // In the abstract namespace every byte within the length belongs to the name, so the unused
    // tail of sun_path must stay out. For "abc" that is the offset of sun_path plus 4.
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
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
    if (hwnd <= 0) {
        return 0;
    }
    const auto address = MakeAddress(HostWindowSocketName(hwnd));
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
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address->addr), address->length) != 0) {
        return 0;  // no such window
    }
    ssize_t sent;
    do {
        sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // A full queue ends the wait with an error other than EINTR, so it leaves the loop and gives 0
    // here.
    return sent == static_cast<ssize_t>(text.size()) ? 1 : 0;
}

}  // namespace

std::string HostWindowSocketName(Hwnd hwnd) {
    // User 1000 and handle 42 give "kavhost-1000-42". Sender and endpoint must agree on this form
    // exactly.
    return "kavhost-" + std::to_string(::getuid()) + "-" + std::to_string(hwnd);
}

int EnableWindow(Hwnd hwnd, int enable) {
    return SendToWindow(hwnd, enable != 0 ? "enable" : "disable");
}

int SetForegroundWindow(Hwnd hwnd) {
    return SendToWindow(hwnd, "foreground");
}

int PostMessageA(Hwnd hwnd, std::uint32_t msg, WParam wparam, LParam lparam) {
    // Message 16 with 0 and -1 is sent as "post 16 0 -1".
    return SendToWindow(hwnd, "post " + std::to_string(msg) + " " + std::to_string(wparam) + " " +
                                  std::to_string(lparam));
}

std::optional<HostWindowEndpoint> HostWindowEndpoint::Bind(Hwnd hwnd) {
    if (hwnd <= 0) {
        return std::nullopt;
    }
    const auto address = MakeAddress(HostWindowSocketName(hwnd));
    if (!address) {
        return std::nullopt;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    // Binding fails when the name is already held, so a handle has one endpoint at a time. No
    // object owns the descriptor yet, so it is closed by hand.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address->addr), address->length) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return HostWindowEndpoint(hwnd, fd);
}

// The source is left with -1, so its destructor does not close the descriptor that moved here.
HostWindowEndpoint::HostWindowEndpoint(HostWindowEndpoint&& other) noexcept
    : hwnd_(std::exchange(other.hwnd_, kNoWindow)), fd_(std::exchange(other.fd_, -1)) {}

HostWindowEndpoint& HostWindowEndpoint::operator=(HostWindowEndpoint&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        hwnd_ = std::exchange(other.hwnd_, kNoWindow);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

HostWindowEndpoint::~HostWindowEndpoint() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Nullopt means a timeout, a failure or an endpoint that was moved from; an empty datagram gives
// an empty string. A negative timeout waits without limit.
std::optional<std::string> HostWindowEndpoint::Receive(int timeout_ms) {
    if (fd_ < 0) {
        return std::nullopt;
    }
    pollfd waiting{fd_, POLLIN, 0};
    int ready;
    do {
        // An interrupted wait starts again with the full timeout, so signals can make it last
        // longer than timeout_ms.
        ready = ::poll(&waiting, 1, timeout_ms);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return std::nullopt;
    }
    char buffer[kMaxDatagram];
    ssize_t n;
    do {
        // Should the datagram be gone by now, this returns at once instead of blocking past the
        // timeout.
        n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(n));
}

}  // namespace platform
