// The tools' command line and console on Windows: the arguments from the wide command line
// (CommandLineToArgvW), converted to CP932 once; std::cout and std::cerr, when they are a
// console, through a buffer that writes the tools' UTF-8 in the console's output code page.
#include "platform/console.h"

#include <climits>
#include <iostream>
#include <streambuf>

#include "platform/text.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

#include <shellapi.h>

namespace platform {
namespace {

// The length of the longest prefix of text that ends with a whole UTF-8 character: the bytes
// of a character split between two writes wait for the rest.
std::size_t WholeCharacters(const std::string& text) {
    std::size_t start = text.size();
    for (std::size_t back = 0; back < 4 && start > 0; ++back) {
        --start;
        const auto c = static_cast<unsigned char>(text[start]);
        if ((c & 0xC0) != 0x80) {  // the first byte of the last character
            const std::size_t need = c < 0x80    ? 1
                                     : c >= 0xF0 ? 4
                                     : c >= 0xE0 ? 3
                                     : c >= 0xC0 ? 2
                                                 : 1;
            return text.size() - start >= need ? text.size() : start;
        }
    }
    return text.size();  // no character start near the end: not UTF-8, written as it is
}

// A stream buffer writing UTF-8 text to a console in the console's output code page, a line
// (or a large piece) at a time, LF as CR LF.
class ConsoleBuffer final : public std::streambuf {
public:
    explicit ConsoleBuffer(HANDLE console) : console_(console) {}
    ~ConsoleBuffer() override { Write(); }
    ConsoleBuffer(const ConsoleBuffer&) = delete;
    ConsoleBuffer& operator=(const ConsoleBuffer&) = delete;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return Write() ? traits_type::not_eof(c) : traits_type::eof();
        }
        pending_ += traits_type::to_char_type(c);
        if (traits_type::to_char_type(c) == '\n' && !Write()) {
            return traits_type::eof();
        }
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize n) override {
        const std::size_t before = pending_.size();
        pending_.append(text, static_cast<std::size_t>(n));
        if ((pending_.find('\n', before) != std::string::npos || pending_.size() >= kPiece) &&
            !Write()) {
            return 0;
        }
        return n;
    }

    int sync() override { return Write() ? 0 : -1; }

private:
    static constexpr std::size_t kPiece = 16 * 1024;

    // Writes the whole characters pending; false when the console took them not.
    bool Write() {
        const std::size_t whole = WholeCharacters(pending_);
        if (whole == 0) {
            return true;
        }
        std::string text;
        text.reserve(whole + 16);
        for (std::size_t i = 0; i < whole; ++i) {
            if (pending_[i] == '\n') {
                text += '\r';
            }
            text += pending_[i];
        }
        pending_.erase(0, whole);
        if (text.size() > INT_MAX / 2) {
            return false;
        }
        // A byte that is no UTF-8 becomes U+FFFD, a character the code page lacks its default
        // character.
        const std::string bytes = win32::ToCodePage(::GetConsoleOutputCP(), text);
        DWORD written = 0;
        return bytes.empty() ||
               (::WriteConsoleA(console_, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                nullptr) != 0 &&
                written == bytes.size());
    }

    HANDLE console_;
    std::string pending_;
};

// The console behind a standard handle; null when it is a pipe, a file or nothing.
HANDLE ConsoleOf(DWORD which) {
    HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)
               ? handle
               : nullptr;
}

}  // namespace

struct ConsoleOutput::Streams {
    struct Installed {
        std::ostream* stream = nullptr;
        std::streambuf* previous = nullptr;
        std::unique_ptr<ConsoleBuffer> buffer;
    };
    Installed out;
    Installed err;

    static void Install(Installed& installed, std::ostream& stream, DWORD which) {
        HANDLE console = ConsoleOf(which);
        if (console == nullptr) {
            return;
        }
        stream.flush();
        installed.stream = &stream;
        installed.buffer = std::make_unique<ConsoleBuffer>(console);
        installed.previous = stream.rdbuf(installed.buffer.get());
    }
    static void Remove(Installed& installed) {
        if (installed.stream != nullptr) {
            installed.stream->flush();
            installed.stream->rdbuf(installed.previous);
        }
    }
};

std::vector<std::string> CommandArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc)
                        : std::vector<std::string>();
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8ToNative(win32::Utf8(wide[i])));
    }
    ::LocalFree(wide);
    return arguments;
}

ConsoleOutput::ConsoleOutput() : streams_(std::make_unique<Streams>()) {
    Streams::Install(streams_->out, std::cout, STD_OUTPUT_HANDLE);
    Streams::Install(streams_->err, std::cerr, STD_ERROR_HANDLE);
}

ConsoleOutput::~ConsoleOutput() {
    Streams::Remove(streams_->err);
    Streams::Remove(streams_->out);
}

}  // namespace platform
