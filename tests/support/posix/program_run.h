// Runs of the real programs of the build's program folder from the Linux tests: a child
// started with fork and exec (no shell between, so the test knows its pid and that of the
// component the host stand-in starts), in a process group of its own, with its output in
// files; then what it left, read back: the exit status, the lines the host stand-in printed
// (what the launching window received) and the script backend's transcript.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The program folder the build made.
inline const std::string kProg = KAV_PROG_DIR;

// The environment of this process with the changes ("NAME=value"; a "NAME" alone removes it).
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env);

// The files of a run through the script backend, named by a path prefix.
struct RunFiles {
    std::string prefix;
    std::string script() const { return prefix + ".script"; }
    std::string transcript() const { return prefix + ".transcript"; }
    std::string out() const { return prefix + ".stdout"; }
    std::string err() const { return prefix + ".stderr"; }
};

// Prepares a run through the script backend with its files: the answers written to the
// script, one a line, and an earlier transcript removed. The environment changes that make a
// run read that script and record every request in the transcript.
std::vector<std::string> ScriptedUi(const RunFiles& files, const std::vector<std::string>& answers);

// A started child with its output in files.
class Child {
public:
    Child() = default;
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // Kills and reaps a child still running.
    ~Child();

    // Starts argv[0] with the arguments, the environment of this process plus env
    // ("NAME=value"; a "NAME" alone removes it), standard input from /dev/null, standard
    // output and error into the files; in the directory cwd when one is given.
    static Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& out_file, const std::string& err_file,
                       const std::string& cwd = {});

    pid_t pid() const { return pid_; }
    // Seconds since the start.
    double Seconds() const;
    bool running() const { return pid_ > 0 && !status_; }
    const std::string& out_file() const { return out_file_; }
    const std::string& err_file() const { return err_file_; }

    // Waits up to timeout for the end; the wait status, or nullopt when it is still running.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    // The first child process of this child (the component the host stand-in started), or
    // -1 when there is none yet.
    pid_t FirstGrandchild() const;
    // SIGKILL to the child (and to its process group), then reaps it.
    void Kill();

    std::string name;  // the run's files in the test's folder are named after it

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::chrono::steady_clock::time_point started_;
    std::string out_file_;
    std::string err_file_;
};

struct RunResult {
    bool timed_out = false;
    int status = -1;  // exit status; -1 when it did not exit normally
    double seconds = 0;
    std::vector<std::string> host;  // its standard output's lines: what the window received
    std::vector<nlohmann::json> transcript;
    std::string out;  // standard output, whole
    std::string err;  // standard error, whole

    // The posted result code, or -1 when no end message came.
    int Code() const;
    // The message texts of the transcript, in order.
    std::vector<std::string> Messages() const;
    // The transcript's lines of kind, in order.
    std::vector<nlohmann::json> Lines(const char* kind) const;
    // The answers of the lines of kind, in order.
    std::vector<std::string> Answers(const char* kind) const;
    // The highest percentage the progress window showed (0 when none).
    int MaxProgress() const;
};

// Waits for a started child (at most timeout; then kills it and fails the test) and reads
// what it left: its output files and the transcript at transcript_path (none: empty).
RunResult FinishRun(Child& child, std::chrono::milliseconds timeout,
                    const std::string& transcript_path = {});

// Runs argv through the script backend to its end (at most a minute), with the answers and
// the environment changes env, its files those of files (an earlier transcript there is
// removed first); in the directory cwd when one is given.
RunResult RunScripted(const std::vector<std::string>& argv, const std::vector<std::string>& answers,
                      const std::vector<std::string>& env, const RunFiles& files,
                      const std::string& cwd = {});

// Runs argv to its end (at most a minute) as Child::Start starts it; its result.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& out_file, const std::string& err_file,
                     const std::string& cwd = {});

// The bytes of the file, empty when it cannot be read.
std::string Bytes(const std::string& path);

}  // namespace testing_support
