// The console backend on the process's console (Windows): one command a line, the texts in
// UTF-8 (the console is switched to it when it is one).
#include <io.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include "platform/ui_console.h"
#include "platform/ui_terminal.h"
#include "platform/win32/windows_api.h"

namespace platform {

std::shared_ptr<void> WatchInterrupts(bool /*on_terminal*/) {
    return nullptr;
}

std::unique_ptr<Ui> MakeTerminalUi(Transcript transcript) {
    const bool out_is_console = ::_isatty(::_fileno(stdout)) != 0;
    if (out_is_console) {
        ::SetConsoleOutputCP(CP_UTF8);
    }
    if (::_isatty(::_fileno(stdin)) != 0) {
        ::SetConsoleCP(CP_UTF8);
    }
    return std::make_unique<ConsoleUi>(std::cin, std::cout, out_is_console, std::move(transcript));
}

}  // namespace platform
