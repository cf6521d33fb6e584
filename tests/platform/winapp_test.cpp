// The application class: one registered object, the command-line text, and the exit status
// taken from ExitInstance when InitInstance gives up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/winapp.h"

namespace {

using platform::BOOL;

TEST(CommandLine, IsTheArgumentsAfterTheProgramJoinedByBlanks) {
    struct Case {
        const char* id;
        std::vector<const char*> argv;
        const char* text;
    };
    // One blank goes between arguments, so a path that the shell split at a single blank is whole
    // again. An empty argument still gets its blank: "" and "x" give " x". With no arguments at
    // all, not even a program name, the text is empty.
    const Case cases[] = {
        {"none", {"kavhjn_g"}, ""},
        {"no-program-name", {}, ""},
        {"launch-string",
         {"kavhjn_g", "263412,33000,1,/home/u/a b,c.xml"},
         "263412,33000,1,/home/u/a b,c.xml"},
        {"split-by-the-shell",
         {"kavhjn_g", "263412,33000,1,/home/u/a", "b.xml"},
         "263412,33000,1,/home/u/a b.xml"},
        {"empty-argument-kept", {"kavhjn_g", "", "x"}, " x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::JoinCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.text)
            << c.id;
    }
}

// Records what the framework calls, in order.
class TestApp : public platform::CWinApp {
public:
    // Constructing the object is what registers it with the framework; the tests never pass it to
    // AfxWinMain.
    TestApp(BOOL init_result, int exit_result)
        : init_result_(init_result), exit_result_(exit_result) {}
    BOOL InitInstance() override {
        // The text is recorded here to show that m_lpCmdLine is already set when InitInstance
        // runs.
        calls += "init(" + std::string(m_lpCmdLine) + ")";
        return init_result_;
    }
    int Run() override {
        calls += " run";
        // The base class's Run does the work, so the test sees the framework's own sequence.
        return CWinApp::Run();
    }
    int ExitInstance() override {
        calls += " exit";
        return exit_result_;
    }
    std::string calls;

private:
    BOOL init_result_;
    int exit_result_;
};

TEST(WinApp, InitInstanceFalseEndsWithExitInstancesResult) {
    // The exit result 7 differs from FALSE, so the status can only have come from ExitInstance.
    TestApp app(platform::FALSE, 7);
    const char* argv[] = {"kavhjn_g", "1,2,3,"};
    EXPECT_EQ(platform::AfxWinMain(2, const_cast<char**>(argv)), 7);
    EXPECT_EQ(app.calls, "init(1,2,3,) exit") << "no Run without a successful start";
    EXPECT_STREQ(app.m_lpCmdLine, "1,2,3,");
}

TEST(WinApp, InitInstanceTrueRunsAndThenExits) {
    TestApp app(platform::TRUE, 5);
    const char* argv[] = {"kavhjn_g"};
    EXPECT_EQ(platform::AfxWinMain(1, const_cast<char**>(argv)), 5);
    EXPECT_EQ(app.calls, "init() run exit");
}

TEST(WinApp, TheFirstObjectIsTheApplicationUntilItIsDestroyed) {
    // This needs every earlier test to have destroyed its application object; they are locals, so
    // they have.
    EXPECT_EQ(platform::AfxGetApp(), nullptr);
    const char* argv[] = {"kavhjn_g"};
    EXPECT_EQ(platform::AfxWinMain(1, const_cast<char**>(argv)), -1) << "no application";
    {
        TestApp first(platform::FALSE, 1);
        {
            // A later object does not take the first one's place, and its destruction must not
            // clear the registration.
            TestApp second(platform::FALSE, 2);
            EXPECT_EQ(platform::AfxGetApp(), &first);
        }
        EXPECT_EQ(platform::AfxGetApp(), &first) << "the second one's end leaves it";
        // The status is 1, not 2: the first object was the one run.
        EXPECT_EQ(platform::AfxWinMain(1, const_cast<char**>(argv)), 1);
    }
    EXPECT_EQ(platform::AfxGetApp(), nullptr);
}

}  // namespace
