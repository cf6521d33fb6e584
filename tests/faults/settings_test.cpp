// The settings file (the output path remembered per data set) when it cannot be written or
// holds odd content: the run still writes its document and succeeds, and the file is never
// damaged — it keeps its bytes, or gains only the run's entry.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "faults/fault_run.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public FaultTest {
protected:
    void SetUp() override {
        MakeSampleDatabase();
        fs::create_directories(folder_);
    }
    ~SettingsTest() override {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }

    // Mounts a tmpfs on the settings folder holding content as the settings file, then makes
    // it read-only (remount) or leaves it full. False (with a message) when mount is refused.
    bool MountSettingsFolder(const std::string& content, bool read_only) {
        if (::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            std::printf("cannot mount a tmpfs: %s\n", std::strerror(errno));
            return false;
        }
        mounted_ = true;
        std::ofstream(file_, std::ios::binary) << content;
        if (read_only) {
            return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") ==
                   0;
        }
        // Fill what is left.
        std::ofstream filler(folder_ + "/filler", std::ios::binary);
        const std::string block(1024, 'f');
        for (int i = 0; i < 128 && filler; ++i) {
            filler << block;
        }
        return true;
    }

    std::string folder_ = docs_ + "/Vorlane/DA12";
    std::string file_ = folder_ + "/DA12ToVD19_G.env";
    bool mounted_ = false;
};

TEST_F(SettingsTest, UnwritableSettingsFileDoesNotStopTheRun) {
    const std::string old = "K2:/kept/path.xml\n";
    struct Case {
        const char* id;
        int mount;  // 0 none, 1 read-only, 2 full
        bool folder_in_the_way;
    };
    const Case cases[] = {
        {"the settings file is a folder", 0, true},
        {"a read-only file system", 1, false},
        {"a full file system", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        if (c.folder_in_the_way) {
            fs::create_directories(file_ + "/inside");
        } else if (!MountSettingsFolder(old, c.mount == 1)) {
            std::printf("skipped \"%s\"\n", c.id);
            continue;
        }
        const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", ""});
        EXPECT_EQ(run.Messages().back(), kWritten) << run.err;
        if (c.folder_in_the_way) {
            EXPECT_TRUE(fs::is_directory(file_ + "/inside"));
            fs::remove_all(file_);
        } else {
            EXPECT_EQ(Bytes(file_), old);
            EXPECT_TRUE(TemporaryFiles(folder_).empty());
            ::umount2(folder_.c_str(), MNT_DETACH);
            mounted_ = false;
        }
        // The document went to the default path in the documents folder.
        std::size_t documents = 0;
        for (const std::string& name : Names(docs_)) {
            if (name.ends_with(".xml")) {
                EXPECT_TRUE(IsCompleteDocument(Bytes(docs_ + "/" + name)));
                fs::remove(docs_ + "/" + name);
                ++documents;
            }
        }
        EXPECT_EQ(documents, 1u);
    }
}

TEST_F(SettingsTest, OddSettingsContentIsKeptAndTheEntryAdded) {
    struct Case {
        const char* id;
        std::string content;
    };
    const Case cases[] = {
        {"binary", std::string("\xFF\xFE\x00\x01", 4) + std::string(3000, '\x81')},
        {"no line end", "K2:/a.xml"},
        {"the key inside another value", "K2:/x/K1:/trap.xml\n"},
        {"a megabyte line", std::string(1 << 20, 'm') + "\n"},
        {"invalid UTF-8 in a value", "K3:/\xFF.xml\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << c.content;
        const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", ""});
        EXPECT_EQ(run.Messages().back(), kWritten) << run.err;
        const std::string now = Bytes(file_);
        ASSERT_EQ(now.rfind(c.content, 0), 0u) << "the old content was changed";
        std::string added = now.substr(c.content.size());
        if (!c.content.empty() && c.content.back() != '\n') {
            ASSERT_EQ(added.front(), '\n');
            added.erase(0, 1);
        }
        EXPECT_TRUE(added.starts_with("K1:" + docs_ + "/")) << added;
        EXPECT_TRUE(added.ends_with(".xml\n")) << added;
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1);
        for (const std::string& name : Names(docs_)) {
            if (name.ends_with(".xml")) {
                fs::remove(docs_ + "/" + name);
            }
        }
    }
}

}  // namespace
}  // namespace faults
