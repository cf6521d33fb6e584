// kavbatch in the test's own process: which data sets are written, skipped or failed and with
// which messages, the summary's figures against the files written, parallel workers against
// one, an existing file, a write that fails, names two data sets share, and the command line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kav_version.h"
#include "kavbatch/batch.h"
#include "kavbatch/summary.h"
#include "kavbatch/texts.h"
#include "kavjet/commands.h"
#include "kavreport/report.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

namespace fs = std::filesystem;
using hostlib::AssetRow;
using hostlib::DataSetRow;
using kavbatch::DataSetResult;
using kavbatch::Outcome;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::TempDir;
using testing_support::TestDataSet;
using V = std::int64_t;

// Openings of messages, matched with StartsWith, so what follows them is not checked there; the
// refusal of C1, for one, goes on to name the asset and the field.
constexpr const char* kNoTarget = "対象となるデータが１件もありません。";
constexpr const char* kBadValue = "出力できない値があります。";
constexpr const char* kOutputFailed = "出力ﾌｧｲﾙを書き込めませんでした。";

// Changes nothing but the company name, so the period stays 20230401 to 20240331. The file names
// the tests expect are built from these two: 法人税(減価償却用)_, the company, _2023.xml.
DataSetRow Corporate(const std::string& id, const std::string& company) {
    DataSetRow row = testing_support::SampleDataSet(id);
    row.company_name = company;
    return row;
}

// A straight-line asset (new method, life 5, rate 0.200) acquired on the period's first day.
AssetRow StraightLine(const std::string& name, double cost, double booked) {
    AssetRow a = testing_support::SampleAsset(name);
    a.at("acquire_date") = V{20230401};
    a.at("kind_no") = V{7};
    a.at("method") = V{1};
    a.at("cost") = cost;
    a.at("life_years") = V{5};
    a.at("rate") = 0.2;
    a.at("months_used") = V{12};
    // The caller picks the booked amount freely to land under, on or over the limit. At rate 0.2 a
    // full year on a cost of 1,000,000 comes to 200,000, so booking 900,000 gives an excess and
    // booking 200,000 gives none.
    a.at("depreciation") = booked;
    // Kept in step with cost and booked amount, as for an asset with no depreciation before this
    // period: 300,000 less 60,000 leaves 240,000.
    a.at("closing_book_value") = cost - booked;
    a.at("new_method_flag") = V{1};
    return a;
}

// One the aggregator refuses: it left the books (status 3) without a disposal date.
AssetRow LeftWithoutDate(const std::string& name) {
    // An otherwise ordinary asset, so the refusal can come from nothing but the status below
    // together with the disposal date, which SampleAsset leaves empty.
    AssetRow a = StraightLine(name, 500000, 50000);
    a.at("status") = V{3};
    return a;
}

// A text as the program writes it on the terminal (the system's code page on Windows).
std::string Shown(const std::string& utf8) {
    // Needed wherever an expected text is compared with captured terminal output or used in a
    // native path. Fields of a DataSetResult such as company and messages are compared in UTF-8
    // without it.
    return platform::Utf8ToNative(utf8);
}

// A file that cannot be read gives an empty text, the same as an empty file. Tests that depend on
// the difference also check the outcome, the file's existence or that the text is not empty.
std::string Read(const std::string& path) {
    return platform::ReadFile(path).value_or("");
}

// The number of elements <tag ...> in a document.
std::int64_t Elements(const std::string& xml, const std::string& tag) {
    std::int64_t n = 0;
    // The blank after the name ends the match there, so a longer element name with the same
    // beginning is not counted, and neither are closing tags. An element without attributes is not
    // counted either.
    const std::string open = "<" + tag + " ";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        ++n;
    }
    return n;
}

// The schedule report's totals of a file, added up over its forms: role -> yen.
std::map<std::string, std::int64_t> ReportTotals(const std::string& xml_path) {
    // Takes its figures from the exported XML by way of the report, not from the batch's results,
    // which gives the summary test a second source to compare with.
    const kavreport::Report report = kavreport::MakeReport(Read(xml_path));
    EXPECT_TRUE(report.ok) << report.error;
    std::map<std::string, std::int64_t> totals;
    // Each total is a cell <td class="num" data-total="ROLE">1,234</td>.
    const std::string& html = report.html;
    const std::string key = "data-total=\"";
    for (std::size_t at = html.find(key); at != std::string::npos; at = html.find(key, at + 1)) {
        const std::size_t role = at + key.size();
        // Relies on data-total being the last attribute of the cell. In limit">1,234< the search
        // finds the quote at offset 5 from role, so value is offset 7 and the role's length is 7 -
        // 2 = 5; the digits then run up to the next '<'.
        const std::size_t value = html.find("\">", role) + 2;
        std::string digits = html.substr(value, html.find('<', value) - value);
        // std::stoll stops at the first character that is no digit, so 1,234 would be read as 1 if
        // the comma stayed.
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        totals[html.substr(role, value - 2 - role)] += std::stoll(digits);
    }
    return totals;
}

// The rows of a CSV text (quoted fields, doubled quotes, CR LF).
std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
    // Starts with one empty row so that rows.back() is valid from the first character on. A field
    // is stored when its comma or CR LF is met, so the text has to end with CR LF for its last
    // field to be kept.
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Has to be tested before the closing quote: of two quotes in a row the first would
            // otherwise end the field. Both are consumed and one is kept, so "a""b" gives a"b.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            // Reached outside quotes alone; a CR LF within a quoted field is part of its text. A
            // CR or LF without its partner is taken as text too.
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
            ++i;
        } else {
            field += c;
        }
    }
    // The final CR LF has already opened a row that gets no fields; without this the row count
    // would be one too high. An empty text gives no rows at all.
    if (rows.back().empty()) {
        rows.pop_back();
    }
    return rows;
}

// Writes bytes to a native path (the Japanese names are CP932 on Windows).
void WriteFile(const std::string& path, const std::string& bytes) {
    // Replaces what is there but makes no folders, so a test writing into out_ creates that folder
    // first. The ASSERT leaves this helper, not the test that called it, though the test is still
    // marked failed.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// Counts files and folders alike, one level deep, so a leftover temporary file beside an export
// shows up as a second entry. The folder has to exist, or the iterator throws.
std::size_t EntriesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) {
        ++n;
    }
    return n;
}

// What one run left behind. The status is -1 until ParseArgs or RunBatch sets it; out and err hold
// the terminal texts in the native encoding, to be compared through Shown().
struct Batch {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<DataSetResult> results;

    // Looks a result up by its id, since the order depends on the command line. The reference
    // points into results and is valid as long as the Batch lives.
    const DataSetResult& Of(const std::string& id) const {
        for (const DataSetResult& r : results) {
            if (r.data_id == id) {
                return r;
            }
        }
        // A reference has to be returned even after the failure is recorded, so the first result
        // stands in. Hence results must not be empty; tests of runs that stop early look at
        // results directly.
        ADD_FAILURE() << "no result for " << id;
        return results.front();
    }
};

// Each test gets a new fixture, and with it its own folder and database, so files written by one
// test cannot make another's export count as already existing. The output folder is not created
// here: a run makes it, or the test does.
class KavbatchTest : public testing::Test {
protected:
    // A1 corporate (one line booked above its limit), B1 an individual proprietor's, C1 one
    // the aggregator refuses, D1 one with nothing to write.
    void SetUp() override {
        DataSetRow individual = Corporate("B1", "山田農園　山田太郎");
        // The one field that sets B1 apart from the corporate data sets; it is what leads to the
        // skip with kMsgIndividual.
        individual.business_form = 2;
        // A fatal failure in SetUp keeps the test's body from running, so no test goes on with a
        // half-made database.
        ASSERT_TRUE(testing_support::MakeTestDatabase(
            db_,
            {{Corporate("A1", "株式会社あおぞら農場"),
              {StraightLine("乾燥機", 1000000, 900000), StraightLine("倉庫棚", 300000, 60000)}},
             {individual, {StraightLine("耕運機", 800000, 160000)}},
             {Corporate("C1", "有限会社こだま"),
              {StraightLine("選果機", 700000, 140000), LeftWithoutDate("古い選果機")}},
             {Corporate("D1", "株式会社だいち"), {}}}));
    }

    // Adds the source tree's sample data sets to the four of SetUp, through kavjet's own import
    // command run in this process. The database then holds eight: A1, B1, C1, D1, K1, K2, K3 and
    // P1.
    void ImportSamples() {
        std::ostringstream out, err;
        std::vector<std::string> args = {"import", db_};
        for (const char* id : {"K1", "K2", "K3", "P1"}) {
            args.push_back(testing_support::SourcePath("data/sample/" + std::string(id) + ".json"));
        }
        ASSERT_EQ(kavjet::RunKavjet(args, out, err), 0) << err.str();
    }

    // Parses the arguments and runs the batch with both streams captured. For command lines that
    // are meant to run: ParseArgs also returns false for --help and --version, which would be
    // recorded here as a failure.
    Batch Run(std::vector<std::string> args, const std::string& program_folder = KAV_PROG_DIR) {
        Batch batch;
        kavbatch::Options options;
        std::ostringstream out, err;
        if (!kavbatch::ParseArgs(args, &options, out, err, &batch.status)) {
            ADD_FAILURE() << "refused: " << err.str();
            return batch;
        }
        // Set after parsing, so a test can put a folder with its own configuration file in place
        // of the built program folder.
        options.program_folder = program_folder;
        batch.status = kavbatch::RunBatch(options, out, err, &batch.results);
        batch.out = out.str();
        batch.err = err.str();
        return batch;
    }

    // A file of the output folder by its name (UTF-8; native on Windows).
    std::string FileOf(const std::string& name) const {
        return platform::JoinPath(out_, platform::Utf8ToNative(name));
    }

    // Must stay the first member: db_ and out_ call dir_.File() in their initializers, and members
    // are initialized in the order they are declared. It is also destroyed last, taking the files
    // with it.
    TempDir dir_;
    std::string db_ = dir_.File("books.db");
    std::string out_ = dir_.File("out");
};

TEST_F(KavbatchTest, WritesTheCorporateDataSetsAndSaysWhyNotTheOthers) {
    // With no ids on the command line the data sets of the database are all taken. The single
    // failure, C1, decides the exit status although A1 was written and two others were skipped.
    const Batch batch = Run({db_, out_});
    EXPECT_EQ(batch.status, kavbatch::kExitFailed) << batch.out;
    struct Expected {
        const char* id;
        Outcome outcome;
        std::vector<std::string> message_starts;
    } const cases[] = {
        {"A1", Outcome::kWritten, {}},
        {"B1", Outcome::kSkipped, {kavbatch::kMsgIndividual}},
        {"C1", Outcome::kFailed, {kBadValue}},
        {"D1", Outcome::kSkipped, {kNoTarget}},
    };
    // An ASSERT, because the loop uses the index of the case for the results as well.
    ASSERT_EQ(batch.results.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const DataSetResult& r = batch.results[i];
        SCOPED_TRACE(r.data_id);
        EXPECT_EQ(r.data_id, cases[i].id);  // in data_id order
        EXPECT_EQ(r.outcome, cases[i].outcome);
        // Checked before the inner loop, which indexes the expected texts by the number of
        // messages the result has. For A1 both are 0, so an unexpected message on a written file
        // fails here.
        ASSERT_EQ(r.messages.size(), cases[i].message_starts.size());
        for (std::size_t m = 0; m < r.messages.size(); ++m) {
            EXPECT_THAT(r.messages[m], StartsWith(cases[i].message_starts[m]));
        }
    }
    // The refused record is named as the component names it.
    EXPECT_THAT(batch.Of("C1").messages[0],
                HasSubstr("資産：2件目「古い選果機」\n項目：除売却年月日"));
    // Only the written file is there: no temporary file, nothing of the others.
    const std::string a1 = FileOf("法人税(減価償却用)_株式会社あおぞら農場_2023.xml");
    EXPECT_EQ(batch.Of("A1").file, a1);
    EXPECT_TRUE(platform::FileExists(a1));
    EXPECT_EQ(EntriesIn(out_), 1u);
    EXPECT_FALSE(platform::FileExists(FileOf("法人税(減価償却用)_有限会社こだま_2023.xml")));
    // The terminal summary names every data set and the counts.
    for (const char* text : {"A1  株式会社あおぞら農場  2023/04/01～2024/03/31  出力",
                             "C1  有限会社こだま", "出力 1件、スキップ 2件、失敗 1件"}) {
        EXPECT_THAT(batch.out, HasSubstr(Shown(text)));
    }
}

// Compares three accounts of the same run: the CSV row, the DataSetResult and what can be counted
// or added up from the written XML itself. Three workers are used, so the figures must also end up
// with the right data set.
TEST_F(KavbatchTest, SummaryFiguresAreTheFilesFigures) {
    ImportSamples();
    const std::string csv_path = dir_.File(Shown("集計結果.csv"));
    const Batch batch = Run({db_, out_, "--jobs", "3", "--summary", csv_path});
    const std::string csv = Read(csv_path);
    ASSERT_TRUE(csv.starts_with("\xEF\xBB\xBF")) << "a byte-order mark for the spreadsheet";
    // Leaves out the three bytes of the byte-order mark, which would otherwise become part of the
    // first heading and fail its comparison.
    const auto rows = ParseCsv(std::string_view(csv).substr(3));
    ASSERT_EQ(rows.size(), batch.results.size() + 1);
    EXPECT_EQ(rows[0][0], "データID");
    EXPECT_EQ(rows[0][10], "償却超過額");
    int written = 0;
    for (std::size_t i = 0; i < batch.results.size(); ++i) {
        const DataSetResult& r = batch.results[i];
        const std::vector<std::string>& row = rows[i + 1];
        SCOPED_TRACE(r.data_id);
        // Columns as the checks below use them: 0 the id, 1 the company, 3 to 7 the line counts, 8
        // to 10 limit, booked and excess, 11 the file, 12 the outcome.
        ASSERT_EQ(row.size(), 14u);
        EXPECT_EQ(row[0], r.data_id);
        EXPECT_EQ(row[1], r.company);
        EXPECT_EQ(row[12], kavbatch::OutcomeWord(r.outcome));
        // A data set that was not written has empty figures, not zeros, and there is no file to
        // count in, so the remaining checks do not apply.
        if (r.outcome != Outcome::kWritten) {
            EXPECT_EQ(row[8], "");
            continue;
        }
        ++written;
        EXPECT_EQ(row[11], platform::NativeToUtf8(r.file));
        const std::string xml = Read(r.file);
        // The order matters: entry s is compared with r.lines[s] and with column 3 + s, so the
        // fourth entry, SHOUGAKU_MEISAI, belongs to column 6.
        const std::int64_t lines[] = {
            Elements(xml, "TEIGAKU_MEISAI_19"), Elements(xml, "TEIRITU_MEISAI_19"),
            Elements(xml, "KINTOUSHOUKYAKU_MEISAI"), Elements(xml, "SHOUGAKU_MEISAI"),
            Elements(xml, "IKKATU_MEISAI")};
        for (std::size_t s = 0; s < kavbatch::kSchedules; ++s) {
            EXPECT_EQ(r.lines[s], lines[s]) << "schedule " << s;
            EXPECT_EQ(row[3 + s], std::to_string(lines[s]));
        }
        // A role the report does not show reads as 0 through operator[], which is also the total
        // expected from the batch in that case.
        std::map<std::string, std::int64_t> report = ReportTotals(r.file);
        EXPECT_EQ(r.totals.limit, report["limit"]);
        EXPECT_EQ(r.totals.booked, report["booked"]);
        EXPECT_EQ(r.totals.excess, report["excess"]);
        EXPECT_EQ(row[8], std::to_string(report["limit"]));
        EXPECT_EQ(row[9], std::to_string(report["booked"]));
        // 償却超過額 only when there is one.
        EXPECT_EQ(row[10], report["excess"] != 0 ? std::to_string(report["excess"]) : "");
    }
    // Of the eight data sets C1 fails and B1, D1 and P1 are skipped. The count guards against a
    // loop that passes because every row took the early continue.
    EXPECT_EQ(written, 4);  // A1, K1, K2, K3
    // The dryer's 900,000 booked against a year's 200,000 makes sure the excess column is tested
    // with a figure at least once.
    EXPECT_GT(batch.Of("A1").totals.excess, 0);
    EXPECT_THAT(batch.out,
                HasSubstr(Shown("償却超過額 " + kavreport::Grouped(batch.Of("A1").totals.excess))));
}

// Runs the same database with one worker and with eight and expects equal results, in the same
// order, and equal files.
TEST_F(KavbatchTest, ParallelWorkersWriteWhatOneWorkerWrites) {
    // Many data sets, refused ones among them, each refusal naming its own asset.
    std::vector<TestDataSet> sets;
    for (int i = 0; i < 24; ++i) {
        const std::string n = std::to_string(i);
        // The id is padded to two digits so that the order by data_id is the order of creation;
        // S10 would otherwise come before S2, and results[i] would not belong to sets[i].
        TestDataSet set{Corporate("S" + std::string(i < 10 ? "0" : "") + n, "株式会社農場" + n),
                        {}};
        // Gives 1 to 7 assets, so the workers' loads differ. A year on cost 100,000 × (a + 1) is
        // 20,000 × (a + 1), against 20,000 × (a + i % 3) booked: below the limit, on it or above
        // it for i % 3 of 0, 1 and 2. For i = 2, a = 0 that is 40,000 booked against 20,000.
        for (int a = 0; a <= i % 7; ++a) {
            set.assets.push_back(StraightLine("機械" + n + "-" + std::to_string(a),
                                              100000.0 * (a + 1), 20000.0 * (a + i % 3)));
        }
        // Sets 0, 5, 10, 15 and 20 are refused, spread among the others so that refusals and
        // exports overlap when eight workers run.
        if (i % 5 == 0) {
            set.assets.push_back(LeftWithoutDate("除却" + n));
        }
        sets.push_back(std::move(set));
    }
    const std::string db = dir_.File("many.db");
    ASSERT_TRUE(testing_support::MakeTestDatabase(db, sets));
    // Separate output folders: in a shared one the second run would find the first run's files and
    // skip them.
    const Batch one = Run({db, dir_.File("one"), "--jobs", "1"});
    const Batch eight = Run({db, dir_.File("eight"), "--jobs", "8"});
    ASSERT_EQ(one.results.size(), sets.size());
    ASSERT_EQ(eight.results.size(), sets.size());
    EXPECT_EQ(one.status, kavbatch::kExitFailed);
    EXPECT_EQ(eight.status, one.status);
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const DataSetResult& a = one.results[i];
        const DataSetResult& b = eight.results[i];
        SCOPED_TRACE(a.data_id);
        EXPECT_EQ(b.data_id, a.data_id);
        EXPECT_EQ(b.outcome, a.outcome);
        EXPECT_EQ(b.messages, a.messages);
        EXPECT_EQ(b.lines, a.lines);
        EXPECT_EQ(b.totals.booked, a.totals.booked);
        if (i % 5 == 0) {
            EXPECT_EQ(b.outcome, Outcome::kFailed);
            ASSERT_EQ(b.messages.size(), 1u);
            // The asset's name carries the number of its data set, so a message that reached the
            // wrong result through state shared between workers would be noticed.
            EXPECT_THAT(b.messages[0], HasSubstr("「除却" + std::to_string(i) + "」"));
        } else {
            EXPECT_EQ(b.outcome, Outcome::kWritten);
            EXPECT_EQ(Read(b.file), Read(a.file));
            // Shows that the comparison above read two files and not the same one twice.
            EXPECT_NE(b.file, a.file);
        }
    }
}

TEST_F(KavbatchTest, ExistingFileIsReplacedOnlyWithOverwrite) {
    const std::string a1 = FileOf("法人税(減価償却用)_株式会社あおぞら農場_2023.xml");
    fs::create_directories(out_);
    TempDir other;
    // Exports A1 to a folder of its own first, to have the bytes that the overwriting run must
    // produce.
    const Batch fresh = Run({db_, other.path(), "A1"});
    ASSERT_EQ(fresh.status, kavbatch::kExitWritten);
    const std::string expected = Read(fresh.Of("A1").file);

    WriteFile(a1, "old");
    const Batch kept = Run({db_, out_, "A1"});
    // One data set skipped and none failed gives the skipped status, distinct from both the
    // written and the failed one.
    EXPECT_EQ(kept.status, kavbatch::kExitSkipped);
    EXPECT_EQ(kept.Of("A1").outcome, Outcome::kSkipped);
    EXPECT_EQ(kept.Of("A1").messages, std::vector<std::string>{kavbatch::kMsgFileExists});
    EXPECT_EQ(Read(a1), "old");

    const Batch replaced = Run({db_, out_, "A1", "--overwrite"});
    EXPECT_EQ(replaced.status, kavbatch::kExitWritten);
    EXPECT_EQ(Read(a1), expected);
    // The replaced file is the single entry, so overwriting left no temporary or backup file
    // behind.
    EXPECT_EQ(EntriesIn(out_), 1u);
}

TEST_F(KavbatchTest, FailedWriteIsReportedAndTheOthersAreWritten) {
    ImportSamples();
    // Where A1's file goes there is a folder, which no export may replace.
    const std::string a1 = FileOf("法人税(減価償却用)_株式会社あおぞら農場_2023.xml");
    ASSERT_TRUE(platform::CreateDirectories(a1));
    // With --overwrite an existing path is no reason to skip, so the run gets as far as the write
    // and fails there. K1 comes after A1 to show that the failure does not end the run.
    const Batch batch = Run({db_, out_, "A1", "K1", "--overwrite"});
    EXPECT_EQ(batch.status, kavbatch::kExitFailed);
    EXPECT_EQ(batch.Of("A1").outcome, Outcome::kFailed);
    ASSERT_EQ(batch.Of("A1").messages.size(), 1u);
    EXPECT_THAT(batch.Of("A1").messages[0], StartsWith(kOutputFailed));
    EXPECT_TRUE(platform::DirectoryExists(a1));
    EXPECT_EQ(batch.Of("K1").outcome, Outcome::kWritten);
    EXPECT_TRUE(platform::FileExists(batch.Of("K1").file));
}

// A report that cannot be made (the earlier one is read-only, so it cannot be replaced) leaves
// the export written and no report of an earlier export beside it, as in the component.
TEST_F(KavbatchTest, AReportThatCannotBeMadeLeavesNoOldReportBesideTheFile) {
    // WriteFile makes no folders, and the old report has to be in place before the run that would
    // otherwise create out_.
    fs::create_directories(out_);
    const std::string html = FileOf("法人税(減価償却用)_株式会社あおぞら農場_2023.xml.html");
    WriteFile(html, "<html>the report of an earlier export</html>");
    fs::permissions(html, fs::perms::owner_read | fs::perms::group_read);

    const Batch batch = Run({db_, out_, "A1", "--report"});
    // A failed report counts as a message on a written data set, not as a failure: outcome and
    // exit status are those of a successful export.
    EXPECT_EQ(batch.status, kavbatch::kExitWritten);
    EXPECT_EQ(batch.Of("A1").outcome, Outcome::kWritten);
    ASSERT_EQ(batch.Of("A1").messages.size(), 1u);
    EXPECT_THAT(batch.Of("A1").messages[0], StartsWith(kavbatch::kMsgReportFailed));
    EXPECT_TRUE(platform::FileExists(batch.Of("A1").file));
    EXPECT_FALSE(platform::AnythingAt(html));
    EXPECT_EQ(EntriesIn(out_), 1u);
}

TEST_F(KavbatchTest, NamesTwoDataSetsWouldShareAreNotWrittenTwice) {
    // The same company and year give the same name; so do names that differ only in case,
    // on a folder that does not tell case apart.
    const std::string db = dir_.File("same.db");
    ASSERT_TRUE(testing_support::MakeTestDatabase(
        db, {{Corporate("X1", "Green Farm"), {StraightLine("a", 100000, 20000)}},
             {Corporate("X2", "Green Farm"), {StraightLine("b", 200000, 40000)}},
             {Corporate("X3", "GREEN FARM"), {StraightLine("c", 300000, 60000)}}}));
    const Batch batch = Run({db, out_});
    // The database has no failing data set, so the two skips decide the status.
    EXPECT_EQ(batch.status, kavbatch::kExitSkipped);
    EXPECT_EQ(batch.Of("X1").outcome, Outcome::kWritten);
    // Both messages name X1, whose file has the name, so X3 is not told about X2, which was itself
    // skipped. X3 differs from X1 in case alone and is skipped on every system the test runs on.
    for (const char* id : {"X2", "X3"}) {
        EXPECT_EQ(batch.Of(id).outcome, Outcome::kSkipped) << id;
        EXPECT_EQ(batch.Of(id).messages,
                  std::vector<std::string>{std::string(kavbatch::kMsgSameNameBefore) + "X1" +
                                           kavbatch::kMsgSameNameAfter})
            << id;
    }
    EXPECT_EQ(EntriesIn(out_), 1u);
}

TEST_F(KavbatchTest, NamedDataSetsRunInTheOrderGiven) {
    ImportSamples();
    // A folder of a Japanese name, with a blank, that is not there yet.
    const std::string out = dir_.File(Shown("出力先 令和5年"));
    const Batch batch = Run({db_, out, "K2", "A1", "K2", "ZZ", "P1", "--report"});
    std::vector<std::string> ids;
    for (const DataSetResult& r : batch.results) {
        ids.push_back(r.data_id);
    }
    // The order is that of the command line, not of the ids. The second K2 is dropped, and the
    // unknown ZZ keeps its place as a failed result instead of stopping the run before P1.
    EXPECT_EQ(ids, (std::vector<std::string>{"K2", "A1", "ZZ", "P1"}));
    EXPECT_EQ(batch.Of("ZZ").outcome, Outcome::kFailed);
    EXPECT_EQ(batch.Of("ZZ").messages, std::vector<std::string>{kavbatch::kMsgNoSuchDataSet});
    EXPECT_EQ(batch.Of("P1").outcome, Outcome::kSkipped);
    EXPECT_EQ(batch.status, kavbatch::kExitFailed);
    // With --report each written file has its report beside it.
    for (const char* id : {"K2", "A1"}) {
        // rfind with position 0 can match at the start alone, so this checks that the path begins
        // with the output folder.
        EXPECT_EQ(batch.Of(id).file.rfind(out, 0), 0u) << id;
        EXPECT_FALSE(Read(batch.Of(id).file).empty()) << id;
        const std::string report = Read(batch.Of(id).file + ".html");
        EXPECT_THAT(report, HasSubstr(batch.Of(id).company)) << id;
    }
}

TEST(KavbatchSummary, CsvKeepsEveryTextAsText) {
    // What the database holds is text to the spreadsheet: quoted where it must be, and never
    // the start of a formula.
    struct Case {
        std::string company;
        std::string field;  // as the CSV holds it
    } const cases[] = {
        {"株式会社みどり農園", "株式会社みどり農園"},
        {"有限会社\"山田\",農場", "\"有限会社\"\"山田\"\",農場\""},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
    };
    // A text with a quote or comma is quoted and its quotes are doubled; one starting with =, +, -
    // or @ gets an apostrophe in front. The HYPERLINK case needs both: the apostrophe goes inside
    // the quotes.
    for (const Case& c : cases) {
        DataSetResult r;
        r.data_id = "K1";
        r.company = c.company;
        r.outcome = Outcome::kWritten;
        // Limit, booked and excess, in that order. The limit is negative to show that figures stay
        // numbers: it comes out as -5, while the company -1 comes out as '-1.
        r.totals = {-5, 10, 15};
        const std::string csv = kavbatch::SummaryCsv({r});
        // Moves past the heading row, whose CR LF is the first in the text. Fields not set above
        // appear in the row as zeros or empty.
        const std::size_t row = csv.find("\r\n") + 2;
        EXPECT_EQ(csv.substr(row), "K1," + c.field + ",,0,0,0,0,0,-5,10,15,,出力,\r\n")
            << c.company;
    }
}

TEST(KavbatchCommandLine, RefusesWhatItCannotRun) {
    // Kept in a named variable because the table below holds no more than its c_str() pointer,
    // which must stay valid until the loop has run.
    const std::string kVersionLine = std::string("kavbatch ") + kav::kVersion + "\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;  // on standard output for 0, else on standard error
    } const cases[] = {
        {{}, kavbatch::kExitFailed, "the database and the output folder are needed"},
        {{"db"}, kavbatch::kExitFailed, "the database and the output folder are needed"},
        {{"db", "out", "--jobs"}, kavbatch::kExitFailed, "--jobs needs a value"},
        {{"db", "out", "--jobs", "0"}, kavbatch::kExitFailed, "--jobs takes a number"},
        {{"db", "out", "--jobs", "2x"}, kavbatch::kExitFailed, "--jobs takes a number"},
        {{"db", "out", "--jobs", "257"}, kavbatch::kExitFailed, "--jobs takes a number"},
        {{"db", "out", "--summary"}, kavbatch::kExitFailed, "--summary needs a value"},
        {{"db", "out", "--force"}, kavbatch::kExitFailed, "unknown option --force"},
        {{"--version"}, kavbatch::kExitWritten, kVersionLine.c_str()},
        {{"--help"}, kavbatch::kExitWritten, "--overwrite"},
    };
    for (const Case& c : cases) {
        kavbatch::Options options;
        std::ostringstream out, err;
        int status = -1;
        // False means there is nothing to run, for a wrong command line as well as for --help and
        // --version; the status and the stream written to tell them apart.
        EXPECT_FALSE(kavbatch::ParseArgs(c.args, &options, out, err, &status));
        EXPECT_EQ(status, c.status);
        EXPECT_THAT(c.status == 0 ? out.str() : err.str(), HasSubstr(Shown(c.says))) << c.says;
    }
    kavbatch::Options options;
    std::ostringstream out, err;
    int status = -1;
    // Options may come before the names. After -- nothing is read as an option, so -K2 is a data
    // set id; out, the second name, is the output folder, and the repeated K1 is dropped.
    ASSERT_TRUE(kavbatch::ParseArgs({"--jobs", "4", "db", "--", "out", "K1", "-K2", "K1"}, &options,
                                    out, err, &status));
    EXPECT_EQ(options.jobs, 4);
    EXPECT_EQ(options.database, "db");
    EXPECT_EQ(options.data_ids, (std::vector<std::string>{"K1", "-K2"}));
}

TEST_F(KavbatchTest, ProgramFoldersConfigurationCountsAsForTheComponent) {
    // kavhjn_g.ini of the program folder: its access word opens the database, and its
    // [Output] Report=1 writes the report without --report.
    TempDir folder;
    // TOBI is the access word MakeTestDatabase uses, so the database opens with this
    // configuration.
    folder.Write("kavhjn_g.ini", "[Database]\r\nAccessWord=TOBI\r\n[Output]\r\nReport=1\r\n");
    const Batch reported = Run({db_, out_, "A1"}, folder.path());
    EXPECT_EQ(reported.status, kavbatch::kExitWritten);
    EXPECT_TRUE(platform::FileExists(reported.Of("A1").file + ".html"));

    // Replaces the whole configuration file. The database is unchanged and still has the other
    // word, so the difference between the two runs lies in the folder's configuration.
    folder.Write("kavhjn_g.ini", "[Database]\r\nAccessWord=KAZE\r\n");
    const Batch refused = Run({db_, dir_.File("other"), "A1"}, folder.path());
    EXPECT_EQ(refused.status, kavbatch::kExitFailed);
    EXPECT_THAT(refused.err, HasSubstr(Shown("ﾌｧｲﾙｱｸｾｽの初期化に失敗しました。")));
    // No data set was tried: the run ended when the database did not open, so there is not even a
    // failed result for A1.
    EXPECT_TRUE(refused.results.empty());
}

TEST_F(KavbatchTest, WholeRunFailuresStopBeforeAnyExport) {
    // An ordinary file at the path given as the output folder; the database in that case is a good
    // one, so the folder alone is the cause.
    const std::string not_a_folder = dir_.Write("file", "x");
    struct Case {
        std::string database;
        std::string out_dir;
        const char* says;
    } const cases[] = {
        {dir_.File("missing.db"), out_, "ﾌｧｲﾙｱｸｾｽの初期化に失敗しました。"},
        {db_, not_a_folder, kavbatch::kMsgOutDirNotFolder},
    };
    for (const Case& c : cases) {
        const Batch batch = Run({c.database, c.out_dir});
        EXPECT_EQ(batch.status, kavbatch::kExitFailed);
        EXPECT_THAT(batch.err, HasSubstr(Shown(c.says)));
        // Failures of the whole run are told on standard error and in the status, not as results
        // of single data sets.
        EXPECT_TRUE(batch.results.empty());
    }
    // A missing output folder is made, with the folders above it.
    const std::string deep = dir_.File("a/b/c");
    // Names A1 because the whole database would end with the failed status on account of C1,
    // whatever happened to the folder.
    EXPECT_EQ(Run({db_, deep, "A1"}).status, kavbatch::kExitWritten);
    EXPECT_TRUE(platform::DirectoryExists(deep));
}

}  // namespace
