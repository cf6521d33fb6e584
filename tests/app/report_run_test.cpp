// Whole runs with the schedule report asked for in the configuration ([Output] Report=1): the
// report beside the interchange file, and the export unharmed when the report cannot be
// written. Every interchange file written here is checked against the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/private_runtime.h"
#include "app/schedule_report.h"
#include "kavreport/report.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;

class ReportRun : public testing::Test {
protected:
    void SetUp() override {
        const std::string kavjet = std::string(KAV_PROG_DIR) + "/kavjet";
        const std::string command = "'" + kavjet + "' create '" + db_ + "' >/dev/null && '" +
                                    kavjet + "' import '" + db_ + "' '" + KAV_SOURCE_DIR +
                                    "/data/sample/K1.json' >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        fs::copy(KAV_PROG_DIR, prog_, fs::copy_options::recursive);
    }

    // Sets the delivered configuration's [Output] Report value.
    void AskForReport(const std::string& value) const {
        const std::string ini = prog_ + "/kavhjn_g.ini";
        std::string text = platform::ReadFile(ini).value_or("");
        const std::size_t at = text.find("\nReport=");
        ASSERT_NE(at, std::string::npos) << "the delivered kavhjn_g.ini has no Report key";
        text.replace(at, text.find('\n', at + 1) - at, "\nReport=" + value);
        std::ofstream(ini, std::ios::binary | std::ios::trunc) << text;
    }

    // One launched run through the host stand-in, exporting K1 to out_; the host's last line.
    std::string Export() {
        const std::string script = dir_.Write("script.txt", "select K1\nexecute\n");
        ScopedEnv ui("KAVHJN_UI", "script");
        ScopedEnv answers("KAVHJN_SCRIPT", script);
        ScopedEnv db("KAVHJN_DB", db_);
        ScopedEnv transcript("KAVHJN_TRANSCRIPT", std::nullopt);
        ScopedEnv edition("KAVHJN_EDITION", std::nullopt);
        ScopedEnv documents("XDG_DOCUMENTS_DIR", dir_.File("documents"));  // the settings file
        const std::string out = dir_.File("host.txt");
        const std::string command = "'" + prog_ + "/DA12.EXE' --path '" + out_ + "' >'" + out +
                                    "' 2>'" + dir_.File("err") + "'";
        std::system(command.c_str());
        std::string host = platform::ReadFile(out).value_or("");
        while (!host.empty() && host.back() == '\n') {
            host.pop_back();
        }
        return host.substr(host.rfind('\n') + 1);
    }

    void ExpectValidExport() const {
        const auto xml = platform::ReadFile(out_);
        ASSERT_TRUE(xml.has_value()) << "no interchange file";
        const kavschema::InterchangeSchema schema;
        for (const kavschema::Problem& p : schema.Check(*xml)) {
            ADD_FAILURE() << kavschema::Describe(p);
        }
    }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(out_folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testing_support::PrivateRuntime runtime_;
    testing_support::TempDir dir_;
    std::string db_ = dir_.File("books.db");
    std::string prog_ = dir_.File("prog");
    std::string out_folder_ = dir_.File("docs");
    std::string out_ = out_folder_ + "/K1.xml";
};

TEST_F(ReportRun, ReportBesideTheExportWhenAsked) {
    fs::create_directory(out_folder_);
    AskForReport("1");
    EXPECT_EQ(Export(), "post 33000 1 0");
    ExpectValidExport();
    EXPECT_EQ(app::ReportPathFor(out_), out_ + ".html");
    const auto html = platform::ReadFile(out_ + ".html");
    ASSERT_TRUE(html.has_value()) << "no report";
    EXPECT_EQ(*html, kavreport::MakeReport(platform::ReadFile(out_).value_or("")).html);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"K1.xml", "K1.xml.html"}));
}

TEST_F(ReportRun, NoReportUnlessAsked) {
    for (const char* value : {"", "0", "yes"}) {
        SCOPED_TRACE(value);
        fs::remove_all(out_folder_);
        fs::create_directory(out_folder_);
        AskForReport(value);
        EXPECT_EQ(Export(), "post 33000 1 0");
        ExpectValidExport();
        EXPECT_EQ(Entries(), (std::vector<std::string>{"K1.xml"}));
    }
}

TEST_F(ReportRun, ReportThatCannotBeWrittenLeavesTheExportAsItIs) {
    // A folder where the report would go: it cannot be replaced by a file.
    fs::create_directories(out_folder_ + "/K1.xml.html");
    AskForReport("1");
    EXPECT_EQ(Export(), "post 33000 1 0");
    ExpectValidExport();
    EXPECT_TRUE(fs::is_directory(out_folder_ + "/K1.xml.html"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"K1.xml", "K1.xml.html"}));
}

}  // namespace
