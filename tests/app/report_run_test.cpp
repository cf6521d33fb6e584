// Whole runs with the schedule report asked for in the configuration ([Output] Report=1): the
// report beside the interchange file, and the export unharmed when the report cannot be
// written. Every interchange file written here is checked against the schema.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/schedule_report.h"
#include "kavreport/report.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "support/launch_strings.h"
#include "support/posix/program_run.h"
#include "support/private_runtime.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::kProg;
using testing_support::RunFiles;
using testing_support::RunResult;

class ReportRun : public testing::Test {
protected:
    void SetUp() override {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"create", db_},
              std::vector<std::string>{"import", db_, KAV_SOURCE_DIR "/data/sample/K1.json"}}) {
            std::vector<std::string> argv = {kProg + "/kavjet"};
            argv.insert(argv.end(), args.begin(), args.end());
            const RunResult run = testing_support::RunProgram(argv, {}, dir_.File("kavjet.out"),
                                                              dir_.File("kavjet.err"));
            ASSERT_EQ(run.status, 0) << run.err;
        }
        fs::copy(kProg, prog_, fs::copy_options::recursive);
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

    // Runs program (a path) with args and the answers, its files those of files.
    RunResult Run(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& answers, const RunFiles& files) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        // The settings file goes into the documents folder.
        return testing_support::RunScripted(
            argv, answers,
            {"KAVHJN_DB=" + db_, "KAVHJN_EDITION", "XDG_DOCUMENTS_DIR=" + dir_.File("documents")},
            files);
    }

    // One launched run through the host stand-in, exporting K1 to out_; the host's last line.
    std::string Export() {
        std::vector<std::string> host =
            Run(prog_ + "/DA12.EXE", {"--path", out_}, {"select K1", "execute"}, export_).host;
        while (!host.empty() && host.back().empty()) {
            host.pop_back();
        }
        return host.empty() ? "" : host.back();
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
    testing_support::RunFiles export_{dir_.File("export")};  // the files of Export()
    std::string db_ = dir_.File("books.db");
    std::string prog_ = dir_.File("prog");
    std::string out_folder_ = dir_.File("docs");
    std::string out_ = out_folder_ + "/K1.xml";
};

TEST_F(ReportRun, ReportBesideTheExportWhenAsked) {
    fs::create_directory(out_folder_);
    AskForReport("1");
    EXPECT_EQ(Export(), testing_support::launch::EndMessageLine(1, 0));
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
        EXPECT_EQ(Export(), testing_support::launch::EndMessageLine(1, 0));
        ExpectValidExport();
        EXPECT_EQ(Entries(), (std::vector<std::string>{"K1.xml"}));
    }
}

TEST_F(ReportRun, ReportThatCannotBeWrittenLeavesTheExportAsItIs) {
    // A folder where the report would go: it cannot be replaced by a file.
    fs::create_directories(out_folder_ + "/K1.xml.html");
    AskForReport("1");
    EXPECT_EQ(Export(), testing_support::launch::EndMessageLine(1, 0));
    ExpectValidExport();
    EXPECT_TRUE(fs::is_directory(out_folder_ + "/K1.xml.html"));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"K1.xml", "K1.xml.html"}));
}

// A report that cannot be made (here: the earlier report is read-only, so it cannot be
// replaced) leaves no report of an earlier export beside the new one: the earlier page is
// removed, the export's result stands, standard error says so, and an unlaunched run's closing
// message adds a note. Before, the old page stayed as if it showed the new export.
TEST_F(ReportRun, AReportThatCannotBeMadeLeavesNoOldReportBesideTheExport) {
    AskForReport("1");
    const std::string old_report = out_ + ".html";
    const auto plant_old_report = [&] {
        fs::remove_all(out_folder_);
        fs::create_directory(out_folder_);
        std::ofstream(old_report) << "<html>the report of an earlier export</html>";
        fs::permissions(old_report, fs::perms::owner_read | fs::perms::group_read);
    };

    plant_old_report();
    EXPECT_EQ(Export(), testing_support::launch::EndMessageLine(1, 0));
    ExpectValidExport();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"K1.xml"}));
    const std::string err = testing_support::Bytes(export_.err());
    EXPECT_NE(err.find("schedule report " + old_report + " not made ("), std::string::npos) << err;
    EXPECT_NE(err.find("the earlier report there was removed"), std::string::npos) << err;

    // Unlaunched, the closing message says that no report was made.
    plant_old_report();
    const RunFiles unlaunched{dir_.File("unlaunched")};
    Run(prog_ + "/kavhjn_g", {}, {"select K1", "edit " + out_, "execute", "ok"}, unlaunched);
    ExpectValidExport();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"K1.xml"}));
    const std::string lines = testing_support::Bytes(unlaunched.transcript());
    EXPECT_NE(lines.find("減価償却の集計結果を正常に出力しました。\\u000a"
                         "（報告書（HTML）は作成できませんでした。）"),
              std::string::npos)
        << lines;
}

}  // namespace
