// The framework's dialog over the user interface (keys, default button, focus notifications,
// data exchange, the edit's limit), the save-file dialog, and the dialog interactions of the
// script and console backends: answers, errors, transcript lines, terminal keys.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/dialog_manager.h"
#include "platform/files.h"
#include "platform/transcript.h"
#include "platform/ui_console.h"
#include "platform/ui_script.h"
#include "support/fake_ui.h"
#include "support/temp_dir.h"

namespace {

using platform::CDialog;
using platform::ControlKind;
using platform::DialogEvent;
using platform::DialogKey;
using Kind = DialogEvent::Kind;

// Drives dialogs without a screen: a test queues events or typed input, runs a dialog or a backend
// on it, and compares the commands, texts, answers and transcript lines that come out. In the
// framework tests a fake user interface hands the queued events to a dialog, which turns them into
// calls of virtual functions that the test classes record. In the backend tests a DialogView or a
// request goes in, and the script or console backend makes an event or an answer from its input.
// The template and the view used for this share the ids of the edit and the run button.
constexpr int kEdit = 10;
constexpr int kRun = 20;
constexpr int kOther = 30;

// The edit is the first control that is both enabled and a tab stop, which gives it the initial
// focus. The order of the list matters: tests reach the disabled button as controls[1] and the
// edit as controls[2].
platform::DialogTemplate SmallTemplate() {
    platform::DialogTemplate t;
    t.id = 500;
    t.kind = "conditions";
    t.caption = "小さな画面";
    t.cx = 100;
    t.cy = 40;
    t.controls = {
        {platform::IDC_STATIC, ControlKind::Static, "名前", 4, 4, 20, 10, 0, ""},
        {kOther, ControlKind::Button, "他(&O)", 4, 20, 30, 12, platform::WS_DISABLED, "other"},
        {kEdit, ControlKind::Edit, "", 30, 4, 60, 12, platform::WS_TABSTOP, "edit"},
        {kRun, ControlKind::DefaultButton, "実行", 40, 20, 30, 12, platform::WS_TABSTOP, "execute"},
        {platform::IDCANCEL, ControlKind::Button, "取消", 70, 20, 30, 12, platform::WS_TABSTOP,
         "cancel"},
    };
    return t;
}

// Records what the framework calls.
class LoggingDialog : public CDialog {
public:
    LoggingDialog() : CDialog(SmallTemplate(), nullptr) {}
    std::vector<std::string> log;
    std::string value = "初め";
    // Makes PreTranslateMessage swallow F2.
    bool consume_f2 = false;

protected:
    void DoDataExchange(platform::CDataExchange* dx) override {
        // The exchange runs in the direction dx gives: from value into the edit on a load, and
        // from the edit into value on a save.
        platform::DDX_Text(dx, kEdit, value);
        log.push_back(dx->m_bSaveAndValidate ? "save" : "load");
    }
    platform::BOOL OnInitDialog() override {
        // The base class loads the controls from the members here, so the edit already has its
        // first text when the limit is set.
        CDialog::OnInitDialog();
        GetDlgItem(kEdit)->LimitText(5);
        return platform::TRUE;
    }
    platform::BOOL PreTranslateMessage(platform::MSG* msg) override {
        log.push_back("key " + std::to_string(msg->wParam) + "/" + std::to_string(msg->modifiers));
        // A true result means the key is used up and leads to no command. It is logged before
        // that, so a swallowed F2 still appears as "key 113/0".
        return consume_f2 && msg->wParam == platform::VirtualKey(DialogKey::F2);
    }
    platform::BOOL OnCommand(int id) override {
        log.push_back("command " + std::to_string(id));
        if (id == kRun) {
            // OnOK saves through DoDataExchange and ends the dialog with IDOK, so "save" follows
            // "command 20" in the logs. The cancel command goes to the base class instead, which
            // ends the dialog without a save.
            OnOK();
            return platform::TRUE;
        }
        return CDialog::OnCommand(id);
    }
    void OnFocusChange(int id, bool gained) override {
        log.push_back((gained ? "set " : "kill ") + std::to_string(id));
    }
    platform::BOOL OnHelpInfo() override {
        log.push_back("help");
        return platform::TRUE;
    }
};

// The fields are kind, key, modifiers, control id and text. A key event needs only the first
// three; clicks and typed text use the id, and their key field has no meaning.
DialogEvent Key(DialogKey key, unsigned modifiers = 0) {
    return {Kind::Key, key, modifiers, 0, {}};
}

TEST(DialogBase, EventsBecomeTheFrameworksMessages) {
    struct Case {
        const char* id;
        std::vector<DialogEvent> events;
        int result;
        std::vector<std::string> log;  // after the initial "load", "set 10"
    };
    // In "key 119/0" the first number is the virtual key code, which starts at 112 for F1, and the
    // second holds the modifiers, with shift as 1. A click moves the focus before it gives its
    // command, hence "kill 10" and "set 2" ahead of "command 2". A click on the disabled button
    // leaves no trace, and the empty event {} ends the dialog as a cancel.
    const Case cases[] = {
        {"enter in the edit runs the default button",
         {Key(DialogKey::Enter)},
         platform::IDOK,
         {"key 13/0", "command 20", "save"}},
        {"enter on a focused button runs that button",
         {{Kind::Click, DialogKey::Enter, 0, platform::IDCANCEL, {}}},
         platform::IDCANCEL,
         {"kill 10", "set 2", "command 2"}},
        {"escape cancels",
         {Key(DialogKey::Escape, platform::kModShift)},
         platform::IDCANCEL,
         {"key 27/1", "command 2"}},
        {"F1 asks for help, F8 passes",
         {Key(DialogKey::F1), Key(DialogKey::F8), {}},
         platform::IDCANCEL,
         {"key 112/0", "help", "key 119/0", "command 2"}},
        {"a consumed key goes no further",
         {Key(DialogKey::F2),
          {Kind::Click, DialogKey::Enter, 0, kOther, {}},
          {Kind::Click, DialogKey::Enter, 0, kRun, {}}},
         platform::IDOK,
         {"key 113/0", "kill 10", "set 20", "command 20", "save"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::ScopedFakeUi ui;
        // The last event of each row ends the dialog, which is what lets DoModal return.
        ui->dialog_events.assign(c.events.begin(), c.events.end());
        LoggingDialog dialog;
        dialog.consume_f2 = true;
        EXPECT_EQ(dialog.DoModal(), c.result);
        std::vector<std::string> expected = {"load", "set 10"};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(dialog.log, expected);
        // The first view was taken before any event was handled, so it shows the focus and the
        // enabled states the dialog started with.
        ASSERT_FALSE(ui->dialogs.empty());
        EXPECT_EQ(ui->dialogs[0].focus_id, kEdit);  // the first enabled tab stop
        EXPECT_FALSE(ui->dialogs[0].controls[1].enabled);
    }
}

TEST(DialogBase, TypedTextStopsAtTheLimitAndIsExchanged) {
    testing_support::ScopedFakeUi ui;
    // Six characters meet a limit of five. Each takes three bytes in UTF-8, so a limit counted in
    // bytes would cut in the middle of the second one.
    ui->dialog_events = {{Kind::EditText, DialogKey::Enter, 0, kEdit, "あいうえおか"},
                         Key(DialogKey::Enter)};
    LoggingDialog dialog;
    EXPECT_EQ(dialog.DoModal(), platform::IDOK);
    EXPECT_EQ(ui->dialogs[0].controls[2].text, "初め");  // put in by OnInitDialog
    EXPECT_EQ(dialog.value, "あいうえお");               // five characters, not bytes
    dialog.GetDlgItem(kEdit)->SetWindowText(
        "長い長い長いテキスト");  // the program's text is not cut
    EXPECT_EQ(dialog.GetDlgItem(kEdit)->GetWindowText(), "長い長い長いテキスト");
    EXPECT_EQ(dialog.GetDlgItem(99), nullptr);
    // Labels share the id IDC_STATIC, which therefore names no single control and finds nothing,
    // just like an unknown id.
    EXPECT_EQ(dialog.GetDlgItem(platform::IDC_STATIC), nullptr);
}

// Records the commands it is given and never ends, so that what Enter gives can be seen.
class CommandDialog : public CDialog {
public:
    explicit CommandDialog(platform::DialogTemplate t) : CDialog(std::move(t), nullptr) {}
    std::vector<int> commands;

protected:
    platform::BOOL OnCommand(int id) override {
        commands.push_back(id);
        // The base class is not called, so neither Enter nor Esc closes the dialog and one dialog
        // can take both keys in turn.
        return platform::TRUE;
    }
};

// The console's key line for a view (what it draws before it reads a key).
std::string KeyLine(const platform::DialogView& view) {
    // The input is empty, so the console draws the dialog, meets the end of input and returns
    // without waiting for a key.
    std::istringstream in;
    std::ostringstream out;
    platform::ConsoleUi(in, out, false).ShowDialog(view);
    const std::string shown = out.str();
    const std::size_t start = shown.find("キー:");
    // Without the label the whole output is returned, so a failed comparison shows what was drawn.
    return start == std::string::npos ? shown
                                      : shown.substr(start, shown.find('\n', start) - start);
}

// Enter's one rule: the dialog runs the command the dialog manager names, and the console's
// key line names the same control (or none), whatever the focus and the enabled states.
TEST(DialogManager, EnterGivesOneCommandAndTheConsoleNamesIt) {
    using platform::IDCANCEL;
    using platform::IDOK;
    constexpr unsigned kTab = platform::WS_TABSTOP;
    // The last field is the name that the key line gives the edit. The buttons are named there by
    // their own text.
    const platform::ControlTemplate edit{kEdit,  ControlKind::Edit, "", 4, 4, 60, 12, kTab,
                                         "edit", "名前欄"};
    const platform::ControlTemplate other{
        kOther, ControlKind::Button, "他(&O)", 4, 20, 30, 12, kTab, "other"};
    const platform::ControlTemplate run{
        kRun, ControlKind::DefaultButton, "実行", 40, 20, 30, 12, kTab, "execute"};
    // This button has the OK id but is not marked as the default one, so Enter can find it by its
    // id alone.
    const platform::ControlTemplate ok{IDOK, ControlKind::Button, "OK", 40, 20, 30, 12, kTab, "ok"};
    const platform::ControlTemplate cancel{
        IDCANCEL, ControlKind::Button, "取消", 70, 20, 30, 12, kTab, "cancel"};
    struct Case {
        const char* id;
        std::vector<platform::ControlTemplate> controls;
        int focus;
        std::vector<int> disabled;
        int command;  // 0: none
        std::string keys;
    };
    // An enabled button with the focus wins, then the default button, then the OK command. A
    // disabled default button ends the search with nothing and does not fall through to OK. In the
    // key line, Enter takes the default button's place if that is its target, and otherwise
    // follows as an entry of its own. Without an OK button there is no such entry, though the
    // command is still given. Disabled buttons lose their entries as well.
    const Case cases[] = {
        {"the edit has the focus: the default button",
         {edit, other, run, cancel},
         kEdit,
         {},
         kRun,
         "キー: e=名前欄の編集 O/o=他(O) Enter=実行 Esc/c=取消 (*=フォーカス)"},
        {"a focused button: that button",
         {edit, other, run, cancel},
         kOther,
         {},
         kOther,
         "キー: e=名前欄の編集 O/o=他(O) Esc/c=取消 Enter=他(O) (*=フォーカス)"},
        {"a focused button a handler disabled: the default button",
         {edit, other, run, cancel},
         kOther,
         {kOther},
         kRun,
         "キー: e=名前欄の編集 Enter=実行 Esc/c=取消 (*=フォーカス)"},
        {"the default button disabled: nothing",
         {edit, other, run, cancel},
         kEdit,
         {kRun},
         0,
         "キー: e=名前欄の編集 O/o=他(O) Esc/c=取消 (*=フォーカス)"},
        {"no default button: the OK command, its button named",
         {edit, ok, cancel},
         kEdit,
         {},
         IDOK,
         "キー: e=名前欄の編集 o=OK Esc/c=取消 Enter=OK (*=フォーカス)"},
        {"no default button and no OK button: the OK command all the same",
         {edit, cancel},
         kEdit,
         {},
         IDOK,
         "キー: e=名前欄の編集 Esc/c=取消 (*=フォーカス)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::ScopedFakeUi ui;
        platform::DialogTemplate t = SmallTemplate();
        t.controls = c.controls;
        CommandDialog dialog(t);
        // Create sets the dialog up without running it, so focus and states can be arranged first
        // and events passed in one at a time through Dispatch.
        dialog.Create();
        // The focus is set before anything is disabled, as the third row needs the focus on a
        // button that is disabled afterwards.
        dialog.GetDlgItem(c.focus)->SetFocus();
        for (const int id : c.disabled) {
            dialog.GetDlgItem(id)->EnableWindow(platform::FALSE);
        }
        // The rule is read from the view here and carried out by Dispatch below. Both are held to
        // the same number, so the prediction and the behaviour cannot drift apart.
        EXPECT_EQ(platform::EnterCommand(dialog.View()), c.command);
        dialog.Dispatch(Key(DialogKey::Enter));
        // For 0 the list must be empty: Enter gives no command at all, not a command numbered 0.
        EXPECT_EQ(dialog.commands,
                  c.command == 0 ? std::vector<int>{} : std::vector<int>{c.command});
        EXPECT_EQ(KeyLine(dialog.View()), c.keys);
        dialog.commands.clear();
        dialog.Dispatch(Key(DialogKey::Escape));  // Esc: the cancel command, always
        EXPECT_EQ(dialog.commands, std::vector<int>{IDCANCEL});
    }
}

// The control a mnemonic letter reaches, and the letter shown for it.
TEST(DialogManager, MnemonicsReachTheMarkedControlOrTheOneAfterALabel) {
    platform::DialogView view;
    // A label's letter goes to what follows it in this list. From the name label the search passes
    // over the second label, which has no id of its own, and stops at control 40. As that takes no
    // input the letter reaches nothing, and the search does not go on to the button 41.
    view.controls = {
        {platform::IDC_STATIC, ControlKind::GroupBox, "出力先(&F)", true, "", 4, 4},
        {kEdit, ControlKind::Edit, "/a.xml", true, "edit", 8, 10},
        {kOther, ControlKind::Button, "参照(&D)...", true, "browse", 60, 10},
        {kRun, ControlKind::Button, "他(&O)", false, "other", 4, 30},
        {platform::IDC_STATIC, ControlKind::Static, "名前(&N)", true, "", 4, 40},
        {platform::IDC_STATIC, ControlKind::Static, "説明", true, "", 4, 40},
        {40, ControlKind::Static, "値", true, "", 30, 40},
        {41, ControlKind::Button, "情報", true, "", 50, 40},
        {platform::IDCANCEL, ControlKind::Button, "取消 && 戻る", true, "cancel", 70, 50}};
    struct Case {
        char letter;
        int reached;  // 0: none
    };
    const Case cases[] = {
        {'F', kEdit},             // a group box's letter goes to the control after it
        {'f', kEdit},             // either case
        {'D', kOther},            // a button's own letter
        {'O', 0},                 // a disabled button
        {'N', 0},                 // the next control after the labels takes no input
        {'X', 0},      {'&', 0},  // "&&" is a plain '&'
    };
    for (const Case& c : cases) {
        const platform::ControlView* reached = platform::MnemonicControl(view, c.letter);
        // A null result means that the letter reaches no control, written as 0 in the table.
        EXPECT_EQ(reached ? reached->id : 0, c.reached) << c.letter;
    }
    // The same rule the other way round: the edit has no letter in its own text and gets F from
    // the group box before it. The "&&" of the last button marks no letter.
    EXPECT_EQ(platform::MnemonicLetterOf(view, view.controls[1]), 'F');
    EXPECT_EQ(platform::MnemonicLetterOf(view, view.controls[8]), 0);
    // The mark goes but its letter stays, and "&&" becomes a single '&'.
    EXPECT_EQ(platform::MnemonicFree("取消 && 戻る(&B)"), "取消 & 戻る(B)");
}

// Changes the folder label while the save dialog opens and returns 1 for that message, the one it
// handles. For other messages it returns 0.
int LabelHook(platform::SaveDialogWindow* window, unsigned message, std::intptr_t, std::intptr_t) {
    if (message == platform::WM_INITDIALOG) {
        window->SetControlText(platform::kSaveDialogFolderLabel, "場所(&I)");
        return 1;
    }
    return 0;
}

// The folder shown, where a typed name goes, and the create prompt for a name where nothing is
// yet (answered No: the dialog again).
TEST(SaveFileDialog, FolderShownPathsAndTheCreatePrompt) {
    testing_support::TempDir dir;
    const std::string existing = dir.Write("there.xml", "x");
    // This is a path only and no folder is made there, so the dialog has to work with a folder
    // that does not exist.
    const std::string docs = dir.File("docs");
    const std::string cwd = platform::CurrentDirectory();
    using platform::MbAnswer;
    struct Case {
        const char* id;
        std::string start;        // the start name
        std::string initial_dir;  // for a bare start name
        bool create_prompt;
        std::vector<platform::SaveFileAnswer> answers;
        std::vector<MbAnswer> prompt_answers;
        platform::BOOL result;
        std::string file;
        std::string folder;  // the folder shown
        int prompts;
    };
    // A path typed in full is taken as it is, and a bare name is joined to the folder shown. That
    // folder is the start name's own if it has one, else initial_dir without a trailing separator,
    // else the current directory. The path of 256 characters, a slash and 255 more, is refused.
    // The file already there needs no prompt even with the create prompt on.
    const Case cases[] = {
        {"absolute",
         "start.xml",
         docs,
         false,
         {{true, "/data/a.xml", 2}},
         {},
         platform::TRUE,
         "/data/a.xml",
         docs,
         0},
        {"a bare name goes to the folder shown, not the current one",
         "start.xml",
         docs + platform::kPathSeparator,
         false,
         {{true, "a.xml", 1}},
         {},
         platform::TRUE,
         platform::JoinPath(docs, "a.xml"),
         docs,
         0},
        {"the start name's own folder is shown",
         platform::JoinPath(dir.File("sub"), "start.xml"),
         docs,
         false,
         {{true, "a.xml", 1}},
         {},
         platform::TRUE,
         platform::JoinPath(dir.File("sub"), "a.xml"),
         dir.File("sub"),
         0},
        {"no folder given: the current directory",
         "start.xml",
         "",
         false,
         {{true, "a.xml", 1}},
         {},
         platform::TRUE,
         platform::JoinPath(cwd, "a.xml"),
         cwd,
         0},
        {"cancelled",
         "start.xml",
         docs,
         false,
         {{false, "", 1}},
         {},
         platform::FALSE,
         "start.xml",
         docs,
         0},
        {"longer than the buffer",
         "start.xml",
         docs,
         false,
         {{true, "/" + std::string(255, 'x'), 1}},
         {},
         platform::FALSE,
         "start.xml",
         docs,
         0},
        {"a new name confirmed",
         "start.xml",
         docs,
         true,
         {{true, "new.xml", 1}},
         {MbAnswer::Yes},
         platform::TRUE,
         platform::JoinPath(docs, "new.xml"),
         docs,
         1},
        {"a new name declined, then an existing file chosen",
         "start.xml",
         docs,
         true,
         {{true, "new.xml", 1}, {true, existing, 1}},
         {MbAnswer::No},
         platform::TRUE,
         existing,
         docs,
         1},
        {"declined, then cancelled",
         "start.xml",
         docs,
         true,
         {{true, "new.xml", 1}, {false, "", 1}},
         {MbAnswer::No},
         platform::FALSE,
         "start.xml",
         docs,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::ScopedFakeUi ui;
        ui->save_answers.assign(c.answers.begin(), c.answers.end());
        ui->answers.assign(c.prompt_answers.begin(), c.prompt_answers.end());
        platform::OPENFILENAME ofn;
        // An arbitrary window number, which must reach both the save dialog and the prompt as
        // their owner.
        ofn.hwndOwner = 77;
        ofn.file = c.start;
        ofn.title = "保存";
        ofn.initial_dir = c.initial_dir;
        // The hook is called only if its flag is set as well, so the label check further down
        // depends on both this line and the next.
        ofn.Flags = platform::OFN_ENABLEHOOK | (c.create_prompt ? platform::OFN_CREATEPROMPT : 0);
        ofn.lpfnHook = &LabelHook;
        EXPECT_EQ(platform::GetSaveFileName(&ofn), c.result);
        // When the call fails, the caller's start name must be left unchanged.
        EXPECT_EQ(ofn.file, c.result ? c.file : c.start);
        // Every answer is used and each belongs to one showing: a declined prompt brings the
        // dialog back, and an accepted name ends it at once.
        EXPECT_TRUE(ui->save_answers.empty());
        ASSERT_EQ(ui->saves.size(), c.answers.size());
        EXPECT_EQ(ui->saves[0].folder_label, "場所(&I)");
        EXPECT_EQ(ui->saves[0].file_name, c.start);
        EXPECT_EQ(ui->saves[0].folder, c.folder);
        EXPECT_EQ(ui->saves[0].owner, 77);
        ASSERT_EQ(ui->messages.size(), static_cast<std::size_t>(c.prompts));
        if (c.prompts > 0) {
            // The prompt names the full path in the folder shown, not the bare name that was
            // typed.
            EXPECT_EQ(ui->messages[0].text,
                      platform::CreatePromptText(platform::JoinPath(docs, "new.xml")));
            EXPECT_EQ(ui->messages[0].caption, "保存");
            EXPECT_EQ(ui->messages[0].buttons, platform::MbButtons::YesNo);
            EXPECT_EQ(ui->messages[0].owner, 77);
        }
    }
}

// A view built by hand, so the backends can be tested without a dialog behind them. Passing false
// locks the edit but leaves its text in place.
platform::DialogView SmallView(bool edit_enabled = true) {
    platform::DialogView view;
    view.kind = "conditions";
    view.caption = "小さな画面";
    view.owner = 263412;
    // Window numbers go into the transcript as decimal strings, so this one appears there as
    // "1073741825".
    view.window = 0x40000001;
    view.focus_id = kEdit;
    view.controls = {
        {platform::IDC_STATIC, ControlKind::Static, "名前", true, "", 4, 4},
        {kEdit, ControlKind::Edit, "/a.xml", edit_enabled, "edit", 30, 4},
        {kRun, ControlKind::DefaultButton, "実行(F8)", true, "execute", 40, 20},
        {platform::IDCANCEL, ControlKind::Button, "取消(ESC)", true, "cancel", 70, 20}};
    view.controls[1].name = "出力先";
    // The run button has F8 as a key of its own, which the console shows together with Enter as
    // "Enter/F8".
    view.controls[2].key = DialogKey::F8;
    return view;
}

TEST(ScriptDialog, AnswersBecomeEventsAndTranscriptLines) {
    testing_support::TempDir dir;
    const std::string transcript = dir.File("t.jsonl");
    // Each showing uses up one answer, in the order of the script. The word edit takes the rest of
    // its line as the text, so the blank in the path is kept.
    platform::ScriptUi ui(
        platform::ScriptAnswers("edit /b c.xml\nkey shift+F8\nexecute\ncancel\nsave /x.xml\n"),
        platform::Transcript::Open(transcript));
    const platform::DialogView view = SmallView();
    DialogEvent e = ui.ShowDialog(view);
    EXPECT_EQ(e.kind, Kind::EditText);
    EXPECT_EQ(e.control_id, kEdit);
    EXPECT_EQ(e.text, "/b c.xml");
    e = ui.ShowDialog(view);
    EXPECT_EQ(e.kind, Kind::Key);
    EXPECT_EQ(e.key, DialogKey::F8);
    EXPECT_EQ(e.modifiers, platform::kModShift);
    // The answer is matched with the word the view gives each control, not with the text on the
    // button.
    EXPECT_EQ(ui.ShowDialog(view).control_id, kRun);
    EXPECT_EQ(ui.ShowDialog(view).control_id, platform::IDCANCEL);
    platform::SaveFileRequest save;
    save.title = "保存ファイルを指定";
    save.filters = {{"中間ファイル(*.xml)", "*.xml"}};
    const platform::SaveFileAnswer answer = ui.ShowSaveFile(save);
    EXPECT_TRUE(answer.chosen);
    EXPECT_EQ(answer.path, "/x.xml");

    // The transcript is read while ui is still alive, so each line must have reached the file by
    // the time its call returned.
    std::istringstream lines(platform::ReadFile(transcript).value_or(""));
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) {
        all.push_back(line);
    }
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0],
              "{\"kind\":\"conditions\",\"caption\":\"小さな画面\",\"owner\":\"263412\","
              "\"window\":\"1073741825\",\"focus\":10,\"controls\":["
              "{\"id\":-1,\"kind\":\"static\",\"text\":\"名前\",\"enabled\":true},"
              "{\"id\":10,\"kind\":\"edit\",\"text\":\"/a.xml\",\"enabled\":true},"
              "{\"id\":20,\"kind\":\"default_button\",\"text\":\"実行(F8)\",\"enabled\":true},"
              "{\"id\":2,\"kind\":\"button\",\"text\":\"取消(ESC)\",\"enabled\":true}],"
              "\"answer\":\"edit /b c.xml\"}");
    EXPECT_NE(all[1].find("\"answer\":\"key shift+F8\"}"), std::string::npos);
    EXPECT_NE(all[2].find("\"answer\":\"execute\"}"), std::string::npos);
    // A request without an owner writes null and not a string. The filter index counts from 1,
    // which is also its starting value.
    EXPECT_EQ(all[4],
              "{\"kind\":\"save_dialog\",\"title\":\"保存ファイルを指定\",\"owner\":null,"
              "\"filters\":[{\"label\":\"中間ファイル(*.xml)\",\"pattern\":\"*.xml\"}],"
              "\"filter_index\":1,\"file_name\":\"\",\"folder\":\"\",\"folder_label\":\"\","
              "\"answer\":\"save /x.xml\"}");
}

// "edit" alone answers an empty text: the field is cleared.
TEST(ScriptDialog, EditAloneClearsTheField) {
    testing_support::TempDir dir;
    const std::string transcript = dir.File("t");
    // The word stands once alone and once with a blank after it, and both forms mean an empty
    // text.
    platform::ScriptUi ui(platform::ScriptAnswers("edit\nedit \n"),
                          platform::Transcript::Open(transcript));
    for (int i = 0; i < 2; ++i) {
        const DialogEvent e = ui.ShowDialog(SmallView());
        EXPECT_EQ(e.kind, Kind::EditText);
        EXPECT_EQ(e.control_id, kEdit);
        EXPECT_EQ(e.text, "");
    }
    EXPECT_NE(platform::ReadFile(transcript).value_or("").find("\"answer\":\"edit\"}"),
              std::string::npos);
}

TEST(ScriptDialog, WrongAnswersNameTheDialog) {
    struct Case {
        const char* script;
        bool edit_enabled;
        const char* in_error;
    };
    // The rows fail because the word fits no control, the control is disabled, the key or its
    // modifier is unknown, text follows a word that takes none, or the script has run out.
    const Case cases[] = {
        {"ok\n", true, "expected edit [...], execute, cancel or key ..."},
        {"edit\n", false, "disabled control"},
        {"key F13\n", true, "names no key"},
        {"key super+F8\n", true, "names no key"},
        {"edit /x.xml\n", false, "disabled control"},
        {"execute now\n", true, "does not answer"},
        {"", true, "no answer left"},
    };
    for (const Case& c : cases) {
        platform::ScriptUi ui(platform::ScriptAnswers(c.script), platform::Transcript());
        try {
            ui.ShowDialog(SmallView(c.edit_enabled));
            // Reached only if ShowDialog returns. Without this line, a wrong answer that raised no
            // error would pass unnoticed.
            ADD_FAILURE() << c.script << ": no error";
        } catch (const platform::UiScriptError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.in_error), std::string::npos) << text;
            // The message carries the kind and the caption, which tell the script's writer at
            // which dialog the answer went wrong.
            EXPECT_NE(text.find("[conditions] \"小さな画面\""), std::string::npos) << text;
        }
    }
}

TEST(KeyWords, RoundTripAndTerminalSequences) {
    DialogKey key{};
    unsigned mods = 0;
    // Reading accepts this mix of case and this order of modifiers. KeyWord then writes the one
    // fixed form, with shift before alt.
    ASSERT_TRUE(platform::ParseKeyWord("Alt+shift+f8", &key, &mods));
    EXPECT_EQ(platform::KeyWord(key, mods), "shift+alt+F8");
    EXPECT_TRUE(platform::ParseKeyWord("ESC", &key, &mods));
    EXPECT_EQ(key, DialogKey::Escape);
    // Modifiers with no key after them are no key word.
    EXPECT_FALSE(platform::ParseKeyWord("shift+", &key, &mods));

    struct Case {
        std::string bytes;
        std::optional<std::string> key;  // KeyWord, or the character
    };
    // Terminals differ in what they send, so F1 has three forms here. The number after a semicolon
    // is 1 plus the modifiers, with shift as 1, alt as 2 and ctrl as 4: "19;5" is therefore
    // ctrl+F8. A second escape in front also means alt. An unknown sequence such as the up arrow
    // gives nothing; if its first byte were taken for Esc, it would cancel the dialog.
    const Case cases[] = {
        {"\r", "enter"},
        {"\x1b", "esc"},
        {"e", "e"},
        {"\x1b[19~", "F8"},
        {"\x1b[19;2~", "shift+F8"},
        {"\x1b[19;5~", "ctrl+F8"},
        {"\x1b[19;3~", "alt+F8"},
        {"\x1b\x1b[19~", "alt+F8"},
        {"\x1bOP", "F1"},
        {"\x1b[11~", "F1"},
        {"\x1b[[A", "F1"},
        {"\x1b[1;2P", "shift+F1"},
        {"\x1b[A", std::nullopt},
        {"\x1b[99~", std::nullopt},
        {"\x01", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<platform::TerminalKey> got = platform::DecodeTerminalKey(c.bytes);
        std::optional<std::string> word;
        if (got) {
            // A plain character has key_char set, and a named key leaves it zero and is compared
            // by its word.
            word = got->key_char ? std::string(1, got->key_char)
                                 : platform::KeyWord(got->key, got->modifiers);
        }
        EXPECT_EQ(word, c.key);
    }
}

TEST(ConsoleDialog, ShowsTheControlsAndReadsKeys) {
    struct Case {
        const char* id;
        std::string input;
        bool edit_enabled;
        std::string answer;
    };
    // After "e" a second line gives the new path, and an empty one keeps the old text, unlike a
    // bare "edit" in a script, which clears it. A locked edit turns "e" down and reads on, so the
    // following "esc" becomes the answer. The end of input closes the dialog, so reading cannot go
    // on forever.
    const Case cases[] = {
        {"enter", "\n", true, "key enter"},
        {"F8 typed as a word", "F8\n", true, "key F8"},
        {"edit then the new path", "e\n/new path.xml\n", true, "edit /new path.xml"},
        {"edit keeps the text on an empty line", "e\n\n", true, "edit /a.xml"},
        {"cancel letter", "c\n", true, "cancel"},
        {"locked edit refuses e", "e\nesc\n", false, "key esc"},
        {"end of input closes", "", true, "close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        testing_support::TempDir dir;
        std::istringstream in(c.input);
        std::ostringstream out;
        // With false the input is no terminal, so keys arrive as whole lines: an empty line is
        // Enter and a word such as F8 names a key.
        platform::ConsoleUi ui(in, out, false, platform::Transcript::Open(dir.File("t")));
        const platform::DialogView view = SmallView(c.edit_enabled);
        const DialogEvent event = ui.ShowDialog(view);
        // The event is turned back into the words that scripts use for edit, key and cancel, and
        // the transcript must hold the same words.
        EXPECT_EQ(platform::DialogAnswerWord(view, event), c.answer);
        const std::string shown = out.str();
        EXPECT_NE(shown.find("== 小さな画面 =="), std::string::npos) << shown;
        EXPECT_NE(shown.find("[/a.xml]"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Enter/F8=実行(F8)"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Esc/c=取消(ESC)"), std::string::npos) << shown;
        // A locked edit loses its entry in the key line and is marked as not changeable instead,
        // while its text is shown in both cases.
        EXPECT_EQ(shown.find("e=出力先の編集") != std::string::npos, c.edit_enabled) << shown;
        EXPECT_EQ(shown.find("(変更できません)") != std::string::npos, !c.edit_enabled);
        EXPECT_NE(
            platform::ReadFile(dir.File("t")).value_or("").find("\"answer\":\"" + c.answer + "\""),
            std::string::npos);
    }
}

TEST(ConsoleDialog, KeyReaderOnATerminal) {
    // The keys come from the reader set below, but the new path is still read from this stream as
    // a line.
    std::istringstream in("/typed.xml\n");
    std::ostringstream out;
    platform::ConsoleUi ui(in, out, true);
    // The letter x belongs to no control, so the console reports it and asks for the next key, e,
    // which starts the edit. While a character is given, the Enter beside it has no meaning.
    std::vector<platform::TerminalKey> keys = {{'x', DialogKey::Enter, 0},
                                               {'e', DialogKey::Enter, 0}};
    ui.SetKeyReader([&]() -> std::optional<platform::TerminalKey> {
        // An empty result stands for the end of input. The second ShowDialog below finds no keys
        // left and must close.
        if (keys.empty()) {
            return std::nullopt;
        }
        const platform::TerminalKey key = keys.front();
        keys.erase(keys.begin());
        return key;
    });
    const DialogEvent event = ui.ShowDialog(SmallView());
    EXPECT_EQ(event.kind, Kind::EditText);
    EXPECT_EQ(event.text, "/typed.xml");
    EXPECT_NE(out.str().find("そのキーは使えません"), std::string::npos);  // x first
    EXPECT_EQ(ui.ShowDialog(SmallView()).kind, Kind::Close);
}

// An empty data-set list says there is nothing to choose and cancels.
TEST(ConsoleSelect, EmptyListSaysThereIsNothingToChoose) {
    // An answer that would pick the first entry is waiting, so the cancel comes from the empty
    // list and not from the end of input.
    std::istringstream in("1\n");
    std::ostringstream out;
    platform::ConsoleUi ui(in, out, false);
    platform::SelectRequest request;
    request.caption = "データ選択";
    const platform::SelectAnswer answer = ui.ShowSelect(request);
    EXPECT_EQ(answer.kind, platform::SelectAnswer::Kind::Cancelled);
    EXPECT_NE(out.str().find("選択できるデータがありません。"), std::string::npos) << out.str();
    // The question for a number must not appear, since no number could answer it.
    EXPECT_EQ(out.str().find("番号"), std::string::npos) << out.str();
}

TEST(ConsoleSaveFile, ProposalAcceptedChangedOrCancelled) {
    struct Case {
        const char* input;
        bool chosen;
        const char* path;
    };
    // An empty line accepts the proposed path, another path replaces it and "c" cancels. The end
    // of input also cancels, so it has to be told apart from an empty line.
    const Case cases[] = {{"\n", true, "/data/OUT.XML"},
                          {"/other.xml\n", true, "/other.xml"},
                          {"c\n", false, ""},
                          {"", false, ""}};
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        std::ostringstream out;
        platform::ConsoleUi ui(in, out, false);
        platform::SaveFileRequest request;
        request.title = "保存ファイルを指定";
        request.filters = {{"中間ファイル(*.xml)", "*.xml"}, {"全てのファイル(*.*)", "*.*"}};
        // Counted from 1, so this selects the first filter, whose label the output must show.
        request.filter_index = 1;
        request.file_name = "/data/OUT.XML";
        request.folder_label = "ファイルの場所(&I)";
        request.folder = "/data";
        const platform::SaveFileAnswer answer = ui.ShowSaveFile(request);
        EXPECT_EQ(answer.chosen, c.chosen) << c.input;
        EXPECT_EQ(answer.path, c.path) << c.input;
        // The label is printed without its mnemonic mark, so "(&I)" becomes "(I)".
        EXPECT_NE(out.str().find("ファイルの場所(I): /data\n"), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("ファイルの種類: 中間ファイル(*.xml)"), std::string::npos);
        EXPECT_NE(out.str().find("ファイル名: /data/OUT.XML"), std::string::npos);
    }
}

// The console asks before a new name, in the folder it shows; No goes back to the dialog.
TEST(ConsoleSaveFile, ANewNameIsConfirmedFirst) {
    testing_support::TempDir dir;
    // The name is typed twice, refused the first time and confirmed the second. No file is made in
    // between, so the question comes up both times.
    std::istringstream in("new.xml\nn\nnew.xml\ny\n");
    std::ostringstream out;
    // GetSaveFileName asks the installed user interface, so the console is put in for that one
    // call. The former one goes back before the checks, because a failed assertion would leave the
    // test early with an installed console that still refers to the local streams.
    auto previous = platform::InstallUi(std::make_unique<platform::ConsoleUi>(in, out, false));
    platform::OPENFILENAME ofn;
    ofn.file = "start.xml";
    ofn.title = "保存ファイルを指定";
    ofn.initial_dir = dir.path();
    ofn.Flags = platform::OFN_CREATEPROMPT;
    const platform::BOOL chosen = platform::GetSaveFileName(&ofn);
    platform::InstallUi(std::move(previous));
    EXPECT_EQ(chosen, platform::TRUE);
    EXPECT_EQ(ofn.file, dir.File("new.xml"));
    const std::string shown = out.str();
    const std::string prompt = "このファイルは存在しません。";
    const std::size_t first = shown.find(prompt);
    ASSERT_NE(first, std::string::npos) << shown;
    // The search starts one character past the first prompt, so it can only find a later one. That
    // shows that No led back to the dialog and to a second question.
    EXPECT_NE(shown.find(prompt, first + 1), std::string::npos) << "asked once only";
    EXPECT_NE(shown.find("ファイルの場所: " + dir.path() + "\n"), std::string::npos) << shown;
}

}  // namespace
