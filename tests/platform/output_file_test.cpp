// The output file that replaces its target only when committed: complete contents, an old
// target kept on every failure, no temporary file left behind.
#include "platform/output_file.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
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
    // Many small writes and one larger than the buffer.
    for (int i = 0; i < 20000; ++i) {
        const std::string piece = "<L" + std::to_string(i) + "/>\r\n";
        ASSERT_TRUE(file.Write(piece));
        expected += piece;
    }
    const std::string big(200 * 1024, 'x');
    ASSERT_TRUE(file.Write(big));
    expected += big;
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

TEST(OutputFile, NewFileHasTheUsualPermissions) {
    TempDir dir;
    const mode_t old_mask = ::umask(022);
    OutputFile file;
    ASSERT_TRUE(file.Open(dir.File("new.xml")));
    ASSERT_TRUE(file.Write("x"));
    ASSERT_TRUE(file.Commit());
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("new.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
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
    EXPECT_FALSE(file.Open(dir.path() + "/"));

    // A folder at the target cannot be replaced: the rename fails and the folder stays.
    std::filesystem::create_directory(dir.File("taken"));
    dir.Write("taken/inside", "kept");
    ASSERT_TRUE(file.Open(dir.File("taken")));
    ASSERT_TRUE(file.Write("data"));
    const platform::FileResult renamed = file.Commit();
    EXPECT_FALSE(renamed);
    EXPECT_FALSE(renamed.description.empty());
    EXPECT_EQ(Contents(dir.File("taken/inside")), "kept");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"taken"});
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
    const bool first = file.Write(std::string(70000, 'a'));  // goes past the buffer: written
    const bool later = file.Write("b");
    const platform::FileResult result = file.Commit();
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_TRUE(opened);
    EXPECT_FALSE(first);
    EXPECT_FALSE(later);  // a failure is kept
    EXPECT_FALSE(result);
    EXPECT_NE(result.description.find("cannot write"), std::string::npos) << result.description;
    EXPECT_EQ(Contents(target), "previous");
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"out.xml"});
}

}  // namespace
