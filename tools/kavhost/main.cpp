// kavhost: a stand-in for the bookkeeping product that launches the component. It makes a
// window (binds the window socket of a handle it chooses), starts the component of its own
// folder with the launch string "HANDLE,N,F,P", prints every datagram the window receives
// as one line, in order, and exits with the lParam of the last posted message. The window takes
// datagrams of this user only; one that is none of the window calls' texts is dropped, and a
// run prints at most kMaxLines of them (a flood neither fills the output nor keeps kavhost
// busy after the component has ended).
//
//   kavhost [--msg N] [--fn F] [--path P] [--launch TEXT] [--program PATH]
//
// N (default 33000), F (default 1) and P (default empty) fill the launch string; --launch
// hands TEXT over instead, unchanged. --program PATH starts another program than the
// component (a hook for tests of kavhost itself). The child gets the environment and the
// standard streams; kavhost writes nothing else to standard output.
//
// Exit status: the lParam of the last "post" line received; 3 when none arrived (also when
// the child could not be started); 4 when that lParam is no exit status (outside 0-255);
// 64 for a wrong command line.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kav_version.h"
#include "kavhost/host_options.h"
#include "platform/files.h"
#include "platform/posix/host_window_endpoint.h"

extern char** environ;

namespace {

using kavhost::IsNumber;
using kavhost::kNoEndMessage;
// How long one wait for a datagram lasts before kavhost looks at the child again.
constexpr int kPollMilliseconds = 20;
// Lines one run prints at most; a run of the component sends four.
constexpr int kMaxLines = 1000;

// Makes the window: the process id as handle, else random positive 31-bit numbers.
std::optional<platform::HostWindowEndpoint> MakeWindow() {
    if (auto window = platform::HostWindowEndpoint::Bind(static_cast<platform::Hwnd>(::getpid()))) {
        return window;
    }
    std::random_device seed;
    std::uniform_int_distribution<platform::Hwnd> handles(1, 0x7FFFFFFF);
    for (int attempt = 0; attempt < 32; ++attempt) {
        if (auto window = platform::HostWindowEndpoint::Bind(handles(seed))) {
            return window;
        }
    }
    return std::nullopt;
}

// The words of a datagram split at single blanks.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    for (std::size_t start = 0;;) {
        const auto blank = text.find(' ', start);
        words.push_back(text.substr(start, blank - start));
        if (blank == std::string_view::npos) {
            return words;
        }
        start = blank + 1;
    }
}

// Whether text is "post MSG WPARAM LPARAM" (single blanks, decimal).
bool IsPost(const std::vector<std::string_view>& words) {
    return words.size() == 4 && words[0] == "post" && IsNumber<std::uint32_t>(words[1]) &&
           IsNumber<std::int64_t>(words[2]) && IsNumber<std::int64_t>(words[3]);
}

// Whether text is one of the window calls' datagrams.
bool IsWindowCall(std::string_view text) {
    return text == "disable" || text == "enable" || text == "foreground" || IsPost(Words(text));
}

// The lParam of a "post MSG WPARAM LPARAM" datagram; nullopt for any other text.
std::optional<long long> PostedLParam(std::string_view text) {
    const std::vector<std::string_view> words = Words(text);
    if (!IsPost(words)) {
        return std::nullopt;
    }
    long long lparam = 0;
    std::from_chars(words[3].data(), words[3].data() + words[3].size(), lparam);
    return lparam;
}

}  // namespace

int main(int argc, char** argv) {
    if (kav::PrintVersionIfAsked(argc, argv, "kavhost")) {
        return 0;
    }
    const auto options = kavhost::ParseOptions(argc, argv, "kavhost");
    if (!options) {
        return kavhost::kUsage;
    }
    auto window = MakeWindow();
    if (!window) {
        std::fprintf(stderr, "kavhost: cannot make a window\n");
        return kNoEndMessage;
    }
    const std::string program =
        options->program.value_or(platform::JoinPath(platform::ExecutableFolder(), "kavhjn_g"));
    const std::string launch = kavhost::LaunchString(*options, window->hwnd());

    std::vector<char*> child_argv = {const_cast<char*>(program.c_str()),
                                     const_cast<char*>(launch.c_str()), nullptr};
    std::fflush(stdout);
    pid_t child = 0;
    const int spawn_error =
        ::posix_spawn(&child, program.c_str(), nullptr, nullptr, child_argv.data(), environ);
    if (spawn_error != 0) {
        std::fprintf(stderr, "kavhost: cannot start %s: %s\n", program.c_str(),
                     std::strerror(spawn_error));
        return kNoEndMessage;
    }

    std::optional<long long> end_code;
    int lines = 0;
    // Shows a datagram; false once the run has printed all it may.
    const auto show = [&end_code, &lines](const std::string& text) {
        if (!IsWindowCall(text)) {
            return true;  // dropped unseen
        }
        if (lines >= kMaxLines) {
            if (lines == kMaxLines) {
                std::fprintf(stderr, "kavhost: more than %d messages; the rest is dropped\n",
                             kMaxLines);
                ++lines;
            }
            return false;
        }
        ++lines;
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        if (const auto lparam = PostedLParam(text)) {
            end_code = lparam;
        }
        return true;
    };
    int status = 0;
    for (;;) {
        if (const auto text = window->Receive(kPollMilliseconds)) {
            show(*text);
        }
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) {
            break;
        }
    }
    // Whatever the child sent before it ended is queued already; what comes later is not
    // waited for (the queue holds a bounded number of datagrams).
    for (int drained = 0; drained < kMaxLines; ++drained) {
        const auto text = window->Receive(0);
        if (!text || !show(*text)) {
            break;
        }
    }
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "kavhost: %s ended by signal %d\n", program.c_str(), WTERMSIG(status));
    }
    return kavhost::ExitStatus(end_code);
}
