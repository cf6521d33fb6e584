// Named markers: held until closed, refused to a second holder, gone when the holder ends
// (also by SIGKILL), and private to the user.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "platform/named_marker.h"

namespace {

using platform::NamedMarker;

// A name of this test process only, so that parallel test runs and a running program with
// the real names are not disturbed.
std::string TestName(const char* base) {
    return std::string(base) + "-t" + std::to_string(::getpid());
}

TEST(NamedMarker, IsHeldUntilClosedAndHasOneHolder) {
    const std::string name = TestName("OfficeCheckKav");
    EXPECT_FALSE(NamedMarker::Open(name));
    NamedMarker marker = NamedMarker::Create(name);
    ASSERT_TRUE(marker);
    EXPECT_TRUE(NamedMarker::Open(name));
    EXPECT_TRUE(NamedMarker::Open(name)) << "opening does not take it away";
    EXPECT_FALSE(NamedMarker::Create(name)) << "a second holder is refused";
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

TEST(NamedMarker, UnusableNamesAreNeverHeld) {
    for (const std::string& name : {std::string(), std::string(81, 'x'), std::string("a\0b", 3)}) {
        EXPECT_FALSE(NamedMarker::Create(name)) << name.size();
        EXPECT_FALSE(NamedMarker::Open(name)) << name.size();
    }
    std::string longest = TestName("m");
    longest.resize(80, 'y');
    EXPECT_TRUE(NamedMarker::Create(longest)) << "80 bytes are allowed";
}

// A child process takes the marker, tells the parent through a pipe and waits to be killed.
TEST(NamedMarker, VanishesWhenItsHolderIsKilled) {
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

TEST(NamedMarker, IsPrivateToItsUser) {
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
