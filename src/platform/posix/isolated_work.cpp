// Isolated work on Linux: a forked child writes its answer into a pipe and ends with _exit, so
// that nothing of the program (its buffers, its exit handlers) runs twice.
#include "platform/isolated_work.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

namespace platform {
namespace {

// An answer over 65536 bytes is cut to this length, and the run still counts as finished.
constexpr std::size_t kMaxAnswer = 64 * 1024;

// A pipe may take only part of a large text, so each write resumes at done. An interrupted write
// is repeated; any other failure ends the sending.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

// The parent reads the pipe to its end before it waits for the child. The other order could hang:
// a child whose answer overfills the pipe blocks in write until someone reads, and so would never
// exit.
IsolatedResult RunIsolated(const std::function<std::string()>& work) {
    IsolatedResult result;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        result.failure = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        result.failure = std::string("cannot start a process: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return result;
    }
    if (child == 0) {
        ::close(channel[0]);
        int status = 0;
        try {
            std::string answer = work();
            // The min lets resize only shorten; a short answer is not padded with zero bytes.
            answer.resize(std::min(answer.size(), kMaxAnswer));
            WriteAll(channel[1], answer);
        } catch (const std::bad_alloc&) {
            // The parent turns 3 back into "out of memory"; 4, for other exceptions, shows as
            // "ended with status 4".
            status = 3;
        } catch (...) {
            status = 4;
        }
        ::_exit(status);
    }
    ::close(channel[1]);
    char buffer[4096];
    // Read gives 0 only when no write end is open, which is why the parent closed its own copy
    // first.
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        if (result.answer.size() < kMaxAnswer) {
            result.answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(channel[0]);
    int status = 0;
    // Waiting also reaps the child, which would otherwise stay a zombie; a signal merely restarts
    // the wait.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            result.failure = std::string("cannot wait for the process: ") + std::strerror(errno);
            return result;
        }
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        result.finished = true;
    } else if (WIFEXITED(status)) {
        result.failure = WEXITSTATUS(status) == 3
                             ? "out of memory"
                             : "ended with status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        result.failure = "ended by signal " + std::to_string(WTERMSIG(status)) +
                         (name != nullptr ? std::string(" (") + name + ")" : std::string());
    } else {
        result.failure = "ended";
    }
    // A child that died midway may have sent part of its answer, so that part is dropped.
    if (!result.finished) {
        result.answer.clear();
    }
    return result;
}

}  // namespace platform
