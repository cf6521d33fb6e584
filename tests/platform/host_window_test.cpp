// Window calls on a handle: the datagram each sends, in order, the quiet failure for a window
// nobody holds or one that stopped reading, a handle freed by a killed holder, and the window
// deaf to other users.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/host_window_endpoint.h"
#include "support/private_runtime.h"

namespace {

using platform::HostWindowEndpoint;
using platform::Hwnd;

// A window under a handle not yet used in the test's runtime folder.
HostWindowEndpoint FreshWindow() {
    std::random_device seed;
    std::uniform_int_distribution<Hwnd> handles(1, std::numeric_limits<Hwnd>::max());
    for (;;) {
        if (auto window = HostWindowEndpoint::Bind(handles(seed))) {
            return std::move(*window);
        }
    }
}

class HostWindowTest : public testing::Test {
protected:
    testing_support::PrivateRuntime runtime_;
};

TEST_F(HostWindowTest, EachCallSendsItsTextInOrder) {
    HostWindowEndpoint window = FreshWindow();
    const Hwnd h = window.hwnd();
    struct Case {
        const char* id;
        std::function<int()> call;
        const char* text;
    };
    const Case cases[] = {
        {"disable", [h] { return platform::EnableWindow(h, 0); }, "disable"},
        {"foreground", [h] { return platform::SetForegroundWindow(h); }, "foreground"},
        {"enable-any-nonzero", [h] { return platform::EnableWindow(h, 7); }, "enable"},
        {"end-message-negative-wparam", [h] { return platform::PostMessageA(h, 33000, -1, 2); },
         "post 33000 -1 2"},
        {"extremes",
         [h] {
             return platform::PostMessageA(h, 4294967295u,
                                           std::numeric_limits<platform::WParam>::min(),
                                           std::numeric_limits<platform::LParam>::max());
         },
         "post 4294967295 -9223372036854775808 9223372036854775807"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.call(), 1) << c.id;
    }
    for (const auto& c : cases) {
        EXPECT_EQ(window.Receive(1000).value_or("<nothing>"), c.text) << c.id;
    }
    EXPECT_FALSE(window.Receive(0)) << "one datagram per call";
}

TEST_F(HostWindowTest, CallsOnAWindowNobodyHoldsFailQuietly) {
    Hwnd gone;
    {
        HostWindowEndpoint window = FreshWindow();
        gone = window.hwnd();
    }  // the window closes: its handle is stale now
    for (const Hwnd h : {gone, Hwnd{0}, Hwnd{-5}}) {
        EXPECT_EQ(platform::EnableWindow(h, 0), 0) << h;
        EXPECT_EQ(platform::EnableWindow(h, 1), 0) << h;
        EXPECT_EQ(platform::SetForegroundWindow(h), 0) << h;
        EXPECT_EQ(platform::PostMessageA(h, 33000, 1, 0), 0) << h;
    }
}

TEST_F(HostWindowTest, AHandleHasOneHolderAndIsFreeAgainWhenItCloses) {
    std::optional<HostWindowEndpoint> first = FreshWindow();
    const Hwnd h = first->hwnd();
    EXPECT_FALSE(HostWindowEndpoint::Bind(h));
    EXPECT_FALSE(HostWindowEndpoint::Bind(0));
    first.reset();
    auto again = HostWindowEndpoint::Bind(h);
    ASSERT_TRUE(again);
    EXPECT_EQ(platform::SetForegroundWindow(h), 1);
    EXPECT_EQ(again->Receive(1000).value_or(""), "foreground");
}

// A holder killed while it has the window leaves its socket file; the handle is free again.
TEST_F(HostWindowTest, AHandleOfAKilledHolderIsFreeAgain) {
    const Hwnd h = FreshWindow().hwnd();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto window = HostWindowEndpoint::Bind(h);
        const char bound = window ? 'y' : 'n';
        (void)!::write(ready[1], &bound, 1);
        for (;;) {
            ::pause();
        }
    }
    char bound = 0;
    ASSERT_EQ(::read(ready[0], &bound, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(bound, 'y');
    EXPECT_FALSE(HostWindowEndpoint::Bind(h)) << "held by the child";
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(platform::SetForegroundWindow(h), 0) << "the socket left behind is stale";
    auto again = HostWindowEndpoint::Bind(h);
    ASSERT_TRUE(again);
    EXPECT_EQ(platform::EnableWindow(h, 1), 1);
    EXPECT_EQ(again->Receive(1000).value_or(""), "enable");
}

// The names in the private runtime folder of the windows of these handles.
std::vector<std::string> WindowFiles(const std::string& runtime, std::vector<Hwnd> handles) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(runtime + "/kavhjn")) {
        const std::string name = entry.path().filename().string();
        for (const Hwnd h : handles) {
            if (name == "window-" + std::to_string(h) ||
                name == "marker-window-" + std::to_string(h)) {
                found.push_back(name);
            }
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// A window that closes removes its socket and its marker's file; what a killed holder left is
// removed when the next window is made, and a live window's files stay. Before, a marker file
// was left for every run, and a killed holder's socket until its handle came round again.
TEST_F(HostWindowTest, WindowsLeaveNothingBehind) {
    Hwnd closed = 0;
    {
        const HostWindowEndpoint window = FreshWindow();
        closed = window.hwnd();
        EXPECT_EQ(WindowFiles(runtime_.path(), {closed}).size(), 2u);
    }
    EXPECT_TRUE(WindowFiles(runtime_.path(), {closed}).empty());

    const HostWindowEndpoint live = FreshWindow();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const HostWindowEndpoint window = FreshWindow();
        const Hwnd h = window.hwnd();
        (void)!::write(ready[1], &h, sizeof h);
        for (;;) {
            ::pause();
        }
    }
    Hwnd killed = 0;
    ASSERT_EQ(::read(ready[0], &killed, sizeof killed), static_cast<ssize_t>(sizeof killed));
    ::close(ready[0]);
    ::close(ready[1]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(WindowFiles(runtime_.path(), {killed}).size(), 2u) << "left by the killed holder";
    const HostWindowEndpoint next = FreshWindow();
    EXPECT_TRUE(WindowFiles(runtime_.path(), {killed}).empty());
    EXPECT_EQ(WindowFiles(runtime_.path(), {live.hwnd()}).size(), 2u);
    EXPECT_EQ(platform::EnableWindow(live.hwnd(), 1), 1);
}

// A process of another user that holds a socket connected to the window (handed to it, say)
// still cannot make the window hear it; the window's own user can.
TEST_F(HostWindowTest, ADatagramOfAnotherUserIsDropped) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    HostWindowEndpoint window = FreshWindow();
    const std::string path = runtime_.path() + "/kavhjn/window-" + std::to_string(window.hwnd());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(10);
        }
        const char forged[] = "post 33000 1 0";
        ::_exit(::send(fd, forged, sizeof forged - 1, 0) == sizeof forged - 1 ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "10 setuid failed, 11 send failed";
    const char mine[] = "foreground";
    ASSERT_EQ(::send(fd, mine, sizeof mine - 1, 0), static_cast<ssize_t>(sizeof mine - 1));
    ::close(fd);
    EXPECT_EQ(window.Receive(1000).value_or("<nothing>"), "foreground");
    EXPECT_FALSE(window.Receive(0));
}

// A launcher that stopped reading must not hang the program at its end.
TEST_F(HostWindowTest, AWindowThatStopsReadingMakesTheCallFailInBoundedTime) {
    HostWindowEndpoint window = FreshWindow();
    const auto start = std::chrono::steady_clock::now();
    int delivered = 0;
    while (delivered < 100000 && platform::PostMessageA(window.hwnd(), 1, 0, delivered) == 1) {
        ++delivered;
    }
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(delivered, 100000);
    EXPECT_LT(seconds.count(), 10.0);
    EXPECT_EQ(window.Receive(0).value_or(""), "post 1 0 0") << "the queued ones stay in order";
}

}  // namespace
