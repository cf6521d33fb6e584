// Runs one command and reports what it cost: wall time and the child's peak resident memory
// (wait4's rusage), so that the bench script measures every program the same way without
// depending on an external tool.
//
// Usage: bench_run [--stdout FILE] COMMAND [ARGS...]
// Prints "wall_s=... peak_rss_bytes=... status=..." on stderr; the command's standard output
// goes to FILE when given (to /dev/null for a read-only pass), else stays where it is.
// Exit status: the command's own, or 127 when it could not be started.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    int first = 1;
    const char* out_path = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--stdout") == 0) {
        out_path = argv[2];
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_run [--stdout FILE] COMMAND [ARGS...]\n");
        return 127;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("bench_run: fork");
        return 127;
    }
    if (child == 0) {
        if (out_path != nullptr) {
            const int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) {
                std::perror("bench_run: output");
                _exit(127);
            }
        }
        execvp(argv[first], argv + first);
        std::perror("bench_run: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) < 0) {
        std::perror("bench_run: wait");
        return 127;
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::fprintf(stderr, "wall_s=%.3f peak_rss_bytes=%ld status=%d\n", wall,
                 usage.ru_maxrss * 1024L, code);
    return code;
}
