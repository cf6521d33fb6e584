// The command-line tools of the program folder on a Japanese Windows: started with Japanese
// file names on the (wide) command line, writing UTF-8 to a pipe or a file, and to a console
// in its code page, so that what the console shows is the text itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "support/win32/program_run.h"
#include "win32/window_driver.h"

namespace {

using namespace win32_driver;
using testing_support::Handle;
using testing_support::RunProgram;
using testing_support::WindowsPath;

const std::string kProgDir = WindowsPath(KAV_PROG_DIR);
const std::string kSample = WindowsPath(KAV_SOURCE_DIR "/data/sample/K1.json");
const std::string kGolden = WindowsPath(KAV_SOURCE_DIR "/tests/xmlout/golden/sample_K1.xml");

// A folder of the test's own with a Japanese name, holding K1's data-set file and document
// under Japanese names; paths in UTF-8, as a user types them.
class ConsoleTools : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, temp);
        // Short: the console test's lines are to fit its 80 columns.
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string parent =
            Utf8(temp) + "kav" + std::to_string(::GetCurrentProcessId()) + "-" + test.substr(0, 8);
        folder_ = parent + "\\帳簿";
        ::CreateDirectoryW(Wide(parent).c_str(), nullptr);
        ASSERT_TRUE(::CreateDirectoryW(Wide(folder_).c_str(), nullptr));
        ASSERT_TRUE(::CopyFileW(Wide(kSample).c_str(), Wide(File("みどり農園.json")).c_str(), 1));
        ASSERT_TRUE(::CopyFileW(Wide(kGolden).c_str(), Wide(File("みどり農園.xml")).c_str(), 1));
    }
    void TearDown() override {
        for (const char* name :
             {"みどり農園.json", "みどり農園.xml", "帳簿.db", "報告.html", "out.txt"}) {
            ::DeleteFileW(Wide(File(name)).c_str());
        }
        ::RemoveDirectoryW(Wide(folder_).c_str());
        const std::size_t parent = folder_.rfind('\\');
        ::RemoveDirectoryW(Wide(folder_.substr(0, parent)).c_str());
    }

    std::string File(const std::string& name) const { return folder_ + "\\" + name; }

    // Runs the program folder's tool with the arguments (each quoted) and its standard output
    // to a file; that output, or "<status N>" when it did not succeed.
    std::string Run(const char* tool, const std::vector<std::string>& args) {
        std::string line = "\"" + kProgDir + "\\" + tool + "\"";
        for (const std::string& arg : args) {
            line += " \"" + arg + "\"";
        }
        const std::wstring out = Wide(File("out.txt"));
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, 1};
        int status = -1;
        {
            const Handle output(::CreateFileW(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                              CREATE_ALWAYS, 0, nullptr));
            status = RunProgram(line, output.value);
        }
        const std::string bytes =
            platform::ReadFile(platform::Utf8ToNative(File("out.txt"))).value_or("<no output>");
        return status == 0 ? bytes : "<status " + std::to_string(status) + "> " + bytes;
    }

    std::string folder_;
};

TEST_F(ConsoleTools, JapaneseNamesArriveWholeAndThePipeGetsUtf8) {
    const std::string db = File("帳簿.db");
    const std::string xml = File("みどり農園.xml");
    const std::string html = File("報告.html");
    struct Case {
        const char* tool;
        std::vector<std::string> args;
        std::string out;  // UTF-8, lines ended by CR LF
    };
    const Case cases[] = {
        {"kavjet.exe", {"create", db}, "created " + db + "\r\n"},
        {"kavjet.exe",
         {"import", db, File("みどり農園.json")},
         "imported K1 (株式会社みどり農園): 23 assets\r\n"},
        {"kavjet.exe", {"check", xml}, xml + ": valid\r\n"},
        {"kavreport.exe", {xml, "-o", html}, html + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(Run(c.tool, c.args), c.out);
    }
    const std::string report = platform::ReadFile(platform::Utf8ToNative(html)).value_or("");
    EXPECT_NE(report.find("株式会社みどり農園"), std::string::npos);
}

// The text a console shows in its first lines, as characters.
std::string ConsoleText(HANDLE console, int lines) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console, &info)) {
        return "<no console>";
    }
    std::string text;
    for (SHORT y = 0; y < lines; ++y) {
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(console, row.data(), info.dwSize.X, COORD{0, y}, &read);
        row.resize(read);
        while (!row.empty() && row.back() == L' ') {
            row.pop_back();
        }
        text += Utf8(row) + "\n";
    }
    return text;
}

TEST_F(ConsoleTools, AConsoleShowsTheTextInItsCodePage) {
    ASSERT_EQ(Run("kavjet.exe", {"create", File("帳簿.db")}).rfind("created", 0), 0u);
    // A console of the test's own, which the tool writes to as its standard output.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, 1};
    const Handle console(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                       0, nullptr));
    ASSERT_NE(console.value, INVALID_HANDLE_VALUE);
    const std::string kavjet = "\"" + kProgDir + "\\kavjet.exe\" ";
    const int checked =
        RunProgram(kavjet + "check \"" + File("みどり農園.xml") + "\"", console.value);
    const int imported = RunProgram(
        kavjet + "import \"" + File("帳簿.db") + "\" \"" + File("みどり農園.json") + "\"",
        console.value);
    const UINT code_page = ::GetConsoleOutputCP();
    const std::string shown = ConsoleText(console.value, 3);
    ::FreeConsole();
    EXPECT_EQ(checked, 0);
    EXPECT_EQ(imported, 0);
    EXPECT_EQ(code_page, 932u);
    EXPECT_EQ(shown,
              File("みどり農園.xml") + ": valid\nimported K1 (株式会社みどり農園): 23 assets\n\n");
}

}  // namespace
