// Window calls on a handle: the datagram each sends, in order, and the quiet failure for a
// window nobody holds or one that stopped reading.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "platform/host_window.h"

namespace {

using platform::HostWindowEndpoint;
using platform::Hwnd;

// A window under a handle no other test process is likely to use.
HostWindowEndpoint FreshWindow() {
    std::random_device seed;
    std::uniform_int_distribution<Hwnd> handles(1, std::numeric_limits<Hwnd>::max());
    for (;;) {
        if (auto window = HostWindowEndpoint::Bind(handles(seed))) {
            return std::move(*window);
        }
    }
}

TEST(HostWindow, EachCallSendsItsTextInOrder) {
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

TEST(HostWindow, CallsOnAWindowNobodyHoldsFailQuietly) {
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

TEST(HostWindow, AHandleHasOneHolderAndIsFreeAgainWhenItCloses) {
    std::optional<HostWindowEndpoint> first = FreshWindow();
    const Hwnd h = first->hwnd();
    EXPECT_FALSE(HostWindowEndpoint::Bind(h));
    EXPECT_FALSE(HostWindowEndpoint::Bind(0));
    first.reset();
    auto again = HostWindowEndpoint::Bind(h);
    ASSERT_TRUE(again);
    EXPECT_EQ(platform::SetForegroundWindow(h), 1);
    EXPECT_EQ(again->Receive(1000).value_or(""), "foreground");
    EXPECT_NE(platform::HostWindowSocketName(h).find("-" + std::to_string(h)), std::string::npos);
}

// A launcher that stopped reading must not hang the program at its end.
TEST(HostWindow, AWindowThatStopsReadingMakesTheCallFailInBoundedTime) {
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
