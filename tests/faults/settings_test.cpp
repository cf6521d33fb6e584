// The settings file (the output path remembered per data set) when it cannot be written or
// holds odd content: the run still writes its document and succeeds, and the file is never
// damaged — it keeps its bytes, or gains only the run's entry.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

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
        const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", launch::kNone});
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
        const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", launch::kNone});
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

// The documents folder as the desktop reports it, and where there is none a private folder
// for the settings and the home folder for the document: never the shared temporary folder.
TEST_F(SettingsTest, DocumentsFolderAsTheDesktopReportsItElsePrivateFolders) {
    const std::string tmp = dir_.File("tmp");
    fs::create_directories(tmp);
    struct Case {
        const char* id;
        std::string user_dirs;  // the user-dirs file's content; none when empty
        std::string documents;  // where the document goes
        std::string settings;   // the settings file
    };
    const std::string config = home_ + "/.config";
    const Case cases[] = {
        {"named by the user-dirs file",
         "# written by the desktop\nXDG_DOCUMENTS_DIR=\"$HOME/Belege\"\n", home_ + "/Belege",
         home_ + "/Belege/Vorlane/DA12/DA12ToVD19_G.env"},
        {"no documents folder at all", "", home_, config + "/Vorlane/DA12/DA12ToVD19_G.env"},
    };
    env_ = {"XDG_DOCUMENTS_DIR", "TMPDIR=" + tmp};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove_all(home_);
        fs::create_directories(home_ + "/Belege");
        if (!c.user_dirs.empty()) {
            fs::create_directories(config);
            std::ofstream(config + "/user-dirs.dirs") << c.user_dirs;
        }
        const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", launch::kNone});
        EXPECT_EQ(run.Messages().back(), kWritten) << run.err;
        std::vector<std::string> documents;
        for (const std::string& name : Names(c.documents)) {
            if (name.ends_with(".xml")) {
                documents.push_back(c.documents + "/" + name);
            }
        }
        ASSERT_EQ(documents.size(), 1u);
        EXPECT_TRUE(IsCompleteDocument(Bytes(documents[0])));
        EXPECT_EQ(Bytes(c.settings), "K1:" + documents[0] + "\n");
        EXPECT_TRUE(Names(tmp).empty()) << "the shared temporary folder was used";
        if (c.user_dirs.empty()) {
            struct stat st {};
            ASSERT_EQ(::stat((config + "/Vorlane").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

// A settings file that others may have planted (a link to another file or to a device, a pipe,
// another user's file) is neither read nor rewritten: the default path is proposed, the run
// writes its document there, and the planted file stays as it was.
TEST_F(SettingsTest, PlantedSettingsFileIsNeitherFollowedNorRewritten) {
    const std::string planted_target = dir_.File("planted.xml");
    const std::string secret = dir_.Write("secret", "K1:" + planted_target + "\nsecret words\n");
    struct Case {
        const char* id;
        std::function<bool()> plant;  // false: cannot be planted here (skipped)
    };
    const Case cases[] = {
        {"a link to another file", [&] { return ::symlink(secret.c_str(), file_.c_str()) == 0; }},
        {"a link to an endless device", [&] { return ::symlink("/dev/zero", file_.c_str()) == 0; }},
        {"a named pipe", [&] { return ::mkfifo(file_.c_str(), 0600) == 0; }},
        {"another user's file",
         [&] {
             std::ofstream(file_) << "K1:" << planted_target << "\n";
             return ::geteuid() == 0 && ::chown(file_.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove(file_);
        if (!c.plant()) {
            std::printf("skipped \"%s\": needs root\n", c.id);
            continue;
        }
        const auto before = fs::symlink_status(file_);
        const std::string before_bytes = fs::is_regular_file(before) ? Bytes(file_) : "";
        const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", launch::kNone},
                                   std::chrono::seconds(30));
        EXPECT_EQ(run.Messages().back(), kWritten) << run.err;
        EXPECT_FALSE(fs::exists(planted_target)) << "the planted path was proposed";
        EXPECT_NE(run.err.find("settings file"), std::string::npos) << run.err;
        EXPECT_EQ(fs::symlink_status(file_).type(), before.type()) << "the file was replaced";
        if (fs::is_regular_file(before)) {
            EXPECT_EQ(Bytes(file_), before_bytes);
        }
        EXPECT_EQ(Bytes(secret), "K1:" + planted_target + "\nsecret words\n");
        std::size_t documents = 0;
        for (const std::string& name : Names(docs_)) {
            if (name.ends_with(".xml")) {
                fs::remove(docs_ + "/" + name);
                ++documents;
            }
        }
        EXPECT_EQ(documents, 1u);
        fs::remove(planted_target);
    }
}

// The folders of the settings file in the documents folder, and the desktop's user-dirs file
// that names the documents folder, when others may have planted them: a link or another user's
// folder for Vorlane or DA12 (holding a settings file that names a path of theirs), a link or
// another user's file for user-dirs.dirs (naming a folder of theirs). None is used: the run
// proposes its default path and writes there, what was planted keeps every byte, and standard
// error says what was passed over. Before, each was followed.
TEST_F(SettingsTest, PlantedSettingsFoldersAndUserDirsAreNotUsed) {
    const std::string planted = dir_.File("planted");
    const std::string planted_target = dir_.File("planted.xml");
    const std::string planted_env = "K1:" + planted_target + "\n";
    const std::string vorlane = docs_ + "/Vorlane";
    const std::string config = home_ + "/.config";
    const std::string elsewhere = home_ + "/Elsewhere";
    const auto plant_folder = [&](const std::string& at, bool link, uid_t owner) {
        fs::create_directories(planted + "/DA12");
        std::ofstream(planted + "/DA12/DA12ToVD19_G.env") << planted_env;
        std::ofstream(planted + "/DA12ToVD19_G.env") << planted_env;
        if (link) {
            return ::symlink(planted.c_str(), at.c_str()) == 0;
        }
        fs::rename(planted, at);
        return ::geteuid() == 0 && ::chown(at.c_str(), owner, owner) == 0;
    };
    const auto plant_user_dirs = [&](bool link) {
        fs::create_directories(config);
        fs::create_directories(elsewhere);
        const std::string content = "XDG_DOCUMENTS_DIR=\"" + elsewhere + "\"\n";
        if (link) {
            std::ofstream(dir_.File("their-dirs")) << content;
            return ::symlink(dir_.File("their-dirs").c_str(),
                             (config + "/user-dirs.dirs").c_str()) == 0;
        }
        std::ofstream(config + "/user-dirs.dirs") << content;
        return ::geteuid() == 0 && ::chown((config + "/user-dirs.dirs").c_str(), 4242, 4242) == 0;
    };
    struct Case {
        const char* id;
        std::function<bool()> plant;  // false: cannot be planted here (skipped)
        const char* said;             // on standard error
        bool user_dirs;               // the documents folder then is ~/Documents
    };
    const Case cases[] = {
        {"Vorlane a link", [&] { return plant_folder(vorlane, true, 0); }, "a link", false},
        {"DA12 a link",
         [&] {
             fs::create_directories(vorlane);
             return plant_folder(vorlane + "/DA12", true, 0);
         },
         "a link", false},
        {"Vorlane another user's", [&] { return plant_folder(vorlane, false, 4242); },
         "a folder of another user", false},
        {"user-dirs.dirs a link", [&] { return plant_user_dirs(true); },
         "user-dirs.dirs: not a plain file of this user's", true},
        {"user-dirs.dirs another user's", [&] { return plant_user_dirs(false); },
         "user-dirs.dirs: not a plain file of this user's", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove_all(vorlane);
        fs::remove_all(planted);
        fs::remove_all(config);
        fs::remove_all(home_ + "/Documents");
        fs::create_directories(home_ + "/Documents");
        env_ = c.user_dirs ? std::vector<std::string>{"XDG_DOCUMENTS_DIR"}
                           : std::vector<std::string>{};
        if (!c.plant()) {
            std::printf("skipped \"%s\": needs root\n", c.id);
            continue;
        }
        const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", launch::kNone});
        EXPECT_EQ(run.Messages().back(), kWritten) << run.err;
        EXPECT_FALSE(fs::exists(planted_target)) << "the planted path was proposed";
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        const std::string documents = c.user_dirs ? home_ + "/Documents" : docs_;
        std::size_t written = 0;
        for (const std::string& name : Names(documents)) {
            written += name.ends_with(".xml") ? 1 : 0;
        }
        EXPECT_EQ(written, 1u) << "the document in the documents folder";
        EXPECT_TRUE(Names(elsewhere).empty()) << "the folder the planted file names";
        for (const std::string& env :
             {vorlane + "/DA12/DA12ToVD19_G.env", vorlane + "/DA12ToVD19_G.env"}) {
            if (fs::exists(env) && !c.user_dirs) {
                EXPECT_EQ(Bytes(env), planted_env) << env;
            }
        }
        for (const std::string& name : Names(docs_)) {
            if (name.ends_with(".xml")) {
                fs::remove(docs_ + "/" + name);
            }
        }
    }
}

// A settings file beyond its bound is not read, nor rewritten.
TEST_F(SettingsTest, OversizedSettingsFileIsLeftAlone) {
    {
        std::ofstream out(file_, std::ios::binary);
        out << "K1:" << dir_.File("planted.xml") << "\n";
    }
    fs::resize_file(file_, 9u << 20);  // sparse: costs no disk
    const RunResult run = Host(RunAnswers({.launched = false}), {"--launch", launch::kNone});
    EXPECT_EQ(run.Messages().back(), kWritten) << run.err;
    EXPECT_FALSE(fs::exists(dir_.File("planted.xml")));
    EXPECT_EQ(fs::file_size(file_), 9u << 20);
    EXPECT_NE(run.err.find("larger than"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace faults
