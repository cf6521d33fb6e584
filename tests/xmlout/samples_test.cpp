// The sample data sets end to end: each imported from its data-set file into a real
// accounting database, aggregated by the real aggregator and written by the real writer,
// then compared byte for byte with its golden interchange file.
#include <gtest/gtest.h>

#include <filesystem>

#include "aggregate/kavhjn_g_kai.h"
#include "kavjet/dataset_json.h"
#include "platform/files.h"
#include "support/current_directory.h"
#include "support/fake_ui.h"
#include "support/host_objects.h"
#include "support/temp_dir.h"
#include "support/test_db.h"
#include "writer_support.h"

namespace {

class SampleExport : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleExport, MatchesItsGoldenFile) {
    const std::string id = GetParam();
    testing_support::TempDir dir;
    const kavjet::ParseResult parsed =
        kavjet::ReadDataSetFile(testing_support::SourcePath("data/sample/" + id + ".json"));
    ASSERT_TRUE(parsed.ok()) << parsed.errors.front();
    const std::string db = dir.File("accounting.db");
    ASSERT_TRUE(
        testing_support::MakeTestDatabase(db, {{parsed.file->data_set, parsed.file->assets}}));

    // The run's current directory holds the installation's SUPPORT.INF, as the program
    // folder does.
    std::filesystem::copy_file(std::string(KAV_PROG_DIR) + "/SUPPORT.INF", dir.File("SUPPORT.INF"));
    const testing_support::ScopedCurrentDirectory in_dir(dir.path());
    ASSERT_TRUE(in_dir.ok());
    {
        testing_support::ScopedHostObjects host(db, id);
        testing_support::ScopedFakeUi ui;
        const std::string out = dir.File(id + ".xml");
        CKavHjn_G_Kai kai(platform::kNoWindow);
        ASSERT_EQ(kai.SetCondition(out, 1), 1);
        ASSERT_EQ(kai.Execute(platform::kNoWindow), 1);
        EXPECT_TRUE(ui.ui().messages.empty()) << "a successful run shows no message";

        const auto bytes = platform::ReadFile(out);
        ASSERT_TRUE(bytes.has_value());
        xmlout_test::ExpectGolden("sample_" + id + ".xml", *bytes);
        EXPECT_NE(xmlout_test::Parse(*bytes), nullptr);
        EXPECT_TRUE(xmlout_test::XmllintWellFormed(out));
    }
}

INSTANTIATE_TEST_SUITE_P(DataSets, SampleExport, ::testing::Values("K1", "K2", "K3"));

}  // namespace
