// The data-set file reader on any text: a file is taken whole or not at all, every message is
// one line, at most kMaxReportedErrors faults and one closing line are described, and a file
// that is taken is one the library accepts too (its data set passes the library's check and
// packs into the control records, each asset packs into its records and unpacks as the same
// row) and writes back as JSON that reads as the same rows. Then the file's data set is stored
// in an accounting database and run through the aggregation and the writer: the document
// passes the interchange schema, or the run stops with a message and writes none.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "aggregate/kavhjn_g_kai.h"
#include "fuzz_support.h"
#include "hostlib/accounting_db.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/library_objects.h"
#include "hostlib/records.h"
#include "kavjet/dataset_json.h"
#include "kavschema/schema.h"
#include "platform/files.h"
#include "platform/ui.h"

namespace {

// Answers every message box OK and counts them; nothing is shown.
class CountingUi : public platform::Ui {
public:
    platform::MbAnswer ShowMessageBox(const platform::MessageBoxRequest&) override {
        ++messages;
        return platform::MbAnswer::Ok;
    }
    void ShowProgress(const platform::ProgressState&) override {}
    platform::SelectAnswer ShowSelect(const platform::SelectRequest&) override { return {}; }
    int messages = 0;
};

CountingUi& InstalledUi() {
    static CountingUi* const ui = [] {
        auto owned = std::make_unique<CountingUi>();
        CountingUi* raw = owned.get();
        platform::InstallUi(std::move(owned));
        return raw;
    }();
    return *ui;
}

// The data set through the database, the aggregation and the writer, as the component runs it.
void CheckTheDocument(const kavjet::DataSetFile& file) {
    static const kavschema::InterchangeSchema schema;
    const std::filesystem::path db_path = fuzz::ScratchFolder() / "accounting.db";
    const std::filesystem::path out = fuzz::ScratchFolder() / "out.xml";
    std::error_code ignored;
    std::filesystem::remove(db_path, ignored);
    std::filesystem::remove(out, ignored);
    {
        std::unique_ptr<hostlib::AccountingDb> db;
        FUZZ_CHECK(hostlib::AccountingDb::Create(db_path.string(), "TOBI", &db).ok(),
                   "the scratch database can be made");
        const hostlib::DbStatus stored = db->ImportDataSet(file.data_set, file.assets, false);
        if (!stored) {
            std::fprintf(stderr, "%s\n", stored.description.c_str());
        }
        FUZZ_CHECK(stored.ok(), "what the reader takes, the library stores");
    }
    CountingUi& ui = InstalledUi();
    ui.messages = 0;
    auto jet = std::make_unique<CJetAccess>();
    jet->SetDatabasePath(db_path.string());
    FUZZ_CHECK(jet->Init("TOBI", 0, 0, nullptr) == kJetOk, "the database opens");
    FUZZ_CHECK(jet->OpenDataSet(file.data_set.data_id) == kJetOk, "the data set is there");
    g_jet_access = jet.release();
    FUZZ_CHECK(hostlib::MakeLibraryObjects() == 1, "the library objects are made");
    int written = 0;
    {
        CKavHjn_G_Kai kai(platform::kNoWindow);
        if (kai.SetCondition(out.string(), 1) == 1) {
            written = kai.Execute(platform::kNoWindow);
        }
    }
    hostlib::DeleteLibraryObjects();
    if (written != 1) {
        FUZZ_CHECK(ui.messages > 0, "a run that writes nothing says why");
        FUZZ_CHECK(!std::filesystem::exists(out), "a stopped run writes no document");
        return;
    }
    const auto document = platform::ReadFile(out.string());
    FUZZ_CHECK(document.has_value(), "the document can be read");
    const std::vector<kavschema::Problem> problems = schema.Check(*document);
    for (const kavschema::Problem& problem : problems) {
        std::fprintf(stderr, "%s\n", kavschema::Describe(problem).c_str());
    }
    FUZZ_CHECK(problems.empty(), "the document passes the schema");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kavjet::ParseResult result = kavjet::ParseDataSetJson(text, "fuzz.json");
    FUZZ_CHECK(result.ok() == result.file.has_value(), "rows only without errors");
    FUZZ_CHECK(result.errors.size() <= kavjet::kMaxReportedErrors + 1, "errors are bounded");
    for (const std::string& error : result.errors) {
        FUZZ_CHECK(error.find('\n') == std::string::npos && error.find('\r') == std::string::npos,
                   "a message is one line");
        FUZZ_CHECK(error.starts_with("fuzz.json: "), "a message names the file");
    }
    if (!result.ok()) {
        return 0;
    }
    const kavjet::DataSetFile& file = *result.file;
    const hostlib::DbStatus checked = hostlib::CheckDataSet(file.data_set);
    if (!checked) {
        std::fprintf(stderr, "%s\n", checked.description.c_str());
    }
    FUZZ_CHECK(checked.ok(), "the library accepts the data set");
    S_KANRI kanri{};
    S_KANRI2 kanri2{};
    S_KANRI3 kanri3{};
    S_ENV env{};
    const hostlib::DbStatus packed =
        hostlib::PackDataSet(file.data_set, &kanri, &kanri2, &kanri3, &env);
    if (!packed) {
        std::fprintf(stderr, "%s\n", packed.description.c_str());
    }
    FUZZ_CHECK(packed.ok(), "the data set packs into its records");
    for (const hostlib::AssetRow& asset : file.assets) {
        S_GENKA genka{};
        S_GENKAHO genkaho{};
        const hostlib::DbStatus status = hostlib::PackAsset(asset, &genka, &genkaho);
        if (!status) {
            std::fprintf(stderr, "%s\n", status.description.c_str());
        }
        FUZZ_CHECK(status.ok(), "an asset packs into its records");
        FUZZ_CHECK(hostlib::UnpackAsset(genka, genkaho) == asset, "and unpacks as the same row");
    }
    const kavjet::WriteResult written = kavjet::WriteDataSetJson(*result.file);
    FUZZ_CHECK(written.ok(), "a file that was read can be written");
    const kavjet::ParseResult again = kavjet::ParseDataSetJson(written.json, "again.json");
    FUZZ_CHECK(again.ok(), "the written file reads back");
    FUZZ_CHECK(*again.file == *result.file, "and gives the same rows");
    CheckTheDocument(file);
    return 0;
}
