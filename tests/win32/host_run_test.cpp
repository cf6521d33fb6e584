// The Windows program folder run as a user runs it: DA12.EXE starts the component with its
// window's handle, and the test answers the component's real dialogs and message boxes
// through the window system, then checks what the host window saw and the file written.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialog/set_hjn_g_dlg.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "support/launch_strings.h"
#include "support/win32/program_run.h"
#include "win32/window_driver.h"

#include <commctrl.h>
#include <shlobj.h>
#include <tlhelp32.h>

namespace {

using namespace win32_driver;
using testing_support::Handle;
using testing_support::RunProgram;
using testing_support::WindowsPath;
using testing_support::launch::WindowHears;

const std::string kProgDir = WindowsPath(KAV_PROG_DIR);
const std::string kSampleDir = WindowsPath(KAV_SOURCE_DIR "/data/sample");
const std::string kGoldenDir = WindowsPath(KAV_SOURCE_DIR "/tests/xmlout/golden");
const std::string kKavjet = "\"" + kProgDir + "\\kavjet.exe\" ";
constexpr const char* kIndividual =
    "選択されたデータは、経営形態が『個人』です。\n\n『個人』データは選択できません。";

// The process that parent started; 0 when there is none after 10 seconds.
DWORD ChildOf(DWORD parent) {
    for (int i = 0; i < 1000; ++i) {
        const Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32First(snapshot.value, &entry); more;
             more = ::Process32Next(snapshot.value, &entry)) {
            if (entry.th32ParentProcessID == parent) {
                return entry.th32ProcessID;
            }
        }
        ::Sleep(10);
    }
    return 0;
}

// The documents folder of the Windows user the tests run as (the build's own Wine prefix).
std::string DocumentsFolder() {
    char folder[MAX_PATH] = {};
    if (::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) {
        return {};
    }
    return folder;
}

// The settings file of the documents folder, moved aside while the object lives, so that a
// test starts as a new user does, without one; the file the test leaves is removed.
class NoSettingsFile {
public:
    NoSettingsFile() : path_(DocumentsFolder() + "\\Vorlane\\DA12\\DA12ToVD19_G.env") {
        ::DeleteFileA((path_ + ".aside").c_str());
        aside_ = ::MoveFileA(path_.c_str(), (path_ + ".aside").c_str()) != 0;
    }
    ~NoSettingsFile() {
        ::DeleteFileA(path_.c_str());
        if (aside_) {
            ::MoveFileA((path_ + ".aside").c_str(), path_.c_str());
        }
    }
    NoSettingsFile(const NoSettingsFile&) = delete;
    NoSettingsFile& operator=(const NoSettingsFile&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool aside_ = false;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// What one run through the host showed and left.
struct HostRun {
    int status = -1;
    std::vector<std::string> host_lines;
};

class HostRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Runs hold the program's real markers: the runs of all test processes take turns.
        lock_.value = ::CreateMutexA(nullptr, 0, "kavhjn-win32-host-runs");
        ::WaitForSingleObject(lock_.value, INFINITE);
        char temp[MAX_PATH] = {};
        ::GetTempPathA(MAX_PATH, temp);
        folder_ = std::string(temp) + "kav-host-" + std::to_string(::GetCurrentProcessId()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ::CreateDirectoryA(folder_.c_str(), nullptr);
        db_ = folder_ + "\\accounting.db";
        ASSERT_EQ(RunProgram(kKavjet + "create \"" + db_ + "\""), 0);
        Import("K1");
        ::SetEnvironmentVariableA("KAVHJN_DB", db_.c_str());
        ::SetEnvironmentVariableA("KAVHJN_UI", nullptr);
    }
    void TearDown() override {
        ::SetEnvironmentVariableA("KAVHJN_DB", nullptr);
        for (const char* name : {"\\accounting.db", "\\out.xml", "\\host.txt"}) {
            ::DeleteFileA((folder_ + name).c_str());
        }
        ::RemoveDirectoryA(folder_.c_str());
        ::ReleaseMutex(lock_.value);
    }

    // Starts DA12.EXE with the options (its window launches the component) and runs user, when
    // given, on the component's process while it runs.
    HostRun RunHost(const std::string& options,
                    const std::function<void(DWORD component, HWND host)>& user) {
        const std::string host_file = folder_ + "\\host.txt";
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, 1};
        HostRun run;
        DWORD component = 0;
        {
            const Handle output(::CreateFileA(host_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                              &inherit, CREATE_ALWAYS, 0, nullptr));
            run.status = RunProgram(
                "\"" + kProgDir + "\\DA12.EXE\" " + options, output.value, [&](DWORD host_process) {
                    if (!user) {
                        return;
                    }
                    component = ChildOf(host_process);
                    user(component,
                         FindWindowOf(host_process, L"KavHostWindow", Wide("ヨルミナ１２"), true));
                });
        }
        // A component left waiting by a failed test must not hold the markers for the next.
        if (const Handle left(::OpenProcess(PROCESS_TERMINATE, 0, component)); left.value) {
            ::TerminateProcess(left.value, 99);
        }
        run.host_lines = Lines(platform::ReadFile(host_file).value_or(""));
        return run;
    }

    // Adds a sample data set to the test's database.
    void Import(const std::string& id) {
        ASSERT_EQ(
            RunProgram(kKavjet + "import \"" + db_ + "\" \"" + kSampleDir + "\\" + id + ".json\""),
            0);
    }

    // Chooses the data set of the row (0 the first, listed by data id) in the component's
    // selection dialog, as a user does with the arrow keys and Enter.
    static bool ChooseRow(DWORD component, int row) {
        HWND select = WaitForDialog(component, "データ選択");
        if (select == nullptr) {
            ADD_FAILURE() << "the selection dialog did not appear";
            return false;
        }
        HWND list = ::GetDlgItem(select, 100);
        for (int i = 0; i < row; ++i) {
            PressKey(list, VK_DOWN);
        }
        Settle(select);
        PressKey(list, kVkReturn);  // the first row is preset
        return true;
    }

    // The conditions dialog of the component, with the data set of the row chosen in the
    // selection dialog.
    static HWND ChooseDataSet(DWORD component, int row) {
        if (!ChooseRow(component, row)) {
            return nullptr;
        }
        HWND conditions = WaitForDialog(component, kConditionsCaption);
        if (conditions == nullptr) {
            ADD_FAILURE() << "the conditions dialog did not appear";
        }
        return conditions;
    }
    static HWND ChooseFirstDataSet(DWORD component) { return ChooseDataSet(component, 0); }

    Handle lock_;
    std::string folder_;
    std::string db_;
};

TEST_F(HostRunTest, ARunChosenAndExecutedReportsToTheHostWindow) {
    std::string company;
    std::string period;
    HWND owner = nullptr;
    HWND host_window = nullptr;
    bool host_enabled = true;
    const std::string out = folder_ + "\\out.xml";
    const HostRun run = RunHost({}, [&](DWORD component, HWND host) {
        HWND conditions = ChooseFirstDataSet(component);
        if (conditions == nullptr) {
            return;
        }
        host_window = host;
        company = Text(::GetDlgItem(conditions, kIdcCompany));
        period = Text(::GetDlgItem(conditions, kIdcPeriod));
        owner = ::GetWindow(conditions, GW_OWNER);
        host_enabled = ::IsWindowEnabled(host) != 0;
        HWND edit = ::GetDlgItem(conditions, kIdcPath);
        Type(edit, out);
        PressKey(edit, kVkF8);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.host_lines, WindowHears(1, 0));
    EXPECT_EQ(company, "株式会社みどり農園");
    EXPECT_EQ(period, "2023/04/01～2024/03/31");
    EXPECT_EQ(owner, host_window);
    EXPECT_FALSE(host_enabled);
    const std::string written = platform::ReadFile(out).value_or("");
    EXPECT_EQ(written.rfind("<?xml", 0), 0u) << written.substr(0, 80);
}

TEST_F(HostRunTest, ARefusedPathIsAnsweredAndEscCancels) {
    SeenBox refusal;
    HWND dialog_window = nullptr;
    const HostRun run = RunHost({}, [&](DWORD component, HWND) {
        HWND conditions = ChooseFirstDataSet(component);
        if (conditions == nullptr) {
            return;
        }
        dialog_window = conditions;
        HWND edit = ::GetDlgItem(conditions, kIdcPath);
        Type(edit, "C:\\no such folder\\out.xml");
        PressKey(edit, kVkF8);
        refusal = AnswerMessageBox(component, kIdOk);
        Settle(conditions);
        PressKey(edit, kVkEscape);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.host_lines.back(), testing_support::launch::EndMessageLine(1, 1));
    EXPECT_EQ(refusal.caption, kMessageCaption);
    EXPECT_EQ(refusal.text, "存在しないﾌｫﾙﾀﾞｰが指定されました。");
    EXPECT_EQ(refusal.owner, dialog_window);
}

// A refused path is told in Japanese (the system's error as a kind, not its English text),
// and after the refusal, as after a declined overwrite, the whole path is selected again.
TEST_F(HostRunTest, ARefusalIsToldInJapaneseAndThePathSelectedAgain) {
    const std::string existing = folder_ + "\\out.xml";
    {
        const Handle old(
            ::CreateFileA(existing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    struct Case {
        const char* id;
        std::string entry;  // UTF-8
        int answer;
        const char* message;
    };
    const Case cases[] = {
        {"a name the system refuses", platform::NativeToUtf8(folder_) + "\\農園?.xml", kIdOk,
         "指定された出力先には書き込めません。\nﾌｧｲﾙ名に使えない文字が含まれています。"},
        {"the overwrite declined", platform::NativeToUtf8(existing), IDNO,
         "同名のファイルが存在します。 上書きしてもよろしいですか？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SeenBox seen;
        DWORD selection = 0;
        const HostRun run = RunHost({}, [&](DWORD component, HWND) {
            HWND conditions = ChooseFirstDataSet(component);
            if (conditions == nullptr) {
                return;
            }
            HWND edit = ::GetDlgItem(conditions, kIdcPath);
            Type(edit, c.entry);
            PressKey(edit, kVkF8);
            seen = AnswerMessageBox(component, c.answer);
            Settle(conditions);
            DWORD_PTR got = 0;
            ::SendMessageTimeoutW(edit, EM_GETSEL, 0, 0, SMTO_NORMAL, 5000, &got);
            selection = static_cast<DWORD>(got);
            PressKey(edit, kVkEscape);
        });
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(seen.text, c.message);
        const int length = static_cast<int>(Wide(c.entry).size());
        EXPECT_EQ(LOWORD(selection), 0);
        EXPECT_EQ(HIWORD(selection), length);
    }
}

// Also under the Japanese name the program proposes (a question about the file asked of the
// system in its own code page).
TEST_F(HostRunTest, AnExistingFileIsReplacedOnlyAfterYes) {
    for (const char* name : {"out.xml", "法人税(減価償却用)_株式会社みどり農園_2023.xml"}) {
        SCOPED_TRACE(name);
        const std::string out = folder_ + "\\" + platform::Utf8ToNative(name);
        {
            const Handle old(
                ::CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
            ::WriteFile(old.value, "old", 3, nullptr, nullptr);
        }
        SeenBox first;
        SeenBox second;
        const HostRun run = RunHost({}, [&](DWORD component, HWND) {
            HWND conditions = ChooseFirstDataSet(component);
            if (conditions == nullptr) {
                return;
            }
            HWND edit = ::GetDlgItem(conditions, kIdcPath);
            Type(edit, platform::NativeToUtf8(out));
            PressKey(edit, kVkReturn);
            first = AnswerMessageBox(component, IDNO);
            Settle(conditions);
            PressKey(edit, kVkReturn);
            second = AnswerMessageBox(component, IDYES);
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(first.text, "同名のファイルが存在します。 上書きしてもよろしいですか？");
        EXPECT_EQ(second.text, first.text);
        EXPECT_NE(platform::ReadFile(out).value_or("old"), "old");
        ::DeleteFileA(out.c_str());
    }
}

TEST_F(HostRunTest, AFixedPathLocksTheOutputControls) {
    const std::string out = folder_ + "\\fixed.xml";
    std::string shown;
    bool edit_enabled = true;
    bool browse_enabled = true;
    const HostRun run = RunHost("--path \"" + out + "\"", [&](DWORD component, HWND) {
        HWND conditions = ChooseFirstDataSet(component);
        if (conditions == nullptr) {
            return;
        }
        HWND edit = ::GetDlgItem(conditions, kIdcPath);
        shown = Text(edit);
        edit_enabled = ::IsWindowEnabled(edit) != 0;
        browse_enabled = ::IsWindowEnabled(::GetDlgItem(conditions, kIdcBrowse)) != 0;
        PressKey(::GetDlgItem(conditions, kIdcExecute), kVkF8);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(shown, out);
    EXPECT_FALSE(edit_enabled);
    EXPECT_FALSE(browse_enabled);
    EXPECT_EQ(platform::ReadFile(out).value_or("").rfind("<?xml", 0), 0u);
    ::DeleteFileA(out.c_str());
}

TEST_F(HostRunTest, TheHostPrintsTheEndMessageAsPosted) {
    const std::string script = folder_ + "\\answers.txt";
    {
        const Handle file(
            ::CreateFileA(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ::WriteFile(file.value, "cancel\n", 7, nullptr, nullptr);
    }
    ::SetEnvironmentVariableA("KAVHJN_UI", "script");
    ::SetEnvironmentVariableA("KAVHJN_SCRIPT", script.c_str());
    // 65535 is function number -1, posted as a negative wParam.
    const HostRun cancelled = RunHost("--msg 40000 --fn 65535", {});
    const HostRun no_component = RunHost("--program \"" + kProgDir + "\\kavjet.exe\"", {});
    ::SetEnvironmentVariableA("KAVHJN_UI", nullptr);
    ::SetEnvironmentVariableA("KAVHJN_SCRIPT", nullptr);
    ::DeleteFileA(script.c_str());
    EXPECT_EQ(cancelled.status, 1);
    EXPECT_EQ(cancelled.host_lines,
              (std::vector<std::string>{"disable", "foreground", "enable", "post 40000 -1 1"}));
    EXPECT_EQ(no_component.status, 3);
}

// A database that is not there: the message says where the program looked, the folder's
// Japanese name intact, and where that path came from.
TEST_F(HostRunTest, AMissingDatabaseIsNamedInTheMessage) {
    const std::string missing = folder_ + "\\" + platform::Utf8ToNative("会計") + "\\books.db";
    ::SetEnvironmentVariableA("KAVHJN_DB", missing.c_str());
    SeenBox seen;
    const HostRun run =
        RunHost({}, [&](DWORD component, HWND) { seen = AnswerMessageBox(component, kIdOk); });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.host_lines, WindowHears(1, 2));
    EXPECT_EQ(seen.text, "システムファイルが存在しません。\n会計データベース: " +
                             platform::NativeToUtf8(missing) +
                             "\n（環境変数 KAVHJN_DB の指定です）");
}

// A new user's first run (no settings file yet): the data set chosen, the proposed name
// accepted with F8 at once. The file is written in the documents folder under the name the
// Linux program gives it, byte for byte the sample document the Linux program writes, and the
// path is remembered in the system's code page. With KAV_SAMPLE_OUTPUT_DIR set, the files
// are copied there (one folder per data set) for scripts/test-windows to compare with the
// Linux program's own run.
TEST_F(HostRunTest, TheProposedNameIsWrittenForEverySample) {
    Import("K2");
    Import("K3");
    const NoSettingsFile no_settings;
    const std::string documents = DocumentsFolder();
    ASSERT_FALSE(documents.empty());
    struct Case {
        const char* id;
        int row;
        const char* name;  // UTF-8
    } cases[] = {
        {"K1", 0, "法人税(減価償却用)_株式会社みどり農園_2023.xml"},
        {"K2", 1, "法人税(減価償却用)_農事組合法人ひかり_2023.xml"},
        {"K3", 2, "法人税(減価償却用)_株式会社ｱｵﾊﾞ牧場_2023.xml"},
    };
    const std::optional<std::string> copies = platform::GetEnvNonEmpty("KAV_SAMPLE_OUTPUT_DIR");
    std::string remembered;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string path = documents + "\\" + platform::Utf8ToNative(c.name);
        ::DeleteFileA(path.c_str());
        std::string proposed;
        std::string after_focus_change;
        const HostRun run = RunHost({}, [&](DWORD component, HWND) {
            HWND conditions = ChooseDataSet(component, c.row);
            if (conditions == nullptr) {
                return;
            }
            HWND edit = ::GetDlgItem(conditions, kIdcPath);
            proposed = Text(edit);
            // The focus leaves the path (to the browse button) and the text stays whole.
            PressKey(edit, VK_TAB);
            Settle(conditions);
            after_focus_change = Text(edit);
            PressKey(::GetDlgItem(conditions, kIdcBrowse), kVkF8);
        });
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(after_focus_change, proposed);
        EXPECT_EQ(run.host_lines, WindowHears(1, 0));
        EXPECT_EQ(proposed, platform::NativeToUtf8(path));
        const std::optional<std::string> written = platform::ReadFile(path);
        const std::optional<std::string> linux_document =
            platform::ReadFile(kGoldenDir + "\\sample_" + c.id + ".xml");
        ASSERT_TRUE(written.has_value()) << "nothing written at " << proposed;
        ASSERT_TRUE(linux_document.has_value());
        EXPECT_TRUE(*written == *linux_document)
            << written->size() << " bytes written, the Linux program's " << linux_document->size();
        if (copies) {
            const std::string folder = *copies + "\\" + c.id;
            EXPECT_TRUE(platform::CreateDirectories(folder)) << folder;
            EXPECT_TRUE(::CopyFileA(path.c_str(),
                                    (folder + "\\" + platform::Utf8ToNative(c.name)).c_str(), 0));
        }
        ::DeleteFileA(path.c_str());
        remembered += std::string(c.id) + ":" + path + "\n";
    }
    // One line per data set, in the system's code page like the paths themselves.
    EXPECT_EQ(platform::ReadFile(no_settings.path()).value_or(""), remembered);
}

// The launching window stays disabled from the start of the run to its end, whatever the
// boxes and dialogs do to their owners when they close: a box the host window owns (a refused
// individual proprietor's data set) and one of the conditions dialog (a refused folder).
TEST_F(HostRunTest, TheHostStaysDisabledAcrossEveryBoxAndDialog) {
    Import("P1");  // listed after K1
    const std::string out = folder_ + "\\out.xml";
    SeenBox individual;
    SeenBox folder;
    HWND host_window = nullptr;
    std::vector<std::string> host_states;  // after each box and dialog
    const HostRun run = RunHost({}, [&](DWORD component, HWND host) {
        host_window = host;
        const auto note = [&](const char* when) {
            host_states.push_back(std::string(when) + (::IsWindowEnabled(host) ? ": enabled" : ""));
        };
        if (!ChooseRow(component, 1)) {
            return;
        }
        individual = AnswerMessageBox(component, kIdOk);
        note("individual refused");
        HWND conditions = ChooseFirstDataSet(component);
        if (conditions == nullptr) {
            return;
        }
        note("selection closed");
        HWND edit = ::GetDlgItem(conditions, kIdcPath);
        Type(edit, "C:\\no such folder\\out.xml");
        PressKey(edit, kVkF8);
        folder = AnswerMessageBox(component, kIdOk);
        Settle(conditions);
        note("folder refused");
        Type(edit, out);
        PressKey(edit, kVkF8);
    });
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.host_lines, WindowHears(1, 0));
    EXPECT_EQ(host_states, (std::vector<std::string>{"individual refused", "selection closed",
                                                     "folder refused"}));
    EXPECT_EQ(individual.text, kIndividual);
    EXPECT_EQ(individual.root_owner, host_window);
    EXPECT_EQ(folder.text, "存在しないﾌｫﾙﾀﾞｰが指定されました。");
    EXPECT_EQ(folder.root_owner, host_window);
    EXPECT_EQ(platform::ReadFile(out).value_or("").rfind("<?xml", 0), 0u);
}

// --- pictures of real runs, for the manual --------------------------------------------------

// A data set of many assets (one straight-line asset over and over), so that an export takes
// long enough for its progress window to be seen.
void WriteLargeDataSet(const std::string& path, const char* data_id, int assets) {
    std::string json =
        std::string("{\"data_id\": \"") + data_id +
        "\", \"company_name\": \"株式会社おおぞら農場\", \"business_form\": 1, "
        "\"period_from\": 20230401, \"period_to\": 20240331, \"kind_names\": "
        "[\"建物\", \"建物附属設備\", \"構築物\", \"\", \"機械装置\", \"\", "
        "\"車両運搬具\", \"器具備品\", \"繰延資産\", \"\", \"\", \"\"], \"assets\": [";
    for (int i = 1; i <= assets; ++i) {
        json += std::string(i > 1 ? ",\n" : "\n") + "{\"name\": \"農機具格納庫 第" +
                std::to_string(i) +
                "号\", \"kind_no\": 0, \"acquire_date\": 20150901, \"method\": 1, "
                "\"life_years\": 31, \"rate\": 0.033, \"cost\": 12000000, "
                "\"opening_book_value\": 8997000, \"months_used\": 12, \"depreciation\": 396000, "
                "\"closing_book_value\": 8601000, \"new_method_flag\": 1}";
    }
    json += "]}\n";
    const Handle file(
        ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(file.value, json.data(), static_cast<DWORD>(json.size()), &written, nullptr);
}

// With KAV_SCREENSHOT_DIR set (tests/win32/screenshots.sh runs this in a Wine virtual desktop
// of its own) leaves BMP pictures of a new user's runs there: the data-set selection, the
// conditions dialog of K1 with the proposed name, the save dialog, the progress window of a
// real export and the closing message of a run that was not launched.
TEST_F(HostRunTest, Screenshots) {
    const std::optional<std::string> pictures = platform::GetEnvNonEmpty("KAV_SCREENSHOT_DIR");
    if (!pictures) {
        GTEST_SKIP() << "KAV_SCREENSHOT_DIR is not set";
    }
    Import("K2");
    Import("K3");
    Import("P1");
    const std::string large = folder_ + "\\L1.json";
    WriteLargeDataSet(large, "L1", 60000);
    ASSERT_EQ(RunProgram(kKavjet + "import \"" + db_ + "\" \"" + large + "\""), 0);
    ::DeleteFileA(large.c_str());
    const NoSettingsFile no_settings;
    std::vector<std::string> taken;
    const auto shoot = [&](HWND window, const char* name) {
        Settle(window);
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::Sleep(400);
        if (SaveScreen(*pictures + "\\" + name + ".bmp")) {
            taken.push_back(name);
        }
    };

    std::string proposed;
    RunHost({}, [&](DWORD component, HWND) {
        HWND select = WaitForDialog(component, "データ選択");
        if (select == nullptr) {
            return;
        }
        shoot(select, "select");
        PressKey(::GetDlgItem(select, 100), kVkReturn);
        HWND conditions = WaitForDialog(component, kConditionsCaption);
        if (conditions == nullptr) {
            return;
        }
        HWND edit = ::GetDlgItem(conditions, kIdcPath);
        proposed = Text(edit);
        shoot(conditions, "conditions");
        Click(::GetDlgItem(conditions, kIdcBrowse));
        if (HWND save = WaitForDialog(component, "保存ファイルを指定")) {
            shoot(save, "save-dialog");
            ::PostMessageW(save, WM_COMMAND, 2 /* IDCANCEL */, 0);
        }
        Settle(conditions);
        PressKey(edit, kVkEscape);
    });
    EXPECT_EQ(proposed, platform::NativeToUtf8(DocumentsFolder()) +
                            "\\法人税(減価償却用)_株式会社みどり農園_2023.xml");

    const std::string large_out =
        DocumentsFolder() + "\\" +
        platform::Utf8ToNative("法人税(減価償却用)_株式会社おおぞら農場_2023.xml");
    const HostRun export_run = RunHost({}, [&](DWORD component, HWND) {
        HWND conditions = ChooseDataSet(component, 3);  // K1, K2, K3, L1, P1
        if (conditions == nullptr) {
            return;
        }
        PressKey(::GetDlgItem(conditions, kIdcPath), kVkF8);
        // Taken once the count is done and the scan has begun (the bar at 30 or more): the
        // window is drawn, and the component is too busy to be asked to draw it again.
        for (int i = 0; i < 4000; ++i) {
            HWND progress = FindWindowOf(component, L"KavScaleWindow", Wide("集計中"));
            HWND bar =
                progress ? ::FindWindowExW(progress, nullptr, PROGRESS_CLASSW, nullptr) : nullptr;
            DWORD_PTR percent = 0;
            if (bar != nullptr &&
                ::SendMessageTimeoutW(bar, PBM_GETPOS, 0, 0, SMTO_NORMAL, 20, &percent) != 0 &&
                percent >= 30) {
                if (SaveScreen(*pictures + "\\progress.bmp")) {
                    taken.push_back("progress");
                }
                return;
            }
            ::Sleep(2);
        }
    });
    EXPECT_EQ(export_run.status, 0);
    ::DeleteFileA(large_out.c_str());

    // Not launched: the component shows the closing message itself.
    const std::string k1_out =
        DocumentsFolder() + "\\" +
        platform::Utf8ToNative("法人税(減価償却用)_株式会社みどり農園_2023.xml");
    const int unlaunched =
        RunProgram("\"" + kProgDir + "\\kavhjn_g.exe\"", nullptr, [&](DWORD component) {
            HWND conditions = ChooseDataSet(component, 0);
            if (conditions == nullptr) {
                return;
            }
            PressKey(::GetDlgItem(conditions, kIdcPath), kVkF8);
            if (HWND box = WaitForDialog(component, kMessageCaption)) {
                shoot(box, "closing-message");
            }
            AnswerMessageBox(component, kIdOk);
        });
    EXPECT_EQ(unlaunched, 0);
    ::DeleteFileA(k1_out.c_str());
    EXPECT_EQ(taken, (std::vector<std::string>{"select", "conditions", "save-dialog", "progress",
                                               "closing-message"}));
}

}  // namespace
