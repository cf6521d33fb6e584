// Whole runs of the built program folder: the component started by the host stand-in
// (DA12.EXE) with the script backend, over an accounting database made in a temporary folder
// from the sample data sets. What the launching window receives, the result code, the messages
// of the transcript; start-up failures in a changed copy of the program folder.
//
// Each test has a runtime folder of its own, so its runs' markers and host windows are apart
// from those of every other run on the machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/named_marker.h"
#include "platform/posix/host_window_endpoint.h"
#include "support/launch_strings.h"
#include "support/posix/program_run.h"
#include "support/private_runtime.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace launch = testing_support::launch;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing_support::kProg;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::launch::WindowHears;

constexpr const char* kStopped = "減価償却の集計を中止します。";
constexpr const char* kWritten = "減価償却の集計結果を正常に出力しました。";
constexpr const char* kDefaultK1 = "法人税(減価償却用)_株式会社みどり農園_2023.xml";
constexpr const char* kIndividual =
    "選択されたデータは、経営形態が『個人』です。\n\n『個人』データは選択できません。";

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(docs_);
        Kavjet({"create", db_});
        Kavjet({"import", db_, KAV_SOURCE_DIR "/data/sample/K1.json",
                KAV_SOURCE_DIR "/data/sample/K2.json", KAV_SOURCE_DIR "/data/sample/P1.json"});
    }

    void Kavjet(std::vector<std::string> args) {
        args.insert(args.begin(), kProg + "/kavjet");
        const RunResult run =
            testing_support::RunProgram(args, {}, dir_.File("kavjet.out"), dir_.File("kavjet.err"));
        ASSERT_EQ(run.status, 0) << testing::PrintToString(args) << "\n" << run.err;
    }

    // Runs program (a path) with args and the answers, in the test's environment.
    RunResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& answers) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunScripted(
            argv, answers,
            {"KAVHJN_DB=" + db_, "XDG_DOCUMENTS_DIR=" + docs_,
             edition_ ? "KAVHJN_EDITION=" + *edition_ : "KAVHJN_EDITION"},
            run_, cwd_);
    }

    // Runs the component through the host stand-in of folder.
    RunResult Host(const std::vector<std::string>& answers,
                   const std::vector<std::string>& options = {},
                   const std::string& folder = kProg) {
        return Run(folder + "/DA12.EXE", options, answers);
    }

    std::string StandardError() const { return testing_support::Bytes(run_.err()); }

    // A copy of the program folder to change; its host stand-in is kavhost.
    std::string CopyOfProgramFolder() {
        const std::string copy = dir_.File("prog");
        fs::copy(kProg, copy, fs::copy_options::recursive);
        return copy;
    }

    testing_support::PrivateRuntime runtime_;
    TempDir dir_;
    testing_support::RunFiles run_{dir_.File("run")};  // the files of every run
    std::string db_ = dir_.File("books.db");
    std::string docs_ = dir_.File("docs");
    std::optional<std::string> edition_;  // KAVHJN_EDITION for the run; unset when none
    std::string cwd_;                     // the directory the run starts in; empty: the test's
};

TEST_F(EndToEnd, LaunchedRunWritesAndReportsCodeZero) {
    const RunResult run = Host({"select K1", "execute"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.Messages().empty());  // a launched run leaves the reporting to the host
    EXPECT_TRUE(platform::FileExists(docs_ + "/" + kDefaultK1));
    ASSERT_EQ(run.Lines("select").size(), 1u);
    EXPECT_EQ(run.Lines("select")[0]["caption"], "データ選択");
    EXPECT_FALSE(run.Lines("select")[0]["owner"].is_null());
}

// The program moves to its own folder; a database path given relative to where it was started
// still names the same file.
TEST_F(EndToEnd, RelativeDatabasePathIsTheStartingDirectorys) {
    cwd_ = dir_.path();
    db_ = "books.db";
    const RunResult run = Host({"select K1", "execute"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
}

TEST_F(EndToEnd, FixedOutputPathFromTheLaunchString) {
    const std::string out = dir_.File("out,with comma.xml");
    const RunResult run = Host({"select K2", "key F8"}, {"--path", out, "--fn", "7"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(7, 0))) << StandardError();
    EXPECT_TRUE(platform::FileExists(out));
}

TEST_F(EndToEnd, CancelledSelectionReportsCodeOne) {
    struct Case {
        const char* id;
        std::vector<std::string> options;
        int fn;
    };
    const Case cases[] = {{"function 1", {}, 1},
                          {"function 65535 posted as -1", {"--fn", "65535"}, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const RunResult run = Host({"cancel"}, c.options);
        EXPECT_THAT(run.host, ElementsAreArray(WindowHears(c.fn, 1))) << StandardError();
        EXPECT_EQ(run.status, 1);  // kavhost exits with the code it received
        EXPECT_TRUE(run.Messages().empty());
    }
}

TEST_F(EndToEnd, IndividualProprietorIsRefusedAndTheSelectionOffered) {
    const RunResult run = Host({"select P1", "ok", "other", "select K1", "execute"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
    EXPECT_THAT(run.Messages(), ElementsAre(kIndividual));
    EXPECT_EQ(run.Lines("select").size(), 3u);  // again after the refusal and after "other"
}

// The launching window stays disabled from the start to the end, across the boxes of a run:
// one it owns (a refused individual proprietor's data set) and the conditions dialog's (a
// refused folder, the overwrite question declined).
TEST_F(EndToEnd, TheHostStaysDisabledAcrossEveryBoxAndDialog) {
    const std::string out = dir_.Write("out.xml", "old");
    const RunResult run =
        Host({"select P1", "ok", "select K1", "edit " + dir_.File("no such folder/out.xml"),
              "execute", "ok", "edit " + out, "key F8", "no", "key F8", "yes"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
    EXPECT_THAT(run.Answers("message"), ElementsAre("ok", "ok", "no", "yes"));
    EXPECT_NE(platform::ReadFile(out), "old");
}

TEST_F(EndToEnd, CooperativeEditionReopensPresetToTheRejectedChoice) {
    edition_ = "10";
    const RunResult run = Host({"select P1", "ok", "cancel"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 1))) << StandardError();
    const auto selects = run.Lines("select");
    ASSERT_EQ(selects.size(), 2u);
    EXPECT_EQ(selects[0]["caption"], "組合員選択");
    EXPECT_TRUE(selects[0]["member"].get<bool>());
    EXPECT_TRUE(selects[0]["preset"].is_null());
    EXPECT_EQ(selects[1]["preset"], "P1");
    EXPECT_EQ(selects[1]["rows"][1]["member_code"], "0102");
}

TEST_F(EndToEnd, NothingToOutputReportsCodeOne) {
    const std::string empty =
        dir_.Write("E1.json",
                   R"({"data_id": "E1", "company_name": "株式会社からっぽ", "business_form": 1,
            "period_from": 20230401, "period_to": 20240331, "assets": []})");
    Kavjet({"import", db_, empty});
    const std::vector<std::string> answers = {"select E1", "execute",
                                              "ok"};  // the aggregator's message
    const RunResult run = Host(answers);
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 1))) << StandardError();
    EXPECT_EQ(run.Messages().size(), 1u);
}

TEST_F(EndToEnd, DatabaseFailuresReportCodeTwo) {
    struct Case {
        const char* id;
        std::vector<std::string> create;  // kavjet arguments making the database used, or none
        const char* message;
    };
    const std::string other_db = dir_.File("other.db");
    const std::string missing = "システムファイルが存在しません。\n会計データベース: " + other_db +
                                "\n（環境変数 KAVHJN_DB の指定です）";
    const Case cases[] = {
        {"missing database", {}, missing.c_str()},
        {"wrong access word",
         {"create", other_db, "--access-word", "XXXX"},
         "ﾌｧｲﾙｱｸｾｽの初期化に失敗しました。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove(other_db);
        if (!c.create.empty()) {
            Kavjet(c.create);
        }
        const std::string saved = db_;
        db_ = other_db;
        const RunResult run = Host({"ok"});
        EXPECT_EQ(Run(kProg + "/kavhjn_g", {}, {"ok"}).status, 2);  // unlaunched: it tells
        db_ = saved;
        EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 2))) << StandardError();
        EXPECT_THAT(run.Messages(), ElementsAre(c.message));
        ASSERT_FALSE(run.transcript.empty());
        EXPECT_EQ(run.transcript[0]["icon"], "exclamation");
        EXPECT_FALSE(run.transcript[0]["owner"].is_null());  // owned by the launching window
    }
}

// The configured database that is not there: the message names the path the configuration
// gave, relative to the program folder.
TEST_F(EndToEnd, AMissingConfiguredDatabaseIsNamed) {
    const std::string copy = CopyOfProgramFolder();
    dir_.Write("prog/kavhjn_g.ini", "[Database]\nPath=帳簿/books.db\n");
    db_.clear();  // no KAVHJN_DB
    const RunResult run = Run(copy + "/kavhost", {}, {"ok"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 2))) << StandardError();
    EXPECT_THAT(run.Messages(),
                ElementsAre("システムファイルが存在しません。\n会計データベース: " + copy +
                            "/帳簿/books.db\n（kavhjn_g.ini の [Database] Path の指定です。"
                            "別のデータベースは環境変数 KAVHJN_DB でも指定できます）"));
}

TEST_F(EndToEnd, MarkerHeldElsewhereRefusesTheStart) {
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {{"OfficeCheckKav", "２重起動はできません。"},
                          {"VorlaneYM10", "ヨルミナを終了させてから再起動してください。"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::NamedMarker held = platform::NamedMarker::Create(c.name);
        ASSERT_TRUE(held);
        const RunResult run = Host({"ok"});
        EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 2))) << StandardError();
        EXPECT_THAT(run.Messages(), ElementsAre(c.message));
        EXPECT_TRUE(held);
    }
}

TEST_F(EndToEnd, ChangedProgramFolderFailsItsCheck) {
    struct Case {
        const char* id;
        const char* remove;     // a file removed from the copy, or null
        const char* level_ini;  // ValdoDef.ini written in the copy, or null
        const char* edition;
        const char* message;
    };
    const Case cases[] = {
        {"no DA12.EXE", "DA12.EXE", nullptr, nullptr,
         "ヨルミナ１２アプリケーションが存在しません。\n動作環境が不正です。"},
        {"edition 11: VA12.EXE at the host check", "VA12.EXE", nullptr, "11",
         "ヨルミナ１２アプリケーションが存在しません。\n動作環境が不正です。"},
        {"edition 11: DA12.EXE at the program files", "DA12.EXE", nullptr, "11",
         "起動に必要なﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙが存在しません。"},
        {"no SUPPORT.INF", "SUPPORT.INF", nullptr, nullptr,
         "起動に必要なﾌﾟﾛｸﾞﾗﾑﾌｧｲﾙが存在しません。"},
        {"no level file", "ValdoDef.ini", nullptr, nullptr,
         "動作環境が不正です。\nヨルミナ１２が正しくインストールされているか確認してください。"},
        {"level 2", nullptr, "[ProgramLevel]\nVD19_G=2\n", nullptr,
         "ご利用の連動コンポーネントは、インストールされているヨルミナ１２では使用できません。\n"
         "連動コンポーネントの最新版を入手してインストールしてからご利用ください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        fs::remove_all(dir_.File("prog"));
        const std::string copy = CopyOfProgramFolder();
        if (c.remove) {
            fs::remove(copy + "/" + c.remove);
        }
        if (c.level_ini) {
            dir_.Write("prog/ValdoDef.ini", c.level_ini);
        }
        edition_ = c.edition ? std::optional<std::string>(c.edition) : std::nullopt;
        const RunResult run = Run(copy + "/kavhost", {}, {"ok"});
        EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 2))) << StandardError();
        EXPECT_THAT(run.Messages(), ElementsAre(c.message));
    }
}

// Not launched: the closing message is shown and nothing is posted, also to a window that the
// incomplete launch string names (it only owns the message boxes).
TEST_F(EndToEnd, NotLaunchedShowsTheClosingMessageAndPostsNothing) {
    std::optional<platform::HostWindowEndpoint> window =
        platform::HostWindowEndpoint::Bind(launch::kWindow);
    ASSERT_TRUE(window);
    struct Case {
        const char* id;
        std::vector<std::string> args;
        std::vector<std::string> answers;
        const char* message;
        bool owned;  // by the launch string's window; else by no window
        int status;  // the exit status says what the message says
    };
    const Case cases[] = {
        {"written, no argument", {}, {"select K1", "execute", "ok"}, kWritten, false, 0},
        {"cancelled in the conditions dialog",
         {},
         {"select K1", "key esc", "ok"},
         kStopped,
         false,
         1},
        {"cancelled, window only", {launch::kWindowOnly}, {"cancel", "ok"}, kStopped, true, 1},
        {"two commas", {launch::kNoPathField}, {"cancel", "ok"}, kStopped, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const RunResult run = Run(kProg + "/kavhjn_g", c.args, c.answers);
        EXPECT_EQ(run.status, c.status) << StandardError();
        EXPECT_THAT(run.Messages(), ElementsAre(c.message));
        ASSERT_FALSE(run.transcript.empty());
        const nlohmann::json& last = run.transcript.back();
        EXPECT_EQ(last["icon"], c.message == kWritten ? "information" : "exclamation");
        if (c.owned) {
            EXPECT_EQ(last["owner"], std::to_string(launch::kWindow));
        } else {
            EXPECT_TRUE(last["owner"].is_null());
        }
        EXPECT_EQ(window->Receive(0), std::nullopt);
    }
    // The same window does hear a launched run.
    Run(kProg + "/kavhjn_g", {launch::kExport}, {"cancel"});
    EXPECT_EQ(window->Receive(0), "disable");
}

// The text of control id in a conditions line, and whether it is enabled.
std::string ControlText(const nlohmann::json& line, int id) {
    for (const auto& control : line["controls"]) {
        if (control["id"] == id) {
            return control["text"];
        }
    }
    return "<no control>";
}
bool ControlEnabled(const nlohmann::json& line, int id) {
    for (const auto& control : line["controls"]) {
        if (control["id"] == id) {
            return control["enabled"];
        }
    }
    return false;
}

// Three runs for K1: a path typed (refused once, modified F8 ignored), then the remembered
// path proposed, the overwrite question declined and another file browsed for, then a path
// fixed by the launching program: no question, the remembered path kept.
TEST_F(EndToEnd, ConditionsDialogRemembersThePathAndAsksBeforeReplacing) {
    const std::string env = docs_ + "/Vorlane/DA12/DA12ToVD19_G.env";
    const std::string out = dir_.File("out.xml");
    const RunResult first =
        Host({"select K1", "edit " + dir_.File("out"), "execute", "ok", "key shift+F8",
              "key ctrl+F8", "key alt+F8", "key F1", "edit " + out, "key F8"});
    EXPECT_THAT(first.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
    EXPECT_THAT(first.Messages(), ElementsAre("ファイル名を指定して下さい。"));
    EXPECT_TRUE(platform::FileExists(out));
    const auto shown = first.Lines("conditions");
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[0]["caption"], "法人税（減価償却） - 集計条件");
    EXPECT_EQ(ControlText(shown[0], 1001), "株式会社みどり農園");
    EXPECT_EQ(ControlText(shown[0], 1002), "2023/04/01～2024/03/31");
    EXPECT_EQ(ControlText(shown[0], 1008), docs_ + "/" + kDefaultK1);
    EXPECT_EQ(shown[0]["focus"], 1008);
    EXPECT_EQ(first.Lines("message")[0]["owner"], shown[0]["window"]);
    EXPECT_EQ(platform::ReadFile(env), "K1:" + out + "\n");

    const std::string other = dir_.File("other");
    const RunResult second =
        Host({"select K1", "key enter", "no", "browse", "save " + other, "yes", "execute"});
    EXPECT_THAT(second.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
    EXPECT_THAT(second.Messages(),
                ElementsAre("同名のファイルが存在します。 上書きしてもよろしいですか？",
                            platform::CreatePromptText(other)));
    EXPECT_EQ(ControlText(second.Lines("conditions")[0], 1008), out);
    const auto saves = second.Lines("save_dialog");
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0]["title"], "保存ファイルを指定");
    EXPECT_EQ(saves[0]["file_name"], out);
    EXPECT_EQ(saves[0]["filter_index"], 1);
    EXPECT_EQ(saves[0]["folder_label"], "ファイルの場所(&I)");
    EXPECT_THAT(second.Answers("conditions"), ElementsAre("key enter", "browse", "execute"));
    EXPECT_TRUE(platform::FileExists(other + ".xml"));
    EXPECT_EQ(platform::ReadFile(env), "K1:" + other + ".xml\n");

    const RunResult fixed = Host({"select K1", "key F8"}, {"--path", out});
    EXPECT_THAT(fixed.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
    EXPECT_TRUE(fixed.Messages().empty());
    ASSERT_EQ(fixed.Lines("conditions").size(), 1u);
    EXPECT_FALSE(ControlEnabled(fixed.Lines("conditions")[0], 1008));
    EXPECT_EQ(platform::ReadFile(env), "K1:" + other + ".xml\n");
}

// The save-file dialog shows the documents folder for the default name and puts a bare name
// typed there into it; a name where nothing is yet is confirmed first (No: the dialog again).
TEST_F(EndToEnd, SaveDialogPlacesABareNameInTheFolderShownAndConfirmsANewOne) {
    const RunResult run = Host(
        {"select K1", "edit x.", "browse", "save mine", "no", "save mine.xml", "yes", "execute"});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 0))) << StandardError();
    const auto saves = run.Lines("save_dialog");
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0]["file_name"], kDefaultK1);
    EXPECT_EQ(saves[0]["folder"], docs_);
    EXPECT_EQ(saves[1]["folder"], docs_);
    EXPECT_THAT(run.Answers("message"), ElementsAre("no", "yes"));
    const auto prompts = run.Lines("message");
    EXPECT_EQ(prompts[0]["text"], platform::CreatePromptText(docs_ + "/mine"));
    EXPECT_EQ(prompts[1]["text"], platform::CreatePromptText(docs_ + "/mine.xml"));
    EXPECT_EQ(prompts[1]["caption"], "保存ファイルを指定");
    EXPECT_EQ(prompts[1]["buttons"], "yesno");
    EXPECT_EQ(ControlText(run.Lines("conditions").back(), 1008), docs_ + "/mine.xml");
    EXPECT_TRUE(platform::FileExists(docs_ + "/mine.xml"));
    EXPECT_FALSE(platform::FileExists(kProg + "/mine.xml"));
}

TEST_F(EndToEnd, WrongConditionsAnswerEndsTheRunNamingTheDialog) {
    struct Case {
        const char* id;
        std::vector<std::string> answers;
        std::vector<std::string> options;
        const char* error;
    };
    const Case cases[] = {
        {"not a dialog answer", {"select K1", "save /tmp/x.xml"}, {}, "[conditions]"},
        {"no such key", {"select K1", "key F13"}, {}, "names no key"},
        {"locked path", {"select K1", "edit /tmp/x.xml"}, {"--path", "/tmp/y.xml"}, "disabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const RunResult run = Host(c.answers, c.options);
        EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 2)));
        EXPECT_THAT(StandardError(), testing::HasSubstr(c.error));
    }
}

TEST_F(EndToEnd, ScriptThatRunsDryEndsWithCodeTwo) {
    const RunResult run = Host({});
    EXPECT_THAT(run.host, ElementsAreArray(WindowHears(1, 2)));
    EXPECT_THAT(StandardError(), testing::HasSubstr("[select]"));
}

// Unlaunched, answers that end at the question whether to replace the file: nothing is
// written, and the exit status says so to the script that ran it; so does declining.
TEST_F(EndToEnd, UnlaunchedRunThatWritesNothingExitsNonZero) {
    const std::string target = docs_ + "/" + kDefaultK1;
    struct Case {
        const char* id;
        std::vector<std::string> answers;
        int status;
    };
    const Case cases[] = {
        {"answers end at the replace question", {"select K1", "execute"}, 2},
        {"replace declined, then cancelled", {"select K1", "execute", "no", "key esc", "ok"}, 1},
        {"replaced", {"select K1", "execute", "yes", "ok"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        { std::ofstream(target) << "previous"; }
        const RunResult run = Run(kProg + "/kavhjn_g", {}, c.answers);
        EXPECT_EQ(run.status, c.status) << StandardError();
        EXPECT_EQ(platform::ReadFile(target).value_or("") == "previous", c.status != 0);
    }
}

}  // namespace
