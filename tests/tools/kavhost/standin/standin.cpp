// A stand-in for the component, for the tests of kavhost: it records the arguments it was
// given and the results of its window calls in $KAVHOST_STANDIN_RECORD, and, when
// $KAVHOST_STANDIN_CODE is set, does what the component does at its end on the window of
// the launch string "HANDLE,MSG,FN,...": disable, foreground, enable, post (MSG, FN, CODE).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/host_window.h"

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
    const int disabled = platform::EnableWindow(hwnd, 0);
    const int foreground = platform::SetForegroundWindow(hwnd);
    const int enabled = platform::EnableWindow(hwnd, 1);
    const int posted = platform::PostMessageA(hwnd, msg, fn, std::atol(code));
    record << "results " << disabled << foreground << enabled << posted << "\n";
    return 0;
}
