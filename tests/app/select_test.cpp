// Data-set selection: the interaction in the script and console backends with its transcript
// line, and the selection dialogs over a real accounting database (the chosen data set is
// opened; the member dialog is preset from a rejected choice after the database was closed).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

#include "hostlib/jet_access.h"
#include "hostlib/sel_dlg.h"
#include "hostlib/sema_file.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/transcript.h"
#include "platform/ui_console.h"
#include "platform/ui_script.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

using platform::SelectAnswer;
using platform::SelectRequest;
using Kind = platform::SelectAnswer::Kind;
using testing_support::ScopedFakeUi;
using testing_support::TempDir;

// Rows are addressed by their zero-based position: K1 is 0, K2 is 1 and P1 is 2, and a preset of
// -1 means no row is marked. K2 alone carries a member code and P1 alone has business form 2, so a
// mixed-up row or column shows in the comparisons. The transcript checks and the aligned console
// line repeat these values and must change with them.
SelectRequest ThreeRows(int preset = -1) {
    SelectRequest request;
    request.owner = 263412;
    request.caption = "データ選択";
    request.rows = {{"K1", "株式会社みどり農園", "2023/04/01～2024/03/31", 1, ""},
                    {"K2", "農事組合法人ひかり", "2023/10/01～2024/03/31", 1, "0102"},
                    {"P1", "やまだ農園　山田一郎", "2023/01/01～2023/12/31", 2, ""}};
    request.preset = preset;
    return request;
}

// An unreadable file becomes an empty text, which fails the line count and then makes parse throw.
// The count is an EXPECT because a function that returns a value cannot use ASSERT.
nlohmann::json OnlyLine(const std::string& path) {
    const std::string text = platform::ReadFile(path).value_or("");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    return nlohmann::json::parse(text.substr(0, text.find('\n')));
}

// A number in the script counts from 1 while the answer's row counts from 0, so "select #3" gives
// row 2. The transcript records the data_id and not the number, here "select P1", so a recorded
// answer does not depend on the row order.
TEST(ScriptSelect, AnswersAndTheirTranscriptLine) {
    struct Case {
        const char* id;
        const char* script;
        Kind kind;
        int row;
        const char* answer_word;
    };
    const Case cases[] = {
        {"by data_id", "select K2", Kind::Chosen, 1, "select K2"},
        {"by row number", "select #3", Kind::Chosen, 2, "select P1"},
        {"cancel", "cancel", Kind::Cancelled, -1, "cancel"},
        {"other", "other", Kind::Other, -1, "other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each case gets its own folder, because OnlyLine demands exactly one line in the
        // transcript.
        TempDir dir;
        platform::ScriptUi ui(platform::ScriptAnswers(c.script),
                              platform::Transcript::Open(dir.File("t.jsonl")));
        const SelectAnswer answer = ui.ShowSelect(ThreeRows(0));
        EXPECT_EQ(answer.kind, c.kind);
        // The row is compared for a choice only; the -1 in the cancel and other cases is just a
        // filler here.
        if (c.kind == Kind::Chosen) {
            EXPECT_EQ(answer.row, c.row);
        }
        // The file is read while ui still exists, so the line has to be written out by the time
        // ShowSelect returns.
        const nlohmann::json line = OnlyLine(dir.File("t.jsonl"));
        EXPECT_EQ(line["kind"], "select");
        EXPECT_EQ(line["caption"], "データ選択");
        EXPECT_EQ(line["owner"], "263412");
        // Preset row 0 is recorded as its data_id, K1.
        EXPECT_EQ(line["preset"], "K1");
        // This must stop the test on a mismatch, since the lines below index rows 1 and 2 of a
        // const array, which is not range-checked.
        ASSERT_EQ(line["rows"].size(), 3u);
        EXPECT_EQ(line["rows"][1]["member_code"], "0102");
        EXPECT_EQ(line["rows"][2]["period"], "2023/01/01～2023/12/31");
        EXPECT_EQ(line["rows"][2]["business_form"], 2);
        EXPECT_EQ(line["answer"], c.answer_word);
    }
}

// The wrong answers are an unknown id, numbers just outside 1 to 3, a number that is none, a
// missing argument, a word meant for another kind of question and an empty script. Each must throw
// an error that names the interaction and its caption, so that the failing place in a script can
// be found.
TEST(ScriptSelect, WrongAnswersNameTheInteraction) {
    const char* const scripts[] = {"select K9", "select #0", "select #4", "select #x",
                                   "select",    "ok",        ""};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        TempDir dir;
        platform::ScriptUi ui(platform::ScriptAnswers(script),
                              platform::Transcript::Open(dir.File("t.jsonl")));
        try {
            ui.ShowSelect(ThreeRows());
            // Reached only when ShowSelect accepted the answer. The failure is recorded and the
            // remaining scripts still run; an exception of another type would leave the loop and
            // end the test.
            ADD_FAILURE() << "no error";
        } catch (const platform::UiScriptError& error) {
            EXPECT_NE(std::string(error.what()).find("[select] \"データ選択\""), std::string::npos)
                << error.what();
        }
        // The refused interaction still leaves its line, with a null answer and an error entry,
        // although the call threw.
        const nlohmann::json line = OnlyLine(dir.File("t.jsonl"));
        EXPECT_TRUE(line["answer"].is_null());
        EXPECT_TRUE(line.contains("error"));
        // ThreeRows() has no preset, and -1 is written as null rather than as a number.
        EXPECT_TRUE(line["preset"].is_null());
    }
}

// Wrong input makes the console ask again instead of throwing as the script backend does. For
// "9\nK9\n1\n" the first two lines match no row and the third gives row 0. Input that ends without
// an answer counts as a cancel even when a preset exists, so a closed input cannot choose a data
// set.
TEST(ConsoleSelect, NumberIdCancelPresetAndEndOfInput) {
    struct Case {
        const char* id;
        const char* typed;
        int preset;
        Kind kind;
        int row;
    };
    const Case cases[] = {
        {"number", "2\n", -1, Kind::Chosen, 1},
        {"data_id", "P1\n", -1, Kind::Chosen, 2},
        {"asks again after a wrong answer", "9\nK9\n1\n", -1, Kind::Chosen, 0},
        {"Enter takes the preset", "\n", 2, Kind::Chosen, 2},
        {"Enter without a preset asks again", "\nc\n", -1, Kind::Cancelled, -1},
        {"c cancels", "c\n", 0, Kind::Cancelled, -1},
        {"end of input cancels", "", 0, Kind::Cancelled, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::istringstream in(c.typed);
        std::ostringstream out;
        platform::ConsoleUi ui(in, out, false);
        const SelectAnswer answer = ui.ShowSelect(ThreeRows(c.preset));
        EXPECT_EQ(answer.kind, c.kind);
        // Unlike the script test, the row is compared for cancels too: it must be -1 even when the
        // preset was 0.
        EXPECT_EQ(answer.row, c.row);
        // Columns aligned by display width: the names are 9 and 10 full-width characters.
        EXPECT_NE(out.str().find("  2. K2  農事組合法人ひかり    2023/10/01～2024/03/31"),
                  std::string::npos)
            << out.str();
    }
}

// A database with two corporate data sets (K2 with a member code) and a proprietor's P1,
// opened in a database object handed to the selection library.
class SelectionDialog : public testing::Test {
protected:
    // The file must exist before Init opens it, and the library gets the pointer only after that
    // succeeded. A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        auto k2 = testing_support::SampleDataSet("K2");
        k2.member_code = "0102";
        k2.period_from = 20231001;
        auto p1 = testing_support::SampleDataSet("P1");
        p1.business_form = 2;
        ASSERT_TRUE(testing_support::MakeTestDatabase(
            db_path_, {{testing_support::SampleDataSet("K1"), {}}, {k2, {}}, {p1, {}}}));
        jet_.SetDatabasePath(db_path_);
        ASSERT_EQ(jet_.Init(testing_support::kTestAccessWord, 0, 0, nullptr), kJetOk);
        KavSel_InitClass(&jet_, nullptr);
    }
    // The library gives up its pointer before the database is closed, because jet_ dies with the
    // fixture. Term is called here a second time after ClosedDatabaseCannotBeShown, so it has to
    // bear repetition.
    void TearDown() override {
        KavSel_InitClass(nullptr, nullptr);
        jet_.Term();
    }

    // dir_ must stay first: db_path_ is built from it, and members are destroyed in reverse order,
    // so jet_ goes before the folder that holds its file.
    TempDir dir_;
    std::string db_path_ = dir_.File("books.db");
    CJetAccess jet_;
    ScopedFakeUi ui_;
    platform::CWnd parent_{263412};
};

// An answer has to be queued before each DoModal. Row 1 is K2, and choosing it must both open that
// data set in jet_ and make the dialog report its id.
TEST_F(SelectionDialog, ChoosingOpensTheDataSet) {
    CAccSelDlg dialog(&parent_);
    ui_->select_answers.push_back({Kind::Chosen, 1});
    EXPECT_EQ(dialog.DoModal(), kSelChosen);
    EXPECT_EQ(jet_.OpenDataSetId(), "K2");
    EXPECT_EQ(dialog.SelectedDataId(), "K2");
    ASSERT_EQ(ui_->selects.size(), 1u);
    const SelectRequest& shown = ui_->selects[0];
    EXPECT_EQ(shown.owner, 263412);
    EXPECT_FALSE(shown.show_member_code);
    EXPECT_EQ(shown.preset, -1);
    ASSERT_EQ(shown.rows.size(), 3u);
    EXPECT_EQ(shown.rows[1].period, "2023/10/01～2024/03/31");
    EXPECT_EQ(shown.rows[1].member_code, "");  // member codes only in the member dialog

    // The same dialog object is run again; cancel and other are plain results and must show no
    // message.
    ui_->select_answers.push_back({Kind::Cancelled, -1});
    EXPECT_EQ(dialog.DoModal(), kSelCancelled);
    ui_->select_answers.push_back({Kind::Other, -1});
    EXPECT_EQ(dialog.DoModal(), kSelOther);
    EXPECT_TRUE(ui_->messages.empty());
}

// The failure is reported by one message before a selection is ever shown, so no answer is queued.
TEST_F(SelectionDialog, ClosedDatabaseCannotBeShown) {
    jet_.Term();
    CAccSelDlg dialog(&parent_);
    EXPECT_EQ(dialog.DoModal(), kSelFailed);
    EXPECT_EQ(ui_->messages.size(), 1u);
    EXPECT_TRUE(ui_->selects.empty());
}

// The rejected choice is read when it is made: the caller closes and reopens the database
// before asking for it, and the next dialog opens preset to it.
TEST_F(SelectionDialog, MemberDialogReopensPresetToTheRejectedChoice) {
    // Declared outside the block so that it outlives the dialog, which holds a plain pointer to
    // it.
    CSemaFile sema;
    S_ENV saved{};
    {
        CMembSelDlg dialog(&parent_);
        dialog.m_pSemaFile = &sema;
        // No earlier environment means no preset, which is checked below as -1 in the first
        // request.
        dialog.SetEnvInfo(nullptr);
        ui_->select_answers.push_back({Kind::Chosen, 2});
        ASSERT_EQ(dialog.DoModal(), kSelChosen);
        EXPECT_EQ(sema.DataId(), "P1");
        jet_.Term();
        ASSERT_EQ(jet_.Init(testing_support::kTestAccessWord, 0, 0, nullptr), kJetOk);
        EXPECT_EQ(dialog.GetSelectedEnvInfo(&saved), 1);
    }
    EXPECT_EQ(platform::FieldText(saved.data_id), "P1");
    CMembSelDlg again(&parent_);
    again.SetEnvInfo(&saved);
    ui_->select_answers.push_back({Kind::Chosen, 0});
    ASSERT_EQ(again.DoModal(), kSelChosen);
    ASSERT_EQ(ui_->selects.size(), 2u);
    EXPECT_EQ(ui_->selects[0].preset, -1);
    // The saved environment holds P1, the third row, so the preset is 2. Choosing row 0 afterwards
    // shows that a preset does not bind the user.
    EXPECT_EQ(ui_->selects[1].preset, 2);
    EXPECT_TRUE(ui_->selects[1].show_member_code);
    EXPECT_EQ(ui_->selects[1].rows[1].member_code, "0102");
    EXPECT_EQ(jet_.OpenDataSetId(), "K1");
}

// The result is 0 both before the dialog has run and after a cancel, so a caller must test it
// before using the environment.
TEST_F(SelectionDialog, NothingChosenGivesNoEnvironment) {
    CMembSelDlg dialog(&parent_);
    S_ENV env{};
    EXPECT_EQ(dialog.GetSelectedEnvInfo(&env), 0);
    ui_->select_answers.push_back({Kind::Cancelled, -1});
    EXPECT_EQ(dialog.DoModal(), kSelCancelled);
    EXPECT_EQ(dialog.GetSelectedEnvInfo(&env), 0);
    EXPECT_EQ(dialog.GetSelectedEnvInfo(nullptr), 0);
}

// The dates are integers of the form yyyymmdd; month and day keep their leading zero, so 20230401
// becomes 2023/04/01.
TEST(SelectPeriod, Format) {
    EXPECT_EQ(FormatSelectPeriod(20230401, 20240331), "2023/04/01～2024/03/31");
    EXPECT_EQ(FormatSelectPeriod(20231001, 20240331), "2023/10/01～2024/03/31");
}

}  // namespace
