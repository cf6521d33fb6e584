/*
 * Starts programs with fork and execve, polls for their end and turns the files they leave into a
 * RunResult that tests query. RunScripted lets ScriptedUi write the answers, hands the settings to
 * Child::Start and the child to FinishRun; RunProgram takes the same path without script or
 * transcript. A Child owns its process until a wait status is stored in status_, which marks the
 * pid as reaped, so Wait and Kill both store it.
 */
#include "support/posix/program_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "platform/files.h"

namespace testing_support {

std::vector<std::string> ChildEnvironment(const std::vector<std::string>& env) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        environment.emplace_back(*e);
    }
    for (const std::string& change : env) {
        // Without '=' find gives npos and substr takes the whole text, so a bare "NAME" is its own
        // name.
        const std::string name = change.substr(0, change.find('='));
        // The comparison includes the '=': a change to "PATH" drops "PATH=/bin" but keeps
        // "PATHS=x". Erasing before appending leaves one entry per changed name, and a later
        // change replaces an earlier one.
        std::erase_if(environment, [&](const std::string& e) {
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (change.find('=') != std::string::npos) {
            environment.push_back(change);
        }
    }
    return environment;
}

std::vector<std::string> ScriptedUi(const RunFiles& files,
                                    const std::vector<std::string>& answers) {
    std::string script;
    for (const std::string& answer : answers) {
        script += answer + "\n";
    }
    // The temporary stream is destroyed at the end of the condition, which closes the script
    // before a child is started to read it.
    if (!(std::ofstream(files.script(), std::ios::binary) << script)) {
        ADD_FAILURE() << "cannot write " << files.script();
    }
    std::error_code ignored;
    std::filesystem::remove(files.transcript(), ignored);
    return {"KAVHJN_UI=script", "KAVHJN_SCRIPT=" + files.script(),
            "KAVHJN_TRANSCRIPT=" + files.transcript()};
}

// --- Child ----------------------------------------------------------------------------------

Child::Child(Child&& other) noexcept
    : name(std::move(other.name)),
      pid_(std::exchange(other.pid_, -1)),
      status_(std::exchange(other.status_, std::nullopt)),
      started_(other.started_),
      out_file_(std::move(other.out_file_)),
      err_file_(std::move(other.err_file_)) {}

Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        // The process held so far must end first; once pid_ is overwritten nothing could kill or
        // reap it.
        Kill();
        name = std::move(other.name);
        // With -1 left behind, the destructor of other does not kill the process this object now
        // owns.
        pid_ = std::exchange(other.pid_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
        started_ = other.started_;
        out_file_ = std::move(other.out_file_);
        err_file_ = std::move(other.err_file_);
    }
    return *this;
}

double Child::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
}

Child::~Child() {
    Kill();
}

Child Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& out_file, const std::string& err_file,
                   const std::string& cwd) {
    // Everything the child needs is built before the fork.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        // These pointers borrow from argv, as those in envp do from environment; both outlive the
        // fork.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const std::vector<std::string> environment = ChildEnvironment(env);
    std::vector<char*> envp;
    for (const std::string& e : environment) {
        envp.push_back(const_cast<char*>(e.c_str()));
    }
    envp.push_back(nullptr);
    // O_CLOEXEC closes these descriptors at the exec, while the copies dup2 makes on 0, 1 and 2
    // lack the flag and stay open.
    const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    Child child;
    child.out_file_ = out_file;
    child.err_file_ = err_file;
    child.started_ = std::chrono::steady_clock::now();
    child.pid_ = ::fork();
    if (child.pid_ == 0) {
        ::setpgid(0, 0);  // its own group, so that a kill reaches the component too
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // _exit skips the exit handlers and stdio buffers copied from the test process. A failed
        // chdir and a failed execve both end with 127. execve does not search PATH, and a relative
        // argv[0] is resolved after this change of directory.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            ::_exit(127);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(in);
    ::close(out);
    ::close(err);
    EXPECT_GT(child.pid_, 0) << "fork failed";
    return child;
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
    // A reaped pid cannot be waited for again, so the stored status is repeated; with no process
    // the answer is nullopt at once.
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        int status = 0;
        // WNOHANG returns 0 while the child runs. Polling comes before the deadline check, so even
        // a zero timeout notices a child that has already ended.
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) {
            status_ = status;
            return status_;
        }
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

pid_t Child::FirstGrandchild() const {
    if (!running()) {
        return -1;
    }
    std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                     "/children");
    pid_t grandchild = -1;
    // An empty list makes the extraction fail, which gives -1.
    return (in >> grandchild) ? grandchild : -1;
}

void Child::Kill() {
    // A reaped pid may belong to another process, hence the check of status_. The group exists
    // only after the child has run setpgid, so the second kill, by pid, covers a child stopped
    // before that.
    if (pid_ > 0 && !status_) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = status;
    }
}

// --- Results --------------------------------------------------------------------------------

int RunResult::Code() const {
    // Searching backwards makes the last "post " line count. The code follows its last space:
    // "post 33000 1 0" gives 0.
    for (auto line = host.rbegin(); line != host.rend(); ++line) {
        if (line->rfind("post ", 0) == 0) {
            return std::atoi(line->substr(line->rfind(' ') + 1).c_str());
        }
    }
    return -1;
}

std::vector<std::string> RunResult::Messages() const {
    std::vector<std::string> texts;
    for (const auto& line : Lines("message")) {
        texts.push_back(line.value("text", ""));
    }
    return texts;
}

std::vector<nlohmann::json> RunResult::Lines(const char* kind) const {
    std::vector<nlohmann::json> lines;
    for (const auto& line : transcript) {
        // value returns a std::string here, so == compares the text, not pointers.
        if (line.value("kind", "") == kind) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> RunResult::Answers(const char* kind) const {
    std::vector<std::string> answers;
    for (const auto& line : Lines(kind)) {
        answers.push_back(line.value("answer", ""));
    }
    return answers;
}

int RunResult::MaxProgress() const {
    int most = 0;
    for (const auto& line : Lines("progress")) {
        most = std::max(most, line.value("percent", 0));
    }
    return most;
}

namespace {

// The lines of text, each without its end (LF or CR LF); no empty line after a last end.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // "a\r\n\nb" gives "a", "" and "b". After "a\n" pos is 2, the size, so no empty line follows;
    // an unterminated last line moves pos past the size and ends the loop too.
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        pos = end + 1;
    }
    return lines;
}

}  // namespace

RunResult FinishRun(Child& child, std::chrono::milliseconds timeout,
                    const std::string& transcript_path) {
    RunResult result;
    const std::optional<int> status = child.Wait(timeout);
    if (!status) {
        result.timed_out = true;
        // Killing before the files are read stops the child from writing to them; result.status
        // keeps its -1.
        child.Kill();
        ADD_FAILURE() << "the run did not end within "
                      << std::chrono::duration_cast<std::chrono::seconds>(timeout).count() << " s";
    } else {
        // A child ended by a signal also gives -1; timed_out tells the two cases apart.
        result.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    // Seconds counts on after the child has ended, so it is taken before the files are read.
    result.seconds = child.Seconds();
    result.out = Bytes(child.out_file());
    result.err = Bytes(child.err_file());
    result.host = SplitLines(result.out);
    if (!transcript_path.empty()) {
        for (const std::string& line : SplitLines(Bytes(transcript_path))) {
            result.transcript.push_back(nlohmann::json::parse(line, nullptr, false));
        }
    }
    return result;
}

RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& out_file, const std::string& err_file,
                     const std::string& cwd) {
    Child child = Child::Start(argv, env, out_file, err_file, cwd);
    return FinishRun(child, std::chrono::minutes(1));
}

RunResult RunScripted(const std::vector<std::string>& argv, const std::vector<std::string>& answers,
                      const std::vector<std::string>& env, const RunFiles& files,
                      const std::string& cwd) {
    std::vector<std::string> all = ScriptedUi(files, answers);
    // ChildEnvironment applies changes in order, so an entry of env overrides a script setting of
    // the same name.
    all.insert(all.end(), env.begin(), env.end());
    Child child = Child::Start(argv, all, files.out(), files.err(), cwd);
    return FinishRun(child, std::chrono::minutes(1), files.transcript());
}

std::string Bytes(const std::string& path) {
    return platform::ReadFile(path).value_or("");
}

}  // namespace testing_support
