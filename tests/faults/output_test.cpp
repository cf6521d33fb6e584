// The output file through the real program: a folder the user may not write to is refused
// while the path can still be changed, a file that fails to be written is reported and not
// remembered, a folder that cannot be synced after the rename is still a written file, a
// replaced file keeps its permissions, and the temporary files of gone writers are cleared
// while one being written stays.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "faults/fault_run.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

class OutputTest : public FaultTest {
protected:
    void SetUp() override {
        MakeSampleDatabase();
        fs::create_directories(out_);
    }

    // Runs the host stand-in as a user whom the permission bits bind: root gives up the
    // capabilities that pass over them (the process stays root, the owner of the test's
    // files). False (the test skipped) where that cannot be had.
    bool HostBoundByPermissions(const std::vector<std::string>& answers,
                                const std::vector<std::string>& options, RunResult* run) {
        std::vector<std::string> argv;
        if (::geteuid() == 0) {
            if (::access(kSetpriv, X_OK) != 0) {
                return false;
            }
            argv = {kSetpriv, "--bounding-set=-dac_override,-dac_read_search,-fowner", "--"};
        }
        argv.push_back(prog_ + "/DA12.EXE");
        argv.insert(argv.end(), options.begin(), options.end());
        Child child = StartRun(argv, answers);
        *run = Finish(child);
        return true;
    }

    std::string Env() const { return Bytes(docs_ + "/Vorlane/DA12/DA12ToVD19_G.env"); }

    std::string out_ = dir_.File("out");
};

// A folder the user may not write to is refused by the conditions dialog, which stays open:
// the user gives another path, the run writes it and remembers that one.
TEST_F(OutputTest, AnUnwritableFolderIsRefusedAndAnotherPathTaken) {
    const std::string locked = dir_.File("locked");
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string good = out_ + "/good.xml";
    RunResult run;
    if (!HostBoundByPermissions(
            {"select K1", "edit " + locked + "/x.xml", "execute", "ok", "edit " + good, "execute"},
            {}, &run)) {
        GTEST_SKIP() << "setpriv is not there to give up root's capabilities";
    }
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_EQ(run.Messages(), std::vector<std::string>{"指定されたﾌｫﾙﾀﾞｰには書き込めません。\n"
                                                       "別のﾌｫﾙﾀﾞｰを指定してください。"});
    EXPECT_TRUE(Names(locked).empty());
    EXPECT_TRUE(IsCompleteDocument(Bytes(good)));
    EXPECT_EQ(Env(), "K1:" + good + "\n");
}

// A file that fails while it is written (the disk full) ends the run with code 2 and a message
// naming the file and the reason; the path is not remembered, an earlier one stays.
TEST_F(OutputTest, AFailedWriteIsCodeTwoAndTheOldPathStaysRemembered) {
    const std::string earlier = out_ + "/earlier.xml";
    ASSERT_EQ(Host({"select K1", "edit " + earlier, "execute"}).Code(), 0);
    ASSERT_EQ(Env(), "K1:" + earlier + "\n");
    const std::string disk = dir_.File("disk");
    TmpfsMount mount(disk, "size=64k");
    if (!mount.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << mount.error() << ")";
    }
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'f');
        for (int i = 0; i < 32 && filler; ++i) {
            filler << block;
        }
    }
    const std::string target = disk + "/x.xml";
    const RunResult run = Host({"select K1", "edit " + target, "execute", "ok"});
    EXPECT_EQ(run.Code(), 2) << run.err;
    EXPECT_EQ(run.Messages(), std::vector<std::string>{
                                  WriteFailedMessage(target, "ﾃﾞｨｽｸの空き容量が不足しています。")});
    EXPECT_EQ(Names(disk), std::vector<std::string>{"filler"});
    EXPECT_EQ(Env(), "K1:" + earlier + "\n");
}

// A folder the user may write to but not read cannot be synced after the rename: the file is
// in place, so the run has written it (code 0).
TEST_F(OutputTest, AFolderThatCannotBeSyncedStillGivesAWrittenFile) {
    const std::string drop = dir_.File("drop");
    fs::create_directories(drop);
    fs::permissions(drop, fs::perms::owner_write | fs::perms::owner_exec);
    const std::string target = drop + "/x.xml";
    RunResult run;
    if (!HostBoundByPermissions(RunAnswers({}), {"--path", target}, &run)) {
        GTEST_SKIP() << "setpriv is not there to give up root's capabilities";
    }
    fs::permissions(drop, fs::perms::owner_all);
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_TRUE(run.Messages().empty());
    EXPECT_TRUE(IsCompleteDocument(Bytes(target)));
    EXPECT_EQ(Names(drop), std::vector<std::string>{"x.xml"});
}

TEST_F(OutputTest, AReplacedFileKeepsItsPermissionBits) {
    const std::string target = dir_.Write("out/private.xml", "old");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(Host(RunAnswers({}), {"--path", target}).Code(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(IsCompleteDocument(Bytes(target)));
}

// The temporary file of a writer that is gone is removed before writing; one whose writer
// still holds it (here this test) stays, and so does a file that only looks alike.
TEST_F(OutputTest, LeftoversOfGoneWritersAreRemovedNeverALiveOne) {
    const std::string target = out_ + "/x.xml";
    dir_.Write("out/.x.xml.0badcafe.tmp", std::string(100000, 'k'));  // a killed run's
    dir_.Write("out/.x.xml.kept.tmp", "not a temporary name of the program");
    const std::string live = dir_.Write("out/.x.xml.1234abcd.tmp", "being written");
    const int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    const RunResult run = Host(RunAnswers({}), {"--path", target});
    ::close(fd);
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_EQ(Names(out_),
              (std::vector<std::string>{".x.xml.1234abcd.tmp", ".x.xml.kept.tmp", "x.xml"}));
    EXPECT_EQ(Bytes(live), "being written");
}

}  // namespace
}  // namespace faults
