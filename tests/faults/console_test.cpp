// The console backend on a real terminal (a pseudo-terminal the test holds), through the host
// stand-in and the program folder: the way out of the conditions dialog by Ctrl+C or a signal
// leaves the terminal as it was and ends the run as a cancellation, and the dialog's keys
// (mnemonics, Enter on the focused button, the path edited in place) do what it shows. Also
// the script backend's "edit" alone, which clears the path.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "faults/fault_run.h"

namespace faults {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kF8 = "\x1b[19~";
constexpr const char* kCtrlC = "\x03";
constexpr const char* kLeft = "\x1b[D";

// A program run on a pseudo-terminal: standard input, output and error are its slave side.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
        const std::vector<std::string> environment = ChildEnvironment(env);
        std::vector<char*> args, envp;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        for (const std::string& e : environment) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        args.push_back(nullptr);
        envp.push_back(nullptr);
        winsize size{40, 160, 0, 0};
        pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ == 0) {
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        if (pid_ > 0 && ::tcgetattr(master_, &initial_) != 0) {
            ADD_FAILURE() << "tcgetattr: " << std::strerror(errno);
        }
    }
    ~PtyRun() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            if (const pid_t component = Component(); component > 0) {
                ::kill(component, SIGKILL);
            }
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    bool started() const { return pid_ > 0; }

    // Reads the output until it holds what (after the part already waited for); false when
    // it does not come within 30 s.
    bool WaitFor(const std::string& what) {
        const auto deadline = steady_clock::now() + std::chrono::seconds(30);
        while (output_.find(what, seen_) == std::string::npos) {
            if (!ReadSome(deadline)) {
                return false;
            }
        }
        seen_ = output_.find(what, seen_) + what.size();
        return true;
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // The component the host stand-in started, -1 when there is none.
    pid_t Component() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                         "/children");
        pid_t child = -1;
        return (in >> child) ? child : -1;
    }
    // Waits for the end (reading the rest of the output) and answers the host stand-in's
    // exit status: the posted code, 3 when none came; -1 on a time-out.
    int Finish() {
        const auto deadline = steady_clock::now() + std::chrono::seconds(30);
        while (steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
                while (ReadSome(steady_clock::now() + milliseconds(100))) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            ReadSome(steady_clock::now() + milliseconds(50));
        }
        ADD_FAILURE() << "the run did not end; output:\n" << output_;
        return -1;
    }
    // The terminal's modes now, as the program left them.
    termios Modes() const {
        termios now{};
        EXPECT_EQ(::tcgetattr(master_, &now), 0);
        return now;
    }
    const termios& initial() const { return initial_; }
    const std::string& output() const { return output_; }

private:
    bool ReadSome(steady_clock::time_point deadline) {
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        pollfd fd{master_, POLLIN, 0};
        if (left <= 0 || ::poll(&fd, 1, static_cast<int>(left)) != 1) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int master_ = -1;
    termios initial_{};
    std::optional<int> status_;
    std::string output_;
    std::size_t seen_ = 0;
};

class ConsoleTest : public FaultTest {
protected:
    void SetUp() override { MakeSampleDatabase(); }

    // The host stand-in launching the component with the console backend on a terminal.
    std::unique_ptr<PtyRun> StartConsole() {
        std::vector<std::string> env = RunEnvironment({});
        env.push_back("KAVHJN_UI=console");
        env.push_back("KAVHJN_SCRIPT");
        env.push_back("TERM=xterm");
        auto run = std::make_unique<PtyRun>(std::vector<std::string>{prog_ + "/DA12.EXE"}, env);
        EXPECT_TRUE(run->started());
        return run;
    }

    // Chooses K1 and waits for the conditions dialog.
    static void OpenDialog(PtyRun& run) {
        ASSERT_TRUE(run.WaitFor("番号またはデータIDを入力してください")) << run.output();
        run.Send("1\r");
        ASSERT_TRUE(run.WaitFor("キー:")) << run.output();
        ASSERT_TRUE(run.WaitFor("> ")) << run.output();
    }

    static void ExpectTerminalRestored(const PtyRun& run) {
        const termios now = run.Modes();
        const tcflag_t modes = ICANON | ECHO | ISIG;
        EXPECT_EQ(now.c_lflag & modes, run.initial().c_lflag & modes);
        EXPECT_EQ(now.c_iflag & ICRNL, run.initial().c_iflag & ICRNL);
    }
};

// Ctrl+C, SIGTERM and SIGHUP in the dialog: the terminal is as it was, the run ends as a
// cancellation (code 1 posted) and no output file is written.
TEST_F(ConsoleTest, InterruptedDialogRestoresTheTerminalAndCancels) {
    for (const int signal : {0, SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal == 0 ? std::string("Ctrl+C") : std::string(strsignal(signal)));
        auto run = StartConsole();
        OpenDialog(*run);
        if (signal == 0) {
            run->Send(kCtrlC);
        } else {
            const pid_t component = run->Component();
            ASSERT_GT(component, 0);
            ::kill(component, signal);
        }
        EXPECT_EQ(run->Finish(), 1) << run->output();
        ExpectTerminalRestored(*run);
        EXPECT_NE(run->output().find("post "), std::string::npos) << run->output();
        for (const std::string& name : Names(docs_)) {
            EXPECT_EQ(name.find(".xml"), std::string::npos) << name;
        }
    }
}

// The path edited in place: the proposed text is there to change; then F8 writes that file.
TEST_F(ConsoleTest, PathIsEditedInPlaceAndF8Writes) {
    auto run = StartConsole();
    OpenDialog(*run);
    run->Send("F");  // the group box's mnemonic goes to the edit
    ASSERT_TRUE(run->WaitFor("出力先: ")) << run->output();
    run->Send(std::string(kLeft) + kLeft + kLeft + kLeft + "-2\r");
    ASSERT_TRUE(run->WaitFor("キー:")) << run->output();
    run->Send(kF8);
    EXPECT_EQ(run->Finish(), 0) << run->output();
    ExpectTerminalRestored(*run);
    std::vector<std::string> written;
    for (const std::string& name : Names(docs_)) {
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "-2.xml") == 0) {
            written.push_back(name);
        }
    }
    EXPECT_EQ(written.size(), 1u) << run->output();
}

// After browsing the focus is on the browse button: the dialog marks it, the hint line says
// Enter presses it, and Enter does; Alt+D browses as the letter does.
TEST_F(ConsoleTest, FocusAndEnterFollowTheBrowseButton) {
    auto run = StartConsole();
    OpenDialog(*run);
    EXPECT_NE(run->output().find("*["), std::string::npos) << run->output();  // the edit
    EXPECT_NE(run->output().find("Enter/F8=実行(F8)"), std::string::npos);
    EXPECT_NE(run->output().find("D/b=参照(D)..."), std::string::npos);
    run->Send(
        "\x1b"
        "d");  // Alt+D
    ASSERT_TRUE(run->WaitFor("保存ファイルを指定")) << run->output();
    ASSERT_TRUE(run->WaitFor("> ")) << run->output();
    run->Send("\r");
    // The name does not exist yet: the save dialog asks before taking it.
    ASSERT_TRUE(run->WaitFor("ファイルを作成しますか？")) << run->output();
    ASSERT_TRUE(run->WaitFor("いいえ(n): ")) << run->output();
    run->Send("y\r");
    ASSERT_TRUE(run->WaitFor("*<参照(D)...>")) << run->output();
    ASSERT_TRUE(run->WaitFor("Enter=参照(D)...")) << run->output();
    ASSERT_TRUE(run->WaitFor("> ")) << run->output();
    run->Send("\r");  // presses the browse button again
    ASSERT_TRUE(run->WaitFor("保存ファイルを指定")) << run->output();
    ASSERT_TRUE(run->WaitFor("> ")) << run->output();
    run->Send("c\r");
    ASSERT_TRUE(run->WaitFor("キー:")) << run->output();
    run->Send("\x1b");  // Esc cancels
    EXPECT_EQ(run->Finish(), 1) << run->output();
    ExpectTerminalRestored(*run);
}

// A script's "edit" alone clears the path: executing then asks for a file name.
TEST_F(ConsoleTest, ScriptEditAloneClearsThePath) {
    const RunResult r = Host({"select K1", "edit", "execute", "ok", "cancel"});
    EXPECT_EQ(r.Code(), 1) << r.err;
    const std::vector<std::string> messages = r.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ﾌｧｲﾙ名を指定してください。");
    bool cleared = false;
    for (const auto& line : r.transcript) {
        if (line.value("kind", "") == "conditions" && line.value("answer", "") == "execute") {
            for (const auto& control : line["controls"]) {
                if (control.value("kind", "") == "edit") {
                    cleared = control.value("text", "x").empty();
                }
            }
        }
    }
    EXPECT_TRUE(cleared);
}

}  // namespace
}  // namespace faults
