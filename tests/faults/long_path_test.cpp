// A program folder and database whose paths are long in UTF-8 but within the limits as the
// Windows program measures them (characters, or CP932 bytes where a buffer holds them): the
// whole run works from there.
#include <gtest/gtest.h>

#include <filesystem>

#include "faults/fault_run.h"
#include "platform/text.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

class LongPathTest : public FaultTest {};

// A program folder with 90 kanji (270 UTF-8 bytes, 180 CP932; in two names, as one name
// holds at most 255 bytes here) holding the database too.
TEST_F(LongPathTest, ProgramFolderOfNinetyKanjiRuns) {
    std::string name;
    for (int i = 0; i < 45; ++i) {
        name += "農";
    }
    const std::string folder = dir_.File(name + "/" + name);
    fs::create_directories(fs::path(folder).parent_path());
    fs::copy(kProg, folder, fs::copy_options::recursive);
    fs::remove(folder + "/accounting.db");
    prog_ = folder;
    db_ = folder + "/accounting.db";
    ASSERT_LE(platform::Utf8Length(folder), 255u);
    ASSERT_LT(platform::Cp932Length(db_), 260u);
    ASSERT_GT(db_.size(), 260u);
    MakeSampleDatabase();
    const std::string target = folder + "/out.xml";
    const RunResult r = Host(RunAnswers({}), {"--path", target});
    EXPECT_EQ(r.Code(), 0) << r.err << testing::PrintToString(r.Messages());
    EXPECT_TRUE(IsCompleteDocument(Bytes(target)));
}

}  // namespace
}  // namespace faults
