// The Windows kavbatch.exe of the program folder, run as a process under the system: the
// files of the sample data sets byte for byte as kavhjn_g.exe writes them, the names in the
// system's code page, the exit status and the summary in that code page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kav_version.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "support/temp_dir.h"
#include "support/win32/program_run.h"

#include <shlobj.h>

namespace {

using testing::HasSubstr;
using testing_support::Handle;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WindowsPath;

const std::string kProg = WindowsPath(KAV_PROG_DIR);

struct Ran {
    int status = -1;
    std::string out;  // standard output and standard error
};

// Runs a command line (in the system's code page) to its end, its output into a file of folder.
Ran RunLine(const std::string& command_line, const std::string& folder) {
    Ran ran;
    const std::string out_path = folder + "\\run.out";
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
    {
        const Handle out(::CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ran.status = RunProgram(platform::NativeToUtf8(command_line), out.value, {}, out.value);
    }
    EXPECT_NE(ran.status, -1) << "did not start or end: " << command_line;
    ran.out = platform::ReadFile(out_path).value_or("");
    return ran;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

TEST(KavbatchWindowsProgram, WritesTheComponentsFilesUnderTheNamesItProposes) {
    // Runs of the component hold its real markers: the test processes take turns.
    const Handle turn(::CreateMutexA(nullptr, 0, "kavhjn-win32-host-runs"));
    ::WaitForSingleObject(turn.value, INFINITE);
    TempDir dir;
    const std::string db = dir.File("books.db");
    const std::string kavjet = Quoted(kProg + "\\kavjet.exe");
    ASSERT_EQ(RunLine(kavjet + " create " + Quoted(db), dir.path()).status, 0);
    const std::string samples = WindowsPath(KAV_SOURCE_DIR "/data/sample");
    // K3 under a key of this run's own: the component proposes a path remembered for a key
    // (the Wine prefix keeps the settings file of earlier runs), and only a key never used
    // before gets the default path.
    const std::string fresh_id = "K3-" + std::to_string(::GetCurrentProcessId());
    std::string k3 = platform::ReadFile(samples + "\\K3.json").value_or("");
    const std::size_t key = k3.find("\"K3\"");
    ASSERT_NE(key, std::string::npos);
    k3.replace(key, 4, "\"" + fresh_id + "\"");
    const std::string k3_file = dir.Write("K3.json", k3);
    ASSERT_EQ(RunLine(kavjet + " import " + Quoted(db) + " " + Quoted(samples + "\\K1.json") + " " +
                          Quoted(k3_file) + " " + Quoted(samples + "\\P1.json"),
                      dir.path())
                  .status,
              0);

    const std::string out = dir.File("out");
    const Ran batch =
        RunLine(Quoted(kProg + "\\kavbatch.exe") + " " + Quoted(db) + " " + Quoted(out) +
                    " --jobs 2 --summary " + Quoted(dir.File("summary.csv")),
                dir.path());
    EXPECT_EQ(batch.status, 1) << batch.out;  // P1 skipped
    EXPECT_THAT(batch.out, HasSubstr(platform::Utf8ToNative("出力 2件、スキップ 1件、失敗 0件")));
    const auto summary = platform::ReadFile(dir.File("summary.csv"));
    ASSERT_TRUE(summary.has_value());
    EXPECT_THAT(*summary, HasSubstr(fresh_id + ",株式会社ｱｵﾊﾞ牧場,"));  // UTF-8 in any code page

    ::SetEnvironmentVariableA("KAVHJN_UI", "script");
    ::SetEnvironmentVariableA("KAVHJN_DB", db.c_str());
    // K1 to a path typed in; K3 to the one the conditions dialog proposes, accepted as it
    // stands: the documents folder and the name in the system's code page.
    char documents[MAX_PATH] = {};
    ASSERT_EQ(::SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, documents), S_OK);
    struct Case {
        std::string id;
        const char* name;  // UTF-8
        bool typed;
    } const cases[] = {
        {"K1", "法人税(減価償却用)_株式会社みどり農園_2023.xml", true},
        {fresh_id, "法人税(減価償却用)_株式会社ｱｵﾊﾞ牧場_2023.xml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string native_name = platform::Utf8ToNative(c.name);
        const std::string written =
            c.typed ? dir.File(c.id + ".xml") : platform::JoinPath(documents, native_name);
        ::DeleteFileA(written.c_str());
        const std::string edit = c.typed ? "edit " + platform::NativeToUtf8(written) + "\n" : "";
        const std::string script =
            dir.Write("answers", "select " + c.id + "\n" + edit + "execute\nok\n");
        ::SetEnvironmentVariableA("KAVHJN_SCRIPT", script.c_str());
        EXPECT_EQ(RunLine(Quoted(kProg + "\\kavhjn_g.exe"), dir.path()).status, 0);
        const auto component = platform::ReadFile(written);
        const auto batched = platform::ReadFile(platform::JoinPath(out, native_name));
        ::DeleteFileA(written.c_str());
        ASSERT_TRUE(component.has_value()) << "the component wrote no " << c.name;
        ASSERT_TRUE(batched.has_value()) << "no file under the proposed name";
        EXPECT_FALSE(component->empty());
        EXPECT_TRUE(*component == *batched) << "the files differ";
    }
    for (const char* name : {"KAVHJN_UI", "KAVHJN_DB", "KAVHJN_SCRIPT"}) {
        ::SetEnvironmentVariableA(name, nullptr);
    }
    EXPECT_THAT(RunLine(Quoted(kProg + "\\kavbatch.exe") + " --version", dir.path()).out,
                HasSubstr(std::string("kavbatch ") + kav::kVersion));
    ::ReleaseMutex(turn.value);
}

}  // namespace
