// The console backend on the process's terminal (Linux): dialog keys and the edited path read
// in raw mode, lines with the terminal's own editing; Ctrl+C and the interrupting signals end
// the waits, and the terminal's mode is restored on every way out.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display_width.h"
#include "platform/terminal_keys.h"
#include "platform/text.h"
#include "platform/ui_console.h"
#include "platform/ui_terminal.h"

namespace platform {

namespace {

// A wait on the terminal ends early on Ctrl+C or on SIGINT, SIGTERM or SIGHUP: the flag is set
// and the wake pipe made readable, so that this wait and every later one end at once.
volatile std::sig_atomic_t g_interrupted = 0;
int g_wake_write = -1;

extern "C" void OnInterruptSignal(int) {
    const int saved_errno = errno;
    g_interrupted = 1;
    if (g_wake_write >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_wake_write, &byte, 1);
    }
    errno = saved_errno;
}

void MarkInterrupted() {
    OnInterruptSignal(0);
}

// The read end of the wake pipe, made on first use; -1 when it cannot be had.
int WakeFd() {
    static const int read_end = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            return -1;
        }
        g_wake_write = ends[1];
        return ends[0];
    }();
    return read_end;
}

// Catches the interrupting signals for the time of one wait; the previous actions come back
// after it. A signal the process ignores (started under nohup, say) stays ignored.
class InterruptWatch {
public:
    InterruptWatch() {
        WakeFd();
        struct sigaction action {};
        action.sa_handler = OnInterruptSignal;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            installed_[i] = ::sigaction(kSignals[i], nullptr, &saved_[i]) == 0 &&
                            saved_[i].sa_handler != SIG_IGN &&
                            ::sigaction(kSignals[i], &action, nullptr) == 0;
        }
    }
    ~InterruptWatch() {
        for (std::size_t i = 0; i < std::size(kSignals); ++i) {
            if (installed_[i]) {
                ::sigaction(kSignals[i], &saved_[i], nullptr);
            }
        }
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved_[std::size(kSignals)]{};
    bool installed_[std::size(kSignals)] = {};
};

// The next byte from fd, waiting at most wait_ms (no limit when negative); -1 at the end of
// the input, on a time-out or when the wait was interrupted (g_interrupted tells).
int NextByte(int fd, int wait_ms) {
    while (!g_interrupted) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {WakeFd(), POLLIN, 0}};
        const int ready = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, wait_ms);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || (fds[1].revents & POLLIN) != 0) {
            return -1;
        }
        char c = 0;
        return ::read(fd, &c, 1) == 1 ? static_cast<unsigned char>(c) : -1;
    }
    return -1;
}

// The bytes of one key press from fd: one byte, or a whole escape sequence (ESC, then
// "O x", or "[" parameters and a final byte, or the Linux console's "[ [ x"; an ESC before a
// sequence is kept with it). A lone ESC is one after which nothing follows within 50 ms.
// Empty at the end of the input or when interrupted; Ctrl+C and Ctrl+\ interrupt.
std::string ReadKeyBytes(int fd) {
    std::string bytes;
    int c = NextByte(fd, -1);
    if (c < 0 || c == 0x04) {  // end of input, or Ctrl+D
        return bytes;
    }
    if (c == 0x03 || c == 0x1C) {
        MarkInterrupted();
        return bytes;
    }
    bytes += static_cast<char>(c);
    if (c >= 0xC0) {  // the rest of a UTF-8 character
        const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
        for (int i = 0; i < more && (c = NextByte(fd, 50)) >= 0; ++i) {
            bytes += static_cast<char>(c);
        }
        return bytes;
    }
    if (c != 0x1B) {
        return bytes;
    }
    c = NextByte(fd, 50);
    if (c == 0x1B) {  // Alt: ESC before a sequence
        bytes += static_cast<char>(c);
        c = NextByte(fd, 50);
    }
    if (c < 0) {
        return bytes;
    }
    bytes += static_cast<char>(c);
    if (c == 'O') {
        if ((c = NextByte(fd, 50)) >= 0) {
            bytes += static_cast<char>(c);
        }
        return bytes;
    }
    if (c != '[') {
        return bytes;
    }
    for (std::size_t i = 0; i < 12 && (c = NextByte(fd, 50)) >= 0; ++i) {
        bytes += static_cast<char>(c);
        const bool console_bracket = i == 0 && c == '[';
        if (c >= 0x40 && c <= 0x7E && !console_bracket) {
            break;
        }
    }
    return bytes;
}

// The terminal on fd in raw mode (no echo, no line editing, Ctrl+C a byte) for the object's
// lifetime, with the interrupting signals caught; its mode is restored on every way out.
class RawTerminal {
public:
    explicit RawTerminal(int fd) : fd_(fd) {
        if (::tcgetattr(fd, &saved_) != 0) {
            return;
        }
        termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        ok_ = ::tcsetattr(fd, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (ok_) {
            ::tcsetattr(fd_, TCSANOW, &saved_);
        }
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    bool ok() const { return ok_; }

private:
    InterruptWatch watch_;  // made first, so that a signal never finds the terminal raw
    int fd_;
    termios saved_{};
    bool ok_ = false;
};

// One key press from the terminal on fd; keys that mean nothing to a dialog are skipped.
// nullopt at the end of the input, when interrupted or when the terminal cannot be switched.
std::optional<TerminalKey> ReadTerminalKey(int fd) {
    if (g_interrupted) {
        return std::nullopt;
    }
    const RawTerminal terminal(fd);
    if (!terminal.ok()) {
        return std::nullopt;
    }
    while (true) {
        const std::string bytes = ReadKeyBytes(fd);
        if (bytes.empty()) {
            return std::nullopt;
        }
        if (std::optional<TerminalKey> key = DecodeTerminalKey(bytes)) {
            return key;
        }
    }
}

// One line typed on the terminal on fd (its own line editing); nullopt at the end of the
// input or when interrupted.
std::optional<std::string> ReadTerminalLine(int fd) {
    if (g_interrupted) {
        return std::nullopt;
    }
    const InterruptWatch watch;
    std::string line;
    while (true) {
        const int c = NextByte(fd, -1);
        if (c < 0) {
            if (line.empty() || g_interrupted) {
                return std::nullopt;
            }
            return line;
        }
        if (c == '\n') {
            return line;
        }
        line += static_cast<char>(c);
    }
}

// The text edited in place on the terminal: shown after prompt with the cursor at its end;
// typed characters go in at the cursor; Backspace and Delete remove one, Left, Right, Home
// (Ctrl+A) and End (Ctrl+E) move, Ctrl+U clears; Enter takes the text, Esc gives initial back.
// nullopt at the end of the input or when interrupted.
std::optional<std::string> EditTerminalText(int fd, std::ostream& out, std::string_view prompt,
                                            std::string_view initial) {
    if (g_interrupted) {
        return std::nullopt;
    }
    std::vector<std::string> chars;  // one UTF-8 character each
    for (std::size_t pos = 0; pos < initial.size();) {
        const Utf8Char ch = DecodeUtf8(initial, pos);
        const std::size_t length = ch.length == 0 ? 1 : ch.length;
        chars.emplace_back(initial.substr(pos, length));
        pos += length;
    }
    std::size_t cursor = chars.size();
    const auto join = [&chars](std::size_t from, std::size_t to) {
        std::string text;
        for (std::size_t i = from; i < to; ++i) {
            text += chars[i];
        }
        return text;
    };
    const auto draw = [&] {
        out << '\r' << prompt << join(0, chars.size()) << "\x1b[K";
        const std::size_t after = DisplayWidth(join(cursor, chars.size()));
        if (after > 0) {
            out << "\x1b[" << after << 'D';
        }
        out.flush();
    };
    const RawTerminal terminal(fd);
    if (!terminal.ok()) {
        return std::nullopt;
    }
    draw();
    while (true) {
        const std::string bytes = ReadKeyBytes(fd);
        if (bytes.empty()) {
            out << '\n';
            return std::nullopt;
        }
        const auto c = static_cast<unsigned char>(bytes[0]);
        if (bytes == "\r" || bytes == "\n") {
            out << '\n';
            return join(0, chars.size());
        }
        if (bytes == "\x1b") {
            out << '\n';
            return std::string(initial);
        }
        if (bytes == "\x7f" || bytes == "\b") {
            if (cursor > 0) {
                chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(--cursor));
            }
        } else if (bytes == "\x1b[3~") {
            if (cursor < chars.size()) {
                chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(cursor));
            }
        } else if (bytes == "\x1b[D" || bytes == "\x1bOD") {
            cursor -= cursor > 0 ? 1 : 0;
        } else if (bytes == "\x1b[C" || bytes == "\x1bOC") {
            cursor += cursor < chars.size() ? 1 : 0;
        } else if (bytes == "\x01" || bytes == "\x1b[H" || bytes == "\x1b[1~" ||
                   bytes == "\x1bOH") {
            cursor = 0;
        } else if (bytes == "\x05" || bytes == "\x1b[F" || bytes == "\x1b[4~" ||
                   bytes == "\x1bOF") {
            cursor = chars.size();
        } else if (bytes == "\x15") {
            chars.clear();
            cursor = 0;
        } else if ((c >= 0x20 && c < 0x7F) || DecodeUtf8(bytes, 0).length == bytes.size()) {
            if (c >= 0x20) {
                chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(cursor++), bytes);
            }
        }
        draw();
    }
}

}  // namespace

std::shared_ptr<void> WatchInterrupts(bool on_terminal) {
    return on_terminal ? std::make_shared<InterruptWatch>() : nullptr;
}

std::unique_ptr<Ui> MakeTerminalUi(Transcript transcript) {
    auto ui = std::make_unique<ConsoleUi>(std::cin, std::cout, ::isatty(STDOUT_FILENO) == 1,
                                          std::move(transcript));
    if (::isatty(STDIN_FILENO) == 1) {
        ui->SetKeyReader([] { return ReadTerminalKey(STDIN_FILENO); });
        ui->SetLineReader([] { return ReadTerminalLine(STDIN_FILENO); });
        ui->SetTextEditor([](std::string_view prompt, std::string_view initial) {
            return EditTerminalText(STDIN_FILENO, std::cout, prompt, initial);
        });
    }
    return ui;
}

}  // namespace platform
