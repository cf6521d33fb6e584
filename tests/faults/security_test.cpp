// The access word is compared, never shown or written; the export leaves the database exactly
// as it was; text from data sets reaches SQL only as bound parameters; a default file name made
// from data stays in its folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>

#include "faults/fault_run.h"
#include "hostlib/xml_edit.h"
#include "support/cp932.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// A word that occurs nowhere else, so that any copy of it shows.
constexpr const char* kWord = "QZ'V";

class SecurityTest : public FaultTest {
protected:
    void SetUp() override {
        CopyProgramFolder();
        dir_.Write("prog/kavhjn_g.ini", std::string("[Database]\nPath=accounting.db\nAccessWord=") +
                                            kWord + "\n[Product]\nEdition=1\n");
    }

    // Everything a run left that a user or a log could see.
    std::string Visible(const RunResult& run) const {
        std::string all = run.out + run.err;
        for (const auto& line : run.transcript) {
            all += line.dump();
        }
        return all;
    }

    // An import file of one data set with the given key and company name (JSON text escaped).
    std::string DataSetFile(const std::string& name, const std::string& data_id,
                            const std::string& company) {
        return dir_.Write(name, R"({"data_id": )" + nlohmann::json(data_id).dump() +
                                    R"(, "company_name": )" + nlohmann::json(company).dump() +
                                    R"(, "business_form": 1, "period_from": 20230401,
            "period_to": 20240331, "assets": [{"name": "機械", "method": 3, "kind_no": 4,
            "acquire_date": 20230601, "cost": 250000}]})");
    }
};

TEST_F(SecurityTest, AccessWordIsNeverShownOrWritten) {
    std::string tools;
    tools += Kavjet({"create", db_});  // the configured word of the program folder
    tools += Kavjet({"import", db_, KAV_SOURCE_DIR "/data/sample/K1.json"});
    tools += Kavjet({"list", db_});
    tools += Kavjet({"export", db_, "K1"});
    int status = 0;
    tools += Kavjet({"create", dir_.File("other.db"), "--access-word", kWord});
    tools += Kavjet({"list", db_, "--access-word", kWord}, &status);
    EXPECT_NE(status, 0);
    tools +=
        Kavjet({"create", dir_.File("third.db"), std::string("--access-wrd=") + kWord}, &status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(tools.find(kWord), std::string::npos) << tools;

    const std::string target = dir_.File("out.xml");
    const RunResult written = Host(RunAnswers({}), {"--path", target});
    EXPECT_EQ(written.Code(), 0) << written.err;
    const RunResult unlaunched = Host(RunAnswers({.launched = false}), {"--launch", launch::kNone});
    EXPECT_EQ(unlaunched.Messages().back(), kWritten) << unlaunched.err;
    // The word of the configuration does not open a database made with another.
    const std::string saved_db = db_;
    db_ = dir_.File("foreign.db");
    Kavjet({"create", db_, "--access-word", "ABCD"});
    const RunResult refused = Host(StartFailureAnswers());
    EXPECT_EQ(refused.Messages(), std::vector<std::string>{kInitFailed});
    const RunResult dry = Host({});  // an answer missing: the error on standard error
    EXPECT_FALSE(dry.err.empty());
    db_ = saved_db;

    for (const RunResult* run : {&written, &unlaunched, &refused, &dry}) {
        EXPECT_EQ(Visible(*run).find(kWord), std::string::npos) << Visible(*run);
    }
    EXPECT_EQ(Bytes(target).find(kWord), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(Bytes(entry.path()).find(kWord), std::string::npos) << entry.path();
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(docs_)) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(Bytes(entry.path()).find(kWord), std::string::npos) << entry.path();
        }
    }
    // The database keeps a salted hash, never the word.
    EXPECT_EQ(Bytes(db_).find(kWord), std::string::npos);
    EXPECT_EQ(Bytes(dir_.File("other.db")).find(kWord), std::string::npos);
}

TEST_F(SecurityTest, TheRunLeavesTheDatabaseFileAsItWas) {
    Kavjet({"create", db_});
    Kavjet({"import", db_, KAV_SOURCE_DIR "/data/sample/K1.json",
            KAV_SOURCE_DIR "/data/sample/P1.json"});
    const std::string db_folder = dir_.File("dbs");
    fs::create_directories(db_folder);
    fs::rename(db_, db_folder + "/books.db");
    db_ = db_folder + "/books.db";
    // An old modification time, so that any write shows even within the same second.
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, db_.c_str(), old, 0), 0);
    const std::string bytes = Bytes(db_);
    struct Case {
        const char* id;
        std::vector<std::string> answers;
        std::string target;
        int code;
    };
    const Case cases[] = {
        {"written", RunAnswers({}), dir_.File("out.xml"), 0},
        {"an individual's data set refused, then cancelled",
         {"select P1", "ok", "cancel"},
         dir_.File("out.xml"),
         1},
        // The interchange file must not replace the database it is made from: a failed run
        // that says so.
        {"the database itself as the output path", RunAnswers({.write_fails = true}), db_, 2},
        {"the database through a link", RunAnswers({.write_fails = true}), dir_.File("link.db"), 2},
    };
    fs::create_symlink(db_, dir_.File("link.db"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const RunResult run = Host(c.answers, {"--path", c.target});
        EXPECT_EQ(run.Code(), c.code) << run.err;
        if (c.code == 2) {
            EXPECT_EQ(run.Messages(), std::vector<std::string>{WriteFailedMessage(
                                          c.target, "会計ﾃﾞｰﾀﾍﾞｰｽのﾌｧｲﾙには出力できません。")});
        }
        struct stat st {};
        ASSERT_EQ(::stat(db_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_TRUE(Bytes(db_) == bytes) << "the database file changed";
        EXPECT_EQ(Names(db_folder), std::vector<std::string>{"books.db"})
            << "no journal or other file beside it";
    }
    // The database tool's reading commands leave it as it was too.
    Kavjet({"list", db_});
    Kavjet({"export", db_, "K1"});
    struct stat st {};
    ASSERT_EQ(::stat(db_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_TRUE(Bytes(db_) == bytes);
}

// Keys, names and the answer that chooses a data set are text that SQL must never run.
TEST_F(SecurityTest, DataSetTextsReachSqlOnlyAsParameters) {
    Kavjet({"create", db_});
    const std::string key = "K'1\"; DROP TABLE assets; --";
    const std::string company = "x'); DELETE FROM data_sets; --";
    Kavjet({"import", db_, DataSetFile("evil.json", key, company),
            KAV_SOURCE_DIR "/data/sample/K1.json"});
    const std::string listed = Kavjet({"list", db_});
    const std::string target = dir_.File("out.xml");
    const RunResult run = Host(RunAnswers({.data_id = key}), {"--path", target});
    EXPECT_EQ(run.Code(), 0) << run.err;
    EXPECT_TRUE(IsCompleteDocument(Bytes(target)));
    // Everything is still there: both data sets and their assets.
    EXPECT_EQ(Kavjet({"list", db_}), listed);
    const std::string exported = Kavjet({"export", db_, key});
    EXPECT_NE(exported.find("DROP TABLE"), std::string::npos);
    EXPECT_NE(exported.find("機械"), std::string::npos);
    EXPECT_NE(Kavjet({"export", db_, "K1"}).find("\"assets\""), std::string::npos);
    // A choice by a key made to match everything in a careless query finds nothing.
    const RunResult other = Host({"select ' OR '1'='1", "cancel"}, {"--path", target});
    EXPECT_NE(other.Code(), 0);
}

TEST(DefaultFileName, NamesMadeFromDataStayInTheirFolder) {
    struct Case {
        const char* id;
        std::string company;  // UTF-8
    };
    const Case cases[] = {
        {"parent folders", "../../etc/passwd"},
        {"a separator", "株式会社/みどり"},
        {"only dots", ".."},
        {"a backslash path", "..\\..\\x"},
        {"an absolute path", "/tmp/x"},
        {"control characters", "a\nb\tc"},
        {"blank", "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string sjis = testing_support::Sjis(c.company);
        char name[260] = {};
        const int length = CXMLEdit::MakeInitFName(kXmlFileTitle, sjis.c_str(), 2023, name);
        const std::string made(name, static_cast<std::size_t>(length));
        EXPECT_EQ(made.find('/'), std::string::npos) << made;
        EXPECT_EQ(made.find('\\'), std::string::npos) << made;
        EXPECT_NE(made, ".");
        EXPECT_NE(made, "..");
        EXPECT_EQ(made.rfind(kXmlFileTitle, 0), 0u) << made;
        EXPECT_TRUE(made.ends_with("_2023.xml")) << made;
        EXPECT_EQ(fs::path("/folder/" + made).parent_path(), "/folder");
    }
}

// End to end: the file proposed for a company named like a path is written in the documents
// folder and nowhere else.
TEST_F(SecurityTest, DefaultOutputOfAPathLikeCompanyStaysInTheDocumentsFolder) {
    Kavjet({"create", db_});
    Kavjet({"import", db_, DataSetFile("path.json", "K7", "../../株式会社/x")});
    const auto outside = Names(dir_.path());
    const RunResult run = Host(RunAnswers({.data_id = "K7"}));
    EXPECT_EQ(run.Code(), 0) << run.err;
    std::vector<std::string> xml;
    for (const std::string& name : Names(docs_)) {
        if (name.ends_with(".xml")) {
            xml.push_back(name);
        }
    }
    ASSERT_EQ(xml.size(), 1u);
    EXPECT_EQ(xml[0], "法人税(減価償却用)_.._.._株式会社_x_2023.xml");
    EXPECT_TRUE(IsCompleteDocument(Bytes(docs_ + "/" + xml[0])));
    auto after = Names(dir_.path());
    std::erase_if(after, [](const std::string& name) { return name.starts_with("run."); });
    EXPECT_EQ(after, outside) << "a file was written beside the documents folder";
}

}  // namespace
}  // namespace faults
