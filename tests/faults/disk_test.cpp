// Output that cannot be written: a disk that fills up while the document is written (a small
// tmpfs), and targets whose folder cannot take the file. Each run ends with code 1 (the
// aggregation stopped), the previous file unchanged and no temporary file left behind.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "faults/fault_run.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// A tmpfs mounted on a folder for the object's lifetime; unmounted (lazily) at the end.
class TmpfsMount {
public:
    TmpfsMount(const std::string& folder, const std::string& options) : folder_(folder) {
        fs::create_directories(folder);
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0) {
            mounted_ = true;
        } else {
            error_ = std::strerror(errno);
        }
    }
    ~TmpfsMount() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

class DiskTest : public FaultTest {
protected:
    void SetUp() override {
        MakeLargeDatabase(db_, 20000);
        Kavjet({"import", db_, KAV_SOURCE_DIR "/data/sample/K2.json"});
    }

    // The files of a folder (not its sub-folders, where the settings file lives) with their
    // bytes.
    static std::map<std::string, std::string> Snapshot(const std::string& folder) {
        std::map<std::string, std::string> files;
        for (const std::string& name : Names(folder)) {
            if (!fs::is_directory(folder + "/" + name)) {
                files[name] = Bytes(folder + "/" + name);
            }
        }
        return files;
    }
};

TEST_F(DiskTest, DiskFullWhileWritingKeepsThePreviousFile) {
    const std::string disk = dir_.File("disk");
    TmpfsMount mount(disk, "size=512k");
    if (!mount.mounted()) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << mount.error()
                     << "); the disk-full case is not tried";
    }
    const std::string target = disk + "/target.xml";
    ASSERT_EQ(Host(RunAnswers({.data_id = "K2"}), {"--path", target}).Code(), 0);
    const std::string old = Bytes(target);
    ASSERT_TRUE(IsCompleteDocument(old));
    // An unlaunched run writes to its default file in the documents folder: the same disk.
    docs_ = disk;

    struct Case {
        const char* id;
        std::uintmax_t filler;  // bytes of a file that takes the room first
        bool launched;
    };
    const Case cases[] = {
        {"room for a part of the document", 0, true},
        {"no room left at all", 600 * 1024, true},
        {"not launched: the stopped message, the default file kept", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string filler = dir_.File("disk/filler");
        if (c.filler > 0) {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'x');
            for (std::uintmax_t n = 0; n < c.filler && out; n += block.size()) {
                out << block;
            }
        }
        const auto before = Snapshot(disk);
        const RunResult run = c.launched ? Host(RunAnswers({}), {"--path", target})
                                         : Host(RunAnswers({.launched = false}), {"--launch", ""});
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.MaxProgress(), 60);  // the writing began and failed
        if (c.launched) {
            EXPECT_EQ(run.Code(), 1) << run.err;
            EXPECT_TRUE(run.Messages().empty());
        } else {
            EXPECT_EQ(run.Code(), -1);  // nothing posted
            EXPECT_EQ(run.Messages(), std::vector<std::string>{kStopped}) << run.err;
        }
        EXPECT_TRUE(Snapshot(disk) == before)
            << "a file changed or was left behind: " << testing::PrintToString(Names(disk));
        fs::remove(filler);
    }
}

// Targets that cannot be written. The conditions dialog refuses those it can see (its message;
// the fixed path cannot be changed, so the run is cancelled); the others fail when the file is
// written. Each run ends with code 1 and leaves nothing behind; a folder given as the target
// stays a folder.
TEST_F(DiskTest, UnwritableTargetsStopTheRunWithCodeOne) {
    const std::string out = dir_.File("outputs");
    fs::create_directories(out);
    const std::string plain_file = dir_.Write("outputs/plain", "not a folder");
    const std::string existing_folder = out + "/a folder";
    fs::create_directories(existing_folder + "/inside");
    const std::string read_only = dir_.File("read-only");
    TmpfsMount mount(read_only, "ro,size=64k");
    struct Case {
        const char* id;
        std::string target;
        std::string folder;          // checked for leftovers
        const char* dialog_refusal;  // the dialog's message, null when it accepts the path
        bool needs_mount;
    };
    const Case cases[] = {
        {"folder missing", out + "/missing/x.xml", out, "存在しないﾌｫﾙﾀﾞｰが指定されました。",
         false},
        {"a file in the way of the folder", plain_file + "/x.xml", out,
         "存在しないﾌｫﾙﾀﾞｰが指定されました。", false},
        {"the target is a folder", existing_folder, out, "ファイル名を指定して下さい。", false},
        {"a name longer than the system takes", out + "/" + std::string(300, 'n') + ".xml", out,
         nullptr, false},
        {"a read-only file system", read_only + "/x.xml", read_only, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.needs_mount && !mount.mounted()) {
            std::printf("skipped \"%s\": cannot mount a read-only tmpfs (%s)\n", c.id,
                        mount.error().c_str());
            continue;
        }
        const auto before = Snapshot(c.folder);
        const RunResult run =
            Host(c.dialog_refusal ? RefusedPathAnswers() : RunAnswers({}), {"--path", c.target});
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.Code(), 1) << run.err;
        EXPECT_EQ(run.status, 1);
        if (c.dialog_refusal) {
            EXPECT_EQ(run.Messages(), std::vector<std::string>{c.dialog_refusal});
        } else {
            EXPECT_TRUE(run.Messages().empty());
        }
        EXPECT_TRUE(Snapshot(c.folder) == before)
            << "a file changed or was left behind: " << testing::PrintToString(Names(c.folder));
        EXPECT_TRUE(fs::is_directory(existing_folder + "/inside"));
    }
}

}  // namespace
}  // namespace faults
