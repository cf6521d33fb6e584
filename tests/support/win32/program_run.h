// Starting the program folder's programs from the Windows tests, as a user's shell does: a
// command line in UTF-16 (Japanese names intact), the standard output (and standard error, when
// asked) to a file, and the build's folders as the programs see them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

namespace testing_support {

// A folder of the build (a Linux path) as the Windows programs see it: on drive Z:.
inline std::string WindowsPath(std::string_view linux_path) {
    std::string path = "Z:";
    for (const char c : linux_path) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

// A handle closed when the scope ends.
struct Handle {
    explicit Handle(HANDLE handle = nullptr) : value(handle) {}
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE value;
};

// Runs a command line (UTF-8) to its end; its exit status, or -1 when it did not start or end
// within a minute (then it is ended). Its standard output goes to output (an inheritable
// handle) when given, else wherever the test's own goes; its standard error to errors when
// given, else to the test's; while_running is called with its process id.
inline int RunProgram(std::string_view command_line, HANDLE output = nullptr,
                      const std::function<void(DWORD)>& while_running = {},
                      HANDLE errors = nullptr) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = errors != nullptr ? errors : ::GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    std::wstring line = platform::win32::Wide(command_line);
    PROCESS_INFORMATION child{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, 1, 0, nullptr, nullptr, &startup,
                          &child)) {
        return -1;
    }
    const Handle process(child.hProcess);
    const Handle thread(child.hThread);
    if (while_running) {
        while_running(child.dwProcessId);
    }
    if (::WaitForSingleObject(child.hProcess, 60000) != WAIT_OBJECT_0) {
        ::TerminateProcess(child.hProcess, 99);
        return -1;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}

}  // namespace testing_support
