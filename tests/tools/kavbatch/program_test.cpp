// The built kavbatch of the program folder against the component itself: the files of every
// sample data set byte for byte as the component writes them when the user accepts the name
// its conditions dialog proposes, the exit status and the summary on standard output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/posix/program_run.h"
#include "support/private_runtime.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing_support::kProg;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// Every sample data set file, in name order.
std::vector<std::string> SampleDataSets() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(KAV_SOURCE_DIR "/data/sample")) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(KavbatchProgram, WritesTheComponentsFilesUnderTheNamesItProposes) {
    const testing_support::PrivateRuntime runtime;
    TempDir dir;
    const std::string db = dir.File("books.db");
    const std::string docs = dir.File("docs");
    const std::string out_file = dir.File("run.out");
    const std::string err_file = dir.File("run.err");
    ASSERT_EQ(RunProgram({kProg + "/kavjet", "create", db}, {}, out_file, err_file).status, 0);
    std::vector<std::string> import = {kProg + "/kavjet", "import", db};
    for (const std::string& file : SampleDataSets()) {
        import.push_back(file);
    }
    ASSERT_EQ(RunProgram(import, {}, out_file, err_file).status, 0);
    ASSERT_TRUE(platform::CreateDirectories(docs));

    // The component: the data set chosen, the proposed path accepted as it stands.
    const std::vector<std::string> user = {"KAVHJN_DB=" + db, "XDG_DOCUMENTS_DIR=" + docs,
                                           "HOME=" + dir.path()};
    for (const char* id : {"K1", "K2", "K3"}) {
        const RunResult run = testing_support::RunScripted(
            {kProg + "/kavhjn_g"}, {std::string("select ") + id, "execute", "ok"}, user,
            {dir.File("component")});
        ASSERT_EQ(run.status, 0) << id << "\n" << run.err;
    }

    // The batch, from another directory with relative paths.
    const std::string out = dir.File("out");
    const RunResult run = RunProgram({kProg + "/kavbatch", "books.db", "out", "--jobs", "2"}, user,
                                     out_file, err_file, dir.path());
    const std::string batch = run.out + run.err;
    EXPECT_EQ(run.status, 1) << batch;  // P1 is an individual proprietor's: skipped
    for (const char* name : {"法人税(減価償却用)_株式会社みどり農園_2023.xml",
                             "法人税(減価償却用)_農事組合法人ひかり_2023.xml",
                             "法人税(減価償却用)_株式会社ｱｵﾊﾞ牧場_2023.xml"}) {
        SCOPED_TRACE(name);
        const auto component = platform::ReadFile(docs + "/" + name);
        const auto batched = platform::ReadFile(out + "/" + name);
        ASSERT_TRUE(component && batched);
        EXPECT_FALSE(component->empty());
        EXPECT_TRUE(*component == *batched) << "the files differ";
        EXPECT_THAT(batch, HasSubstr(out + "/" + name));
    }
    EXPECT_THAT(batch, HasSubstr("P1  やまだ農園　山田一郎  2023/01/01～2023/12/31  スキップ"));
    EXPECT_THAT(batch, HasSubstr("出力 3件、スキップ 1件、失敗 0件"));
    // No progress bar where standard error is no terminal.
    EXPECT_THAT(batch, testing::Not(HasSubstr("[#")));
}

}  // namespace
