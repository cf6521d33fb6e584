// Output that cannot be written: a disk that fills up while the document is written (a small
// tmpfs), and targets whose folder cannot take the file. A disk that fills up is a failed run
// (code 2) with a message naming the file and the reason; a target the conditions dialog can
// see is wrong is refused there. The previous file stays unchanged, no temporary file is left
// behind, and the path is not remembered.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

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

constexpr const char* kDefaultName = "法人税(減価償却用)_株式会社みどり農園_2023.xml";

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
        const RunResult run = c.launched
                                  ? Host(RunAnswers({.write_fails = true}), {"--path", target})
                                  : Host(RunAnswers({.launched = false, .write_fails = true}),
                                         {"--launch", launch::kNone});
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.MaxProgress(), 60);  // the writing began and failed
        const std::string failed = WriteFailedMessage(
            c.launched ? target : disk + "/" + kDefaultName, "ﾃﾞｨｽｸの空き容量が不足しています。");
        if (c.launched) {
            EXPECT_EQ(run.Code(), 2) << run.err;
            EXPECT_EQ(run.Messages(), std::vector<std::string>{failed}) << run.err;
        } else {
            EXPECT_EQ(run.Code(), -1);  // nothing posted
            EXPECT_EQ(run.Messages(), (std::vector<std::string>{failed, kStopped})) << run.err;
            // The default path failed: it is not remembered (the settings are on this disk).
            EXPECT_FALSE(fs::exists(disk + "/Vorlane/DA12/DA12ToVD19_G.env"));
        }
        EXPECT_TRUE(Snapshot(disk) == before)
            << "a file changed or was left behind: " << testing::PrintToString(Names(disk));
        fs::remove(filler);
    }
}

// Targets that cannot be written, as the launch string fixes them: the conditions dialog
// refuses each with its message (the fixed path cannot be changed, so the run is cancelled:
// code 1). Nothing is left behind and a target that is there stays as it was.
TEST_F(DiskTest, UnwritableTargetsAreRefusedByTheDialog) {
    const std::string out = dir_.File("outputs");
    fs::create_directories(out);
    const std::string plain_file = dir_.Write("outputs/plain", "not a folder");
    const std::string existing_folder = out + "/a folder";
    fs::create_directories(existing_folder + "/inside");
    const std::string dotted_folder = out + "/my.dir";
    fs::create_directories(dotted_folder + "/inside");
    const std::string pipe = out + "/pipe.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string read_only_file = dir_.Write("outputs/read-only.xml", "kept");
    fs::permissions(read_only_file, fs::perms::owner_read | fs::perms::group_read);
    const std::string read_only = dir_.File("read-only");
    TmpfsMount mount(read_only, "ro,size=64k");
    // A file system made read-only with a file on it, which is not itself read-only.
    const std::string frozen = dir_.File("frozen");
    TmpfsMount frozen_mount(frozen, "size=64k");
    const bool frozen_made =
        frozen_mount.mounted() && (std::ofstream(frozen + "/x.xml") << "kept") &&
        ::mount("tmpfs", frozen.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
    constexpr const char* kReadOnlyDisk =
        "指定された出力先は読み取り専用のﾃﾞｨｽｸにあるため書き込めません。\n"
        "別のﾌｫﾙﾀﾞｰを指定してください。";
    constexpr const char* kNotAFile =
        "ﾌｫﾙﾀﾞｰやﾃﾞﾊﾞｲｽは出力先に指定できません。\nﾌｧｲﾙ名を指定してください。";
    struct Case {
        const char* id;
        std::string target;
        std::string folder;   // checked for leftovers and changes
        const char* refusal;  // the dialog's message
        bool needs_mount;
    };
    const Case cases[] = {
        {"folder missing", out + "/missing/x.xml", out, "存在しないﾌｫﾙﾀﾞｰが指定されました。",
         false},
        {"a file in the way of the folder", plain_file + "/x.xml", out,
         "存在しないﾌｫﾙﾀﾞｰが指定されました。", false},
        {"the target is a folder", existing_folder, out, "ファイル名を指定して下さい。", false},
        {"the target is a folder with a dot in its name", dotted_folder, out, kNotAFile, false},
        {"the target is a pipe", pipe, out, kNotAFile, false},
        {"the target is a read-only file", read_only_file, out,
         "指定されたﾌｧｲﾙは読み取り専用のため上書きできません。\n別のﾌｧｲﾙ名を指定してください。",
         false},
        {"a name longer than the system takes", out + "/" + std::string(300, 'n') + ".xml", out,
         "指定された出力先には書き込めません。\nﾌｧｲﾙ名が長すぎます。", false},
        {"a read-only file system", read_only + "/x.xml", read_only, kReadOnlyDisk, true},
        {"a file on a read-only file system", frozen + "/x.xml", frozen, kReadOnlyDisk, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.needs_mount && !(c.folder == frozen ? frozen_made : mount.mounted())) {
            std::printf("skipped \"%s\": cannot mount a read-only tmpfs (%s)\n", c.id,
                        mount.error().c_str());
            continue;
        }
        const auto before = Snapshot(c.folder);
        const RunResult run = Host(RefusedPathAnswers(), {"--path", c.target});
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.Code(), 1) << run.err;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.Messages(), std::vector<std::string>{c.refusal});
        EXPECT_TRUE(Snapshot(c.folder) == before)
            << "a file changed or was left behind: " << testing::PrintToString(Names(c.folder));
    }
    EXPECT_TRUE(fs::is_directory(existing_folder + "/inside"));
    EXPECT_TRUE(fs::is_directory(dotted_folder + "/inside"));
    EXPECT_TRUE(fs::is_fifo(pipe));
}

}  // namespace
}  // namespace faults
