// Bad input where the behaviour is the whole program's: odd configuration, level and support
// files in a copy of the program folder, and odd output paths in the launch string.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "faults/fault_run.h"
#include "platform/text.h"
#include "support/cp932.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

class InputRunTest : public FaultTest {
protected:
    void SetUp() override {
        MakeSampleDatabase();
        CopyProgramFolder();
    }
};

// Program-folder files with odd content: the run still writes a complete document.
TEST_F(InputRunTest, OddProgramFilesStillGiveACompleteDocument) {
    const std::string name_marker = testing_support::Sjis("[=製品名=]");
    struct Case {
        const char* id;
        const char* file;
        std::string content;
        const char* program_name;  // the PROGRAMNAME leaf expected, UTF-8; null: not checked
    };
    const Case cases[] = {
        {"empty configuration", "kavhjn_g.ini", "", nullptr},
        {"binary configuration", "kavhjn_g.ini", std::string(70000, '\xFE'), nullptr},
        {"configuration without line ends", "kavhjn_g.ini", "[Database]\rAccessWord=XXXX\r",
         nullptr},
        {"binary level file", "ValdoDef.ini", std::string(5000, '\x81'), nullptr},
        {"empty support file", "SUPPORT.INF", "", "ヨルミナ１２"},
        {"control bytes and markup in the product name", "SUPPORT.INF",
         name_marker + "<a&b>\x01\x7F\x81\r\n", "&lt;a&amp;b&gt;???"},
        {"binary support file", "SUPPORT.INF", std::string(40000, '\xFC'), "ヨルミナ１２"},
    };
    const std::string target = dir_.File("out.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string path = prog_ + "/" + c.file;
        const std::string saved = Bytes(path);
        dir_.Write(std::string("prog/") + c.file, c.content);
        fs::remove(target);
        const RunResult run = Host(RunAnswers({}), {"--path", target});
        dir_.Write(std::string("prog/") + c.file, saved);
        EXPECT_EQ(run.Code(), 0) << run.err;
        const std::string doc = Bytes(target);
        std::string why;
        EXPECT_TRUE(IsCompleteDocument(doc, &why)) << why;
        if (c.program_name) {
            const auto leaf = LeafText(doc, "PROGRAMNAME");
            ASSERT_TRUE(leaf);
            EXPECT_EQ(platform::Cp932ToUtf8(*leaf).value_or("?"), c.program_name);
        }
    }
}

// Named pipes that nobody writes to in place of the files a run reads: each reads as empty
// (the defaults apply) instead of waiting for a writer for good.
TEST_F(InputRunTest, PipesInPlaceOfReadFilesDoNotHang) {
    const std::string settings = docs_ + "/Vorlane/DA12/DA12ToVD19_G.env";
    fs::create_directories(docs_ + "/Vorlane/DA12");
    const std::string cases[] = {prog_ + "/ValdoDef.ini", prog_ + "/SUPPORT.INF",
                                 prog_ + "/kavhjn_g.ini", settings};
    const std::string target = dir_.File("out.xml");
    for (const std::string& path : cases) {
        SCOPED_TRACE(path);
        const std::string saved = Bytes(path);
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        const RunResult run = Host(RunAnswers({}), {"--path", target}, std::chrono::seconds(20));
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.Code(), 0) << run.err;
        EXPECT_TRUE(IsCompleteDocument(Bytes(target)));
        fs::remove(path);
        if (path != settings) {
            dir_.Write("prog/" + fs::path(path).filename().string(), saved);
        }
    }
}

// Files that never end (links to /dev/zero) or are far too large in place of the files a run
// reads whole: each read stops at its bound with a message on standard error, the defaults
// apply, and the run goes on; the answers file is the run's own input, so the run stops.
TEST_F(InputRunTest, EndlessFilesInPlaceOfReadFilesStopAtTheirBound) {
    const std::string settings = docs_ + "/Vorlane/DA12/DA12ToVD19_G.env";
    fs::create_directories(docs_ + "/Vorlane/DA12");
    struct Case {
        std::string path;
        const char* said;  // on standard error; null: nothing
    };
    const Case cases[] = {
        {prog_ + "/ValdoDef.ini", "ValdoDef.ini: larger than 1048576 bytes"},
        {prog_ + "/kavhjn_g.ini", "kavhjn_g.ini: larger than 1048576 bytes"},
        {prog_ + "/SUPPORT.INF", nullptr},  // its first 30000 bytes are read, as ever
        {settings, "DA12ToVD19_G.env: not a plain file of this user's"},
    };
    const std::string target = dir_.File("out.xml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string saved = Bytes(c.path);
        fs::remove(c.path);
        fs::create_symlink("/dev/zero", c.path);
        const RunResult run = Host(RunAnswers({}), {"--path", target}, std::chrono::seconds(20));
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.Code(), 0) << run.err;
        EXPECT_TRUE(IsCompleteDocument(Bytes(target)));
        if (c.said != nullptr) {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        }
        fs::remove(c.path);
        if (c.path != settings) {
            dir_.Write("prog/" + fs::path(c.path).filename().string(), saved);
        }
    }
    // The answers file: the run ends before it starts, as with a missing one.
    env_ = {"KAVHJN_SCRIPT=/dev/zero"};
    const RunResult run = Host({}, {}, std::chrono::seconds(20));
    EXPECT_FALSE(run.timed_out);
    EXPECT_NE(run.err.find("/dev/zero: larger than 16777216 bytes"), std::string::npos) << run.err;
    // A data-set file beyond the tool's bound is refused before it is read.
    const std::string huge = dir_.File("huge.json");
    std::ofstream(huge) << "{";
    fs::resize_file(huge, (std::uintmax_t{2} << 30) + 1);  // sparse: costs no disk
    int status = 0;
    const std::string said = Kavjet({"import", db_, huge}, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("huge.json: larger than 2147483648 bytes, not read"), std::string::npos)
        << said;
}

// Output paths of the launch string that hold odd bytes: the dialog refuses them with its
// message, or the file is written under exactly that name.
TEST_F(InputRunTest, OddOutputPathsAreRefusedOrWrittenAsGiven) {
    const std::string out = dir_.File("outputs");
    fs::create_directories(out);
    struct Case {
        const char* id;
        std::string target;
        const char* refusal;  // the dialog's message, null when the file is written
    };
    const Case cases[] = {
        {"a line feed in the name", out + "/a\nb.xml", nullptr},
        {"bytes that are no UTF-8", out + "/\xFF\xFE.xml", nullptr},
        {"blanks around the name", out + "/ spaced .xml", nullptr},
        {"only a folder", out + "/", "ファイル名を指定して下さい。"},
        {"a character Windows refuses", out + "/a*b.xml", "ファイル名を指定して下さい。"},
        {"a path of 100000 bytes", out + "/" + std::string(100000, 'd') + "/x.xml",
         "存在しないﾌｫﾙﾀﾞｰが指定されました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const RunResult run =
            Host(c.refusal ? RefusedPathAnswers() : RunAnswers({}), {"--path", c.target});
        if (c.refusal) {
            EXPECT_EQ(run.Code(), 1) << run.err;
            EXPECT_EQ(run.Messages(), std::vector<std::string>{c.refusal});
        } else {
            EXPECT_EQ(run.Code(), 0) << run.err;
            EXPECT_TRUE(IsCompleteDocument(Bytes(c.target)));
            fs::remove(c.target);
        }
        EXPECT_EQ(Names(out), std::vector<std::string>{}) << "something else was written";
    }
}

}  // namespace
}  // namespace faults
