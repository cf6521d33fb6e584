// A stand-in for the component, for the tests of kavhost: it records the arguments it was
// given and the results of its window calls in $KAVHOST_STANDIN_RECORD, and, when
// $KAVHOST_STANDIN_CODE is set, does what the component does at its end on the window of
// the launch string "HANDLE,MSG,FN,...": disable, foreground, enable, post (MSG, FN, CODE).
// With $KAVHOST_STANDIN_NOISE set to N it first sends the window texts that are no window call,
// then N times "foreground", straight to the window's socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "platform/host_window.h"

namespace {

// Sends each text as it is, count times over, to the socket of the window hwnd.
void SendRaw(platform::Hwnd hwnd, std::initializer_list<std::string> texts, long count) {
    const std::string path =
        platform::PrivateRuntimeFolder().value_or("") + "/window-" + std::to_string(hwnd);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        for (long i = 0; i < count; ++i) {
            for (const std::string& text : texts) {
                (void)!::send(fd, text.data(), text.size(), 0);
            }
        }
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    const char* record_path = std::getenv("KAVHOST_STANDIN_RECORD");
    std::ofstream record(record_path != nullptr ? record_path : "/dev/null");
    record << "argc " << argc << "\n";
    for (int i = 1; i < argc; ++i) {
        record << "arg " << argv[i] << "\n";
    }
    const char* code = std::getenv("KAVHOST_STANDIN_CODE");
    if (code == nullptr || argc < 2) {
        return 0;
    }
    // The launch string's first three fields, read as the component reads them.
    const std::string launch = argv[1];
    const auto first = launch.find(',');
    const auto second = launch.find(',', first + 1);
    const auto hwnd = static_cast<platform::Hwnd>(std::atol(launch.c_str()));
    const auto msg = static_cast<std::uint32_t>(std::atol(launch.c_str() + first + 1));
    const auto fn = static_cast<std::int16_t>(std::atoi(launch.c_str() + second + 1));
    if (const char* noise = std::getenv("KAVHOST_STANDIN_NOISE")) {
        SendRaw(
            hwnd,
            {"", "hello", "post", "post 33000 1", "post 33000 1 0 0", "post  33000 1 0",
             "post x 1 0", "post 33000 1 0x1", "post -1 1 0", "enable ", std::string(5000, 'p')},
            1);
        SendRaw(hwnd, {"foreground"}, std::atol(noise));
    }
    const int disabled = platform::EnableWindow(hwnd, 0);
    const int foreground = platform::SetForegroundWindow(hwnd);
    const int enabled = platform::EnableWindow(hwnd, 1);
    const int posted = platform::PostMessageA(hwnd, msg, fn, std::atol(code));
    record << "results " << disabled << foreground << enabled << posted << "\n";
    return 0;
}
