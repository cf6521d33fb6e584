// The console backend on the process's terminal (Linux): dialog keys read one at a time in
// raw mode.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "platform/ui_console.h"

namespace platform {

namespace {

// The bytes of one key press from fd: one byte, or a whole escape sequence (ESC, then
// "O x", or "[" parameters and a final byte, or the Linux console's "[ [ x"; an ESC before a
// sequence is kept with it). A lone ESC is one after which nothing follows within 50 ms.
// Empty at the end of the input.
std::string ReadKeyBytes(int fd) {
    const auto next = [fd](int wait_ms) -> int {
        pollfd more{fd, POLLIN, 0};
        char c = 0;
        if (wait_ms >= 0 && ::poll(&more, 1, wait_ms) != 1) {
            return -1;
        }
        return ::read(fd, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
    };
    std::string bytes;
    int c = next(-1);
    if (c < 0 || c == 0x04) {  // end of input, or Ctrl+D
        return bytes;
    }
    bytes += static_cast<char>(c);
    if (c != 0x1B) {
        return bytes;
    }
    c = next(50);
    if (c == 0x1B) {  // Alt: ESC before a sequence
        bytes += static_cast<char>(c);
        c = next(50);
    }
    if (c < 0) {
        return bytes;
    }
    bytes += static_cast<char>(c);
    if (c == 'O') {
        if ((c = next(50)) >= 0) {
            bytes += static_cast<char>(c);
        }
        return bytes;
    }
    if (c != '[') {
        return bytes;
    }
    for (std::size_t i = 0; i < 12 && (c = next(50)) >= 0; ++i) {
        bytes += static_cast<char>(c);
        const bool console_bracket = i == 0 && c == '[';
        if (c >= 0x40 && c <= 0x7E && !console_bracket) {
            break;
        }
    }
    return bytes;
}

// One key press from the terminal on fd in raw mode (the terminal's mode restored after it);
// keys that mean nothing to a dialog are skipped. nullopt at the end of the input or when
// the terminal cannot be switched.
std::optional<TerminalKey> ReadTerminalKey(int fd) {
    termios saved{};
    if (::tcgetattr(fd, &saved) != 0) {
        return std::nullopt;
    }
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        return std::nullopt;
    }
    std::optional<TerminalKey> key;
    while (true) {
        const std::string bytes = ReadKeyBytes(fd);
        if (bytes.empty()) {
            break;
        }
        if ((key = DecodeTerminalKey(bytes))) {
            break;
        }
    }
    ::tcsetattr(fd, TCSANOW, &saved);
    return key;
}

}  // namespace

std::unique_ptr<Ui> MakeTerminalUi(Transcript transcript) {
    auto ui = std::make_unique<ConsoleUi>(std::cin, std::cout, ::isatty(STDOUT_FILENO) == 1,
                                          std::move(transcript));
    if (::isatty(STDIN_FILENO) == 1) {
        ui->SetKeyReader([] { return ReadTerminalKey(STDIN_FILENO); });
    }
    return ui;
}

}  // namespace platform
