// The value manager, the configuration and the file utilities, driven through the
// environment variables and folders of the design.
#include <gtest/gtest.h>
#include <cstdio>

#include "hostlib/config.h"
#include "hostlib/uty_file.h"
#include "hostlib/value_mgr.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

TEST(Config, FileDefaultsAndEnvironmentOverrides) {
    TempDir dir;
    ScopedEnv no_db("KAVHJN_DB", std::nullopt);
    ScopedEnv no_edition("KAVHJN_EDITION", std::nullopt);

    hostlib::ProgramConfig config = hostlib::LoadProgramConfig(dir.path());
    EXPECT_EQ(config.database_path, dir.File("accounting.db")) << "no file: the defaults";
    EXPECT_EQ(config.access_word, "TOBI");
    EXPECT_EQ(config.edition, 1);

    dir.Write("kavhjn_g.ini",
              "[Database]\nPath=data/books.db      ; relative to the program folder\n"
              "AccessWord=KAMO\n[Product]\nEdition=10 ; cooperative\n");
    config = hostlib::LoadProgramConfig(dir.path());
    EXPECT_EQ(config.database_path, dir.File("data/books.db"));
    EXPECT_EQ(config.access_word, "KAMO");
    EXPECT_EQ(config.edition, 10);

    {
        ScopedEnv db("KAVHJN_DB", "/srv/other.db");
        ScopedEnv edition("KAVHJN_EDITION", "11");
        config = hostlib::LoadProgramConfig(dir.path());
        EXPECT_EQ(config.database_path, "/srv/other.db");
        EXPECT_EQ(config.edition, 11);
    }
    {
        ScopedEnv db("KAVHJN_DB", "rel.db");
        ScopedEnv edition("KAVHJN_EDITION", "not a number");
        config = hostlib::LoadProgramConfig(dir.path());
        EXPECT_EQ(config.database_path, platform::JoinPath(platform::CurrentDirectory(), "rel.db"));
        EXPECT_EQ(config.edition, 10) << "an unreadable override keeps the file's edition";
    }
}

TEST(ValueMgr, SingletonUntilReleased) {
    ScopedEnv edition("KAVHJN_EDITION", "10");
    CValueMgr::Instance()->Release();
    CValueMgr* mgr = CValueMgr::Instance();
    EXPECT_EQ(CValueMgr::Instance(), mgr);
    mgr->Set("ヨルミナ１２", 0);
    EXPECT_EQ(CValueMgr::Instance()->ProductName(), "ヨルミナ１２");
    EXPECT_EQ(mgr->GetNo(), 10);
    EXPECT_GE(mgr->GetOSType(), 3);
    mgr->Release();
    EXPECT_EQ(CValueMgr::Instance()->ProductName(), "") << "a fresh one after Release";
    CValueMgr::Instance()->Release();
}

TEST(UtyFile, DocumentsAndLibraryFolders) {
    TempDir home;
    ScopedEnv home_env("HOME", home.path());
    ScopedEnv docs_env("XDG_DOCUMENTS_DIR", std::nullopt);
    ScopedEnv data_env("XDG_DATA_HOME", std::nullopt);
    CUtyFile uty;
    char buffer[260] = "unchanged";

    EXPECT_EQ(uty.GetSpecialFolderPath(5, buffer, sizeof buffer), 0) << "no Documents folder";
    EXPECT_STREQ(buffer, "unchanged");
    ASSERT_TRUE(platform::CreateDirectories(home.File("Documents")));
    ASSERT_EQ(uty.GetSpecialFolderPath(5, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), home.File("Documents/"));
    {
        ScopedEnv docs("XDG_DOCUMENTS_DIR", home.File("Dokumente"));
        EXPECT_EQ(uty.GetSpecialFolderPath(5, buffer, sizeof buffer), 0);
    }
    char small[8];
    EXPECT_EQ(uty.GetSpecialFolderPath(5, small, sizeof small), 0) << "does not fit";
    EXPECT_EQ(uty.GetSpecialFolderPath(6, buffer, sizeof buffer), 0);

    ASSERT_EQ(uty.GetSpFolderPath(2, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), home.File(".local/share/Vorlane/"));
    {
        ScopedEnv data("XDG_DATA_HOME", "/var/lib/u1");
        ASSERT_EQ(uty.GetSpFolderPath(2, buffer, sizeof buffer), 1);
        EXPECT_STREQ(buffer, "/var/lib/u1/Vorlane/");
    }

    const std::string nested = home.File("a/b/Vorlane/DA12/");
    EXPECT_EQ(uty.CheckFolderExist(nested.c_str()), 0);
    EXPECT_EQ(uty.CreateFolder(nested.c_str(), 0, nullptr, 0), 1);
    EXPECT_EQ(uty.CheckFolderExist(nested.c_str()), 1);
}

TEST(UtyFile, AddBackSlashAndDatabasePath) {
    CUtyFile uty;
    struct Case {
        const char* id;
        const char* path;
        int size;
        int result;
        const char* after;
    } cases[] = {
        {"sep-1", "/tmp", 260, 1, "/tmp/"},
        {"sep-2", "/tmp/", 260, 1, "/tmp/"},
        {"sep-3", "/tmp", 6, 1, "/tmp/"},
        {"sep-4", "/tmp", 5, 0, "/tmp"},
    };
    for (const Case& c : cases) {
        char buffer[260];
        std::snprintf(buffer, sizeof buffer, "%s", c.path);
        EXPECT_EQ(uty.AddBackSlash(buffer, c.size), c.result) << c.id;
        EXPECT_STREQ(buffer, c.after) << c.id;
    }

    ScopedEnv db("KAVHJN_DB", "/data/accounting.db");
    char path[platform::NativeBufferSize(260)];
    ASSERT_EQ(uty.GetFilePath(1, path, 260, 4), 1);
    EXPECT_STREQ(path, "/data/accounting.db");
    EXPECT_EQ(uty.GetFilePath(1, path, 260, 8), 1);
    EXPECT_EQ(uty.GetFilePath(2, path, 260, 4), 0);
    EXPECT_EQ(uty.GetFilePath(1, path, 10, 4), 0);
}

// The database path's limit is the 260-byte buffer as the Windows program holds the path
// (CP932: two bytes a kanji, one a half-width katakana), not its UTF-8 bytes.
TEST(UtyFile, DatabasePathLimitIsMeasuredInCp932Bytes) {
    const CUtyFile uty;
    const auto repeat = [](std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) {
            out += piece;
        }
        return out;
    };
    struct Case {
        const char* id;
        std::string path;
        int result;
    } cases[] = {
        {"90-kanji", "/" + repeat("農", 90) + "/a.db", 1},      // 270 UTF-8 bytes, 186 CP932
        {"259-cp932", "/" + repeat("農", 126) + "/ab.db", 1},   // 259 and the NUL: 260
        {"260-cp932", "/" + repeat("農", 126) + "/abc.db", 0},  // one byte too many
        {"katakana", "/" + repeat("ｶ", 250) + "/a.db", 1},      // 756 UTF-8 bytes, 256 CP932
        {"ascii-259", "/" + std::string(258, 'a'), 1},
        {"ascii-260", "/" + std::string(259, 'a'), 0},
    };
    for (const Case& c : cases) {
        ScopedEnv db("KAVHJN_DB", c.path);
        char path[platform::NativeBufferSize(260)] = {};
        EXPECT_EQ(uty.GetFilePath(1, path, 260, 4), c.result) << c.id;
        EXPECT_EQ(std::string(path), c.result ? c.path : "") << c.id;
    }
}

// A run's installed configuration is what the libraries see, without reading the file again;
// the file is read again once it is gone.
TEST(ProgramConfig, InstalledConfigurationIsAnsweredWhileItLives) {
    ScopedEnv db("KAVHJN_DB", "/from/the/environment.db");
    hostlib::ProgramConfig installed;
    installed.database_path = "/installed/accounting.db";
    installed.edition = 10;
    {
        const hostlib::ScopedProgramConfig scope(installed);
        EXPECT_EQ(hostlib::LoadProgramConfig().database_path, "/installed/accounting.db");
        char path[platform::NativeBufferSize(260)];
        ASSERT_EQ(CUtyFile().GetFilePath(1, path, 260, 4), 1);
        EXPECT_STREQ(path, "/installed/accounting.db");
    }
    EXPECT_EQ(hostlib::LoadProgramConfig().database_path, "/from/the/environment.db");
}

}  // namespace
