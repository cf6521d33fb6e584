// Two components started at once: the second is refused by the single-run marker and the
// first finishes normally; a killed component leaves no marker behind; a component running
// elsewhere on the machine (its own runtime folder) does not disturb the test's runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "faults/fault_run.h"
#include "platform/named_marker.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

class MarkerTest : public FaultTest {
protected:
    void SetUp() override { MakeLargeDatabase(db_, 20000); }

    // Starts a run of the large data set and waits until its component holds the marker.
    Child StartHolder(const std::string& name, const std::string& target) {
        run_name_ = name;
        Child run = StartHost(RunAnswers({}), {"--path", target});
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!platform::NamedMarker::Open("OfficeCheckKav") && run.running() &&
               std::chrono::steady_clock::now() < give_up) {
            run.Wait(milliseconds(1));
        }
        EXPECT_TRUE(run.running()) << "the first run ended before the second could start";
        return run;
    }
};

TEST_F(MarkerTest, SecondComponentIsRefusedAndTheFirstFinishes) {
    const std::string first_target = dir_.File("first.xml");
    Child first = StartHolder("first", first_target);
    run_name_ = "second";
    Child second_run =
        StartRun({prog_ + "/DA12.EXE", "--path", dir_.File("second.xml")}, StartFailureAnswers());
    const RunResult second = Finish(second_run, std::chrono::seconds(20));
    EXPECT_FALSE(first.Wait(milliseconds(0))) << "the second run should end while the first runs";
    EXPECT_EQ(second.Code(), 2) << second.err;
    EXPECT_EQ(second.Messages(), std::vector<std::string>{kAlreadyRunning});
    EXPECT_FALSE(fs::exists(dir_.File("second.xml")));

    const RunResult one = Finish(first);
    EXPECT_EQ(one.Code(), 0) << one.err;
    EXPECT_TRUE(IsCompleteDocument(Bytes(first_target)));
    EXPECT_FALSE(platform::NamedMarker::Open("OfficeCheckKav"));
}

TEST_F(MarkerTest, KilledComponentLeavesNoMarker) {
    Child killed = StartHolder("killed", dir_.File("killed.xml"));
    const pid_t component = killed.FirstGrandchild();
    ASSERT_GT(component, 0);
    ::kill(component, SIGKILL);
    const RunResult gone = Finish(killed);
    EXPECT_EQ(gone.Code(), -1);  // no end message from a killed component
    EXPECT_FALSE(platform::NamedMarker::Open("OfficeCheckKav"));
    EXPECT_FALSE(platform::NamedMarker::Open("VorlaneYM10"));
    // Started right away, the next run is not refused.
    run_name_ = "next";
    const RunResult next = Host(RunAnswers({}), {"--path", dir_.File("next.xml")});
    EXPECT_EQ(next.Code(), 0) << next.err;
    EXPECT_TRUE(IsCompleteDocument(Bytes(dir_.File("next.xml"))));
}

TEST_F(MarkerTest, AComponentElsewhereOnTheMachineDoesNotDisturbTheRun) {
    testing_support::TempDir elsewhere;
    const std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + elsewhere.path()};
    Child run_marker = Child::Start({KAV_HOSTILE, "take", "OfficeCheckKav"}, env,
                                    dir_.File("a.out"), dir_.File("a.err"));
    Child host_marker = Child::Start({KAV_HOSTILE, "take", "VorlaneYM10"}, env, dir_.File("b.out"),
                                     dir_.File("b.err"));
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((Bytes(dir_.File("a.out")).empty() || Bytes(dir_.File("b.out")).empty()) &&
           std::chrono::steady_clock::now() < give_up) {
        run_marker.Wait(milliseconds(5));
    }
    ASSERT_EQ(Bytes(dir_.File("a.out")) + Bytes(dir_.File("b.out")), "held\nheld\n");

    const RunResult run = Host(RunAnswers({}), {"--path", dir_.File("out.xml")});
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_TRUE(run.Messages().empty());
}

}  // namespace
}  // namespace faults
