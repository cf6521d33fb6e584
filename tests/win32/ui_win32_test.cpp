// The win32 user interface driven as a user drives it: each test shows a real window on the
// test's thread while a second thread finds that window, types into it, presses keys and
// clicks its buttons through the window system's messages, and the test checks what the
// dialog's handlers saw. The conditions dialog is the program's own template with handlers
// of a test's own; the save-file dialog is the program's chooser.
//
// With KAV_SCREENSHOT_DIR set (tests/win32/screenshots.sh runs this under Wine's virtual
// desktop) the screenshot test leaves BMP pictures of the conditions dialog's template and of
// the progress window's bar there (template-*.bmp; the pictures of real runs are the host
// run tests').
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialog/output_chooser.h"
#include "dialog/set_hjn_g_dlg.h"
#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/transcript.h"
#include "platform/ui.h"
#include "platform/win32/ui_win32.h"
#include "platform/win32/windows_api.h"
#include "win32/window_driver.h"

#include <commctrl.h>
#include <commdlg.h>

namespace {

using namespace std::chrono_literals;
using namespace win32_driver;
using platform::IDOK;
using platform::VK_ESCAPE;
using platform::VK_F1;
using platform::VK_F8;
using platform::VK_RETURN;

// The dialogs under test belong to the test's own process, so window searches are narrowed to this
// id and windows of other processes are not picked up.
const DWORD kThisProcess = ::GetCurrentProcessId();

// The namespace qualifier is needed: this one-argument form hides the driver's function of the
// same name, so an unqualified call would not find the two-argument one.
HWND WaitForDialog(std::string_view caption) {
    return win32_driver::WaitForDialog(kThisProcess, caption);
}

SeenBox AnswerMessageBox(int button) {
    return win32_driver::AnswerMessageBox(kThisProcess, button);
}

// The conditions dialog's template with handlers that record what reaches them: F8 through
// PreTranslateMessage, the execute and browse buttons, F1 (which asks a yes/no question
// owned by the dialog), and the focus entering the path.
class ConditionsProbe : public platform::CDialog {
public:
    ConditionsProbe() : CDialog(ConditionsTemplate(), nullptr) {}

    // Handlers append here on the thread that runs DoModal. The driver thread leaves it alone, and
    // the tests read it only after RunConditions has returned, so it has no lock.
    std::vector<std::string> calls;
    // Bound to the path edit by DoDataExchange. The tests look at it only when the dialog ended
    // with IDOK.
    std::string path;
    // The platform layer keeps the handle as an integer; going through intptr_t gives the cast to
    // a pointer type the right width. The browse test calls this after the dialog has closed, so
    // it relies on m_hWnd still holding the old value then.
    HWND window() const { return reinterpret_cast<HWND>(static_cast<std::intptr_t>(m_hWnd)); }

protected:
    void DoDataExchange(platform::CDataExchange* dx) override {
        platform::DDX_Text(dx, kIdcPath, path);
    }
    // Takes F8 before the dialog's normal key handling. TRUE marks the message as consumed;
    // everything else, including F8 with a modifier held, returns FALSE and goes on its usual way.
    // It records "F8" and not "execute", which lets a test tell this route from the button's.
    platform::BOOL PreTranslateMessage(platform::MSG* msg) override {
        if (msg->message == platform::WM_KEYDOWN && msg->wParam == platform::VK_F8 &&
            msg->modifiers == 0) {
            calls.push_back("F8");
            OnOK();
            return platform::TRUE;
        }
        return platform::FALSE;
    }
    platform::BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        GetDlgItem(kIdcPath)->LimitText(kPathLimit);
        GetDlgItem(kIdcCompany)->SetWindowText("農事組合法人　みどり農園");
        GetDlgItem(kIdcPeriod)->SetWindowText("2023/04/01～2024/03/31");
        // Centres the dialog with integer division: 400 wide on a 1024 wide screen gives x = (1024
        // - 400) / 2 = 312. The template test repeats this sum for x and compares exactly, so a
        // change of rounding here must be made there too.
        const platform::ScreenSize screen = platform::CurrentUi().GetScreenSize();
        const platform::Rect rect = GetWindowRect();
        MoveWindow((screen.width - rect.Width()) / 2, (screen.height - rect.Height()) / 2,
                   rect.Width(), rect.Height());
        return platform::TRUE;
    }
    // Handles the two buttons the tests watch and passes other ids to the base class. Enter is
    // expected to arrive here as kIdcExecute, since that is the template's default button.
    platform::BOOL OnCommand(int id) override {
        if (id == kIdcExecute) {
            calls.push_back("execute");
            OnOK();
            return platform::TRUE;
        }
        if (id == kIdcBrowse) {
            calls.push_back("browse");
            std::string chosen = GetDlgItem(kIdcPath)->GetWindowText();
            // chosen goes in with the edit's present text and comes back with the selection. Only
            // a result of 0 copies it to the edit; otherwise the typed path stays as it was.
            if (dialog::RunSaveFileDialog(GetSafeHwnd(), &chosen, "VD19_G.xml", "") == 0) {
                GetDlgItem(kIdcPath)->SetWindowText(chosen);
            }
            return platform::TRUE;
        }
        return CDialog::OnCommand(id);
    }
    // Only the path gaining focus is recorded; losing it is ignored. The expected lists start with
    // a single "path focus", so the path must have the focus when the dialog opens, without the
    // test setting it.
    void OnFocusChange(int id, bool gained) override {
        if (id == kIdcPath && gained) {
            calls.push_back("path focus");
        }
    }
    // MessageBox blocks until it is answered, so the entry is written after the answer. Passing
    // the dialog's handle is what makes the dialog the box's owner, which the F1 test checks.
    platform::BOOL OnHelpInfo() override {
        const platform::MbAnswer answer = platform::MessageBox(
            GetSafeHwnd(), "ヘルプを開きますか？", kMessageCaption, platform::kMbYesNoExclamation);
        calls.push_back(answer == platform::MbAnswer::Yes ? "F1 yes" : "F1 no");
        return platform::TRUE;
    }
};

// Gives each test its own folder, transcript and Win32 Ui, and puts the earlier Ui back
// afterwards, so tests do not see one another's transcript lines.
class Win32UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        // GetTempPathA returns a path that ends in a backslash, so the name is appended directly.
        // Process id and test name together keep parallel runs and different tests apart.
        folder_ = std::string(temp) + "kav-ui-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::CreateDirectoryA(folder_.c_str(), nullptr);
        transcript_path_ = folder_ + "\\transcript.jsonl";
        previous_ = platform::InstallUi(
            platform::MakeWin32Ui(platform::Transcript::Open(transcript_path_)));
    }
    // The order matters: the Ui handed back by InstallUi is dropped at the end of the first
    // statement, before its transcript file is deleted. RemoveDirectoryA removes only an empty
    // folder, so a test that leaves another file there must delete it itself.
    void TearDown() override {
        platform::InstallUi(std::move(previous_));
        ::DeleteFileA(transcript_path_.c_str());
        ::RemoveDirectoryA(folder_.c_str());
    }

    // Runs the conditions probe while driver works on its window; returns DoModal's result.
    int RunConditions(ConditionsProbe& probe, const std::function<void(HWND)>& driver) {
        // DoModal keeps the calling thread busy until the dialog closes, so the user's part must
        // run on a second thread, started first. Each driver has to end by closing the dialog, or
        // DoModal does not return.
        std::thread user([&] {
            HWND window = WaitForDialog(kConditionsCaption);
            if (window == nullptr) {
                ADD_FAILURE() << "the conditions dialog did not appear";
                return;
            }
            driver(window);
        });
        const int result = probe.DoModal();
        // The join keeps probe and driver, captured by reference, alive for as long as the thread
        // uses them. It also makes what the driver wrote to the test's locals visible, so tests
        // check those values after RunConditions and not before.
        user.join();
        return result;
    }

    // A transcript that cannot be read counts as empty, so a search in it fails as an ordinary
    // expectation.
    std::string Transcript() const { return platform::ReadFile(transcript_path_).value_or(""); }

    std::string folder_;
    std::string transcript_path_;
    std::unique_ptr<platform::Ui> previous_;
};

TEST_F(Win32UiTest, TheDialogIsMadeFromItsTemplate) {
    ConditionsProbe probe;
    // Filled by the driver while the window exists and compared once it is gone, since the
    // controls cannot be asked any more after the dialog closes.
    struct Seen {
        std::string caption, company, browse, execute, group;
        bool path_enabled = false;
        LRESULT limit = 0;
        int tab_after_path = 0;
        bool centred = false;
    } seen;
    const int result = RunConditions(probe, [&](HWND window) {
        seen.caption = Text(window);
        seen.company = Text(::GetDlgItem(window, kIdcCompany));
        seen.browse = Text(::GetDlgItem(window, kIdcBrowse));
        seen.execute = Text(::GetDlgItem(window, kIdcExecute));
        seen.group = Text(::GetDlgItem(window, kIdcOutputGroup));
        seen.path_enabled = ::IsWindowEnabled(::GetDlgItem(window, kIdcPath)) != 0;
        seen.limit = ::SendMessageW(::GetDlgItem(window, kIdcPath), EM_GETLIMITTEXT, 0, 0);
        // The last argument 0 asks for the next tab stop, not the previous one; this pins the
        // template's control order from the path to the browse button.
        seen.tab_after_path =
            ::GetDlgCtrlID(::GetNextDlgTabItem(window, ::GetDlgItem(window, kIdcPath), 0));
        RECT rect{};
        ::GetWindowRect(window, &rect);
        const int x = (::GetSystemMetrics(SM_CXSCREEN) - (rect.right - rect.left)) / 2;
        seen.centred = rect.left == x;
        PressKey(::GetDlgItem(window, kIdcPath), VK_ESCAPE);
    });
    EXPECT_EQ(result, platform::IDCANCEL);
    EXPECT_EQ(seen.caption, kConditionsCaption);
    EXPECT_EQ(seen.company, "農事組合法人　みどり農園");
    EXPECT_EQ(seen.browse, "参照(&D)...");
    EXPECT_EQ(seen.execute, "実行(F8)");
    EXPECT_EQ(seen.group, "出力先(&F)");
    EXPECT_TRUE(seen.path_enabled);
    EXPECT_EQ(seen.limit, kPathLimit);
    EXPECT_EQ(seen.tab_after_path, kIdcBrowse);
    EXPECT_TRUE(seen.centred);
    EXPECT_EQ(probe.calls, std::vector<std::string>{"path focus"});
}

TEST_F(Win32UiTest, TypedPathAndKeysReachTheHandlers) {
    struct Case {
        const char* name;
        WPARAM key;
        int result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"F8 executes through PreTranslateMessage", VK_F8, platform::IDOK, {"path focus", "F8"}},
        {"Enter runs the default button", VK_RETURN, platform::IDOK, {"path focus", "execute"}},
        {"Esc cancels", VK_ESCAPE, platform::IDCANCEL, {"path focus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new probe for each case, so calls starts empty and a path from an earlier case cannot
        // satisfy the check.
        ConditionsProbe probe;
        const int result = RunConditions(probe, [&](HWND window) {
            HWND edit = ::GetDlgItem(window, kIdcPath);
            Type(edit, "C:\\集計\\出力.xml");
            PressKey(edit, c.key);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(probe.calls, c.calls);
        if (c.result == platform::IDOK) {
            EXPECT_EQ(probe.path, "C:\\集計\\出力.xml");
        }
    }
    // JSON doubles each backslash and the C++ literal doubles it again, so four here stand for one
    // in the typed path. The Japanese characters are expected unescaped. One transcript covers all
    // three cases, so a match from any of them is enough.
    EXPECT_NE(Transcript().find("\"answer\":\"edit C:\\\\集計\\\\出力.xml\""), std::string::npos)
        << Transcript();
}

TEST_F(Win32UiTest, F1AsksAQuestionOwnedByTheDialog) {
    ConditionsProbe probe;
    SeenBox box;
    HWND dialog_window = nullptr;
    const int result = RunConditions(probe, [&](HWND window) {
        dialog_window = window;
        // PressKey has to return while the question is still open, because the answer comes from
        // this same thread on the next line. Settle then comes before Esc, so that the key is
        // meant for the dialog and not for the closing box.
        PressKey(::GetDlgItem(window, kIdcPath), VK_F1);
        box = AnswerMessageBox(IDYES);
        Settle(window);
        PressKey(::GetDlgItem(window, kIdcPath), VK_ESCAPE);
    });
    EXPECT_EQ(result, platform::IDCANCEL);
    EXPECT_EQ(box.caption, kMessageCaption);
    EXPECT_EQ(box.text, "ヘルプを開きますか？");
    EXPECT_EQ(box.owner, dialog_window);
    EXPECT_EQ(probe.calls, (std::vector<std::string>{"path focus", "F1 yes"}));
}

TEST_F(Win32UiTest, BrowseChoosesAFileInTheSaveDialog) {
    ConditionsProbe probe;
    std::string title, label;
    HWND owner = nullptr;
    // Given without an extension on purpose: the final check expects the chooser to have added
    // ".xml".
    const std::string chosen = folder_ + "\\report";
    const int result = RunConditions(probe, [&](HWND window) {
        Click(::GetDlgItem(window, kIdcBrowse));
        HWND save = WaitForDialog(dialog::kSaveDialogTitle);
        if (save == nullptr) {
            ADD_FAILURE() << "the save-file dialog did not appear";
            return;
        }
        title = Text(save);
        label = Text(::GetDlgItem(save, 1091));
        owner = ::GetWindow(save, GW_OWNER);
        HWND name = FileNameEdit(save);
        Type(name, chosen);
        Settle(save);
        Click(::GetDlgItem(save, IDOK));
        // The save dialog asks before a new file is made; say yes.
        for (int i = 0; i < 300 && ::IsWindow(save); ++i) {
            // The question has the same class and caption as the save dialog, so the search can
            // return the save dialog itself; the comparison with save below filters that out. The
            // loop stops once the save dialog is gone, or after 300 rounds of 10 ms, about 3
            // seconds.
            HWND ask = FindWindowOf(kThisProcess, L"#32770", Wide(dialog::kSaveDialogTitle));
            if (ask != nullptr && ask != save) {
                ::PostMessageW(ask, WM_COMMAND, IDYES, 0);
            }
            std::this_thread::sleep_for(10ms);
        }
        Settle(window);
        // F8 closes the conditions dialog with IDOK, which brings the chosen path from the edit
        // into probe.path.
        PressKey(::GetDlgItem(window, kIdcPath), VK_F8);
    });
    EXPECT_EQ(result, platform::IDOK);
    EXPECT_EQ(title, dialog::kSaveDialogTitle);
    EXPECT_EQ(label, dialog::kFolderLabel);
    EXPECT_EQ(owner, probe.window());
    EXPECT_EQ(probe.path, chosen + ".xml");
}

TEST_F(Win32UiTest, MessageBoxesAnswerWithTheButtonChosen) {
    struct Case {
        platform::MbStyle style;
        int button;
        platform::MbAnswer answer;
    };
    const Case cases[] = {
        {platform::kMbOkExclamation, IDOK, platform::MbAnswer::Ok},
        {platform::kMbYesNoExclamation, IDYES, platform::MbAnswer::Yes},
        {platform::kMbYesNoExclamation, IDNO, platform::MbAnswer::No},
    };
    for (const Case& c : cases) {
        SeenBox box;
        // The box blocks the test's thread, so another thread presses the button. box may be read
        // only after the join.
        std::thread user([&] { box = AnswerMessageBox(c.button); });
        const platform::MbAnswer answer = platform::MessageBox(
            platform::kNoWindow, "減価償却の集計を中止します。", kMessageCaption, c.style);
        user.join();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(box.text, "減価償却の集計を中止します。");
    }
}

TEST_F(Win32UiTest, ProgressWindowShowsItsBar) {
    platform::ProgressState state;
    state.caption = "減価償却の集計";
    state.message = "定額法を集計しています。";
    // Create must come before Scale and Destroy. ShowProgress returns after each step, so this
    // test needs no second thread and inspects the window between calls.
    state.event = platform::ProgressState::Event::Create;
    platform::Ui& ui = platform::CurrentUi();
    ui.ShowProgress(state);
    state.percent = 40;
    state.event = platform::ProgressState::Event::Scale;
    ui.ShowProgress(state);
    HWND window = FindWindowOf(kThisProcess, L"KavScaleWindow", Wide(state.caption));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Text(window), "減価償却の集計");
    HWND bar = ::FindWindowExW(window, nullptr, PROGRESS_CLASSW, nullptr);
    ASSERT_NE(bar, nullptr);
    // The bar's position is expected to equal the percentage itself, 40 for 40.
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 40);
    state.event = platform::ProgressState::Event::Destroy;
    ui.ShowProgress(state);
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(Win32UiTest, SelectionListTakesTheChosenRow) {
    platform::SelectRequest request;
    request.caption = "データ選択";
    request.rows = {{"K1", "株式会社みどり", "2023/04/01～2024/03/31", 1, ""},
                    {"K2", "農事組合法人そら", "2023/01/01～2023/12/31", 1, ""}};
    // Rows count from 0: the list starts on row 0, one Down moves to row 1, and the answer is
    // expected to be 1. Settle lets the key take effect before OK is posted.
    request.preset = 0;
    std::thread user([] {
        HWND window = WaitForDialog("データ選択");
        if (window == nullptr) {
            ADD_FAILURE() << "the selection dialog did not appear";
            return;
        }
        HWND list = ::GetDlgItem(window, 100);
        PressKey(list, VK_DOWN);
        Settle(window);
        ::PostMessageW(window, WM_COMMAND, IDOK, 0);
    });
    const platform::SelectAnswer answer = platform::CurrentUi().ShowSelect(request);
    user.join();
    EXPECT_EQ(answer.kind, platform::SelectAnswer::Kind::Chosen);
    EXPECT_EQ(answer.row, 1);
}

// --- pictures for the build's artefacts ---------------------------------------------------

TEST_F(Win32UiTest, Screenshots) {
    const std::optional<std::string> folder = platform::GetEnvNonEmpty("KAV_SCREENSHOT_DIR");
    if (!folder) {
        GTEST_SKIP() << "KAV_SCREENSHOT_DIR is not set";
    }
    ConditionsProbe probe;
    bool saved = false;
    RunConditions(probe, [&](HWND window) {
        Type(::GetDlgItem(window, kIdcPath), "C:\\users\\農園\\Documents\\VD19_G_20240331.xml");
        Settle(window);
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Gives the repainted window time to reach the screen before the picture is taken; Esc
        // must wait until after it.
        std::this_thread::sleep_for(500ms);
        saved = SaveScreen(*folder + "\\template-conditions.bmp");
        PressKey(::GetDlgItem(window, kIdcPath), VK_ESCAPE);
    });
    EXPECT_TRUE(saved);

    platform::ProgressState state;
    state.caption = "減価償却の集計";
    state.message = "定率法の資産を集計しています。";
    state.percent = 60;
    platform::Ui& ui = platform::CurrentUi();
    for (const auto event :
         {platform::ProgressState::Event::Create, platform::ProgressState::Event::Scale}) {
        state.event = event;
        ui.ShowProgress(state);
    }
    // The test runs no message loop of its own and sleeping dispatches nothing, so the window gets
    // its turns only inside ShowProgress. Repeating the same Scale state for at least half a
    // second gives the bar time to be drawn before the picture.
    for (int i = 0; i < 50; ++i) {
        ui.ShowProgress(state);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(SaveScreen(*folder + "\\template-progress.bmp"));
    state.event = platform::ProgressState::Event::Destroy;
    ui.ShowProgress(state);
}

}  // namespace
