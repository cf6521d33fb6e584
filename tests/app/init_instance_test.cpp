// The run inside this process with a given machine: a clock, memory figure or drive kind that
// fails its check ends the run with that check's one message and code 2, and the launching
// window hears disable at the start and, when the object is destroyed, foreground, enable and
// the end message, in that order.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kavhjn_g_app.h"
#include "app/startup_checks.h"
#include "platform/files.h"
#include "platform/named_marker.h"
#include "platform/posix/host_window_endpoint.h"
#include "support/current_directory.h"
#include "support/fake_ui.h"
#include "support/launch_strings.h"
#include "support/private_runtime.h"

namespace {

using platform::DriveKind;
using platform::MbIcon;

// Answers the machine queries from plain fields, so a case can change one answer at a time. The
// defaults pass their checks: with 2024 and 1 GiB, the network case below gets as far as the
// drive. An empty optional stands for a query that gave no answer.
class GivenEnvironment : public app::Environment {
public:
    std::optional<int> year = 2024;
    std::optional<std::uint64_t> memory = 1ull << 30;
    std::optional<DriveKind> drive = DriveKind::Fixed;

    std::optional<int> LocalYear() const override { return year; }
    std::optional<std::uint64_t> AvailableMemory() const override { return memory; }
    std::optional<DriveKind> CurrentDriveKind() const override { return drive; }
    std::string ProgramFolder() const override { return KAV_PROG_DIR; }
};

// Everything the window has been sent so far.
std::vector<std::string> Drain(platform::HostWindowEndpoint& window) {
    std::vector<std::string> lines;
    // Receiving takes lines off the queue, so a second call returns just what arrived since the
    // first.
    while (std::optional<std::string> line = window.Receive(0)) {
        lines.push_back(*line);
    }
    return lines;
}

TEST(InitInstance, FailedMachineCheckEndsTheRunWithCodeTwo) {
    struct Case {
        const char* id;
        std::optional<int> year;
        std::optional<std::uint64_t> memory;
        std::optional<DriveKind> drive;
        const char* message_start;
        MbIcon icon;
    };
    // Limits are tried at their edge: 2036 fails while 2035 gets past the year check, and 5242879
    // is 5 * 1024 * 1024 - 1. A missing drive kind is expected to end in the memory message even
    // with 1 GiB available.
    const Case cases[] = {
        {"year 2036", 2036, 1ull << 30, DriveKind::Fixed, "お使いのパソコンのシステム日付",
         MbIcon::Information},
        {"one byte short of 5 MiB", 2035, 5242879, DriveKind::Fixed, "ﾒﾓﾘが不足しています。",
         MbIcon::Exclamation},
        {"network drive", 2024, 1ull << 30, DriveKind::Network, "LANﾄﾞﾗｲﾌﾞからは起動できません。",
         MbIcon::Exclamation},
        {"no drive query", 2024, 1ull << 30, std::nullopt, app::kMsgNoMemoryCloseApps,
         MbIcon::Exclamation},
    };
    testing_support::PrivateRuntime runtime;
    constexpr platform::Hwnd kWindow = testing_support::launch::kWindow;
    // One endpoint serves all cases, so each case must drain it fully; a line left over would
    // spoil the next case's first comparison.
    std::optional<platform::HostWindowEndpoint> window =
        platform::HostWindowEndpoint::Bind(kWindow);
    ASSERT_TRUE(window);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::ScopedFakeUi ui;
        const testing_support::ScopedCurrentDirectory start_dir;  // the run changes to its folder
        {
            auto environment = std::make_unique<GivenEnvironment>();
            environment->year = c.year;
            environment->memory = c.memory;
            environment->drive = c.drive;
            // The fields must be set before this move, which leaves the pointer empty. The
            // enclosing block destroys the application before the second drain, because the
            // closing lines are sent on destruction.
            app::CKavHjn_G_App application(std::move(environment));
            application.m_lpCmdLine = testing_support::launch::kFunctionMinusOne;
            EXPECT_EQ(application.InitInstance(), platform::FALSE);
            EXPECT_EQ(application.result_code(), app::kResultFailed);
            EXPECT_EQ(application.launched(), 1);
            EXPECT_EQ(application.db_open(), 0);
            EXPECT_EQ(Drain(*window), std::vector<std::string>{"disable"});
            // Zero even for a failed run: the code 2 is read from result_code and the end message.
            EXPECT_EQ(application.ExitInstance(), 0);
            // Checked while the object still lives, so the marker must be free without waiting for
            // the destructor.
            EXPECT_FALSE(platform::NamedMarker::Open(app::kRunMarkerName));
        }
        EXPECT_EQ(Drain(*window),
                  (std::vector<std::string>{"foreground", "enable",
                                            testing_support::launch::EndMessageLine(-1, 2)}));
        ASSERT_EQ(ui->messages.size(), 1u);
        // A match at position 0 is a prefix test, so a case needs just the opening words.
        EXPECT_EQ(ui->messages[0].text.rfind(c.message_start, 0), 0u) << ui->messages[0].text;
        EXPECT_EQ(ui->messages[0].icon, c.icon);
        EXPECT_EQ(ui->messages[0].owner, kWindow);
    }
}

}  // namespace
