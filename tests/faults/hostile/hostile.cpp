// What a hostile local user tries against the program's markers and host windows, for the
// tests that run it as another user:
//
//   kav_hostile bind ADDRESS...        binds a datagram socket at each address and prints
//                                      "bound" or "refused" per address, then waits to be killed
//   kav_hostile take NAME              takes the named marker as the program would; prints
//                                      "held" or "refused", then waits to be killed
//   kav_hostile send ADDRESS TEXT N    sends TEXT N times; prints how many were sent
//
// An ADDRESS starting with '@' is in the abstract namespace, any other a file path.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/named_marker.h"

namespace {

struct Address {
    sockaddr_un addr{};
    socklen_t length = 0;
};

Address Parse(const std::string& text) {
    Address address;
    address.addr.sun_family = AF_UNIX;
    const std::size_t size = std::min(text.size(), sizeof address.addr.sun_path - 1);
    std::memcpy(address.addr.sun_path, text.data(), size);
    if (text[0] == '@') {
        address.addr.sun_path[0] = '\0';
        address.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
    } else {
        address.length = sizeof address.addr;
    }
    return address;
}

[[noreturn]] void WaitToBeKilled() {
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "bind") {
        for (std::size_t i = 1; i < args.size(); ++i) {
            const Address address = Parse(args[i]);
            const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
            const bool bound =
                ::bind(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) == 0;
            std::printf("%s\n", bound ? "bound" : "refused");
        }
        WaitToBeKilled();
    }
    if (args.size() == 2 && args[0] == "take") {
        static platform::NamedMarker marker = platform::NamedMarker::Create(args[1]);
        std::printf("%s\n", marker ? "held" : "refused");
        WaitToBeKilled();
    }
    if (args.size() == 4 && args[0] == "send") {
        const Address address = Parse(args[1]);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        long sent = 0;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.addr), address.length) == 0) {
            for (long i = 0; i < std::atol(args[3].c_str()); ++i) {
                sent += ::send(fd, args[2].data(), args[2].size(), MSG_DONTWAIT) > 0 ? 1 : 0;
            }
        }
        std::printf("%ld\n", sent);
        return 0;
    }
    std::fprintf(stderr, "usage: kav_hostile bind ADDRESS... | take NAME | send ADDRESS TEXT N\n");
    return 64;
}
