// A document the program writes always passes the interchange schema: every data-set file among
// the fuzz inputs that kavjet import takes (the committed seeds, and the inputs the last fuzz
// run kept in build-fuzz/corpus/, when there are any) is stored in an accounting database,
// aggregated and written as the component does; the document must have no problem, or the run
// must stop with a message and write none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"
#include "hostlib/accounting_db.h"
#include "kavjet/dataset_json.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "support/fake_ui.h"
#include "support/host_objects.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

namespace fs = std::filesystem;

// The data-set inputs of the fuzz target: its seeds, then those a fuzz run found.
std::vector<fs::path> FuzzInputs() {
    const char* build = std::getenv("KAV_FUZZ_BUILD_DIR");
    const fs::path folders[] = {
        fs::path(KAV_SOURCE_DIR) / "fuzz/corpus/dataset_json",
        (build != nullptr && *build != '\0' ? fs::path(build)
                                            : fs::path(KAV_SOURCE_DIR) / "build-fuzz") /
            "corpus/dataset_json"};
    std::vector<fs::path> inputs;
    for (const fs::path& folder : folders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
    }
    return inputs;
}

struct Outcome {
    bool written = false;
    std::vector<kavschema::Problem> problems;
    std::vector<std::string> messages;
};

// The data set stored in a database of its own and run through the aggregation and the writer.
Outcome RunOver(const kavjet::DataSetFile& file, const kavschema::InterchangeSchema& schema) {
    testing_support::TempDir dir;
    const std::string db_path = dir.File("accounting.db");
    Outcome outcome;
    {
        std::unique_ptr<hostlib::AccountingDb> db;
        if (!hostlib::AccountingDb::Create(db_path, testing_support::kTestAccessWord, &db).ok()) {
            ADD_FAILURE() << "cannot make " << db_path;
            return outcome;
        }
        const hostlib::DbStatus stored = db->ImportDataSet(file.data_set, file.assets, false);
        EXPECT_TRUE(stored.ok()) << "what kavjet takes, the library stores: " << stored.description;
        if (!stored) {
            return outcome;
        }
    }
    const testing_support::ScopedFakeUi ui;
    const testing_support::ScopedHostObjects host(db_path, file.data_set.data_id);
    if (!host.ok()) {
        return outcome;
    }
    const std::string out = dir.File("out.xml");
    CKavHjn_G_Kai kai(platform::kNoWindow);
    if (kai.SetCondition(out, 1) == 1 && kai.Execute(platform::kNoWindow) == 1) {
        const auto bytes = platform::ReadFile(out);
        EXPECT_TRUE(bytes.has_value());
        outcome.written = true;
        outcome.problems = schema.Check(bytes.value_or(""));
    } else {
        EXPECT_FALSE(fs::exists(out)) << "a stopped run left a document";
    }
    outcome.messages = ui->MessageTexts();
    return outcome;
}

TEST(FuzzDocuments, EveryAcceptedInputGivesADocumentTheSchemaAccepts) {
    const kavschema::InterchangeSchema schema;
    std::size_t accepted = 0;
    std::size_t written = 0;
    for (const fs::path& input : FuzzInputs()) {
        const kavjet::ParseResult parsed = kavjet::ReadDataSetFile(input.string());
        if (!parsed.ok()) {
            continue;
        }
        SCOPED_TRACE(input.string());
        ++accepted;
        const Outcome outcome = RunOver(*parsed.file, schema);
        if (!outcome.written) {
            EXPECT_FALSE(outcome.messages.empty()) << "a run that writes nothing says why";
            continue;
        }
        ++written;
        for (const kavschema::Problem& problem : outcome.problems) {
            ADD_FAILURE() << kavschema::Describe(problem);
        }
    }
    std::cout << accepted << " accepted fuzz inputs, " << written << " documents checked\n";
    // The seeds hold data sets that give documents: the check is never vacuous.
    EXPECT_GE(written, 3u);
}

}  // namespace
