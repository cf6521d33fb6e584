// Many starts of the program at one moment, each in a process of its own (fork): exactly one
// gets the marker.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup_checks.h"
#include "support/fake_ui.h"
#include "support/private_runtime.h"

namespace {

using testing_support::ScopedFakeUi;

constexpr platform::Hwnd kOwner = 263412;

// Starts at the same moment: each one that does not get the marker is told that the program
// runs already, never that the marker could not be made.
TEST(MarkerRace, StartsAtTheSameMomentRefuseAllButOneAsADoubleStart) {
    const testing_support::PrivateRuntime runtime;  // the markers are this test's own
    const std::string name = "kavtest-" + std::to_string(::getpid()) + "-race";
    constexpr int kStarts = 16;
    for (int round = 0; round < 20; ++round) {
        int go[2];
        int told[2];
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(told), 0);
        std::vector<pid_t> starts;
        for (int i = 0; i < kStarts; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(go[1]);
                char start = 0;
                (void)!::read(go[0], &start, 1);  // all wait here, then start at once
                ScopedFakeUi ui;
                platform::NamedMarker slot;
                const int passed = app::CheckMarker(name, app::kMsgAlreadyRunning, slot, kOwner);
                const std::vector<std::string> texts = ui->MessageTexts();
                const char what = passed == 1 && texts.empty() ? 'y'
                                  : texts == std::vector<std::string>{app::kMsgAlreadyRunning}
                                      ? 'r'
                                      : '?';
                (void)!::write(told[1], &what, 1);
                ::usleep(200000);  // keeps the marker while the others start
                ::_exit(0);
            }
            starts.push_back(child);
        }
        ::close(go[0]);
        ::close(told[1]);
        ::close(go[1]);
        std::string answers;
        char what = 0;
        while (::read(told[0], &what, 1) == 1) {
            answers += what;
        }
        ::close(told[0]);
        for (const pid_t child : starts) {
            ::waitpid(child, nullptr, 0);
        }
        ASSERT_EQ(answers.size(), static_cast<std::size_t>(kStarts));
        ASSERT_EQ(std::count(answers.begin(), answers.end(), 'y'), 1) << answers;
        ASSERT_EQ(std::count(answers.begin(), answers.end(), 'r'), kStarts - 1) << answers;
    }
}

}  // namespace
