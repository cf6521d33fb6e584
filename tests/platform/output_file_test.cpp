// The output file that replaces its target only when committed: complete contents, an old
// target kept on every failure, no temporary file left behind.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/posix/local_user.h"
#include "support/temp_dir.h"

namespace {

using platform::OutputFile;
using testing_support::TempDir;

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Contents(const std::string& path) {
    return platform::ReadFile(path).value_or("<none>");
}

TEST(OutputFile, CommitReplacesTheTargetWithEverythingWritten) {
    TempDir dir;
    const std::string target = dir.Write("out.xml", "old contents");
    std::string expected;
    OutputFile file;
    ASSERT_TRUE(file.Open(target));
    EXPECT_EQ(Contents(target), "old contents");  // untouched while writing
    // Many small writes, one larger than several buffers, and pieces rendered in place, past
    // the stretches the writer thread starts on their way to the disk: all in order.
    for (int i = 0; i < 20000; ++i) {
        const std::string piece = "<L" + std::to_string(i) + "/>\r\n";
        ASSERT_TRUE(file.Write(piece));
        expected += piece;
    }
    const std::string big(3 * 1024 * 1024 + 7, 'x');
    ASSERT_TRUE(file.Write(big));
    expected += big;
    for (int i = 0; i < 12000; ++i) {
        const std::string piece = std::string(1000, static_cast<char>('a' + i % 26)) + "\n";
        // As the XML writer does: in place when the buffer has the room, else written.
        if (char* room = file.Room(4096)) {
            std::memcpy(room, piece.data(), piece.size());
            file.Take(piece.size());
        } else {
            ASSERT_TRUE(file.Write(piece));
        }
        expected += piece;
    }
    ASSERT_TRUE(file.Write("end"));
    expected += "end";
    const platform::FileResult result = file.Commit();
    ASSERT_TRUE(result) << result.description;
    EXPECT_FALSE(file.is_open());
    EXPECT_EQ(Contents(target), expected);
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.xml"});
    EXPECT_FALSE(file.Write("late"));
    EXPECT_FALSE(file.Commit());
}

// A new file is the user's alone while it is written and gets the usual bits (0666 less the
// umask) only once complete.
TEST(OutputFile, NewFileHasTheUsualPermissions) {
    for (const mode_t mask : {022, 002, 077}) {
        SCOPED_TRACE(mask);
        TempDir dir;
        const mode_t old_mask = ::umask(mask);
        OutputFile file;
        ASSERT_TRUE(file.Open(dir.File("new.xml")));
        struct stat st {};
        ASSERT_EQ(::stat(file.temporary_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_TRUE(file.Write("x"));
        ASSERT_TRUE(file.Commit());
        ::umask(old_mask);
        ASSERT_EQ(::stat(dir.File("new.xml").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    }
}

// Runs argv (the second user's, through setpriv) and answers its exit status; with wait false
// it is left running and *pid says which.
int RunAs(const std::vector<std::string>& argv, bool wait = true, pid_t* pid = nullptr) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid != nullptr) {
        *pid = child;
    }
    int status = 0;
    if (wait) {
        ::waitpid(child, &status, 0);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> AsSecondUser(const testing_support::LocalUser& user,
                                      std::vector<std::string> argv) {
    std::vector<std::string> full = testing_support::AsUser(user);
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// Another user on the machine cannot open the file while it is written (before, the temporary
// file was made 0666 less the umask and narrowed only afterwards: a reader fast enough kept it
// open), and reads it as any file of the user's once it is complete.
TEST(OutputFile, AnotherUserCannotReadItWhileItIsWritten) {
    std::string why;
    const auto user = testing_support::SecondLocalUser(&why);
    if (!user) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const mode_t old_mask = ::umask(022);
    OutputFile file;
    ASSERT_TRUE(file.Open(dir.File("out.xml")));
    ASSERT_TRUE(file.Write(std::string(200 * 1024, 'x')));
    EXPECT_NE(RunAs(AsSecondUser(*user, {"/bin/cat", file.temporary_path()})), 0);
    ASSERT_TRUE(file.Commit());
    ::umask(old_mask);
    EXPECT_EQ(RunAs(AsSecondUser(*user, {"/bin/cat", dir.File("out.xml")})), 0);
}

// A temporary file of this user's left where others could read it (by an older program, or a
// writer killed once it was complete), which another user holds locked to keep it there: the
// next Open removes it, since no writer of this user's holds it.
TEST(OutputFile, ALeftoverOfOursHeldOnlyByAnotherUserIsRemoved) {
    std::string why;
    const auto user = testing_support::SecondLocalUser(&why);
    if (!user || ::access("/usr/bin/flock", X_OK) != 0) {
        GTEST_SKIP() << (user ? "needs flock" : why);
    }
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string leftover = dir.Write(".out.xml.0badcafe.tmp", "the document");
    ASSERT_EQ(::chmod(leftover.c_str(), 0644), 0);
    pid_t holder = -1;
    RunAs(AsSecondUser(*user, {"/usr/bin/flock", "--shared", leftover, "/bin/sleep", "60"}), false,
          &holder);
    // Until the other user holds it, a lock of this process's own can be had.
    for (int i = 0; i < 1000; ++i) {
        const int fd = ::open(leftover.c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!free) {
            break;
        }
        ::usleep(10000);
    }
    OutputFile file;
    ASSERT_TRUE(file.Open(dir.File("out.xml")));
    EXPECT_FALSE(platform::FileExists(leftover));
    file.Abandon();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

TEST(OutputFile, WithoutCommitTheOldTargetStaysAndNoTemporaryIsLeft) {
    struct Case {
        const char* id;
        bool old_target;
        bool abandon_explicitly;
    };
    const Case cases[] = {
        {"old_target_destroyed", true, false},
        {"old_target_abandoned", true, true},
        {"no_target_destroyed", false, false},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.File("out.xml");
        if (c.old_target) {
            dir.Write("out.xml", "previous");
        }
        {
            OutputFile file;
            ASSERT_TRUE(file.Open(target)) << c.id;
            ASSERT_TRUE(file.Write(std::string(100000, 'n'))) << c.id;
            EXPECT_TRUE(platform::FileExists(file.temporary_path())) << c.id;
            if (c.abandon_explicitly) {
                file.Abandon();
                EXPECT_FALSE(file.is_open()) << c.id;
            }
        }
        if (c.old_target) {
            EXPECT_EQ(Contents(target), "previous") << c.id;
            EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.xml"}) << c.id;
        } else {
            EXPECT_TRUE(FolderEntries(dir.path()).empty()) << c.id;
        }
    }
}

TEST(OutputFile, FailuresAreReportedAndLeaveNothing) {
    TempDir dir;
    OutputFile file;
    EXPECT_FALSE(file.Write("not open"));

    const platform::FileResult missing = file.Open(dir.File("no/such/folder/out.xml"));
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.description.find("no/such/folder"), std::string::npos) << missing.description;
    EXPECT_EQ(missing.error, platform::FileError::NotFound);
    EXPECT_FALSE(file.Open(dir.path() + "/"));
    EXPECT_FALSE(file.is_open());
}

// Only a plain file that may be written, or a free name, is a target: the others are refused
// by Open (and by the check before it) with their kind, and stay as they were.
TEST(OutputFile, TargetsThatAreNoWritableFileAreRefused) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("my.dir"));
    dir.Write("my.dir/inside", "kept");
    ASSERT_EQ(::mkfifo(dir.File("pipe.xml").c_str(), 0600), 0);
    const std::string read_only = dir.Write("read-only.xml", "kept");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    struct Case {
        const char* id;
        std::string target;
        platform::FileError error;
    };
    const Case cases[] = {
        {"a folder with a dot in its name", dir.File("my.dir"), platform::FileError::NotAFile},
        {"a pipe", dir.File("pipe.xml"), platform::FileError::NotAFile},
        {"a device", "/dev/null", platform::FileError::NotAFile},
        {"a read-only file", read_only, platform::FileError::ReadOnlyFile},
        {"a name too long", dir.File(std::string(300, 'n') + ".xml"),
         platform::FileError::NameTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        OutputFile file;
        const platform::FileResult opened = file.Open(c.target);
        EXPECT_FALSE(opened);
        EXPECT_EQ(opened.error, c.error) << opened.description;
        EXPECT_FALSE(file.is_open());
        EXPECT_EQ(platform::CheckOutputTarget(c.target).error, c.error);
    }
    EXPECT_EQ(Contents(dir.File("my.dir/inside")), "kept");
    EXPECT_EQ(Contents(read_only), "kept");
    EXPECT_EQ(FolderEntries(dir.path()),
              (std::vector<std::string>{"my.dir", "pipe.xml", "read-only.xml"}));
    EXPECT_TRUE(platform::CheckOutputTarget(dir.File("free.xml")));
    EXPECT_EQ(FolderEntries(dir.path()).size(), 3u);  // the check leaves nothing
}

TEST(OutputFile, AReplacedFileKeepsItsPermissionBits) {
    for (const mode_t mode : {0600, 0640, 0664}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string target = dir.Write("out.xml", "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        OutputFile file;
        ASSERT_TRUE(file.Open(target));
        struct stat st {};
        ASSERT_EQ(::stat(file.temporary_path().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);  // closed to others while it is written
        ASSERT_TRUE(file.Write("new"));
        ASSERT_TRUE(file.Commit());
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode);
        EXPECT_EQ(Contents(target), "new");
    }
}

// A temporary file of the target whose writer is gone (no lock held) is removed by the next
// Open; one that a live writer holds, and files that only look alike, stay.
TEST(OutputFile, LeftoversOfAGoneWriterAreRemovedNeverALiveOne) {
    TempDir dir;
    const std::string target = dir.File("out.xml");
    dir.Write(".out.xml.0badcafe.tmp", "left by a killed run");
    dir.Write(".out.xml.notahex!.tmp", "not a temporary name");
    dir.Write(".other.xml.0badcafe.tmp", "another target's");
    const std::string write_only = dir.Write(".out.xml.0000beef.tmp", "of a 0200 target");
    ASSERT_EQ(::chmod(write_only.c_str(), 0200), 0);
    OutputFile live;
    ASSERT_TRUE(live.Open(target));
    ASSERT_TRUE(live.Write("being written"));
    const std::string live_temp = live.temporary_path();

    OutputFile second;
    ASSERT_TRUE(second.Open(target));
    const std::vector<std::string> entries = FolderEntries(dir.path());
    EXPECT_EQ(std::count(entries.begin(), entries.end(), ".out.xml.0badcafe.tmp"), 0);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), ".out.xml.0000beef.tmp"), 0);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), ".out.xml.notahex!.tmp"), 1);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), ".other.xml.0badcafe.tmp"), 1);
    EXPECT_TRUE(platform::FileExists(live_temp));
    second.Abandon();
    ASSERT_TRUE(live.Commit());
    EXPECT_EQ(Contents(target), "being written");
}

TEST(OutputFile, AFailedWriteFailsTheCommitAndKeepsTheOldTarget) {
    TempDir dir;
    const std::string target = dir.Write("out.xml", "previous");
    // A file size limit makes the write fail with EFBIG instead of raising SIGXFSZ.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limit = old_limit;
    limit.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    OutputFile file;
    const bool opened = static_cast<bool>(file.Open(target));
    // Past the buffers: written by the writer thread, whose failure a later Write meets.
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i) {
        refused = !file.Write(std::string(256 * 1024, 'a'));
    }
    const bool later = file.Write("b");
    const platform::FileResult result = file.Commit();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(opened);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(later);  // a failure is kept
    EXPECT_FALSE(result);
    EXPECT_NE(result.description.find("cannot write"), std::string::npos) << result.description;
    EXPECT_EQ(Contents(target), "previous");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.xml"});
}

}  // namespace
