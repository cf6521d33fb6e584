// kavhost for Windows (DA12.EXE): a stand-in for the bookkeeping product that launches the
// component. It makes a real top-level window, starts the component of its own folder with
// the launch string "HWND,N,F,P" (its window's handle in decimal), and prints, one line each
// and in order, what the component does to the window: "disable" and "enable" (WM_ENABLE),
// "foreground" (the window activated) and "post MSG WPARAM LPARAM" (a message of WM_USER or
// above posted to it; decimal, WPARAM and LPARAM signed). It ends when the component has
// ended and exits with the lParam of the last posted message.
//
//   DA12.EXE [--msg N] [--fn F] [--path P] [--launch TEXT] [--program PATH]
//
// Options, defaults and exit status as the Linux kavhost: 3 when no message arrived (also
// when the child could not be started), 4 when its lParam is no exit status (outside 0-255),
// 64 for a wrong command line. The window does not take the activation when it appears, so
// that the component's SetForegroundWindow at the end is seen.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "kav_version.h"
#include "kavhost/host_options.h"
#include "platform/files.h"
#include "platform/win32/windows_api.h"

namespace {

using kavhost::kNoEndMessage;

// One argument of a command line as the C runtime splits it again: in quotes, a quote
// escaped, and backslashes doubled where they come before a quote.
std::string Quoted(std::string_view argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, '\\');
    return quoted + "\"";
}

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_ENABLE:
            PrintLine(wparam != 0 ? "enable" : "disable");
            return 0;
        case WM_ACTIVATE:
            if (LOWORD(wparam) != WA_INACTIVE) {
                PrintLine("foreground");
            }
            break;
        case WM_CLOSE:
            return 0;  // the window lives as long as the component runs
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wparam, lparam);
}

HWND MakeWindow() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = instance;
    window_class.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = L"KavHostWindow";
    if (::RegisterClassExW(&window_class) == 0) {
        return nullptr;
    }
    // ヨルミナ１２, the bookkeeping product's name.
    HWND window = ::CreateWindowExW(WS_EX_NOACTIVATE, L"KavHostWindow",
                                    L"\u30E8\u30EB\u30DF\u30CA\uFF11\uFF12", WS_OVERLAPPEDWINDOW,
                                    20, 20, 480, 320, nullptr, nullptr, instance, nullptr);
    if (window != nullptr) {
        ::ShowWindow(window, SW_SHOWNOACTIVATE);
        // From now on the window may be activated: only the component's call will do it.
        ::SetWindowLongPtrW(window, GWL_EXSTYLE, 0);
    }
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    if (kav::PrintVersionIfAsked(argc, argv, "kavhost")) {
        return 0;
    }
    const auto options = kavhost::ParseOptions(argc, argv, "DA12.EXE");
    if (!options) {
        return kavhost::kUsage;
    }
    HWND window = MakeWindow();
    if (window == nullptr) {
        std::fprintf(stderr, "kavhost: cannot make a window (error %lu)\n", ::GetLastError());
        return kNoEndMessage;
    }
    const std::uint32_t handle =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(window));
    const std::string program =
        options->program.value_or(platform::JoinPath(platform::ExecutableFolder(), "kavhjn_g.exe"));
    const std::string launch = kavhost::LaunchString(*options, handle);
    std::string command_line = Quoted(program) + " " + Quoted(launch);

    std::fflush(stdout);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!::CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr,
                          1 /* inherit the streams */, 0, nullptr, nullptr, &startup, &child)) {
        std::fprintf(stderr, "kavhost: cannot start %s (error %lu)\n", program.c_str(),
                     ::GetLastError());
        return kNoEndMessage;
    }
    ::CloseHandle(child.hThread);

    std::optional<long long> end_code;
    const auto handle_message = [&](const MSG& msg) {
        if (msg.hwnd == window && msg.message >= WM_USER) {
            const long long wparam = static_cast<long long>(static_cast<INT_PTR>(msg.wParam));
            const long long lparam = static_cast<long long>(msg.lParam);
            PrintLine("post " + std::to_string(msg.message) + " " + std::to_string(wparam) + " " +
                      std::to_string(lparam));
            end_code = lparam;
            return;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    };
    MSG msg;
    for (;;) {
        const DWORD woke =
            ::MsgWaitForMultipleObjects(1, &child.hProcess, 0 /* any */, INFINITE, QS_ALLINPUT);
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            handle_message(msg);
        }
        if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) {
            break;
        }
    }
    // Whatever the component sent before it ended is queued already.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        handle_message(msg);
    }
    ::CloseHandle(child.hProcess);
    ::DestroyWindow(window);
    return kavhost::ExitStatus(end_code);
}
