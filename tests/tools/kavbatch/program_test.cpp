// The built kavbatch of the program folder against the component itself: the files of every
// sample data set byte for byte as the component writes them when the user accepts the name
// its conditions dialog proposes, the exit status and the summary on standard output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "support/private_runtime.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;
using testing_support::ScopedEnv;
using testing_support::TempDir;

const std::string kProg = KAV_PROG_DIR;

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

struct Ran {
    int status = -1;
    std::string out;
};

Ran Shell(const std::string& command) {
    Ran ran;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << command;
        return ran;
    }
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        ran.out.append(buffer, n);
    }
    const int status = ::pclose(pipe);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

TEST(KavbatchProgram, WritesTheComponentsFilesUnderTheNamesItProposes) {
    const testing_support::PrivateRuntime runtime;
    TempDir dir;
    const std::string db = dir.File("books.db");
    const std::string docs = dir.File("docs");
    ASSERT_EQ(Shell(Quote(kProg + "/kavjet") + " create " + Quote(db) + " >/dev/null").status, 0);
    ASSERT_EQ(Shell(Quote(kProg + "/kavjet") + " import " + Quote(db) + " " +
                    Quote(KAV_SOURCE_DIR "/data/sample") + "/*.json >/dev/null")
                  .status,
              0);
    ASSERT_TRUE(platform::CreateDirectories(docs));

    // The component: the data set chosen, the proposed path accepted as it stands.
    const ScopedEnv ui("KAVHJN_UI", "script");
    const ScopedEnv database("KAVHJN_DB", db);
    const ScopedEnv documents("XDG_DOCUMENTS_DIR", docs);
    const ScopedEnv home("HOME", dir.path());
    for (const char* id : {"K1", "K2", "K3"}) {
        const std::string script =
            dir.Write("answers", std::string("select ") + id + "\nexecute\nok\n");
        const ScopedEnv answers("KAVHJN_SCRIPT", script);
        ASSERT_EQ(Shell(Quote(kProg + "/kavhjn_g") + " </dev/null").status, 0) << id;
    }

    // The batch, from another directory with relative paths.
    const std::string out = dir.File("out");
    const Ran batch = Shell("cd " + Quote(dir.path()) + " && " + Quote(kProg + "/kavbatch") +
                            " books.db out --jobs 2 2>&1");
    EXPECT_EQ(batch.status, 1) << batch.out;  // P1 is an individual proprietor's: skipped
    for (const char* name : {"法人税(減価償却用)_株式会社みどり農園_2023.xml",
                             "法人税(減価償却用)_農事組合法人ひかり_2023.xml",
                             "法人税(減価償却用)_株式会社ｱｵﾊﾞ牧場_2023.xml"}) {
        SCOPED_TRACE(name);
        const auto component = platform::ReadFile(docs + "/" + name);
        const auto batched = platform::ReadFile(out + "/" + name);
        ASSERT_TRUE(component && batched);
        EXPECT_FALSE(component->empty());
        EXPECT_TRUE(*component == *batched) << "the files differ";
        EXPECT_THAT(batch.out, HasSubstr(out + "/" + name));
    }
    EXPECT_THAT(batch.out, HasSubstr("P1  やまだ農園　山田一郎  2023/01/01～2023/12/31  スキップ"));
    EXPECT_THAT(batch.out, HasSubstr("出力 3件、スキップ 1件、失敗 0件"));
    // No progress bar where standard error is no terminal.
    EXPECT_THAT(batch.out, testing::Not(HasSubstr("[#")));
}

}  // namespace
