// Process limits and signals: a file-size limit fails the write as a full disk does (the run
// ends and tells the host), a transcript pipe without a reader neither blocks the start nor,
// closed during the run, ends it; kavjet out of memory reports it and keeps nothing, and its
// import, export and list fit in memory bounded by the data-set file, not the whole ledger.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "faults/fault_run.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPrlimit = "/usr/bin/prlimit";

class LimitsTest : public FaultTest {
protected:
    void SetUp() override {
        if (!fs::exists(kPrlimit)) {
            GTEST_SKIP() << "needs prlimit";
        }
    }
};

TEST_F(LimitsTest, AFileSizeLimitFailsTheWriteAndTheRunStillEnds) {
    MakeSampleDatabase();
    const std::string target = dir_.File("out.xml");
    Child child =
        StartRun({kPrlimit, "--fsize=1024", prog_ + "/DA12.EXE", "--path", target}, RunAnswers({}));
    const RunResult run = Finish(child, std::chrono::seconds(30));
    ASSERT_FALSE(run.host.empty()) << run.err;
    EXPECT_NE(std::find(run.host.begin(), run.host.end(), "enable"), run.host.end())
        << "the host window is enabled again";
    EXPECT_NE(run.Code(), -1) << "an end message came: " << run.err;
    EXPECT_NE(run.Code(), 0) << "the write failed";
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(TemporaryFiles(dir_.path()).empty());
}

TEST_F(LimitsTest, ATranscriptPipeWithoutAReaderDoesNotBlockTheStart) {
    MakeSampleDatabase();
    const std::string fifo = dir_.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> env = RunEnvironment(RunAnswers({}));
    env.push_back("KAVHJN_TRANSCRIPT=" + fifo);
    Child child = Child::Start({prog_ + "/DA12.EXE", "--path", dir_.File("out.xml")}, env,
                               dir_.File("fifo.stdout"), dir_.File("fifo.stderr"));
    child.name = "fifo";
    const RunResult run = Finish(child, std::chrono::seconds(20));
    EXPECT_FALSE(run.timed_out);
    EXPECT_NE(run.err.find("a pipe that nobody reads"), std::string::npos) << run.err;
}

TEST_F(LimitsTest, ATranscriptPipeClosedDuringTheRunDoesNotEndIt) {
    MakeLargeDatabase(db_, 3000);
    const std::string fifo = dir_.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::vector<std::string> env = RunEnvironment(RunAnswers({}));
    env.push_back("KAVHJN_TRANSCRIPT=" + fifo);
    const std::string target = dir_.File("out.xml");
    Child child = Child::Start({prog_ + "/DA12.EXE", "--path", target}, env,
                               dir_.File("pipe.stdout"), dir_.File("pipe.stderr"));
    child.name = "pipe";
    // The first line arrives, then the reader goes: every later line meets a closed pipe.
    pollfd waiting{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&waiting, 1, 20000), 1);
    char first[64];
    EXPECT_GT(::read(reader, first, sizeof first), 0);
    ::close(reader);
    const RunResult run = Finish(child, std::chrono::seconds(60));
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_TRUE(IsCompleteDocument(Bytes(target)));
}

TEST_F(LimitsTest, KavjetOutOfMemoryReportsItAndKeepsNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not suit the address sanitizer";
#endif
    Kavjet({"create", db_});
    const std::string file = dir_.File("huge.json");
    {
        std::ofstream out(file, std::ios::binary);
        out << "{\"data_id\": \"H1\", \"company_name\": \"" << std::string(64 << 20, 'a')
            << "\", \"assets\": []}\n";
    }
    Child child = Child::Start(
        {kPrlimit, "--as=" + std::to_string(96 << 20), prog_ + "/kavjet", "import", db_, file}, {},
        dir_.File("oom.out"), dir_.File("oom.err"));
    const std::optional<int> status = child.Wait(std::chrono::seconds(60));
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by a signal: " << Bytes(dir_.File("oom.err"));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_NE(Bytes(dir_.File("oom.err")).find("out of memory"), std::string::npos)
        << Bytes(dir_.File("oom.err"));
    EXPECT_EQ(Kavjet({"list", db_}), "data_id\tcompany\tform\tperiod\tassets\n");
}

// Address space given to kavjet beyond what its data needs: the program and the libraries it
// maps (as the dynamic loader lists them), plus room for SQLite's cache and the heap's start.
long long KavjetBase(const std::string& program, const testing_support::TempDir& dir) {
    const std::string listing = dir.File("libraries.out");
    Child child =
        Child::Start({program}, {"LD_TRACE_LOADED_OBJECTS=1"}, listing, dir.File("libraries.err"));
    EXPECT_TRUE(child.Wait(std::chrono::seconds(30)));
    long long mapped = static_cast<long long>(fs::file_size(program));
    std::istringstream lines(Bytes(listing));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t arrow = line.find("=> /");
        const std::size_t path = arrow != std::string::npos ? arrow + 3 : line.find_first_of('/');
        if (path == std::string::npos) {
            continue;
        }
        std::error_code error;
        const auto size = fs::file_size(line.substr(path, line.find(" (", path) - path), error);
        mapped += error ? 0 : static_cast<long long>(size);
    }
    return mapped + (24ll << 20);
}

TEST_F(LimitsTest, KavjetNeedsMemoryForTheRowsOnly) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not suit the address sanitizer";
#endif
    MakeLargeDatabase(db_, 20000);
    const long long base = KavjetBase(prog_ + "/kavjet", dir_);
    const auto limited = [this](long long bytes, std::vector<std::string> args,
                                const std::string& out) {
        std::vector<std::string> argv = {kPrlimit, "--as=" + std::to_string(bytes),
                                         prog_ + "/kavjet"};
        argv.insert(argv.end(), args.begin(), args.end());
        Child child = Child::Start(argv, {}, out, dir_.File("limited.err"));
        const std::optional<int> status = child.Wait(std::chrono::seconds(60));
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << args[0] << ": " << Bytes(dir_.File("limited.err"));
    };
    // Export and list hold a batch of assets at a time: the base suffices.
    const std::string file = dir_.File("k1.json");
    limited(base, {"export", db_, "K1"}, file);
    const auto size = static_cast<long long>(fs::file_size(file));
    ASSERT_GT(size, 10ll << 20);
    limited(base, {"list", db_}, dir_.File("list.out"));
    EXPECT_NE(Bytes(dir_.File("list.out")).find("\t20000\n"), std::string::npos);
    // Import holds the rows made from the file, never the file's whole document.
    const std::string copy = dir_.File("copy.db");
    Kavjet({"create", copy});
    limited(base + 2 * size, {"import", copy, file}, dir_.File("import.out"));
    EXPECT_EQ(Kavjet({"export", copy, "K1"}), Bytes(file));
}

// The schedule report after a large export under a memory limit that the export fits in: the
// report is made in bounded memory, apart from the run, and the export's result stands. Before,
// the report re-read the whole document (about eleven times its size): the run ended with code
// 2 and std::bad_alloc although the file was complete, or died inside the parser.
TEST_F(LimitsTest, TheReportUnderAMemoryLimitLeavesTheExportsResult) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit does not suit the address sanitizer";
#endif
    MakeLargeDatabase(db_, 30000);
    prog_ = CopyProgramFolder();
    const std::string ini = prog_ + "/kavhjn_g.ini";
    std::string config = Bytes(ini);
    const std::size_t at = config.find("\nReport=0");
    ASSERT_NE(at, std::string::npos);
    config.replace(at, 9, "\nReport=1");
    std::ofstream(ini, std::ios::binary | std::ios::trunc) << config;

    const std::string target = dir_.File("out.xml");
    Child child = StartRun(
        {kPrlimit, "--as=" + std::to_string(300 << 20), prog_ + "/DA12.EXE", "--path", target},
        RunAnswers({}));
    const RunResult run = Finish(child, std::chrono::seconds(120));
    EXPECT_EQ(run.host, launch::WindowHears(1, 0)) << run.err;
    const std::string document = Bytes(target);
    ASSERT_GT(document.size(), 50u << 20) << "a document far larger than the limit's room";
    EXPECT_TRUE(IsCompleteDocument(document));
    const std::string report = Bytes(target + ".html");
    EXPECT_TRUE(report.ends_with("</body>\n</html>\n")) << report.size() << " bytes";
    EXPECT_EQ(run.err.find("not made"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace faults
