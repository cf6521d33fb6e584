// kavhost, the built program: the launch string it hands over, the lines it prints for the
// window calls of its child (and nothing for other datagrams, at most a bounded number), and
// its exit status from the end message.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/private_runtime.h"
#include "support/temp_dir.h"

namespace {

using testing::MatchesRegex;

const std::string kKavhost = std::string(KAV_PROG_DIR) + "/kavhost";

// A status of -1 marks a run that gave no exit status: the pipe could not be made, or the process
// ended by a signal. The tests expect statuses of 0 and above, so such a run fails them.
struct KavhostRun {
    int status = -1;
    std::string out;
};

// Runs kavhost with args and, for its child, KAVHOST_STANDIN_RECORD (and the code to post
// when given; the noise to send first when given); collects its standard output.
KavhostRun RunKavhost(const std::vector<std::string>& args, const std::string& record,
                      const std::optional<std::string>& code, const std::string& program = kKavhost,
                      const std::optional<std::string>& noise = std::nullopt) {
    int out[2];
    // Without a pipe the default run goes back, and its status of -1 fails the caller's check.
    if (::pipe(out) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv("KAVHOST_STANDIN_RECORD", record.c_str(), 1);
        if (code) {
            ::setenv("KAVHOST_STANDIN_CODE", code->c_str(), 1);
        } else {
            ::unsetenv("KAVHOST_STANDIN_CODE");
        }
        if (noise) {
            ::setenv("KAVHOST_STANDIN_NOISE", noise->c_str(), 1);
        }
        // The program's path comes first as argv[0]. The pointers go into program and args, which
        // outlive the call to execv; the casts only satisfy its signature.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    KavhostRun run;
    char buffer[4096];
    // The output is read to its end before the wait: a child that fills the pipe would block, and
    // waiting first would then never return. read reports the end only when no process holds the
    // write end, hence the close in the parent above.
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        run.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A program that could not be executed shows up here as 127, from the _exit in the child.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class Kavhost : public testing::Test {
protected:
    testing_support::PrivateRuntime runtime_;
};

TEST_F(Kavhost, ReportsTheChildsWindowCallsAndExitsWithTheEndCode) {
    struct Case {
        const char* id;
        std::vector<std::string> options;
        std::optional<std::string> code;  // what the stand-in posts; none: it calls nothing
        std::string lines;
        int status;
        std::string record;  // a regular expression of what the stand-in recorded
    };
    const std::string full = "disable\nforeground\nenable\n";
    const Case cases[] = {
        {"defaults",
         {},
         "0",
         full + "post 33000 1 0\n",
         0,
         "argc 2\narg [1-9][0-9]*,33000,1,\nresults 1111\n"},
        {"negative-function-number",
         {"--fn", "65535"},
         "2",
         full + "post 33000 -1 2\n",
         2,
         "argc 2\narg [1-9][0-9]*,33000,65535,\nresults 1111\n"},
        {"message-and-path",
         {"--msg", "40000", "--fn", "7", "--path", "/home/u/a b,c.xml"},
         "1",
         full + "post 40000 7 1\n",
         1,
         "argc 2\narg [1-9][0-9]*,40000,7,/home/u/a b,c.xml\nresults 1111\n"},
        {"posts-nothing", {}, std::nullopt, "", 3, "argc 2\narg [1-9][0-9]*,33000,1,\n"},
        {"launch-text-as-given",
         {"--launch", "123,456"},
         std::nullopt,
         "",
         3,
         "argc 2\narg 123,456\n"},
        {"stale-window",
         {"--launch", "2147483000,33000,1,"},
         "2",
         "",
         3,
         "argc 2\narg 2147483000,33000,1,\nresults 0000\n"},
        {"code-no-exit-status",
         {},
         "300",
         full + "post 33000 1 300\n",
         4,
         "argc 2\narg [1-9][0-9]*,33000,1,\nresults 1111\n"},
    };
    for (const auto& c : cases) {
        // A folder for each case keeps the record of an earlier case from being read as this
        // one's.
        testing_support::TempDir dir;
        const std::string record = dir.File("record.txt");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--program", KAVHOST_STANDIN});
        const KavhostRun run = RunKavhost(args, record, c.code);
        EXPECT_EQ(run.out, c.lines) << c.id;
        EXPECT_EQ(run.status, c.status) << c.id;
        EXPECT_THAT(platform::ReadFile(record).value_or("<none>"), MatchesRegex(c.record)) << c.id;
    }
}

// Texts that are no window call are dropped unseen; a flood is cut at 1000 lines, and what
// lies beyond (here the end message) is not taken.
TEST_F(Kavhost, DropsMalformedDatagramsAndBoundsWhatARunPrints) {
    testing_support::TempDir dir;
    const std::string args[] = {"--program", KAVHOST_STANDIN};
    // Noise "0" sends the malformed texts once and "foreground" no times, so only the four regular
    // calls may print.
    const KavhostRun quiet = RunKavhost({args[0], args[1]}, dir.File("r1.txt"), "2", kKavhost, "0");
    EXPECT_EQ(quiet.out, "disable\nforeground\nenable\npost 33000 1 2\n");
    EXPECT_EQ(quiet.status, 2);

    // 3000 times "foreground" are queued ahead of the regular calls, so the post with code 0 lies
    // beyond the bound and the run ends with 3, as if nothing had been posted.
    const KavhostRun flood =
        RunKavhost({args[0], args[1]}, dir.File("r2.txt"), "0", kKavhost, "3000");
    std::size_t lines = 0;
    for (const char c : flood.out) {
        lines += c == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, 1000u);
    EXPECT_EQ(flood.out.find("post"), std::string::npos);
    EXPECT_EQ(flood.status, 3);
}

// A wrong command line gives 64, a child that cannot be started gives 3, and neither prints a line
// on standard output.
TEST_F(Kavhost, RefusesAWrongCommandLineAndAMissingChild) {
    testing_support::TempDir dir;
    const std::string record = dir.File("record.txt");
    struct Case {
        const char* id;
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {"unknown-option", {"--handle", "5"}, 64},
        {"value-missing", {"--msg"}, 64},
        {"message-not-a-number", {"--msg", "x"}, 64},
        {"message-negative", {"--msg", "-1"}, 64},
        {"child-missing", {"--program", dir.File("nothing-here")}, 3},
    };
    for (const auto& c : cases) {
        const KavhostRun run = RunKavhost(c.args, record, "0");
        EXPECT_EQ(run.status, c.status) << c.id;
        EXPECT_EQ(run.out, "") << c.id;
    }
    EXPECT_FALSE(platform::FileExists(record)) << "no child ran";
}

TEST_F(Kavhost, IsInstalledUnderTheHostProgramsNames) {
    namespace fs = std::filesystem;
    for (const char* name : {"DA12.EXE", "VA12.EXE"}) {
        const fs::path path = fs::path(KAV_PROG_DIR) / name;
        ASSERT_TRUE(fs::exists(path)) << name;
        // file_size follows symbolic links, so the comparison holds for a link to kavhost as well
        // as for a copy.
        EXPECT_EQ(fs::file_size(path), fs::file_size(kKavhost)) << name;
        EXPECT_EQ(::access(path.c_str(), X_OK), 0) << name;
    }
    // Started under that name, it still works as kavhost.
    testing_support::TempDir dir;
    // RunKavhost also passes the program's path as argv[0], so kavhost sees the other name here.
    const KavhostRun run =
        RunKavhost({"--fn", "3", "--program", KAVHOST_STANDIN}, dir.File("r.txt"), "1",
                   std::string(KAV_PROG_DIR) + "/DA12.EXE");
    EXPECT_EQ(run.out, "disable\nforeground\nenable\npost 33000 3 1\n");
    EXPECT_EQ(run.status, 1);
}

}  // namespace
