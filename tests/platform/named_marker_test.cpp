// Named markers: held until closed, refused to a second holder, gone when the holder ends
// (also by SIGKILL), one holder of many that try at once, and private to the user.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/named_marker.h"
#include "support/private_runtime.h"
#include "support/scoped_env.h"

namespace {

using platform::MarkerRefusal;
using platform::NamedMarker;

// A name of this test process only (the runtime folder is the test's own, too).
std::string TestName(const char* base) {
    return std::string(base) + "-t" + std::to_string(::getpid());
}

class NamedMarkerTest : public testing::Test {
protected:
    testing_support::PrivateRuntime runtime_;
};

TEST_F(NamedMarkerTest, IsHeldUntilClosedAndHasOneHolder) {
    const std::string name = TestName("OfficeCheckKav");
    EXPECT_FALSE(NamedMarker::Open(name));
    NamedMarker marker = NamedMarker::Create(name);
    ASSERT_TRUE(marker);
    EXPECT_TRUE(NamedMarker::Open(name));
    EXPECT_TRUE(NamedMarker::Open(name)) << "opening does not take it away";
    MarkerRefusal refusal = MarkerRefusal::None;
    EXPECT_FALSE(NamedMarker::Create(name, &refusal)) << "a second holder is refused";
    EXPECT_EQ(refusal, MarkerRefusal::HeldAlready);
    EXPECT_FALSE(NamedMarker::Open(TestName("VorlaneYM10"))) << "names are apart";

    NamedMarker moved = std::move(marker);
    EXPECT_FALSE(marker);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(NamedMarker::Open(name));

    moved.Close();
    EXPECT_FALSE(moved);
    moved.Close();  // closing a null marker does nothing
    EXPECT_FALSE(NamedMarker::Open(name));
    EXPECT_TRUE(NamedMarker::Create(name)) << "free again";
}

TEST_F(NamedMarkerTest, UnusableNamesAreNeverHeld) {
    for (const std::string& name : {std::string(), std::string(81, 'x'), std::string("a\0b", 3),
                                    std::string("../x"), std::string("a/b")}) {
        MarkerRefusal refusal = MarkerRefusal::None;
        EXPECT_FALSE(NamedMarker::Create(name, &refusal)) << name;
        EXPECT_EQ(refusal, MarkerRefusal::Unavailable) << name;
        EXPECT_FALSE(NamedMarker::Open(name)) << name;
    }
    std::string longest = TestName("m");
    longest.resize(80, 'y');
    EXPECT_TRUE(NamedMarker::Create(longest)) << "80 bytes are allowed";
}

// A child process takes the marker, tells the parent through a pipe and waits to be killed.
TEST_F(NamedMarkerTest, VanishesWhenItsHolderIsKilled) {
    const std::string name = TestName("VorlaneYM10");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        NamedMarker marker = NamedMarker::Create(name);
        const char held = marker ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, 'y');
    EXPECT_TRUE(NamedMarker::Open(name)) << "another process holds it";
    EXPECT_FALSE(NamedMarker::Create(name)) << "and keeps it";

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(NamedMarker::Open(name));
    EXPECT_TRUE(NamedMarker::Create(name));
}

// Many processes released at the same moment: exactly one holds the marker, and every other
// one is told that it is held, never that it could not be made.
TEST_F(NamedMarkerTest, OfManyTakingAtOnceExactlyOneHoldsIt) {
    const std::string name = TestName("OfficeCheckKav");
    constexpr int kTakers = 16;
    for (int round = 0; round < 20; ++round) {
        int go[2];
        int told[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(told), 0);
        std::vector<pid_t> takers;
        for (int i = 0; i < kTakers; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char start = 0;
                (void)!::read(go[0], &start, 1);  // all wait here, then take at once
                MarkerRefusal refusal = MarkerRefusal::None;
                NamedMarker marker = NamedMarker::Create(name, &refusal);
                const char what = marker ? 'y' : refusal == MarkerRefusal::HeldAlready ? 'n' : '?';
                (void)!::write(told[1], &what, 1);
                ::usleep(200000);  // holds it while the others try
                ::_exit(0);
            }
            takers.push_back(child);
        }
        ::close(go[0]);
        ::close(told[1]);
        ::close(go[1]);  // EOF: go
        std::string answers;
        char what = 0;
        while (::read(told[0], &what, 1) == 1) {
            answers += what;
        }
        ::close(told[0]);
        for (const pid_t child : takers) {
            ::waitpid(child, nullptr, 0);
        }
        ASSERT_EQ(answers.size(), static_cast<std::size_t>(kTakers));
        EXPECT_EQ(std::count(answers.begin(), answers.end(), 'y'), 1) << answers;
        EXPECT_EQ(std::count(answers.begin(), answers.end(), '?'), 0) << answers;
        EXPECT_FALSE(NamedMarker::Open(name));
    }
}

// A temporary folder and a home folder of the test's own, where the runtime folder falls back.
struct FallbackPlaces {
    testing_support::TempDir tmp;
    testing_support::TempDir home;
    testing_support::ScopedEnv tmpdir{"TMPDIR", tmp.path()};
    testing_support::ScopedEnv home_env{"HOME", home.path()};
    testing_support::ScopedEnv no_cache{"XDG_CACHE_HOME", std::nullopt};
    // The runtime folder's name in the temporary folder.
    std::string Shared() const { return tmp.path() + "/kavhjn-" + std::to_string(::geteuid()); }
};

// The runtime folder is used only when it is this user's alone; otherwise a private folder in
// the temporary folder is; a folder there that is not private is never used, and one in the
// user's cache folder is taken instead. When that one is no good either, no marker can be made
// and each place is named with what was wrong there.
TEST_F(NamedMarkerTest, AnOpenRuntimeFolderIsNotUsed) {
    const std::string name = TestName("VorlaneYM10");
    const FallbackPlaces places;
    const testing_support::TempDir& home = places.home;
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0755), 0);
    const std::string own = places.Shared();
    {
        NamedMarker marker = NamedMarker::Create(name);
        EXPECT_TRUE(marker);
        EXPECT_FALSE(std::filesystem::exists(runtime_.path() + "/kavhjn"));
        EXPECT_TRUE(std::filesystem::exists(own + "/marker-" + name));
        EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::owner_all);
    }
    ASSERT_EQ(::chmod(runtime_.path().c_str(), 0700), 0);
    // A fallback folder that others may write to is refused, and left as it is.
    testing_support::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    ASSERT_EQ(::chmod(own.c_str(), 0777), 0);
    const std::string cached = home.path() + "/.cache/kavhjn";
    {
        NamedMarker marker = NamedMarker::Create(name);
        EXPECT_TRUE(marker) << "the user's cache folder is taken instead";
        EXPECT_TRUE(std::filesystem::exists(cached + "/marker-" + name));
        EXPECT_EQ(std::filesystem::status(cached).permissions(), std::filesystem::perms::owner_all);
        EXPECT_EQ(std::filesystem::status(own).permissions(), std::filesystem::perms::all);
        EXPECT_TRUE(platform::RuntimeFolderProblems().empty());
    }
    std::filesystem::remove_all(cached);
    std::ofstream(cached) << "not a folder";
    MarkerRefusal refusal = MarkerRefusal::None;
    EXPECT_FALSE(NamedMarker::Create(name, &refusal));
    EXPECT_EQ(refusal, MarkerRefusal::Unavailable);
    const std::vector<platform::FolderProblem> problems = platform::RuntimeFolderProblems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].path, own);
    EXPECT_EQ(problems[0].fault, platform::FolderFault::kOpenToOthers);
    EXPECT_EQ(problems[0].mode, 0777u);
    EXPECT_EQ(problems[1].path, cached);
    EXPECT_EQ(problems[1].fault, platform::FolderFault::kNotFolder);
}

// Another user who made this user's folder name in the shared temporary folder first (it is
// theirs then, and ours cannot be made there) no longer stops every start: the marker is made
// in the user's cache folder. Before, every start failed with the shared-memory message.
TEST_F(NamedMarkerTest, AnotherUsersFolderOfOurNameIsPassedOver) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a folder to another user";
    }
    const std::string name = TestName("OfficeCheckKav");
    const FallbackPlaces places;
    const testing_support::TempDir& home = places.home;
    testing_support::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    const std::string theirs = places.Shared();
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 4242, 4242), 0);
    NamedMarker marker = NamedMarker::Create(name);
    EXPECT_TRUE(marker);
    EXPECT_TRUE(std::filesystem::exists(home.path() + "/.cache/kavhjn/marker-" + name));
    EXPECT_TRUE(std::filesystem::is_empty(theirs)) << "theirs is left alone";
    marker.Close();
    // Their folder and ours out of reach: both are named, the first as another user's.
    std::filesystem::remove_all(home.path() + "/.cache");
    std::ofstream(home.path() + "/.cache") << "not a folder";
    const std::vector<platform::FolderProblem> problems = platform::RuntimeFolderProblems();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].fault, platform::FolderFault::kOtherOwner);
    EXPECT_EQ(problems[0].owner, "uid 4242");
    EXPECT_EQ(problems[1].fault, platform::FolderFault::kCannotMake);
}

TEST_F(NamedMarkerTest, IsPrivateToItsUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    const std::string name = TestName("OfficeCheckKav");
    NamedMarker mine = NamedMarker::Create(name);
    ASSERT_TRUE(mine);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        mine.Close();  // the child's inherited copy: the parent still holds it
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        if (NamedMarker::Open(name)) {
            ::_exit(11);
        }
        ::_exit(NamedMarker::Create(name) ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10 setuid failed, 11 saw ours, 12 could not take its own";
    EXPECT_TRUE(NamedMarker::Open(name));
}

}  // namespace
