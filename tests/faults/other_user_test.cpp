// Another local user (nobody, through setpriv; the tests need root and skip otherwise) tries
// to block the program's markers and to post to its host window, at every address the
// program uses or used: the start is not refused and the window hears nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "faults/fault_run.h"
#include "platform/files.h"
#include "platform/posix/host_window_endpoint.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSetpriv = "/usr/bin/setpriv";

class OtherUserTest : public FaultTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0 || !fs::exists(kSetpriv)) {
            GTEST_SKIP() << "needs root and setpriv to act as another user";
        }
        folder_ = platform::PrivateRuntimeFolder().value_or("");
        ASSERT_FALSE(folder_.empty());
        uid_ = std::to_string(::getuid());
    }

    // Starts kav_hostile with args as nobody; its output goes to name.out.
    Child StartHostile(const std::string& name, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {kSetpriv, "--reuid=65534", "--regid=65534",
                                         "--clear-groups", KAV_HOSTILE};
        argv.insert(argv.end(), args.begin(), args.end());
        return Child::Start(argv, {}, dir_.File(name + ".out"), dir_.File(name + ".err"));
    }

    // Waits (at most ten seconds) until name.out has lines lines; its text.
    std::string WaitForLines(const std::string& name, std::size_t lines) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string text;
        while (std::chrono::steady_clock::now() < give_up) {
            text = Bytes(dir_.File(name + ".out"));
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return text;
    }

    std::string folder_;  // this user's private runtime folder
    std::string uid_;
};

TEST_F(OtherUserTest, CannotBlockTheStart) {
    MakeSampleDatabase();
    // The names the markers had in the abstract namespace, and the files they are now.
    Child sockets =
        StartHostile("bind", {"bind", "@kavmarker-" + uid_ + "-OfficeCheckKav",
                              "@kavmarker-" + uid_ + "-VorlaneYM10",
                              folder_ + "/marker-OfficeCheckKav", folder_ + "/marker-VorlaneYM10"});
    Child marker = StartHostile("take", {"take", "OfficeCheckKav"});
    // The abstract names may be bound or not (another program may hold them); the files are
    // out of reach.
    const std::string bound = WaitForLines("bind", 4);
    EXPECT_TRUE(bound.ends_with("\nrefused\nrefused\n")) << bound;
    EXPECT_EQ(WaitForLines("take", 1), "held\n") << "the other user has markers of its own";

    const RunResult run = Host(RunAnswers({}), {"--path", dir_.File("out.xml")});
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_TRUE(run.Messages().empty());
    EXPECT_TRUE(IsCompleteDocument(Bytes(dir_.File("out.xml"))));
}

TEST_F(OtherUserTest, CannotPostToTheHostWindow) {
    // A handle above any process id, which the stand-in's windows used to take.
    std::optional<platform::HostWindowEndpoint> window =
        platform::HostWindowEndpoint::Bind(0x5A000000 + ::getpid() % 0x1000000);
    ASSERT_TRUE(window);
    const std::string handle = std::to_string(window->hwnd());
    const std::string targets[] = {"@kavhost-" + uid_ + "-" + handle,
                                   folder_ + "/window-" + handle};
    for (const std::string& target : targets) {
        Child sender = StartHostile("send", {"send", target, "post 33000 1 0", "100"});
        ASSERT_TRUE(sender.Wait(std::chrono::seconds(10)));
        EXPECT_EQ(Bytes(dir_.File("send.out")), "0\n") << target;
    }
    EXPECT_FALSE(window->Receive(200)) << "the window heard another user";
    EXPECT_EQ(platform::PostMessageA(window->hwnd(), 33000, 1, 0), 1);
    EXPECT_EQ(window->Receive(1000).value_or(""), "post 33000 1 0");
}

}  // namespace
}  // namespace faults
