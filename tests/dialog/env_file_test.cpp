// The settings file: finding an entry (anchored at line starts), rewriting it (moved to the
// end, never cut, never corrupting another line), the file written whole, and its place per
// edition with the documents folder missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dialog/env_file.h"
#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(EnvContent, FindsTheEntryAtALineStart) {
    struct Case {
        const char* id;
        std::string content;
        const char* key;
        // No value means there is no entry, an empty string means an entry with nothing after the
        // colon; the two must stay distinct.
        std::optional<std::string> value;
    };
    // One character over the limit of 255. Such a line is treated as no entry at all rather than
    // being cut to a path that would name another file.
    const std::string long_value(256, 'x');
    // The key must start a line and be followed at once by the colon: K1 is not found in XK1 or
    // K10, nor inside the path /x/K1:y.xml. As the first colon ends the key, K:1 can never match,
    // even on a line that begins with it.
    const Case cases[] = {
        {"first line", "K1:/a.xml\nK2:/b.xml\n", "K1", "/a.xml"},
        {"later line", "K1:/a.xml\nK2:/b.xml\n", "K2", "/b.xml"},
        {"last line without LF", "K1:/a.xml\nK2:/b.xml", "K2", "/b.xml"},
        {"CR before LF dropped", "K1:/a.xml\r\n", "K1", "/a.xml"},
        {"empty value", "K1:\nK2:/b.xml\n", "K1", ""},
        {"missing", "K1:/a.xml\n", "K3", std::nullopt},
        {"empty file", "", "K1", std::nullopt},
        {"key inside a path", "K2:/x/K1:y.xml\n", "K1", std::nullopt},
        {"key inside a longer key", "XK1:/a.xml\nK10:/b.xml\n", "K1", std::nullopt},
        {"value over the limit is no entry", "K1:" + long_value + "\n", "K1", std::nullopt},
        {"key with a colon is never found", "K:1:/a.xml\n", "K:1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog::FindEnvValue(c.content, c.key), c.value) << c.id;
    }
}

// All lines of the key are dropped and one new line is added at the end, while the other lines
// stay in order. No result means the entry is refused and there is nothing to write.
TEST(EnvContent, RewriteMovesTheEntryToTheEnd) {
    struct Case {
        const char* id;
        std::string content;
        const char* key;
        std::string value;
        std::optional<std::string> result;
    };
    // The slash and 254 letters make 255 characters, the longest value accepted; the case after it
    // adds one letter.
    const std::string max_value = "/" + std::string(254, 'x');
    // A last line without a line feed gets one first, otherwise K2 would be glued to the path of
    // K1. A line feed inside the value is refused because "/a\nK2:/b.xml" would read back as an
    // entry for K2. The long key has 41 bytes, one over the limit.
    const Case cases[] = {
        {"first run", "", "K1", "/a.xml", "K1:/a.xml\n"},
        {"second data set appended", "K1:/a.xml\n", "K2", "/b.xml", "K1:/a.xml\nK2:/b.xml\n"},
        {"rewrite moves to the end", "K1:/a.xml\nK2:/b.xml\n", "K1", "/c.xml",
         "K2:/b.xml\nK1:/c.xml\n"},
        {"last line without LF keeps its own line", "K1:/a.xml", "K2", "/b.xml",
         "K1:/a.xml\nK2:/b.xml\n"},
        {"rewritten last line without LF", "K2:/b.xml\nK1:/a.xml", "K1", "/c.xml",
         "K2:/b.xml\nK1:/c.xml\n"},
        {"empty value", "K1:/a.xml\n", "K1", "", "K1:\n"},
        {"every entry of the key goes (a file edited by hand)",
         "K1:/a.xml\nK2:/b.xml\nK1:/old\x01.xml\n", "K1", "/c.xml", "K2:/b.xml\nK1:/c.xml\n"},
        {"only the line start counts", "K2:/x/K1:y.xml\n", "K1", "/c.xml",
         "K2:/x/K1:y.xml\nK1:/c.xml\n"},
        {"255 characters fit", "", "K1", max_value, "K1:" + max_value + "\n"},
        {"256 characters do not", "K1:/a.xml\n", "K1", max_value + "x", std::nullopt},
        {"line feed in the value", "", "K1", "/a\nK2:/b.xml", std::nullopt},
        {"colon in the key", "", "K:1", "/a.xml", std::nullopt},
        {"empty key", "", "", "/a.xml", std::nullopt},
        {"key over 40 bytes", "", "K123456789012345678901234567890123456789X", "/a.xml",
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dialog::RewriteEnvContent(c.content, c.key, c.value), c.result) << c.id;
    }
}

TEST(EnvFile, WrittenWholeAndReadBack) {
    TempDir dir;
    const std::string file = dir.File("DA12ToVD19_G.env");
    std::string value = "unchanged";
    // The value is written only when an entry is found, so a caller can preset it and keep that on
    // a 0.
    EXPECT_EQ(dialog::ReadEnvValue(file, &value, "K1"), 0);  // no file: nothing remembered
    EXPECT_EQ(value, "unchanged");
    EXPECT_EQ(dialog::WriteEnvValue(file, "/out/a.xml", "K1"), 1);
    EXPECT_EQ(dialog::WriteEnvValue(file, "/out/b.xml", "K2"), 1);
    EXPECT_EQ(dialog::WriteEnvValue(file, "/out/c.xml", "K1"), 1);
    // The third write replaced the first entry, not added to it, and moved it behind K2.
    EXPECT_EQ(platform::ReadFile(file), "K2:/out/b.xml\nK1:/out/c.xml\n");
    EXPECT_EQ(dialog::ReadEnvValue(file, &value, "K1"), 1);
    EXPECT_EQ(value, "/out/c.xml");
    // An entry that cannot be stored leaves the file as it was.
    EXPECT_EQ(dialog::WriteEnvValue(file, "/out/new\nline.xml", "K1"), 0);
    EXPECT_EQ(platform::ReadFile(file), "K2:/out/b.xml\nK1:/out/c.xml\n");
    // Only the settings file is left in the folder: no temporary file.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // A settings path that is no readable file is not replaced.
    std::filesystem::create_directory(dir.File("folder.env"));
    // The write reports 0 and the folder is still there afterwards; replacing whatever has the
    // name would lose the user's data.
    EXPECT_EQ(dialog::WriteEnvValue(dir.File("folder.env"), "/a.xml", "K1"), 0);
    EXPECT_TRUE(platform::DirectoryExists(dir.File("folder.env")));
}

// Editions 1 and 9 keep the file under the documents folder, or under the configuration folder if
// there is none. Editions 10 and 11 use the data folder and another file name, whether or not the
// documents folder exists.
TEST(EnvFile, PlacePerEditionFolderCreated) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("home/Documents"));
    ScopedEnv home("HOME", dir.File("home"));
    ScopedEnv config("XDG_CONFIG_HOME", dir.File("config"));
    ScopedEnv data("XDG_DATA_HOME", dir.File("data"));
    ScopedEnv tmp("TMPDIR", dir.File("tmp"));
    // The folder has to exist, though it must stay empty: the check at the end cannot look into
    // one that is not there.
    std::filesystem::create_directory(dir.File("tmp"));
    struct Case {
        const char* id;
        int edition;
        // Without a value, Documents in the home folder is used; a value naming a folder that does
        // not exist counts as having no documents folder.
        std::optional<std::string> documents;  // XDG_DOCUMENTS_DIR
        std::string folder;
        const char* name;
        std::string output;  // the default output folder
    };
    const Case cases[] = {
        {"edition 1", 1, dir.File("home"), dir.File("home/Vorlane/DA12/"), "DA12ToVD19_G.env",
         dir.File("home/")},
        {"edition 1, ~/Documents", 1, std::nullopt, dir.File("home/Documents/Vorlane/DA12/"),
         "DA12ToVD19_G.env", dir.File("home/Documents/")},
        {"edition 9, no documents folder: a private folder, the home folder", 9,
         dir.File("missing"), dir.File("config/Vorlane/DA12/"), "DA12ToVD19_G.env",
         dir.File("home/")},
        {"edition 10", 10, dir.File("home"), dir.File("data/Vorlane/"), "VA12ToVD19_G.env",
         dir.File("home/")},
        {"edition 11", 11, dir.File("missing"), dir.File("data/Vorlane/"), "VA12ToVD19_G.env",
         dir.File("home/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedEnv docs("XDG_DOCUMENTS_DIR", c.documents);
        // Asking for the path also creates the folder, so a later write finds it. The test itself
        // never makes the Vorlane folders.
        EXPECT_EQ(dialog::EnvFilePath(c.edition), c.folder + c.name);
        EXPECT_TRUE(platform::DirectoryExists(c.folder));
        EXPECT_EQ(dialog::DefaultOutputFolder(), c.output);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("tmp"))) << "the shared folder was used";
    // This folder was made by the edition 9 case. Settings kept outside the documents folder are
    // private, so only the owner may read, write or enter it.
    const auto perms = std::filesystem::status(dir.File("config/Vorlane")).permissions();
    EXPECT_EQ(perms, std::filesystem::perms::owner_all);
}

// Without any place for the settings (no documents folder, no private folder to be had),
// nothing is remembered or stored, and nothing lands in the shared temporary folder.
TEST(EnvFile, NoPlaceMeansNothingRemembered) {
    TempDir dir;
    // The home folder is named but never created, so no Documents folder can be found in it
    // either.
    ScopedEnv home("HOME", dir.File("home"));
    ScopedEnv docs("XDG_DOCUMENTS_DIR", std::nullopt);
    ScopedEnv tmp("TMPDIR", dir.path());
    // The configuration folder is a file: no private folder can be made under it.
    ScopedEnv config("XDG_CONFIG_HOME", dir.Write("config", ""));
    // An empty path is the sign that there is no place. Reading and writing both accept it and
    // return 0, so callers need no check of their own.
    const std::string file = dialog::EnvFilePath(1);
    EXPECT_EQ(file, "");
    std::string value = "unchanged";
    EXPECT_EQ(dialog::WriteEnvValue(file, "/a.xml", "K1"), 0);
    EXPECT_EQ(dialog::ReadEnvValue(file, &value, "K1"), 0);
    EXPECT_EQ(value, "unchanged");
}

}  // namespace
