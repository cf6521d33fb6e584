// The component killed (SIGKILL) at many points of a run that writes a large interchange
// file: the target always holds the previous file unchanged or a complete new document, and
// a killed run leaves no marker behind (the next start is not refused) and its temporary file
// is removed by the next run that writes.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "faults/fault_run.h"
#include "platform/named_marker.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kAssets = 20000;

class KillTest : public FaultTest {
protected:
    void SetUp() override {
        MakeLargeDatabase(db_, kAssets);
        // A small second data set gives a previous file that differs from the new document.
        Kavjet({"import", db_, KAV_SOURCE_DIR "/data/sample/K2.json"});
        fs::create_directories(out_dir_);
    }

    // A run of the large data set writing the target, started and not waited for.
    Child StartLarge() { return StartHost(RunAnswers({}), {"--path", target_}); }

    // Checks the target after a kill: the previous bytes or a complete document (which then
    // becomes the previous one). Returns true when the target was replaced.
    bool CheckTarget(std::string* previous, const std::string& when) {
        const std::string now = Bytes(target_);
        if (now == *previous) {
            return false;
        }
        std::string why;
        EXPECT_TRUE(IsCompleteDocument(now, &why))
            << when << ": " << why << " (" << now.size() << " bytes)";
        *previous = now;
        return true;
    }

    std::string out_dir_ = dir_.File("out");
    std::string target_ = out_dir_ + "/target.xml";
};

TEST_F(KillTest, TargetIsTheOldFileOrACompleteDocumentAfterEveryKill) {
    // The previous file: a complete document of the small data set.
    RunResult first = Host(RunAnswers({.data_id = "K2"}), {"--path", target_});
    ASSERT_EQ(first.Code(), 0) << first.err;
    std::string previous = Bytes(target_);
    ASSERT_TRUE(IsCompleteDocument(previous));

    // How long an uninterrupted run of the large data set takes, and how large it writes.
    RunResult whole = Host(RunAnswers({}), {"--path", target_});
    ASSERT_EQ(whole.Code(), 0) << whole.err;
    const std::string full = Bytes(target_);
    ASSERT_TRUE(IsCompleteDocument(full));
    ASSERT_GT(full.size(), 16u * 1024 * 1024) << "the document is too small to be cut often";
    previous = full;
    // The small document again, so that a replacement shows.
    ASSERT_EQ(Host(RunAnswers({.data_id = "K2"}), {"--path", target_}).Code(), 0);
    previous = Bytes(target_);

    std::mt19937 random(20231218);
    int replaced = 0;
    int kept = 0;
    int cut_while_writing = 0;
    std::size_t left_behind = 0;
    std::set<std::string> left;  // temporary files killed runs left
    constexpr int kKills = 24;
    for (int i = 0; i < kKills; ++i) {
        const std::string when = "kill " + std::to_string(i);
        Child run = StartLarge();
        if (i % 2 == 0) {
            // At a random moment of the whole run (start-up, reading, writing, committing).
            const auto delay = milliseconds(
                static_cast<int>(whole.seconds * 1000 *
                                 (i + std::uniform_real_distribution<>(0, 1)(random)) / kKills));
            std::this_thread::sleep_for(delay);
        } else {
            // Once the temporary file has grown past a random size; now and then once it is
            // whole, while it is synced and renamed.
            const auto size =
                i % 6 == 5 ? full.size()
                           : std::uniform_int_distribution<std::uintmax_t>(0, full.size())(random);
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            bool reached = false;
            while (!reached && run.running() && std::chrono::steady_clock::now() < give_up) {
                for (const std::string& name : TemporaryFiles(out_dir_)) {
                    std::error_code error;
                    const auto got = fs::file_size(out_dir_ + "/" + name, error);
                    reached = reached || (!error && got >= size);
                }
                if (!reached) {
                    run.Wait(milliseconds(1));
                }
            }
            cut_while_writing += reached ? 1 : 0;
        }
        const pid_t component = run.FirstGrandchild();
        if (component > 0) {
            ::kill(component, SIGKILL);
        }
        Finish(run);
        const bool changed = CheckTarget(&previous, when);
        // A killed run cannot remove its temporary file; the next run that writes does.
        for (const std::string& name : TemporaryFiles(out_dir_)) {
            left_behind += left.insert(name).second ? 1 : 0;
        }
        (changed ? replaced : kept) += 1;
        // The killed component held the markers; they went with it.
        EXPECT_FALSE(platform::NamedMarker::Open("OfficeCheckKav")) << when;
        EXPECT_FALSE(platform::NamedMarker::Open("VorlaneYM10")) << when;
        if (changed) {
            // Back to the small document, so that a later replacement shows.
            ASSERT_EQ(Host(RunAnswers({.data_id = "K2"}), {"--path", target_}).Code(), 0);
            previous = Bytes(target_);
        }
    }
    RecordProperty("replaced", replaced);
    RecordProperty("kept", kept);
    std::printf(
        "run %.2f s, %zu bytes; kills: %d kept the old file, %d found a new document, "
        "%d cut while writing; %zu temporary files left\n",
        whole.seconds, full.size(), kept, replaced, cut_while_writing, left_behind);
    EXPECT_GT(cut_while_writing, kKills / 4) << "too few kills fell into the writing";
    EXPECT_GT(kept, 0);

    // The next run is not refused and replaces the target with a complete document.
    RunResult after = Host(RunAnswers({}), {"--path", target_});
    EXPECT_EQ(after.Code(), 0) << after.err;
    EXPECT_TRUE(Bytes(target_) == full) << "not the document of the large data set";
    EXPECT_GT(left_behind, 0u);
    EXPECT_TRUE(TemporaryFiles(out_dir_).empty())
        << "left by killed runs: " << testing::PrintToString(TemporaryFiles(out_dir_));
}

}  // namespace
}  // namespace faults
