// The conditions dialog over a real accounting database and a fake user interface: what it
// shows, the keys and buttons, the path checks and the overwrite question, browsing, the
// settings file across runs, a path fixed by the launching program, and read failures.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dir_ope.h"
#include "dialog/set_hjn_g_dlg.h"
#include "hostlib/jet_access.h"
#include "hostlib/value_mgr.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/ui_console.h"
#include "support/fake_ui.h"
#include "support/host_objects.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

namespace fs = std::filesystem;
using platform::DialogEvent;
using platform::DialogKey;
using platform::MbAnswer;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using Kind = DialogEvent::Kind;

// The name the dialog proposes for the sample data set. It carries the company name shown in the
// dialog and 2023, the year in which the shown period 2023/04/01～2024/03/31 starts.
constexpr const char* kDefaultName = "法人税(減価償却用)_株式会社みどり農園_2023.xml";
constexpr const char* kOverwrite = "同名のファイルが存在します。 上書きしてもよろしいですか？";

// Without a second argument the key comes with no modifier, so Key(F8) is the bare key;
// KeysAndButtons passes shift, ctrl and alt explicitly.
DialogEvent Key(DialogKey key, unsigned modifiers = 0) {
    return {Kind::Key, key, modifiers, 0, {}};
}
DialogEvent Click(int id) {
    return {Kind::Click, DialogKey::Enter, 0, id, {}};
}
// The text replaces what the edit holds rather than being added to it: TemplateAndEditState sends
// 300 letters and finds 255 of them, with nothing left of the proposed path.
DialogEvent Edit(std::string text) {
    return {Kind::EditText, DialogKey::Enter, 0, kIdcPath, std::move(text)};
}

// Returns a reference into the view, so the view must outlive the result. The first match wins,
// and several controls of the template share the id -1, so look up only ids that are unique.
const platform::ControlView& Control(const platform::DialogView& view, int id) {
    for (const platform::ControlView& control : view.controls) {
        if (control.id == id) {
            return control;
        }
    }
    // Throwing makes a control that is absent fail the test at once; there would be no object to
    // return a reference to.
    throw std::out_of_range("no control " + std::to_string(id));
}

// Each test gets its own folder, database and settings place, so runs inside one test see each
// other's settings file while separate tests do not. Run drives a complete modal dialog; tests
// that need the live dialog object create it themselves and dispatch events to it.
class ConditionsDialog : public testing::Test {
protected:
    // The environment variables already name docs and tmp by now, as the members are built first,
    // but the folders exist only from here on. Two data sets are stored so that the per-data-set
    // memory of the path can be tested.
    void SetUp() override {
        fs::create_directory(docs_);
        fs::create_directory(tmp_);
        // The value manager is one shared instance for the whole process, so it is released before
        // and after each test to keep one test's values out of the next.
        CValueMgr::Instance()->Release();
        ASSERT_TRUE(
            testing_support::MakeTestDatabase(db_, {{testing_support::SampleDataSet("K1"), {}},
                                                    {testing_support::SampleDataSet("K2"), {}}}));
    }
    void TearDown() override { CValueMgr::Instance()->Release(); }

    // Runs a dialog for data_id with the queued events; returns DoModal's result.
    int Run(const std::vector<DialogEvent>& events, const std::string& fixed = "",
            const std::string& data_id = "K1", std::unique_ptr<CJetAccess> jet = nullptr) {
        // Declared before the dialog, so the host objects exist when the dialog is built and are
        // still there when it is destroyed. Ownership of a given database object passes to them.
        testing_support::ScopedHostObjects host(db_, data_id, std::move(jet));
        // This replaces the queue but nothing clears the recorded dialogs and messages, so a test
        // with several runs clears those itself before it looks at index 0.
        ui_->dialog_events.assign(events.begin(), events.end());
        CSetHjn_G_Dlg dialog(&parent_);
        // An empty text leaves the path free, any other text fixes it; path_fixed() then reports 0
        // or 1. It has to be set before DoModal, which fills the controls.
        dialog.SetOutputText(fixed);
        const int result = dialog.DoModal();
        if (result == kDlgOk) {
            dialog.RememberPath();  // as the application does once the file is written
        }
        // The dialog dies with this call, so what the tests want to know about it is copied into
        // the fixture first.
        output_ = dialog.OutputText();
        path_fixed_ = dialog.path_fixed();
        // Leftover events mean the dialog closed earlier than the test expected, for instance on a
        // path that should have been refused.
        EXPECT_TRUE(ui_->dialog_events.empty()) << "events left over";
        return result;
    }
    // This place holds for edition 1 with an existing documents folder, which the fixture sets up;
    // another edition or a documents folder that does not exist puts the file elsewhere.
    std::string EnvFile() const { return docs_ + "/Vorlane/DA12/DA12ToVD19_G.env"; }
    std::string Env() const { return platform::ReadFile(EnvFile()).value_or("<none>"); }

    // The order of these members matters: the paths are made from dir_, and the environment
    // settings take docs_ and tmp_, so each must come after what it uses. Destruction runs the
    // other way, ending with dir_.
    TempDir dir_;
    std::string db_ = dir_.File("books.db");
    std::string docs_ = dir_.File("docs");
    std::string tmp_ = dir_.File("tmp");
    ScopedEnv docs_env_{"XDG_DOCUMENTS_DIR", docs_};
    ScopedEnv tmp_env_{"TMPDIR", tmp_};
    ScopedEnv edition_{"KAVHJN_EDITION", "1"};
    testing_support::ScopedFakeUi ui_;
    // The number is just a recognisable window handle; the first test expects to find it again as
    // the owner of the dialog.
    platform::CWnd parent_{263412};
    std::string output_;
    // Neither 0 nor 1, so a test that reads it without a run cannot pass by chance.
    int path_fixed_ = -1;
};

// With no settings file yet, the path is the documents folder plus the default name. Executing
// then creates the file with one line, the data set's key, a colon and the path.
TEST_F(ConditionsDialog, FirstRunShowsTheDataSetAndTheDefaultPath) {
    EXPECT_EQ(Run({Key(DialogKey::F8)}), kDlgOk);
    const std::string path = docs_ + "/" + kDefaultName;
    EXPECT_EQ(output_, path);
    // The fake interface records one view for each event it hands out, so a single key gives a
    // single view, taken before the key acts. Later tests count on this to pick a view by index.
    ASSERT_EQ(ui_->dialogs.size(), 1u);
    const platform::DialogView& view = ui_->dialogs[0];
    EXPECT_EQ(view.kind, "conditions");
    EXPECT_EQ(view.caption, "法人税（減価償却） - 集計条件");
    EXPECT_EQ(view.owner, 263412);
    EXPECT_NE(view.window, platform::kNoWindow);
    EXPECT_EQ(Control(view, kIdcCompany).text, "株式会社みどり農園");
    EXPECT_EQ(Control(view, kIdcPeriod).text, "2023/04/01～2024/03/31");
    EXPECT_EQ(Control(view, kIdcPath).text, path);
    EXPECT_TRUE(Control(view, kIdcPath).enabled);
    EXPECT_EQ(view.focus_id, kIdcPath);
    EXPECT_EQ(path_fixed_, 0);
    EXPECT_TRUE(ui_->messages.empty());
    EXPECT_EQ(Env(), "K1:" + path + "\n");
}

TEST_F(ConditionsDialog, TemplateAndEditState) {
    const platform::DialogTemplate t = ConditionsTemplate();
    EXPECT_EQ(t.id, 1000);
    EXPECT_EQ(t.font, "ＭＳ ゴシック");
    EXPECT_EQ(t.cx, 305);
    EXPECT_EQ(t.cy, 109);
    std::vector<int> ids;
    for (const platform::ControlTemplate& control : t.controls) {
        ids.push_back(control.id);
    }
    // The order is part of the check, and the indexes below depend on it: position 7 is the
    // control 1008 and position 9 the button 1000.
    EXPECT_EQ(ids, (std::vector<int>{-1, -1, 1001, -1, -1, 1002, 1014, 1008, 1009, 1000, 2}));
    EXPECT_EQ(t.controls[7].x, 13);
    EXPECT_EQ(t.controls[7].cx, 207);
    EXPECT_EQ(t.controls[9].kind, platform::ControlKind::DefaultButton);

    testing_support::ScopedHostObjects host(db_, "K1");
    CSetHjn_G_Dlg dialog(&parent_);
    // Create fills the dialog without running the modal loop, so the controls can be examined and
    // events dispatched one at a time.
    dialog.Create();
    EXPECT_EQ(dialog.GetDlgItem(kIdcPath)->GetLimitText(), 255);
    EXPECT_EQ(dialog.GetDlgItem(kIdcPath)->SelStart(), 0);  // focus in: the path selected
    // The selection counts characters, not bytes. The proposed name is mostly Japanese, at three
    // bytes a character in UTF-8, so a byte length would lie far beyond the end.
    EXPECT_EQ(dialog.GetDlgItem(kIdcPath)->SelEnd(),
              static_cast<int>(platform::Utf8Length(dialog.GetDlgItem(kIdcPath)->GetWindowText())));
    dialog.Dispatch(Edit(std::string(300, 'a')));  // typing stops at 255 characters
    EXPECT_EQ(dialog.GetDlgItem(kIdcPath)->GetWindowText(), std::string(255, 'a'));
    EXPECT_EQ(dialog.env_file(), EnvFile());
    EXPECT_EQ(dialog.data_key(), "K1");
    ASSERT_NE(dialog.env(), nullptr);
}

// Runs every way of closing the dialog. In the modifier case the three F8 keys must pass without
// effect and Escape must close; had one of them executed, the result would be kDlgOk and events
// would be left over.
TEST_F(ConditionsDialog, KeysAndButtons) {
    struct Case {
        const char* id;
        std::vector<DialogEvent> events;
        int result;
    };
    const Case cases[] = {
        {"F8", {Key(DialogKey::F8)}, kDlgOk},
        {"Enter", {Key(DialogKey::Enter)}, kDlgOk},
        {"execute button", {Click(kIdcExecute)}, kDlgOk},
        {"shift, ctrl, alt + F8 do nothing",
         {Key(DialogKey::F8, platform::kModShift), Key(DialogKey::F8, platform::kModCtrl),
          Key(DialogKey::F8, platform::kModAlt), Key(DialogKey::Escape)},
         kDlgCancel},
        {"F1 does nothing", {Key(DialogKey::F1), Click(platform::IDCANCEL)}, kDlgCancel},
        {"closed", {DialogEvent{}}, kDlgCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The file must be gone before each case, as its existence afterwards is what tells an
        // execution from a cancel. Removing a file that does not exist is no error, so the first
        // case needs no exception.
        fs::remove(EnvFile());
        EXPECT_EQ(Run(c.events), c.result);
        EXPECT_TRUE(ui_->messages.empty());
        // Only an execution remembers the path; a cancelled dialog leaves the file alone.
        EXPECT_EQ(platform::FileExists(EnvFile()), c.result == kDlgOk);
    }
}

// Each entry is typed and executed through the button. A refused one must show exactly one
// message, keep the dialog open and put the focus back on the path.
TEST_F(ConditionsDialog, RefusedPathsKeepTheDialogOpen) {
    fs::create_directory(dir_.File("my.dir"));
    ASSERT_EQ(::mkfifo(dir_.File("pipe.xml").c_str(), 0600), 0);
    const std::string read_only = dir_.Write("read-only.xml", "kept");
    ASSERT_EQ(::chmod(read_only.c_str(), 0444), 0);
    // The name takes 100 × 3 + 4 = 304 bytes but only 104 characters. It therefore passes the
    // edit's limit of 255 characters and is stopped only by the usual file system limit of 255
    // bytes for a name.
    std::string long_name = dir_.File("");
    for (int i = 0; i < 100; ++i) {
        long_name += "名";
    }
    long_name += ".xml";
    const std::string socket_path = dir_.File("socket.xml");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the array is copied into the zeroed structure, so the path always
    // ends in a zero byte.
    socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding creates the socket's entry in the folder, and the entry stays there after the
    // descriptor is closed, which is all the case needs.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(listener);
    constexpr const char* kNotAFile =
        "ﾌｫﾙﾀﾞｰやﾃﾞﾊﾞｲｽは出力先に指定できません。\nﾌｧｲﾙ名を指定してください。";
    struct Case {
        const char* id;
        std::string entry;
        const char* message;  // null: accepted
    };
    // The two cases with "report" show how far the dot test reaches: directly in the test's folder
    // the name is refused, but under my.dir it is accepted, since the dot in the folder's name is
    // enough. In "a file as folder" the database file stands where a folder should be.
    const Case cases[] = {
        {"empty", "", "ﾌｧｲﾙ名を指定してください。"},
        {"blanks", "   ", "ﾌｧｲﾙ名を指定してください。"},
        {"relative", "out.xml", "ﾌｫﾙﾀﾞｰの入力に誤りがあります。"},
        {"missing folder", dir_.File("missing/out.xml"), "存在しないﾌｫﾙﾀﾞｰが指定されました。"},
        {"a file as folder", db_ + "/out.xml", "存在しないﾌｫﾙﾀﾞｰが指定されました。"},
        {"no dot", dir_.File("report"), "ファイル名を指定して下さい。"},
        {"star", dir_.File("*.xml"), "ファイル名を指定して下さい。"},
        {"dot name", dir_.File(".xml"), "ファイル名を指定して下さい。"},
        {"dot in the folder only", dir_.File("my.dir/report"), nullptr},
        {"a folder with a dot", dir_.File("my.dir"), kNotAFile},
        {"a pipe", dir_.File("pipe.xml"), kNotAFile},
        {"a socket", socket_path, kNotAFile},
        {"a read-only file", read_only,
         "指定されたﾌｧｲﾙは読み取り専用のため上書きできません。\n別のﾌｧｲﾙ名を指定してください。"},
        {"a name too long for the file system (300 bytes, 104 characters)", long_name,
         "指定された出力先には書き込めません。\nﾌｧｲﾙ名が長すぎます。"},
    };
    // Checking the folder involves the process's current directory, so each case also verifies
    // that it is the same afterwards, whether the path was accepted or refused.
    const std::string start_dir = platform::CurrentDirectory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ui_->messages.clear();
        ui_->dialogs.clear();
        std::vector<DialogEvent> events = {Edit(c.entry), Click(kIdcExecute)};
        // A refused path leaves the dialog waiting, so Escape is needed to end the run; after an
        // accepted path it would be left over and fail the check in Run.
        if (c.message) {
            events.push_back(Key(DialogKey::Escape));
        }
        EXPECT_EQ(Run(events), c.message ? kDlgCancel : kDlgOk);
        EXPECT_EQ(platform::CurrentDirectory(), start_dir);
        if (c.message) {
            ASSERT_EQ(ui_->MessageTexts(), std::vector<std::string>{c.message});
            EXPECT_EQ(ui_->messages[0].caption, "法人税のヴァルド（減価償却）");
            // The message must belong to the dialog's own window, not to the parent the dialog was
            // opened from.
            EXPECT_EQ(ui_->messages[0].owner, ui_->dialogs[0].window);
            // Three events give three views: as opened, after the edit and after the refusal. The
            // last one, index 2, shows where the focus went.
            ASSERT_EQ(ui_->dialogs.size(), 3u);
            EXPECT_EQ(ui_->dialogs[2].focus_id, kIdcPath);  // back from the button
        } else {
            EXPECT_EQ(output_, c.entry);
        }
    }
}

// After a refused path or a declined overwrite the whole path is selected again, to be typed
// over, also when the focus never left the edit (F8 pressed there).
TEST_F(ConditionsDialog, ARefusedOrDeclinedPathIsSelectedAgain) {
    const std::string out = dir_.Write("out.xml", "old");
    struct Case {
        const char* id;
        std::string entry;
        MbAnswer answer;
    };
    const Case cases[] = {
        {"refused", dir_.File("missing/表.xml"), MbAnswer::Ok},
        {"overwrite declined", out, MbAnswer::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ui_->dialogs.clear();
        // The refusal shows a plain message that takes Ok, the overwrite question takes No; both
        // must lead back to the same state of the edit.
        ui_->answers = {c.answer};
        EXPECT_EQ(Run({Edit(c.entry), Key(DialogKey::F8), Key(DialogKey::Escape)}), kDlgCancel);
        ASSERT_EQ(ui_->dialogs.size(), 3u);
        const platform::ControlView& path = Control(ui_->dialogs[2], kIdcPath);
        EXPECT_EQ(ui_->dialogs[2].focus_id, kIdcPath);
        EXPECT_EQ(path.sel_start, 0);
        // 表 is one character but three bytes, so for the refused entry a selection measured in
        // bytes would end two places too far.
        EXPECT_EQ(path.sel_end, static_cast<int>(platform::Utf8Length(c.entry)));
    }
}

// The first F8 is answered No and leaves the dialog open, the second is answered Yes and closes
// it. The question must come again the second time, because declining changes nothing.
TEST_F(ConditionsDialog, ExistingFileIsReplacedOnlyAfterYes) {
    const std::string out = dir_.Write("out.xml", "old");
    ::chmod(out.c_str(), 0200);  // a file this program cannot read is still there
    ui_->answers = {MbAnswer::No, MbAnswer::Yes};
    EXPECT_EQ(Run({Edit(out), Key(DialogKey::F8), Key(DialogKey::F8)}), kDlgOk);
    EXPECT_EQ(ui_->MessageTexts(), (std::vector<std::string>{kOverwrite, kOverwrite}));
    EXPECT_EQ(ui_->messages[0].buttons, platform::MbButtons::YesNo);
    EXPECT_EQ(ui_->messages[0].icon, platform::MbIcon::Exclamation);
    ASSERT_EQ(ui_->dialogs.size(), 3u);
    EXPECT_EQ(Env(), "K1:" + out + "\n");  // remembered only when executed
}

// Three runs share one settings file. K1 and K2 each get a line, and the third run, for K1 again,
// removes its old line and appends the new one, so K2 ends up first.
TEST_F(ConditionsDialog, RememberedPathPerDataSet) {
    const std::string a = dir_.File("a.xml");
    const std::string b = dir_.File("b.xml");
    EXPECT_EQ(Run({Edit(a), Key(DialogKey::F8)}, "", "K1"), kDlgOk);
    EXPECT_EQ(Run({Edit(b), Key(DialogKey::F8)}, "", "K2"), kDlgOk);
    EXPECT_EQ(Env(), "K1:" + a + "\nK2:" + b + "\n");
    // Cleared so that index 0 below is the opening view of the third run, not of the first.
    ui_->dialogs.clear();
    const std::string c = dir_.File("c.xml");
    EXPECT_EQ(Run({Edit(c), Key(DialogKey::F8)}, "", "K1"), kDlgOk);
    EXPECT_EQ(Control(ui_->dialogs[0], kIdcPath).text, a);  // remembered from the first run
    EXPECT_EQ(Env(), "K2:" + b + "\nK1:" + c + "\n");
    // An empty remembered value proposes the default path.
    ASSERT_TRUE(platform::FileExists(EnvFile()));
    std::filesystem::remove(EnvFile());
    std::FILE* f = std::fopen(EnvFile().c_str(), "w");
    std::fputs("K1:", f);  // no line feed either
    std::fclose(f);
    ui_->dialogs.clear();
    EXPECT_EQ(Run({Key(DialogKey::Escape)}), kDlgCancel);
    // An entry with an empty value counts like no entry here. The fixed path run leaves just such
    // a line behind, so the default must be proposed after it.
    EXPECT_EQ(Control(ui_->dialogs[0], kIdcPath).text, docs_ + "/" + kDefaultName);
}

// A path fixed from outside is used but not remembered: the settings file keeps the old value of
// K1, or gets an empty one. The entry is still rewritten, which moves it behind K2.
TEST_F(ConditionsDialog, FixedPathLocksTheControlsAndKeepsTheRememberedPath) {
    const std::string fixed = dir_.Write("fixed.xml", "old");  // exists: still no question
    struct Case {
        const char* id;
        std::string before;  // the settings file before, empty: none
        std::string after;
    };
    const Case cases[] = {
        {"no entry: an empty one is made", "", "K1:\n"},
        {"entry written back unchanged, moved to the end", "K1:/old.xml\nK2:/b.xml\n",
         "K2:/b.xml\nK1:/old.xml\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Here the test writes the settings file before any dialog has run, so it has to make the
        // folder itself.
        fs::create_directories(docs_ + "/Vorlane/DA12");
        fs::remove(EnvFile());
        if (!c.before.empty()) {
            std::FILE* f = std::fopen(EnvFile().c_str(), "w");
            std::fputs(c.before.c_str(), f);
            std::fclose(f);
        }
        ui_->dialogs.clear();
        EXPECT_EQ(Run({Key(DialogKey::F8)}, fixed), kDlgOk);
        EXPECT_EQ(output_, fixed);
        EXPECT_EQ(path_fixed_, 1);
        EXPECT_TRUE(ui_->messages.empty());
        EXPECT_EQ(Env(), c.after);
        const platform::DialogView& view = ui_->dialogs[0];
        EXPECT_EQ(Control(view, kIdcPath).text, fixed);
        EXPECT_FALSE(Control(view, kIdcPath).enabled);
        EXPECT_FALSE(Control(view, kIdcBrowse).enabled);
        EXPECT_FALSE(Control(view, kIdcOutputGroup).enabled);
        // The edit is disabled and cannot take the focus, so it starts on the execute button
        // instead.
        EXPECT_EQ(view.focus_id, kIdcExecute);
    }
}

TEST_F(ConditionsDialog, BrowseProposesAndCompletesTheName) {
    // entry is what the edit holds before browsing, start_name and filter_index are what the save
    // dialog must be opened with, and edit_after is what the edit must hold once it has been
    // answered.
    struct Case {
        const char* id;
        std::string entry;
        platform::SaveFileAnswer answer;
        std::string start_name;
        int filter_index;
        std::string edit_after;
        std::string folder_shown = {};  // empty: the entry's folder
    };
    const std::string folder = dir_.path() + "/";
    // The filter index counts from 1: an entry ending in .xml selects the first filter, even when
    // written Out.xml, while out.txt selects the second. A chosen name without an extension or
    // with a bare final dot gets .xml, so "new" and "new." both become new.xml, but x.dat is kept.
    const Case cases[] = {
        {"a bare name typed in the documents folder shown for the default name",
         "x.",
         {true, "typed", 1},
         kDefaultName,
         1,
         docs_ + "/typed.xml",
         docs_},
        {"xml name, chosen without extension",
         folder + "Out.xml",
         {true, folder + "new", 1},
         folder + "Out.xml",
         1,
         folder + "new.xml"},
        {"other type, chosen ending in a dot",
         folder + "out.txt",
         {true, folder + "new.", 2},
         folder + "out.txt",
         2,
         folder + "new.xml"},
        {"folder only",
         folder,
         {true, folder + "x.dat", 1},
         folder + kDefaultName,
         1,
         folder + "x.dat"},
        {"cancelled",
         folder + "out.xml",
         {false, "", 1},
         folder + "out.xml",
         1,
         folder + "out.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::ScopedHostObjects host(db_, "K1");
        ui_->saves.clear();
        // The answer holds whether a name was chosen, the name, and the filter selected at that
        // moment.
        ui_->save_answers = {c.answer};
        ui_->messages.clear();
        ui_->answers = {MbAnswer::Yes};  // the create prompt of a new name
        CSetHjn_G_Dlg dialog(&parent_);
        dialog.Create();
        dialog.Dispatch(Edit(c.entry));
        dialog.Dispatch(Click(kIdcBrowse));
        ASSERT_EQ(ui_->saves.size(), 1u);
        const platform::SaveFileRequest& shown = ui_->saves[0];
        EXPECT_EQ(shown.title, "保存ファイルを指定");
        EXPECT_EQ(shown.owner, dialog.GetSafeHwnd());
        EXPECT_EQ(shown.file_name, c.start_name);
        EXPECT_EQ(shown.filter_index, c.filter_index);
        EXPECT_EQ(shown.folder_label, "ファイルの場所(&I)");
        EXPECT_EQ(shown.folder, c.folder_shown.empty() ? dir_.path() : c.folder_shown);
        EXPECT_EQ(ui_->messages.size(), c.answer.chosen ? 1u : 0u);  // every name chosen is new
        ASSERT_EQ(shown.filters.size(), 2u);
        EXPECT_EQ(shown.filters[0].label, "中間ファイル(*.xml)");
        EXPECT_EQ(shown.filters[1].pattern, "*.*");
        // The chosen name goes into the edit only; the output text still holds the earlier entry,
        // as the next check shows, until the edit's text is taken over again.
        EXPECT_EQ(dialog.GetDlgItem(kIdcPath)->GetWindowText(), c.edit_after);
        // Leaving the edit for the button took its text into the output text.
        EXPECT_EQ(dialog.OutputText(), c.entry);
    }
}

// The position is half of the screen size less the window size: (1024 - 464) / 2 = 280 and (768 -
// 188) / 2 = 290. On a screen smaller than the window, (401 - 464) / 2 = -31.5 must become -31 and
// (151 - 188) / 2 = -18.5 must become -18; rounding down would give -32 and -19.
TEST_F(ConditionsDialog, CentredOnTheScreenRoundingTowardZero) {
    struct Case {
        int width, height, x, y;
    };
    // The window is 464 x 188 pixels (305 x 109 dialog units, frame and caption).
    const Case cases[] = {{1024, 768, 280, 290}, {464, 188, 0, 0}, {401, 151, -31, -18}};
    testing_support::ScopedHostObjects host(db_, "K1");
    for (const Case& c : cases) {
        // The screen size is set before Create, which places the window.
        ui_->screen = {c.width, c.height};
        CSetHjn_G_Dlg dialog(&parent_);
        dialog.Create();
        const platform::Rect rect = dialog.GetWindowRect();
        EXPECT_EQ(rect.left, c.x) << c.width;
        EXPECT_EQ(rect.top, c.y) << c.height;
        EXPECT_EQ(rect.Width(), 464);
        EXPECT_EQ(rect.Height(), 188);
    }
}

TEST_F(ConditionsDialog, NoDocumentsFolderUsesTheHomeAndAPrivateFolder) {
    // Declared later than the fixture's own setting of the same variable, so it takes over for the
    // rest of this test. The folder it names does not exist.
    ScopedEnv no_docs("XDG_DOCUMENTS_DIR", dir_.File("missing"));
    fs::create_directory(dir_.File("home"));
    ScopedEnv home("HOME", dir_.File("home"));
    ScopedEnv config("XDG_CONFIG_HOME", dir_.File("config"));
    EXPECT_EQ(Run({Key(DialogKey::F8)}), kDlgOk);
    EXPECT_EQ(output_, dir_.File("home") + "/" + kDefaultName);
    // Only the name of the configuration folder was set, so the run must have created the whole
    // chain of folders down to the file.
    EXPECT_EQ(platform::ReadFile(dir_.File("config/Vorlane/DA12/DA12ToVD19_G.env")),
              "K1:" + output_ + "\n");
    EXPECT_TRUE(fs::is_empty(tmp_)) << "the shared temporary folder was used";
}

// A database object whose control reads fail as asked.
class FailingJet : public CJetAccess {
public:
    // The number picks the one read that fails: 1 for ReadKanri, 2 for ReadEnv, 3 for ReadKanri2.
    // The others go on to the real database, so each failure is seen by itself.
    explicit FailingJet(int failing) : failing_(failing) {}
    short ReadKanri(S_KANRI* k) override {
        return failing_ == 1 ? kFail : CJetAccess::ReadKanri(k);
    }
    short ReadEnv(S_ENV* e) override { return failing_ == 2 ? kFail : CJetAccess::ReadEnv(e); }
    short ReadKanri2(S_KANRI2* k) override {
        return failing_ == 3 ? kFail : CJetAccess::ReadKanri2(k);
    }

private:
    static constexpr short kFail = kJetDatabaseError;
    int failing_;
};

// Whichever read fails, one message appears, the dialog still opens and can be cancelled, and both
// the company and the path stay empty, even if the reads before it succeeded.
TEST_F(ConditionsDialog, ReadFailuresLeaveTheDialogPartlyFilled) {
    struct Case {
        int failing;
        const char* message;
    };
    const Case cases[] = {{1, "管理ﾌｧｲﾙの読み込みに失敗しました。"},
                          {2, "環境ﾌｧｲﾙの読み込みに失敗しました。"},
                          {3, "管理２ﾌｧｲﾙの読み込みに失敗しました。"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ui_->messages.clear();
        ui_->dialogs.clear();
        // A new object for each case, because Run takes ownership of it.
        EXPECT_EQ(Run({Key(DialogKey::Escape)}, "", "K1", std::make_unique<FailingJet>(c.failing)),
                  kDlgCancel);
        EXPECT_EQ(ui_->MessageTexts(), std::vector<std::string>{c.message});
        ASSERT_EQ(ui_->dialogs.size(), 1u);
        EXPECT_EQ(Control(ui_->dialogs[0], kIdcCompany).text, "");
        EXPECT_EQ(Control(ui_->dialogs[0], kIdcPath).text, "");
    }
}

// The conditions dialog on the console, byte for byte: the rows, the focus mark and the key
// line as the dialog's template and state give them (the mnemonic of the group box, Enter on
// the default button until the focus is on another button, the locked path).
TEST_F(ConditionsDialog, OnTheConsole) {
    struct Case {
        const char* id;
        bool fixed;         // the launching program fixed the path <dir>/fixed.xml
        std::string input;  // one command a line
        int result;
        std::string shown;  // the documents folder as <docs>, the test's folder as <dir>
    };
    const std::string head =
        "== 法人税（減価償却） - 集計条件 ==\n"
        " 事業所名 ： 株式会社みどり農園 \n"
        " 会計期間 ： 2023/04/01～2024/03/31 \n"
        " -- 出力先(F) -- \n";
    const std::string path = "<docs>/" + std::string(kDefaultName);
    // The star stands before the control that has the focus, here the path. The later expectations
    // move it to the browse or the execute button.
    const std::string drawn = head + " *[" + path + "] <参照(D)...> \n <実行(F8)> <ｷｬﾝｾﾙ(ESC)> \n";
    const std::string keys =
        "キー: F/e=出力先の編集 D/b=参照(D)... Enter/F8=実行(F8) Esc/c=ｷｬﾝｾﾙ(ESC)";
    // In the second case F opens the path prompt, the empty line keeps the path, b opens the save
    // dialog and c cancels it. The focus is then on the browse button, so the key line lists Enter
    // there and no longer with F8.
    const Case cases[] = {
        {"the first view, Esc", false, "esc\n", kDlgCancel, drawn + keys + " (*=フォーカス)\n> "},
        {"the mnemonic edits, then browse and back: Enter is the browse button's", false,
         "F\n\nb\nc\nesc\n", kDlgCancel,
         drawn + keys + " (*=フォーカス)\n> 新しい出力先 (Enter: そのまま): " + drawn + keys +
             " (*=フォーカス)\n> == 保存ファイルを指定 ==\n ファイルの場所(I): <docs>\n"
             " ファイルの種類: 中間ファイル(*.xml)\n ファイル名: " +
             path + "\nEnter: このファイル名で保存 / 別のパスを入力 / c: キャンセル\n> " + head +
             " [" + path +
             "] *<参照(D)...> \n <実行(F8)> <ｷｬﾝｾﾙ(ESC)> \n"
             "キー: F/e=出力先の編集 D/b=参照(D)... F8=実行(F8) Esc/c=ｷｬﾝｾﾙ(ESC) "
             "Enter=参照(D)... (*=フォーカス)\n> "},
        {"a fixed path: locked, the focus on the default button", true, "F8\n", kDlgOk,
         head + " [<dir>/fixed.xml] (変更できません)  \n *<実行(F8)> <ｷｬﾝｾﾙ(ESC)> \n"
                "キー: Enter/F8=実行(F8) Esc/c=ｷｬﾝｾﾙ(ESC) (*=フォーカス)\n> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::ScopedHostObjects host(db_, "K1");
        std::istringstream in(c.input);
        std::ostringstream out;
        // The streams are declared before the interface that uses them and outlive it. The
        // previous interface is kept, to be put back below.
        auto previous = platform::InstallUi(std::make_unique<platform::ConsoleUi>(in, out, false));
        int result = -1;
        {
            // The inner block destroys the dialog while the console interface it ran on is still
            // installed.
            CSetHjn_G_Dlg dialog(&parent_);
            dialog.SetOutputText(c.fixed ? dir_.File("fixed.xml") : "");
            result = dialog.DoModal();
        }
        platform::InstallUi(std::move(previous));
        EXPECT_EQ(result, c.result);
        std::string shown = out.str();
        // The documents folder lies inside the test's folder, so it must be replaced first; the
        // other way round it would read <dir>/docs. Both loops end because the marks do not
        // contain the paths they stand for.
        for (std::size_t at; (at = shown.find(docs_)) != std::string::npos;) {
            shown.replace(at, docs_.size(), "<docs>");
        }
        for (std::size_t at; (at = shown.find(dir_.path())) != std::string::npos;) {
            shown.replace(at, dir_.path().size(), "<dir>");
        }
        EXPECT_EQ(shown, c.shown);
    }
}

// CheckDrive looks only at how the path begins: -1 for an empty or relative one, 1 for one
// starting at the root. change tells whether the folder can be entered, 1 or 0, and leaves the
// current directory as it was in either case.
TEST(DirOpe, ChecksAndRestoresTheCurrentDirectory) {
    TempDir dir;
    const std::string start = platform::CurrentDirectory();
    dialog::DirOpe ope;
    EXPECT_EQ(ope.CheckDrive(""), -1);
    EXPECT_EQ(ope.CheckDrive("o"), -1);
    EXPECT_EQ(ope.CheckDrive("/"), 1);
    EXPECT_EQ(ope.CheckDrive(dir.File("missing/deeper/")), 1);  // the folder test says more
    EXPECT_EQ(ope.change(dir.path() + "/"), 1);
    EXPECT_EQ(platform::CurrentDirectory(), start);
    EXPECT_EQ(ope.change(dir.File("missing/")), 0);
    // A regular file with a slash after it is no folder, so it fails just as a path that does not
    // exist.
    EXPECT_EQ(ope.change(dir.Write("file", "x") + "/"), 0);
    EXPECT_EQ(platform::CurrentDirectory(), start);
}

}  // namespace
