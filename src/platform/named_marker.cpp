#include "platform/named_marker.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace platform {

namespace {

// Longest marker name accepted; with the prefix it stays well inside sun_path.
constexpr std::size_t kMaxNameBytes = 80;

struct MarkerAddress {
    sockaddr_un addr{};
    socklen_t length = 0;
};

// The abstract address of the marker name for this user; nullopt for an unusable name.
std::optional<MarkerAddress> AddressOf(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes || name.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string full = "kavmarker-" + std::to_string(::getuid()) + "-" + std::string(name);
    MarkerAddress address;
    address.addr.sun_family = AF_UNIX;
    // sun_path[0] stays NUL: the abstract namespace, released by the kernel with the socket.
    std::memcpy(address.addr.sun_path + 1, full.data(), full.size());
    address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
    return address;
}

}  // namespace

bool NamedMarker::Open(std::string_view name) {
    const auto address = AddressOf(name);
    if (!address) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Connecting a datagram socket only looks the name up; the holder sees nothing.
    const int result =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address->addr), address->length);
    const int error = errno;
    ::close(fd);
    // EPROTOTYPE: the name is held, by a socket of another type.
    return result == 0 || error == EPROTOTYPE;
}

NamedMarker NamedMarker::Create(std::string_view name) {
    const auto address = AddressOf(name);
    if (!address) {
        return NamedMarker();
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return NamedMarker();
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address->addr), address->length) != 0) {
        ::close(fd);  // EADDRINUSE: someone holds it already
        return NamedMarker();
    }
    return NamedMarker(fd);
}

NamedMarker::NamedMarker(NamedMarker&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

NamedMarker& NamedMarker::operator=(NamedMarker&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

NamedMarker::~NamedMarker() {
    Close();
}

void NamedMarker::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
