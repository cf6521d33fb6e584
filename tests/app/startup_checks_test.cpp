// The start-up checks with given clock, memory and drive figures and prepared folders: each
// boundary, each message and its icon, and the order of the program-file checks.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/startup_checks.h"

#include "platform/text.h"
#include "support/fake_ui.h"
#include "support/private_runtime.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using platform::DriveKind;
using platform::MbIcon;
using testing_support::ScopedFakeUi;
using testing_support::TempDir;

// Passed to the checks and compared again in ExpectOneMessage, so a check that loses its owner
// window on the way to the message fails.
constexpr platform::Hwnd kOwner = 263412;

// The one message a failed check showed (and that it showed exactly one, owned and captioned).
void ExpectOneMessage(const testing_support::FakeUi& ui, const std::string& text,
                      MbIcon icon = MbIcon::Exclamation) {
    // Stops before messages[0] is read from an empty list. The ASSERT leaves this helper only; the
    // calling test goes on.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, text);
    EXPECT_EQ(ui.messages[0].icon, icon);
    EXPECT_EQ(ui.messages[0].owner, kOwner);
    EXPECT_EQ(ui.messages[0].caption, app::kCaption);
}

// The last accepted year is 2035. An unknown clock fails with the same message as a wrong year,
// and the icon is Information, not the Exclamation that ExpectOneMessage assumes by default.
TEST(SystemDate, YearBoundaryAndUnknownClock) {
    const std::string message =
        "お使いのパソコンのシステム日付が正しく設定されていません。\n｢ｺﾝﾄﾛｰﾙﾊﾟﾈﾙ｣から｢日付と時刻｣"
        "を開いて、今日の年月日を正しく設定してから、再起動してください。";
    struct Case {
        const char* id;
        std::optional<int> year;
        int result;
    };
    const Case cases[] = {
        {"2024", 2024, 1}, {"2035 passes", 2035, 1}, {"2036 fails", 2036, 0}, {"no clock", {}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // A new fake per case starts with no messages, which the count of exactly one relies on.
        ScopedFakeUi ui;
        EXPECT_EQ(app::CheckSystemDate(c.year, kOwner), c.result);
        if (c.result == 0) {
            ExpectOneMessage(ui.ui(), message, MbIcon::Information);
        } else {
            EXPECT_TRUE(ui->messages.empty());
        }
    }
}

// The limit is inclusive: 5 × 1024 × 1024 = 5242880 bytes pass and 5242879 fail. An unknown amount
// is treated as too little.
TEST(FreeMemory, FiveMebibytesIsEnough) {
    struct Case {
        const char* id;
        // The figure needs 64 bits. The "plenty" case, 8ull << 30, is 2 to the power 33; cut to 32
        // bits it would be 0 and be refused.
        std::optional<std::uint64_t> bytes;
        int result;
    };
    const Case cases[] = {{"exactly 5 MiB", 5242880, 1},
                          {"one byte less", 5242879, 0},
                          {"plenty", 8ull << 30, 1},
                          {"unknown", std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedFakeUi ui;
        EXPECT_EQ(app::CheckMemory(c.bytes, kOwner), c.result);
        EXPECT_EQ(ui->messages.size(), c.result ? 0u : 1u);
        if (!c.result) {
            // rfind with position 0 can match at the start only, so this tests how the message
            // begins and leaves the rest of its text open.
            EXPECT_EQ(ui->messages[0].text.rfind(
                          "ﾒﾓﾘが不足しています。\n連動ﾌﾟﾛｸﾞﾗﾑを起動できません。", 0),
                      0u);
        }
    }
}

// Only a fixed drive passes. A missing kind means the drive could not be queried at all, which is
// reported with the close-applications memory message and not as a bad drive.
TEST(StartDrive, RemovableNetworkAndUnusableRefuse) {
    struct Case {
        const char* id;
        std::optional<DriveKind> kind;
        const char* message;  // null: passes
    };
    const Case cases[] = {
        {"fixed", DriveKind::Fixed, nullptr},
        {"removable", DriveKind::Removable, "交換可能なﾒﾃﾞｨｱからは起動できません。"},
        {"network", DriveKind::Network, "LANﾄﾞﾗｲﾌﾞからは起動できません。"},
        {"unusable", DriveKind::Unusable, "起動ﾄﾞﾗｲﾌﾞが不正です。確認してください。"},
        {"query object not made", std::nullopt, app::kMsgNoMemoryCloseApps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedFakeUi ui;
        // The expected result follows from the message: a case with a message must return 0, one
        // without must return 1.
        EXPECT_EQ(app::CheckStartDrive(c.kind, kOwner), c.message ? 0 : 1);
        if (c.message) {
            ExpectOneMessage(ui.ui(), c.message);
        } else {
            EXPECT_TRUE(ui->messages.empty());
        }
    }
}

// Edition 1 looks for DA12.EXE, editions 10 and 11 for VA12.EXE. CheckProgramFiles differs for
// edition 11, where it asks for DA12.EXE (see NamesInOrderByEdition), so the two checks cannot
// share one choice of name without failing a test.
TEST(HostProgram, FileByEditionInTheFolder) {
    const std::string missing =
        "ヨルミナ１２アプリケーションが存在しません。\n動作環境が不正です。";
    // Each folder holds just one of the two programs, so a pass proves which name was looked for.
    // The cases keep pointers to these folders, which therefore have to outlive the loop.
    TempDir only_da;
    only_da.Write("DA12.EXE", "host");
    TempDir only_va;
    only_va.Write("VA12.EXE", "host");
    struct Case {
        const char* id;
        const TempDir* folder;
        int edition;
        int result;
    };
    const Case cases[] = {
        {"edition 1 finds DA12.EXE", &only_da, 1, 1},
        {"edition 1 ignores VA12.EXE", &only_va, 1, 0},
        {"edition 10 finds VA12.EXE", &only_va, 10, 1},
        {"edition 11 looks for VA12.EXE", &only_da, 11, 0},
        {"edition 11 finds VA12.EXE", &only_va, 11, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedFakeUi ui;
        EXPECT_EQ(app::CheckHostProgram(c.folder->path(), c.edition, kOwner), c.result);
        if (!c.result) {
            ExpectOneMessage(ui.ui(), missing);
        }
    }
}

// The program file really exists in the long folder, so the refusal can come from the length
// alone.
TEST(HostProgram, FolderLongerThan255CharactersFails) {
    ScopedFakeUi ui;
    TempDir dir;
    std::string folder = dir.path();
    // Each round adds 61 characters, a separator and a 60-character name, until the limit is
    // passed. A start of 20 gives 81, 142, 203 and then 264.
    while (folder.size() <= 255) {
        folder += "/" + std::string(60, 'f');
    }
    std::filesystem::create_directories(folder);
    const std::string host = folder + "/DA12.EXE";
    std::FILE* file = std::fopen(host.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    EXPECT_EQ(app::CheckHostProgram(folder, 1, kOwner), 0);
    EXPECT_EQ(ui->messages.size(), 1u);
}

// A folder of exactly n characters under dir: the temporary folder, then components of
// kanji (at most 80 a component, within a file system's name limit), made on disk.
std::string KanjiFolder(const TempDir& dir, std::size_t n) {
    // A folder already longer than n would come back unchanged; the caller therefore checks the
    // length before relying on it.
    std::string folder = dir.path();
    std::size_t length = platform::Utf8Length(folder);
    // The separator counts as a character too. With a start of 20 and n = 90, one separator gives
    // 21 and 69 kanji make up the rest. If the separator itself reaches n, the folder simply ends
    // in it. The cap of 80 kanji is 240 bytes in UTF-8.
    while (length < n) {
        folder += "/";
        ++length;
        for (int i = 0; i < 80 && length < n; ++i, ++length) {
            folder += "農";
        }
    }
    std::filesystem::create_directories(folder);
    return folder;
}

// The folder limits count as the Windows program counts: the current directory in
// characters (at most 255), the level file's path in the CP932 bytes of its 517-byte buffer;
// never in UTF-8 bytes (a kanji is three of them).
TEST(FolderLimits, AreMeasuredInCharactersOrCp932Bytes) {
    struct Case {
        std::size_t characters;
        int host_result;  // CheckHostProgram
        int level;        // GetProgramLevel
    } cases[] = {{90, 1, 0}, {255, 1, 0}, {256, 0, 0}, {252, 1, 0}, {300, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        ScopedFakeUi ui;
        TempDir dir;
        const std::string folder = KanjiFolder(dir, c.characters);
        // The cases sit right at the limits, so a folder of another length would test nothing
        // useful.
        ASSERT_EQ(platform::Utf8Length(folder), c.characters);
        // Both files are put in place so that neither check can fail because its file is missing.
        for (const char* name : {"DA12.EXE", "ValdoDef.ini"}) {
            std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs("[ProgramLevel]\nVD19_G=1\n", file);
            std::fclose(file);
        }
        EXPECT_EQ(app::CheckHostProgram(folder, 1, kOwner), c.host_result);
        EXPECT_EQ(app::GetProgramLevel(folder, "VD19_G", 1), c.level)
            << platform::Cp932Length(folder) << " CP932 bytes";
    }
}

// The size counts the whole buffer with its terminating zero: "abc" plus a separator fits 5,
// "abcd" does not. On failure the result is 0 and the text stays as it was. A path that already
// ends in its separator returns 1 and is left alone.
TEST(AppendBackslash, SeparatorRulesForBothSeparators) {
    struct Case {
        const char* id;
        std::string path;  // bytes (CP932 where it matters)
        char separator;
        int size;
        int result;
        std::string after;
    };
    const std::string hyou = "\x95\x5C";  // 表: its second byte is 0x5C
    // With a backslash the path is read as CP932, where the second byte of 表 equals a backslash
    // but is no separator, while the byte 0xB1 is a whole character and the backslash after it is
    // real. With a slash the bytes are UTF-8: あ ends in 0x82, which CP932 would take as the first
    // half of a pair and so swallow the slash. "C:\表" is 5 bytes, so it needs 7 with separator and
    // zero, and 6 is too small.
    const Case cases[] = {
        {"native: appended", "/home/user", '/', 260, 1, "/home/user/"},
        {"native: already there", "/home/user/", '/', 260, 1, "/home/user/"},
        {"native: UTF-8 folder name", "/home/表", '/', 260, 1, "/home/表/"},
        {"native: UTF-8 before separator", "/home/あ/", '/', 260, 1, "/home/あ/"},
        {"cp932: appended", "C:\\Data", '\\', 260, 1, "C:\\Data\\"},
        {"cp932: real trailing backslash", "C:\\Data\\", '\\', 260, 1, "C:\\Data\\"},
        {"cp932: 表 still gets its own", "C:\\" + hyou, '\\', 260, 1, "C:\\" + hyou + "\\"},
        {"cp932: 表 then a backslash", "C:\\" + hyou + "\\", '\\', 260, 1, "C:\\" + hyou + "\\"},
        {"cp932: half-width kana before", "C:\\\xB1\\", '\\', 260, 1, "C:\\\xB1\\"},
        {"no room: size - 1 characters", "abcd", '/', 5, 0, "abcd"},
        {"just room", "abc", '/', 5, 1, "abc/"},
        {"no room after 表", "C:\\" + hyou, '\\', 6, 0, "C:\\" + hyou},
        {"empty path", "", '/', 260, 0, ""},
        {"size 0", "abc", '/', 0, 0, "abc"},
        {"negative size", "abc", '/', -1, 0, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The buffer is larger than the path and than the size claimed in each case, and its zero
        // fill terminates the copied bytes, which come without their own zero.
        std::vector<char> buffer(300, '\0');
        std::memcpy(buffer.data(), c.path.data(), c.path.size());
        EXPECT_EQ(app::AppendBackslash(buffer.data(), c.size, c.separator), c.result);
        EXPECT_EQ(std::string(buffer.data()), c.after);
    }
    EXPECT_EQ(app::AppendBackslash(nullptr, 10), 0);
}

// The result compares the level in the file with the level asked for: 0 when equal, 1 when the
// file's is lower and the host is too old, 2 when it is higher and the component is too old, and
// -1 when no level can be had. CheckProgramLevel turns the last three into their messages.
TEST(ProgramLevel, LevelsOfTheLevelFile) {
    struct Case {
        const char* id;
        std::optional<std::string> ini;  // nullopt: no file
        int level;
        const char* message;  // of CheckProgramLevel; null: passes
    };
    const char* const kBroken =
        "動作環境が不正です。\nヨルミナ１２が正しくインストールされているか確認してください。";
    const char* const kNewerHost =
        "ご利用の連動コンポーネントは、インストールされているヨルミナ１２では使用できません。\n"
        "ヨルミナ１２の最新版を入手してインストールしてからご利用ください。";
    const char* const kNewerComponent =
        "ご利用の連動コンポーネントは、インストールされているヨルミナ１２では使用できません。\n"
        "連動コンポーネントの最新版を入手してインストールしてからご利用ください。";
    // A missing key and an empty one differ: the missing key reads as the default 1 and passes,
    // the empty value is an error. The key counts only inside [ProgramLevel], so a 5 under another
    // section is ignored. Text that is no number reads as 0, which is below 1 and asks for a newer
    // host.
    const Case cases[] = {
        {"file missing", std::nullopt, -1, kBroken},
        {"key missing reads the default 1", "[ProgramLevel]\nOTHER=3\n", 0, nullptr},
        {"section missing reads the default", "[Other]\nVD19_G=5\n", 0, nullptr},
        {"empty value", "[ProgramLevel]\nVD19_G=\n", -1, kBroken},
        {"level 1", "[ProgramLevel]\r\nVD19_G=1\r\n", 0, nullptr},
        {"level 2: newer component needed", "[ProgramLevel]\nVD19_G=2\n", 2, kNewerComponent},
        {"level 0: newer host needed", "[ProgramLevel]\nVD19_G=0\n", 1, kNewerHost},
        {"atoi of text is 0", "[ProgramLevel]\nVD19_G=abc\n", 1, kNewerHost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TempDir dir;
        // Without a value no file is written, which is how the missing-file case arises.
        if (c.ini) {
            dir.Write("ValdoDef.ini", *c.ini);
        }
        EXPECT_EQ(app::GetProgramLevel(dir.path(), "VD19_G", 1), c.level);
        ScopedFakeUi ui;
        EXPECT_EQ(app::CheckProgramLevel(dir.path(), kOwner), c.message ? 0 : 1);
        if (c.message) {
            ExpectOneMessage(ui.ui(), c.message);
        }
    }
}

// A separator at the end of the folder does no harm. The file stays at level 2 while the asked
// level moves: asking for 1 gives 2, for 2 gives 0 and for 3 gives 1.
TEST(ProgramLevel, FolderGivenWithItsSeparator) {
    TempDir dir;
    dir.Write("ValdoDef.ini", "[ProgramLevel]\nVD19_G=2\n");
    EXPECT_EQ(app::GetProgramLevel(dir.path() + "/", "VD19_G", 1), 2);
    EXPECT_EQ(app::GetProgramLevel(dir.path(), "VD19_G", 2), 0);
    EXPECT_EQ(app::GetProgramLevel(dir.path(), "VD19_G", 3), 1);
}

// All three parts must match exactly: a higher minor or major number is refused like an older
// letter, and the letter's case matters. In the last case the version is right but the query
// status is -1, so the status must be judged before the version.
TEST(LibraryVersion, OnlySixFifteenN) {
    struct Case {
        const char* id;
        short got;
        JET_VERSION version;
        const char* message;
    };
    const char* const kWrong = "現在のﾊﾟｿｺﾝの設定では起動できません。\n";
    const Case cases[] = {
        {"6.15N", 0, {6, 15, 'N'}, nullptr},
        {"6.16N", 0, {6, 16, 'N'}, kWrong},
        {"6.15M", 0, {6, 15, 'M'}, kWrong},
        {"7.15N", 0, {7, 15, 'N'}, kWrong},
        {"6.15n", 0, {6, 15, 'n'}, kWrong},
        {"query failed",
         -1,
         {6, 15, 'N'},
         "ヨルミナで使用している DLL のﾊﾞｰｼﾞｮﾝの取得に失敗しました。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ScopedFakeUi ui;
        EXPECT_EQ(app::CheckLibraryVersion(c.got, c.version, kOwner), c.message ? 0 : 1);
        if (c.message) {
            ExpectOneMessage(ui.ui(), c.message);
        }
    }
    // The real library passes its own check.
    CJetAccess jet;
    JET_VERSION version{};
    ScopedFakeUi ui;
    EXPECT_EQ(app::CheckLibraryVersion(jet.GetVersion(&version), version, kOwner), 1);
}

// The support file is asked for only once the program file was found, so a missing program file
// ends the check after one question. Both failures show the same message; only the list of asked
// names tells them apart.
TEST(ProgramFiles, NamesInOrderByEdition) {
    struct Case {
        const char* id;
        int edition;
        std::vector<std::string> present;
        std::vector<std::string> asked;
        int result;
    };
    const Case cases[] = {
        {"edition 1", 1, {"DA12.EXE", "SUPPORT.INF"}, {"DA12.EXE", "SUPPORT.INF"}, 1},
        {"edition 10 asks VA12.EXE",
         10,
         {"VA12.EXE", "SUPPORT.INF"},
         {"VA12.EXE", "SUPPORT.INF"},
         1},
        {"edition 11 asks DA12.EXE", 11, {"VA12.EXE", "SUPPORT.INF"}, {"DA12.EXE"}, 0},
        {"edition 11 passes with DA12.EXE",
         11,
         {"DA12.EXE", "SUPPORT.INF"},
         {"DA12.EXE", "SUPPORT.INF"},
         1},
        {"support file missing", 1, {"DA12.EXE"}, {"DA12.EXE", "SUPPORT.INF"}, 0},
        {"first missing: second not asked", 1, {"SUPPORT.INF"}, {"DA12.EXE"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<std::string> asked;
        // Plays the library's file check: it notes the name before answering, then returns 0 for a
        // file that is present and -2 for one that is not.
        const auto check = [&](const char* name) -> short {
            asked.emplace_back(name);
            for (const std::string& p : c.present) {
                if (p == name) {
                    return 0;
                }
            }
            return -2;
        };
        ScopedFakeUi ui;
        EXPECT_EQ(app::CheckProgramFiles(check, c.edition, kOwner), c.result);
        EXPECT_EQ(asked, c.asked);
        if (!c.result) {
            ExpectOneMessage(ui.ui(), "起動に必要なﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙが存在しません。");
        }
    }
}

// Marker names of this test process only (the runtime folder is the test's own, too).
std::string TestMarkerName(const char* what) {
    // The process id keeps test processes that run side by side from refusing each other's
    // markers.
    return std::string("kavtest-") + std::to_string(::getpid()) + "-" + what;
}

// The private runtime is a member, so it is set up before each test body and lasts until after the
// markers declared in it are gone.
class Markers : public testing::Test {
protected:
    testing_support::PrivateRuntime runtime_;
};

// A second marker object is refused even within the same process, and the refusal must not disturb
// the first holder.
TEST_F(Markers, SecondHolderIsRefusedAndTheFirstKeepsIt) {
    const std::string name = TestMarkerName("run");
    // Declared outside the block below, so the marker stays held after that block's fake has gone.
    platform::NamedMarker first;
    {
        ScopedFakeUi ui;
        ASSERT_EQ(app::CheckMarker(name, app::kMsgAlreadyRunning, first, kOwner), 1);
        EXPECT_TRUE(first);
        EXPECT_TRUE(ui->messages.empty());
    }
    platform::NamedMarker second;
    ScopedFakeUi ui;
    EXPECT_EQ(app::CheckMarker(name, app::kMsgAlreadyRunning, second, kOwner), 0);
    ExpectOneMessage(ui.ui(), app::kMsgAlreadyRunning);
    EXPECT_FALSE(second);
    EXPECT_TRUE(first);
    // The marker returned by Open is a temporary that ends with this statement, so first is the
    // sole holder again when it is closed below and the name must then vanish.
    EXPECT_TRUE(platform::NamedMarker::Open(name));
    first.Close();
    EXPECT_FALSE(platform::NamedMarker::Open(name));
}

#ifndef _WIN32
// When the private folder markers live in cannot be had safely, the message names each place
// tried and what was wrong there, instead of advising to restart the system.
TEST_F(Markers, NoPrivateFolderIsNamedWithWhatWasWrong) {
    // Each candidate place is spoiled in its own way: the runtime and cache variables are unset,
    // the folder under TMPDIR is open to other users, and .cache under HOME is a file. The folders
    // are declared before the variables that point to them, so they are removed last.
    testing_support::TempDir tmp;
    testing_support::TempDir home;
    testing_support::ScopedEnv no_runtime("XDG_RUNTIME_DIR", std::nullopt);
    testing_support::ScopedEnv tmpdir("TMPDIR", tmp.path());
    testing_support::ScopedEnv home_env("HOME", home.path());
    testing_support::ScopedEnv no_cache("XDG_CACHE_HOME", std::nullopt);
    const std::string shared = tmp.path() + "/kavhjn-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    // mkdir reduces its mode by the process's umask, for example to 0700 under 077, which would
    // make the folder private. chmod sets exactly the 0755 that the message must quote.
    ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
    // The stream is a temporary and closes at the end of the statement. With a plain file in the
    // place of .cache, making a folder below it fails with "Not a directory".
    ASSERT_TRUE(std::ofstream(home.path() + "/.cache") << "not a folder");
    ScopedFakeUi ui;
    platform::NamedMarker slot;
    EXPECT_EQ(app::CheckMarker(TestMarkerName("run"), app::kMsgAlreadyRunning, slot, kOwner), 0);
    // The places appear in the order they were tried, each followed by its own reason.
    ExpectOneMessage(ui.ui(), "起動に必要な作業用フォルダーを安全に用意できません。\n" + shared +
                                  "\n　他のユーザーも使えるフォルダーです（0755）。\n" +
                                  home.path() +
                                  "/.cache/kavhjn\n　作れません（Not a directory）。");
}
#endif

// Here the private folder is available and the name itself is at fault, so the general message
// with the advice to restart is expected rather than the list of places.
TEST_F(Markers, CreationFailureShowsTheSharedMemoryMessage) {
    ScopedFakeUi ui;
    platform::NamedMarker slot;
    // A name too long for a marker cannot be had.
    EXPECT_EQ(app::CreateMarker(std::string(200, 'x'), slot, kOwner), 0);
    ExpectOneMessage(ui.ui(), "共有メモリ確保失敗。\nWindowsを再起動してください。");
}

}  // namespace
