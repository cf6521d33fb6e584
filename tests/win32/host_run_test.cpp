// The Windows program folder run as a user runs it: DA12.EXE starts the component with its
// window's handle, and the test answers the component's real dialogs and message boxes
// through the window system, then checks what the host window saw and the file written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog/set_hjn_g_dlg.h"
#include "platform/files.h"
#include "platform/win32/windows_api.h"
#include "win32/window_driver.h"

#include <tlhelp32.h>

namespace {

using namespace win32_driver;

// A folder of the build (a Linux path) as the Windows programs see it: on drive Z:.
std::string WindowsPath(std::string_view linux_path) {
    std::string path = "Z:";
    for (const char c : linux_path) {
        path += c == '/' ? '\\' : c;
    }
    return path;
}

const std::string kProgDir = WindowsPath(KAV_PROG_DIR);
const std::string kSampleDir = WindowsPath(KAV_SOURCE_DIR "/data/sample");

struct Handle {
    explicit Handle(HANDLE handle = nullptr) : value(handle) {}
    ~Handle() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE value;
};

// Runs a command line to its end; its exit status, or -1 when it did not start or end within
// 30 seconds. Its standard output goes to output when given.
int RunProgram(std::string command_line, HANDLE output = nullptr,
               PROCESS_INFORMATION* started = nullptr,
               const std::function<void(DWORD)>& while_running = {}) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION child{};
    if (!::CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, 1, 0, nullptr, nullptr,
                          &startup, &child)) {
        return -1;
    }
    const Handle process(child.hProcess);
    const Handle thread(child.hThread);
    if (started != nullptr) {
        *started = child;
    }
    if (while_running) {
        while_running(child.dwProcessId);
    }
    if (::WaitForSingleObject(child.hProcess, 30000) != WAIT_OBJECT_0) {
        ::TerminateProcess(child.hProcess, 99);
        return -1;
    }
    DWORD status = 0;
    ::GetExitCodeProcess(child.hProcess, &status);
    return static_cast<int>(status);
}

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
        const std::string kavjet = "\"" + kProgDir + "\\kavjet.exe\" ";
        ASSERT_EQ(RunProgram(kavjet + "create \"" + db_ + "\""), 0);
        ASSERT_EQ(RunProgram(kavjet + "import \"" + db_ + "\" \"" + kSampleDir + "\\K1.json\""), 0);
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
            run.status = RunProgram("\"" + kProgDir + "\\DA12.EXE\" " + options, output.value,
                                    nullptr, [&](DWORD host_process) {
                                        if (!user) {
                                            return;
                                        }
                                        component = ChildOf(host_process);
                                        user(component, FindWindowOf(host_process, L"KavHostWindow",
                                                                     Wide("ヨルミナ１２"), true));
                                    });
        }
        // A component left waiting by a failed test must not hold the markers for the next.
        if (const Handle left(::OpenProcess(PROCESS_TERMINATE, 0, component)); left.value) {
            ::TerminateProcess(left.value, 99);
        }
        run.host_lines = Lines(platform::ReadFile(host_file).value_or(""));
        return run;
    }

    // The conditions dialog of the component, with the first data set chosen in the
    // selection dialog.
    static HWND ChooseFirstDataSet(DWORD component) {
        HWND select = WaitForDialog(component, "データ選択");
        if (select == nullptr) {
            ADD_FAILURE() << "the selection dialog did not appear";
            return nullptr;
        }
        PressKey(::GetDlgItem(select, 100), kVkReturn);  // the first row is preset
        HWND conditions = WaitForDialog(component, kConditionsCaption);
        if (conditions == nullptr) {
            ADD_FAILURE() << "the conditions dialog did not appear";
        }
        return conditions;
    }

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
    EXPECT_EQ(run.host_lines,
              (std::vector<std::string>{"disable", "foreground", "enable", "post 33000 1 0"}));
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
    EXPECT_EQ(run.host_lines.back(), "post 33000 1 1");
    EXPECT_EQ(refusal.caption, kMessageCaption);
    EXPECT_EQ(refusal.text, "存在しないﾌｫﾙﾀﾞｰが指定されました。");
    EXPECT_EQ(refusal.owner, dialog_window);
}

TEST_F(HostRunTest, AnExistingFileIsReplacedOnlyAfterYes) {
    const std::string out = folder_ + "\\out.xml";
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
        Type(edit, out);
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

}  // namespace
