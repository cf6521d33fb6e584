// Work run apart from the program: its answer comes back, and whatever ends it (a crash, a
// signal, a failure of memory, an exit of its own) is a failure told to the program, which
// goes on unharmed and does not see the work's changes to its memory.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "platform/isolated_work.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kCrash = "";  // the sanitizer reports the crash and exits
#else
constexpr const char* kCrash = "signal 11";
#endif

TEST(IsolatedWork, AnswersComeBackAndEveryOtherEndIsAFailure) {
    struct Case {
        const char* id;
        std::function<std::string()> work;
        bool finished;
        std::string answer;   // when finished
        std::string failure;  // a part of it, when not
    };
    const Case cases[] = {
        {"done", [] { return std::string(); }, true, "", ""},
        {"an answer", [] { return std::string("cannot be written: disk full"); }, true,
         "cannot be written: disk full", ""},
        {"a long answer is cut", [] { return std::string(100000, 'x'); }, true,
         std::string(64 * 1024, 'x'), ""},
        {"a crash",
         []() -> std::string {
             std::raise(SIGSEGV);
             return "never";
         },
         false, "", kCrash},
        {"killed",
         []() -> std::string {
             std::raise(SIGKILL);
             return "never";
         },
         false, "", "signal 9"},
        {"no memory", []() -> std::string { throw std::bad_alloc(); }, false, "", "out of memory"},
        {"an exit of its own", []() -> std::string { std::_Exit(7); }, false, "", "status 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const platform::IsolatedResult result = platform::RunIsolated(c.work);
        EXPECT_EQ(result.finished, c.finished) << result.failure;
        if (c.finished) {
            EXPECT_EQ(result.answer, c.answer);
            EXPECT_TRUE(result.failure.empty());
        } else {
            EXPECT_TRUE(result.answer.empty());
            EXPECT_NE(result.failure.find(c.failure), std::string::npos) << result.failure;
        }
    }
}

TEST(IsolatedWork, TheWorksChangesStayItsOwn) {
    int value = 1;
    const platform::IsolatedResult result = platform::RunIsolated([&value] {
        value = 2;
        return std::to_string(value);
    });
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.answer, "2");
    EXPECT_EQ(value, 1);
}

}  // namespace
