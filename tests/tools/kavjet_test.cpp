// kavjet and its data-set file: what a file may hold, the faults that refuse it, and that
// export then import keeps every value, through the library and through the built program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hostlib/accounting_db.h"
#include "hostlib/config.h"
#include "kavjet/commands.h"
#include "kavjet/dataset_json.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace {

using hostlib::AccountingDb;
using hostlib::AssetRow;
using hostlib::DataSetRow;
using kavjet::DataSetFile;
using testing::HasSubstr;

// Counts copies, not bytes: Repeat("機", 37) is 37 characters, 111 bytes of UTF-8 but 74 bytes in
// CP932, which is the count the length messages give. A count of zero or less gives an empty
// string.
std::string Repeat(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += piece;
    }
    return out;
}

// A data-set file K1 of the period 20230401-20240331 holding the given asset objects (JSON text
// without the brackets).
std::string WithAssets(std::string_view assets) {
    // The text goes in unescaped and the caller supplies the braces and commas, so broken or
    // deeply nested JSON can be passed as easily as good assets. The data set around it holds no
    // fault of its own, which leaves the assets as the cause of any refusal. The id stays K1,
    // which the tests rely on when they look the assets up.
    return R"({"data_id": "K1", "company_name": "みどり農園", "period_from": 20230401, )"
           R"("period_to": 20240331, "assets": [)" +
           std::string(assets) + "]}";
}

// Shared by the two ways of running kavjet: status is the return value of RunKavjet in process, or
// the exit code of the built program.
struct CommandResult {
    int status;
    std::string out;
    std::string err;
};

// Runs a command line inside the test process. The arguments start with the command word, without
// a program name, and reach kavjet unsplit, so no shell quoting is needed even for an id that
// holds quotes and backslashes.
CommandResult Kavjet(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = kavjet::RunKavjet(args, out, err);
    return {status, out.str(), err.str()};
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and a new database and cannot see what another one imported. Cases looped over inside one test
// do share the database, which is why their imports pass --replace.
class KavjetTest : public testing::Test {
protected:
    // The creating handle is local and is released when SetUp returns, before a command opens the
    // same file. A failed ASSERT here keeps the test body from running on a database that was not
    // made.
    void SetUp() override {
        db_path_ = dir_.File("accounting.db");
        std::unique_ptr<AccountingDb> db;
        ASSERT_TRUE(AccountingDb::Create(db_path_, "TOBI", &db).ok());
    }

    // Opens a new read-only handle for each call, so the checks see what the command left in the
    // file and not state held by an earlier handle. It checks with EXPECT because the fatal ASSERT
    // macros can be used only in functions that return void.
    std::unique_ptr<AccountingDb> OpenDb() const {
        std::unique_ptr<AccountingDb> db;
        const auto status = AccountingDb::Open(db_path_, AccountingDb::Mode::ReadOnly, &db);
        EXPECT_TRUE(status.ok()) << status.description;
        return db;
    }
    // The handle is a temporary that lives to the end of the statement: the rows are copied out
    // while the database is open, and it is closed again before the loop runs.
    std::vector<std::string> DataIds() const {
        std::vector<DataSetRow> rows;
        EXPECT_TRUE(OpenDb()->ListDataSets(&rows).ok());
        std::vector<std::string> ids;
        for (const auto& row : rows) {
            ids.push_back(row.data_id);
        }
        return ids;
    }
    // Callers pick assets by position, so the tests also depend on the records coming back in the
    // order in which they stood in the file.
    std::vector<AssetRow> Assets(const std::string& data_id) const {
        std::vector<AssetRow> assets;
        EXPECT_TRUE(OpenDb()->LoadAssets(data_id, &assets).ok());
        return assets;
    }

    testing_support::TempDir dir_;
    // Empty until SetUp fills it in.
    std::string db_path_;
};

// Every fault refuses its file whole: nothing of it reaches the database, the message names
// the file, the asset, the field and the reason, and the next file is still imported.
TEST_F(KavjetTest, FaultyFilesImportNothing) {
    const std::string tractor = R"("name": "トラクター")";
    // One faulty file and what its refusal must say. Several rows put {} before the faulty asset
    // to prove that the message counts assets from 0 and names the right one: after one {} the
    // fault is at assets[1].
    struct Case {
        const char* id;
        // The whole file text. Byte positions in the messages count from 1: the json-syntax text
        // is 18 bytes long and fails at byte 19, just past its end, and the NUL after a 17-byte
        // document is at byte 18. The size of a number picks its message: 9223372036854775808
        // (2^63) is still an integer but out of range, while 18446744073709551616 (2^64) is
        // reported as a real, 1.8446744073709552e+19, and so is "not an integer".
        std::string json;
        // Pieces that must all occur in the error text. They are looked for one by one, in no set
        // order, so a row pins down only the wording it spells out.
        std::vector<std::string> words;
    } cases[] = {
        {"json-syntax", R"({"data_id": "K1", )", {"invalid JSON at byte 19"}},
        {"json-bad-utf8", "{\"data_id\": \"K\xFF\"}", {"invalid JSON", "UTF-8"}},
        {"top-array", R"([{"data_id": "K1"}])", {": […] is not a JSON object"}},
        {"top-number", "8", {": 8 is not a JSON object"}},
        {"top-text", R"("K1")", {": \"K1\" is not a JSON object"}},
        {"deep-nesting",
         WithAssets(Repeat("[", 1000000) + Repeat("]", 1000000)),
         {"assets[0]: values nested more than 32 levels deep"}},
        {"nested-value",
         WithAssets(R"({"name": "トラクター", "cost": [[1]]})"),
         {"assets[0] (トラクター): \"cost\": […] is not a number"}},
        {"unknown-set-key", R"({"data_id": "K1", "colour": 1})", {"\"colour\": unknown key"}},
        {"unknown-asset-key",
         WithAssets(R"({}, {"name": "トラクター", "colour": 1})"),
         {"assets[1] (トラクター)", "\"colour\": unknown key"}},
        {"duplicate-set-key",
         R"({"data_id": "K1", "data_id": "K2"})",
         {"\"data_id\": duplicate key"}},
        {"duplicate-asset-key",
         WithAssets(R"({}, {}, {"cost": 1, "name": "トラクター", "cost": 2})"),
         {"assets[2] (トラクター)", "\"cost\": duplicate key"}},
        {"duplicate-key-then-asset",
         WithAssets(R"({"cost": 1, "name": "トラクター", "cost": 2}, {"name": "コンバイン"})"),
         {"assets[0] (トラクター): \"cost\": duplicate key"}},
        {"int-as-string",
         WithAssets(R"({"life_years": "7"})"),
         {"assets[0]", "\"life_years\": \"7\" is not an integer"}},
        {"int-as-real", WithAssets(R"({"kind_no": 4.0})"), {"\"kind_no\": 4.0 is not an integer"}},
        {"int-as-bool", WithAssets(R"({"method": true})"), {"\"method\": true is not an integer"}},
        {"real-as-string", WithAssets(R"({"cost": "100"})"), {"\"cost\"", "is not a number"}},
        {"text-as-number", WithAssets(R"({"name": 5})"), {"\"name\": 5 is not a string"}},
        {"int8-high", WithAssets(R"({"kind_no": 128})"), {"\"kind_no\"", "128", "signed 8-bit"}},
        {"int8-low", WithAssets(R"({"status": -129})"), {"\"status\"", "-129", "signed 8-bit"}},
        {"int16-high",
         WithAssets(R"({"name": "トラクター", "life_years": 40000})"),
         {"assets[0] (トラクター)", "\"life_years\": 40000 does not fit a signed 16-bit integer"}},
        {"int32-high",
         WithAssets(R"({"limit_amount": 2147483648})"),
         {"\"limit_amount\"", "2147483648", "signed 32-bit"}},
        {"int-beyond-int64",
         WithAssets(R"({"months_used": 9223372036854775808})"),
         {"\"months_used\"", "9223372036854775808", "range"}},
        {"float-high",
         WithAssets(R"({"rate": 1e39})"),
         {"\"rate\": 1e+39 does not fit a single-precision float"}},
        {"double-high",
         WithAssets(R"({"cost": 1e400})"),
         {"assets[0]: \"cost\": 1e400 is beyond the range of a double"}},
        {"double-long-digits",
         WithAssets(R"({"cost": 1)" + Repeat("0", 400) + "}"),
         {"assets[0]: \"cost\": 1" + Repeat("0", 400) + " is beyond the range of a double"}},
        {"int-beyond-uint64",
         WithAssets(R"({"kind_no": 18446744073709551616})"),
         {"\"kind_no\": 1.8446744073709552e+19 is not an integer"}},
        // A NUL byte would end the reader's input: it ends nothing here.
        {"nul-after-document",
         std::string(R"({"data_id": "K1"})") + std::string(1, '\0') + "{}",
         {"invalid JSON at byte 18", "more text"}},
        {"nul-in-string",
         std::string("{\"data_id\": \"K") + std::string(1, '\0') + "\"}",
         {"invalid JSON at byte 15", "NUL"}},
        {"date-feb-29",
         WithAssets(R"({"acquire_date": 20230229})"),
         {"\"acquire_date\"", "20230229", "calendar date"}},
        {"date-month-13",
         WithAssets(R"({"disposal_date": 20231301})"),
         {"\"disposal_date\"", "calendar date"}},
        {"period-date",
         R"({"data_id": "K1", "period_from": 20230431})",
         {"\"period_from\"", "20230431", "calendar date"}},
        {"set-int16",
         R"({"data_id": "K1", "business_form": 40000})",
         {"\"business_form\"", "signed 16-bit"}},
        {"not-cp932-name",
         WithAssets(R"({"name": "トラクター😀"})"),
         {"assets[0] (トラクター😀)", "\"name\"", "CP932"}},
        {"not-cp932-company",
         R"({"data_id": "K1", "company_name": "Café"})",
         {"\"company_name\"", "CP932"}},
        {"name-73-bytes",
         WithAssets(R"({"name": ")" + Repeat("x", 73) + R"("})"),
         {"\"name\"", "73 bytes", "72"}},
        {"name-37-wide",
         WithAssets(R"({"name": ")" + Repeat("機", 37) + R"("})"),
         {"\"name\"", "74 bytes", "72"}},
        {"company-169-bytes",
         R"({"data_id": "K1", "company_name": ")" + Repeat("x", 169) + "\"}",
         {"\"company_name\"", "169 bytes", "168"}},
        {"kind-name-19-bytes",
         R"({"data_id": "K1", "kind_names": ["", "", ")" + Repeat("x", 19) + "\"]}",
         {"\"kind_names\"[2]", "19 bytes", "18"}},
        {"data-id-41-bytes",
         R"({"data_id": ")" + Repeat("K", 41) + "\"}",
         {"\"data_id\"", "41 bytes", "40"}},
        {"data-id-missing", R"({"company_name": "x"})", {"\"data_id\": is missing"}},
        {"data-id-empty", R"({"data_id": ""})", {"\"data_id\": \"\" is empty"}},
        {"member-code-21-bytes",
         R"({"data_id": "K1", "member_code": ")" + Repeat("9", 21) + "\"}",
         {"\"member_code\"", "21 bytes", "20"}},
        {"kind-names-13",
         R"({"data_id": "K1", "kind_names": [)" + Repeat("\"\", ", 12) + "\"\"]}",
         {"\"kind_names\": has 13 entries, at most 12"}},
        {"kind-names-object",
         R"({"data_id": "K1", "kind_names": {}})",
         {"\"kind_names\": {} is not an array"}},
        {"kind-name-number",
         R"({"data_id": "K1", "kind_names": ["建物", 3]})",
         {"\"kind_names\"[1]: 3 is not a string"}},
        {"assets-object",
         R"({"data_id": "K1", "assets": {"name": "x"}})",
         {"\"assets\"", "is not an array"}},
        {"asset-not-object", WithAssets(R"({}, 5)"), {"assets[1]: 5 is not an object"}},
        {"text-with-nul", WithAssets(R"({"name": "ab\u0000cd"})"), {"\"name\"", "NUL"}},
        // The writer could only put '?' for these: refused as the reader refuses them.
        {"text-with-bell",
         WithAssets(R"({"name": "ab\u0007cd"})"),
         {"assets[0]", "\"name\"", "control character U+0007"}},
        {"company-with-escape",
         R"({"data_id": "K1", "company_name": "株式会社\u001bみどり"})",
         {"\"company_name\"", "control character U+001B"}},
        // Faults found after assets were stored as the file was read.
        {"fault-after-good-assets",
         WithAssets(R"({}, {"name": "トラクター"}, {"kind_no": 128})"),
         {"assets[2]: \"kind_no\"", "signed 8-bit"}},
        {"set-key-after-assets",
         R"({"data_id": "K1", "assets": [{}, {}], "business_form": 40000})",
         {"\"business_form\"", "signed 16-bit"}},
    };
    // A good file given after the bad one, with another id and no assets. Its import shows that a
    // refusal does not stop the run.
    const std::string good = dir_.Write(
        "good.json", R"({"data_id": "K9", "period_from": 20230401, "period_to": 20240331})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string bad = dir_.Write("bad.json", c.json);
        // K9 is still in the database from the case before, so without --replace the good file
        // would be refused from the second case on. The option stands after the files here and
        // before the database in other tests: both places must work.
        const CommandResult result = Kavjet({"import", db_path_, bad, good, "--replace"});
        // One refused file makes the whole run fail, even though the file after it is imported.
        EXPECT_EQ(result.status, kavjet::kExitFailed);
        EXPECT_THAT(result.err, HasSubstr("kavjet: " + bad + ": "));
        for (const std::string& word : c.words) {
            EXPECT_THAT(result.err, HasSubstr(word));
        }
        EXPECT_THAT(result.out, HasSubstr("imported K9"));
        // K9 alone means that no K1 was stored, not even an empty one, also in the cases where
        // good assets come before the fault. As the cases share the database, a leftover K1 would
        // be seen in the cases after it too.
        EXPECT_EQ(DataIds(), std::vector<std::string>{"K9"});
    }
}

// Values the fields can hold are taken as they are, also those no ledger should hold, on a
// record of no schedule (land, kind 10, or a method no schedule takes), which the ledger rules
// do not judge (their refusals are KavjetLedgerTest's).
TEST_F(KavjetTest, EdgeValuesAreAccepted) {
    // The field keeps single precision, so the expected value is the float widened to double,
    // about 0.2860000133. Comparing with the double 0.286 would fail.
    const float rate = 0.286f;
    // One asset and the value one of its fields must hold after import. The kind of the expected
    // value counts as well: the cost 3000000 is written without a decimal point but must come back
    // as the double 3000000.0. The name rows sit exactly on the limit of 72 CP932 bytes: 72 ASCII
    // letters, 36 wide characters of two bytes, or 72 half-width kana of one byte each.
    struct Case {
        const char* id;
        std::string asset;  // JSON members of one asset
        const char* field;
        hostlib::FieldValue expected;
    } cases[] = {
        {"life-0", R"("kind_no": 10, "life_years": 0)", "life_years", std::int64_t{0}},
        {"life-max", R"("kind_no": 10, "life_years": 32767)", "life_years", std::int64_t{32767}},
        {"method-4", R"("method": 4)", "method", std::int64_t{4}},
        {"kind-min", R"("method": 4, "kind_no": -128)", "kind_no", std::int64_t{-128}},
        {"limit-min", R"("kind_no": 10, "limit_amount": -2147483648)", "limit_amount",
         std::int64_t{-2147483648LL}},
        {"date-0", R"("kind_no": 10, "acquire_date": 0)", "acquire_date", std::int64_t{0}},
        {"date-leap", R"("kind_no": 10, "disposal_date": 20240229)", "disposal_date",
         std::int64_t{20240229}},
        {"cost-integer", R"("kind_no": 10, "cost": 3000000)", "cost", 3000000.0},
        {"cost-negative", R"("kind_no": 10, "depreciation": -1.5)", "depreciation", -1.5},
        {"rate-as-float", R"("kind_no": 10, "rate": 0.286)", "rate", static_cast<double>(rate)},
        {"name-72-ascii", R"("kind_no": 10, "name": ")" + Repeat("x", 72) + "\"", "name",
         Repeat("x", 72)},
        {"name-36-wide", R"("kind_no": 10, "name": ")" + Repeat("機", 36) + "\"", "name",
         Repeat("機", 36)},
        {"name-72-half-width", R"("kind_no": 10, "name": ")" + Repeat("ｶ", 72) + "\"", "name",
         Repeat("ｶ", 72)},
        {"name-mixed-kana", R"("kind_no": 10, "name": "ﾄﾗｸﾀｰ トラクター ①")", "name",
         std::string("ﾄﾗｸﾀｰ トラクター ①")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string path = dir_.Write("edge.json", WithAssets("{" + c.asset + "}"));
        // Each case reuses the id K1, so --replace is needed from the second case on. It also
        // leaves just the one asset of this case, which the size check below counts on.
        const CommandResult result = Kavjet({"import", "--replace", db_path_, path});
        ASSERT_EQ(result.status, kavjet::kExitOk) << result.err;
        const std::vector<AssetRow> assets = Assets("K1");
        // Fatal, because the next line reads assets[0].
        ASSERT_EQ(assets.size(), 1u);
        EXPECT_EQ(assets[0].at(c.field), c.expected);
    }
}

TEST_F(KavjetTest, DataSetTextLimitsAndShortKindList) {
    // Puts each text exactly on its limit in CP932 bytes: 40 for data_id, 84 wide characters of
    // two bytes (168) for the company, 20 for member_code and 18 half-width kana for a kind name.
    // The refusals of the first test are one byte past these. Each raw-string piece closes the
    // quote of one value and opens that of the next.
    const std::string json = R"({"data_id": ")" + Repeat("K", 40) + R"(", "company_name": ")" +
                             Repeat("農", 84) + R"(", "member_code": ")" + Repeat("9", 20) +
                             R"(", "kind_names": ["建物", ")" + Repeat("ｹ", 18) +
                             R"("], "period_from": 20230401, "period_to": 20240331})";
    // Parses the text directly, without a database or a file on disk; no limits.json is written.
    const kavjet::ParseResult parsed = kavjet::ParseDataSetJson(json, "limits.json");
    ASSERT_TRUE(parsed.ok()) << testing::PrintToString(parsed.errors);
    const DataSetRow& row = parsed.file->data_set;
    EXPECT_EQ(row.company_name, Repeat("農", 84));
    EXPECT_EQ(row.kind_names[1], Repeat("ｹ", 18));
    // The file gives two kind names, so the entries from index 2 on must stay empty strings: a
    // short list is accepted and not treated as a fault.
    EXPECT_TRUE(std::all_of(row.kind_names.begin() + 2, row.kind_names.end(),
                            [](const std::string& name) { return name.empty(); }));
}

TEST_F(KavjetTest, ExistingDataSetNeedsReplace) {
    // Kind 10 (land) has no schedule, so these bare records without cost or dates pass the ledger
    // rules and the test is about replacing only.
    const std::string first =
        dir_.Write("first.json", WithAssets(R"({"name": "a", "kind_no": 10})"));
    const std::string second =
        dir_.Write("second.json", R"({"data_id": "K1", "company_name": "新社名", )"
                                  R"("period_from": 20230401, "period_to": 20240331, )"
                                  R"("assets": [{"name": "b", "kind_no": 10}, )"
                                  R"({"name": "c", "kind_no": 10}]})");
    ASSERT_EQ(Kavjet({"import", db_path_, first}).status, kavjet::kExitOk);

    // The same id without --replace must be refused. The one asset left afterwards shows that the
    // stored set was neither overwritten nor added to.
    const CommandResult refused = Kavjet({"import", db_path_, second});
    EXPECT_EQ(refused.status, kavjet::kExitFailed);
    EXPECT_THAT(refused.err, HasSubstr("second.json: data set K1 is already in the database"));
    EXPECT_EQ(Assets("K1").size(), 1u);

    const CommandResult replaced = Kavjet({"import", "--replace", db_path_, second});
    EXPECT_EQ(replaced.status, kavjet::kExitOk) << replaced.err;
    // The whole output is compared, so the company name is the one from the new file and the count
    // covers the new assets only.
    EXPECT_EQ(replaced.out, "imported K1 (新社名): 2 assets\n");
    DataSetRow row;
    ASSERT_TRUE(OpenDb()->LoadDataSet("K1", &row).ok());
    EXPECT_EQ(row.company_name, "新社名");
    const std::vector<AssetRow> assets = Assets("K1");
    // Two assets and not three: replacing drops the old asset "a" before the new ones count. The
    // name "c" at index 1 also checks that file order is kept.
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[1].at("name"), hostlib::FieldValue{std::string("c")});
}

// Values at the ends of every type, awkward reals and texts survive import, export and
// import again unchanged (on records of no schedule, which the ledger rules do not judge), and
// so do the earlier periods.
TEST_F(KavjetTest, ExportThenImportKeepsEveryValue) {
    DataSetFile file;
    // A reference into file, so filling row fills file.data_set. The later comparisons use both
    // names for the same object.
    DataSetRow& row = file.data_set;
    // A quote and a backslash in the id test the JSON escapes, and the same raw id is passed to
    // the export command further down.
    row.data_id = "K\"1\\";
    row.company_name = "株式会社ﾐﾄﾞﾘ農園 \"本店\"";
    row.business_form = -32768;
    row.period_from = 99990101;
    row.period_to = 99991231;
    row.earlier_periods = {{99970101, 99971231}, {99980101, 99981231}};
    row.rounding_code = 32767;
    // Fills every entry with a different name, so that a lost or shifted entry cannot pass for an
    // empty default.
    for (std::size_t i = 0; i < row.kind_names.size(); ++i) {
        row.kind_names[i] = "種類" + std::to_string(i);
    }
    row.member_code = "M-01";
    // Reals that are easy to lose in text: close to the largest float, a negative zero, and the
    // float just above 1, which differs from 1 only in its last bit.
    const float rates[] = {0.286f, 0.1f, 1e-7f, 3.4e38f, -0.0f, std::nextafter(1.0f, 2.0f)};
    // Includes 5e-324, the smallest double above zero, and 999999999999999.9, which needs all of
    // its 16 digits.
    const double reals[] = {0.1, 1e300, 123456789.123, 1e15, 999999999999999.9, 5e-324, -2.5};
    for (std::size_t i = 0; i < std::size(rates); ++i) {
        AssetRow asset;
        // The name ends in a backslash, which must be escaped or it would swallow the closing
        // quote of the JSON string.
        asset.at("name") = "資産" + std::to_string(i) + " ﾄﾗｸﾀｰ\\";
        asset.at("rate") = static_cast<double>(rates[i]);
        asset.at("cost") = reals[i];
        asset.at("opening_book_value") = -reals[i];
        // Even records take the lowest value of the type and odd ones the highest: record 0 gets
        // -128, record 1 gets 127. The fields below alternate the same way at 16 and 32 bits.
        asset.at("kind_no") = std::int64_t{i % 2 ? 127 : -128};
        asset.at("method") = std::int64_t{i % 2 ? 127 : -128};
        asset.at("life_years") = std::int64_t{i % 2 ? 32767 : -32768};
        asset.at("limit_amount") = std::int64_t{i % 2 ? 2147483647 : -2147483648LL};
        asset.at("acquire_date") = std::int64_t{20240229};
        asset.at("compression_flag") = std::int64_t{-1};
        file.assets.push_back(asset);
    }
    {
        // The inner block closes the read-write handle before the export command opens the same
        // file.
        std::unique_ptr<AccountingDb> db;
        ASSERT_TRUE(AccountingDb::Open(db_path_, AccountingDb::Mode::ReadWrite, &db).ok());
        // Stores the rows through the library and not from JSON, so the export is checked against
        // values that the parser has not touched.
        const auto status = db->ImportDataSet(row, file.assets, false);
        ASSERT_TRUE(status.ok()) << status.description;
    }
    const CommandResult exported = Kavjet({"export", db_path_, row.data_id});
    ASSERT_EQ(exported.status, kavjet::kExitOk) << exported.err;
    // The rate must be written as a float. Written as the widened double it would show digits such
    // as 0.2860000133 in place of 0.286.
    EXPECT_THAT(exported.out, HasSubstr("\"rate\": 0.286,"));
    EXPECT_THAT(exported.out, HasSubstr("\"cost\": 123456789.123,"));

    const kavjet::ParseResult parsed = kavjet::ParseDataSetJson(exported.out, "export");
    ASSERT_TRUE(parsed.ok()) << testing::PrintToString(parsed.errors);
    // The parsed text must give back the rows first stored, and writing the parsed rows again must
    // give the same text byte for byte, so repeated exports do not drift.
    EXPECT_EQ(parsed.file->data_set, row);
    EXPECT_EQ(parsed.file->assets, file.assets);
    EXPECT_EQ(kavjet::WriteDataSetJson(*parsed.file).json, exported.out);

    // The last leg goes through a real file and the import command. The data set is still in the
    // database, hence --replace.
    const std::string path = dir_.Write("again.json", exported.out);
    ASSERT_EQ(Kavjet({"import", "--replace", db_path_, path}).status, kavjet::kExitOk);
    EXPECT_EQ(Assets(row.data_id), file.assets);
}

TEST(KavjetNumberText, ShortestFormsReadBackExactly) {
    // The text is already formatted when the table is built; the loop only compares. The expected
    // form is not always the one with the fewest characters: 3000000 stays in plain digits
    // although 3e+06 is shorter, while 1e15 and 1e-5 take an exponent. Infinity gives an empty
    // text, as JSON has no number for it.
    struct Case {
        const char* id;
        std::string text;
        const char* expected;
    } cases[] = {
        {"float-rate", kavjet::FormatFloat(0.286f), "0.286"},
        {"float-integral", kavjet::FormatFloat(7.0f), "7"},
        {"float-large", kavjet::FormatFloat(3.4e38f), "3.4e+38"},
        {"double-cost", kavjet::FormatDouble(3000000.0), "3000000"},
        {"double-tenth", kavjet::FormatDouble(0.1), "0.1"},
        {"double-small", kavjet::FormatDouble(0.00012), "0.00012"},
        {"double-tiny", kavjet::FormatDouble(1e-5), "1e-05"},
        {"double-1e15", kavjet::FormatDouble(1e15), "1e+15"},
        {"double-zero", kavjet::FormatDouble(0.0), "0"},
        {"double-minus-zero", kavjet::FormatDouble(-0.0), "-0.0"},
        {"double-infinite", kavjet::FormatDouble(HUGE_VAL), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, c.expected) << c.id;
    }
    // Any finite bit pattern reads back as itself.
    std::mt19937_64 random(12);
    // The generator has a fixed seed, so each run tries the same 20000 patterns and a failure can
    // be repeated.
    for (int i = 0; i < 20000; ++i) {
        // One draw serves both types: its low 32 bits are taken as a float and all 64 as a double.
        // Random bits reach tiny and huge exponents alike, which random values from a range would
        // seldom do.
        const std::uint64_t bits = random();
        const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        const auto d = std::bit_cast<double>(bits);
        // Infinities and NaNs have all exponent bits set, about 1 in 256 of the float patterns and
        // 1 in 2048 of the double ones. They are skipped, since they have no number text and a NaN
        // is not even equal to itself.
        if (std::isfinite(f)) {
            // Read back with strtof, as the text is only as long as a float needs; read as a
            // double it would be a different value. The bits are printed to find the pattern
            // again.
            ASSERT_EQ(std::strtof(kavjet::FormatFloat(f).c_str(), nullptr), f) << bits;
        }
        if (std::isfinite(d)) {
            ASSERT_EQ(std::strtod(kavjet::FormatDouble(d).c_str(), nullptr), d) << bits;
        }
    }
}

// No database is prepared: these command lines must be refused for their arguments alone, with the
// usage status and not the one for a failed command.
TEST(KavjetCommands, UsageErrors) {
    struct Case {
        const char* id;
        std::vector<std::string> args;
        const char* words;
    } cases[] = {
        {"none", {}, "no command"},
        {"unknown-command", {"drop", "x.db"}, "unknown command drop"},
        {"import-no-file", {"import", "x.db"}, "import takes"},
        {"list-extra", {"list", "x.db", "y"}, "list takes"},
        {"export-no-id", {"export", "x.db"}, "export takes"},
        {"word-elsewhere", {"list", "x.db", "--access-word", "SECRET"}, "create only"},
        {"word-missing", {"create", "x.db", "--access-word"}, "needs a WORD"},
        {"unknown-option",
         {"create", "x.db", "--access-wrd=SECRET"},
         "unknown option --access-wrd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CommandResult result = Kavjet(c.args);
        EXPECT_EQ(result.status, kavjet::kExitUsage);
        EXPECT_THAT(result.err, HasSubstr(c.words));
        EXPECT_THAT(result.err, HasSubstr("usage: kavjet create DB"));
        // Two cases carry SECRET as an access word. The message may name the option but not its
        // value: --access-wrd=SECRET is reported as --access-wrd, cut at the equals sign.
        EXPECT_THAT(result.err, testing::Not(HasSubstr("SECRET")));
        // Usage text for a wrong call goes to the error stream only, so redirected output stays
        // empty.
        EXPECT_EQ(result.out, "");
    }
}

// --- The built program ---------------------------------------------------------------------

// Outside texts the messages quote (asset names, keys, data-set keys, paths, arguments) are
// shown short, with a mark where they were cut: a huge name cannot flood the output.
TEST_F(KavjetTest, MessagesQuoteOutsideTextShort) {
    // 1 << 20 is 1048576 characters, far above the 4000 bytes that the whole error text may take.
    const std::string huge(1 << 20, 'n');
    const std::string long_id(1 << 20, 'K');
    std::string assets;
    // Each of the 25 assets has two faults, a kind_no beyond 8 bits and a cost given as text, so
    // the huge name could be quoted up to 50 times. This checks the total size of the output and
    // not just that of one message.
    for (int i = 0; i < 25; ++i) {
        assets += std::string(i == 0 ? "" : ", ") + R"({"name": ")" + huge +
                  R"(", "kind_no": 1000, "cost": "x"})";
    }
    struct Case {
        const char* id;
        std::vector<std::string> args;
        // Defaults to true, so only the row that differs spells it out. An overlong data_id is
        // reported by its length, which leaves no quoted text to carry a cut mark.
        bool quoted = true;  // false: the message names the fault without the value
    };
    // The files are written while the table is built, so they exist before the loop starts. The
    // long path is only put together and never written: that case is about a file that is not
    // there.
    const Case cases[] = {
        {"a megabyte asset name in many faults",
         {"import", db_path_, dir_.Write("names.json", WithAssets(assets))}},
        {"a megabyte key",
         {"import", db_path_, dir_.Write("key.json", WithAssets("{\"" + huge + "\": 1}"))}},
        {"a megabyte data_id",
         {"import", db_path_,
          dir_.Write("id.json", R"({"data_id": ")" + long_id + R"(", "assets": []})")},
         false},
        {"a data_id argument", {"export", db_path_, long_id}},
        {"a long path", {"import", db_path_, dir_.File(std::string(200, 'p') + ".json")}},
        {"a long command", {huge}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const CommandResult result = Kavjet(c.args);
        // Only "not zero" is asked for, because the rows mix failed imports with a wrong command,
        // which end with different statuses.
        EXPECT_NE(result.status, 0);
        // On failure just the first 500 bytes are shown, so that the test log is not flooded in
        // turn.
        EXPECT_LT(result.err.size(), 4000u) << result.err.substr(0, 500);
        if (c.quoted) {
            EXPECT_THAT(result.err, HasSubstr("…"));
        }
    }
}

// Starts the built executable through the shell, so the exit codes, the two streams and relative
// paths are tested as a user meets them. No database is prepared; each test makes its own with the
// create command.
class KavjetProgramTest : public testing::Test {
protected:
    // Runs the program in the test's folder with the arguments (shell words).
    CommandResult Run(const std::string& args) const {
        // std::system returns only a status, so both streams are sent to files in the test's
        // folder and read back. Each run overwrites the files of the run before.
        const std::string out = dir_.File("stdout"), err = dir_.File("stderr");
        // The cd lets tests use bare names such as a.db and compare messages that quote them
        // exactly. KAV_PROG_DIR is a string literal joined in at compile time. The paths are in
        // single quotes, while args is left unquoted so that the shell splits it into words.
        const std::string command = "cd '" + dir_.path() + "' && '" KAV_PROG_DIR "/kavjet' " +
                                    args + " >'" + out + "' 2>'" + err + "'";
        const int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so it has to be unpacked. A run
        // that did not end in a normal exit gives -1, which matches no status the tests expect. An
        // output file that cannot be read counts as empty.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, platform::ReadFile(out).value_or(""),
                platform::ReadFile(err).value_or("")};
    }
    // Also false when the database cannot be opened, as && then stops before db is used. A false
    // result therefore says something about the word only beside a true one for the same database.
    bool WordIs(const std::string& db_name, std::string_view word) const {
        std::unique_ptr<AccountingDb> db;
        return AccountingDb::Open(dir_.File(db_name), AccountingDb::Mode::ReadOnly, &db).ok() &&
               db->CheckAccessWord(word);
    }

    testing_support::TempDir dir_;
};

// One long session on a.db in which each step builds on the one before, so the order of the
// commands matters.
TEST_F(KavjetProgramTest, CreateImportListExportRemove) {
    // The access word from the configuration in the program's own folder; create must use it when
    // no --access-word is given.
    const std::string configured = hostlib::LoadProgramConfig(KAV_PROG_DIR).access_word;
    CommandResult r = Run("create a.db");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "created a.db\n");
    EXPECT_TRUE(WordIs("a.db", configured));
    EXPECT_THAT(r.out + r.err, testing::Not(HasSubstr(configured)));

    // A second create must refuse the existing file and not start it afresh.
    r = Run("create a.db");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("kavjet: a.db: already exists"));

    r = Run("create b.db --access-word HIBARI7");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(WordIs("b.db", "HIBARI7"));
    // Means "another word" and not "cannot be opened", because the line above has just opened b.db
    // with its own word.
    EXPECT_FALSE(WordIs("b.db", configured));
    EXPECT_THAT(r.out + r.err, testing::Not(HasSubstr("HIBARI7")));

    dir_.Write("k1.json", WithAssets(R"({"name": "トラクター", "kind_no": 10, "rate": 0.286}, )"
                                     R"({"name": "倉庫", "kind_no": 10})"));
    // Stands between the two good files on the command line, so that the import of k2.json shows
    // the run going on past a refusal.
    dir_.Write("bad.json", WithAssets(R"({"life_years": 40000})"));
    dir_.Write("k2.json",
               R"({"data_id": "K2", "company_name": "青空商店", "business_form": 2,
                   "period_from": 20240101, "period_to": 20241231})");
    r = Run("import a.db k1.json bad.json k2.json");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "imported K1 (みどり農園): 2 assets\nimported K2 (青空商店): 0 assets\n");
    // Compared whole: one line for the one fault, with the file named as it was typed.
    EXPECT_EQ(r.err,
              "kavjet: bad.json: assets[0]: \"life_years\": 40000 does not fit a signed 16-bit "
              "integer\n");

    r = Run("list a.db");
    EXPECT_EQ(r.status, 0) << r.err;
    // K1's file gives no business_form, so its form column must show 0; K2 shows the 2 from its
    // file.
    EXPECT_EQ(r.out,
              "data_id\tcompany\tform\tperiod\tassets\n"
              "K1\tみどり農園\t0\t20230401-20240331\t2\n"
              "K2\t青空商店\t2\t20240101-20241231\t0\n");

    r = Run("export a.db K1");
    EXPECT_EQ(r.status, 0) << r.err;
    // Compares parsed values and not text, since the hand-written file leaves out fields and need
    // not match the layout of an export.
    const kavjet::ParseResult exported = kavjet::ParseDataSetJson(r.out, "stdout");
    const kavjet::ParseResult original = kavjet::ReadDataSetFile(dir_.File("k1.json"));
    ASSERT_TRUE(exported.ok()) << testing::PrintToString(exported.errors);
    EXPECT_EQ(*exported.file, *original.file);

    r = Run("remove a.db K1");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "removed K1\n");
    // Removing an id that is gone is a failure and not a silent success, and so is exporting it,
    // which must also leave standard output empty.
    r = Run("remove a.db K1");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::StartsWith("kavjet: "));
    r = Run("export a.db K1");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // K2 is still listed as before: the removal touched K1 only.
    r = Run("list a.db");
    EXPECT_EQ(r.out,
              "data_id\tcompany\tform\tperiod\tassets\nK2\t青空商店\t2\t20240101-20241231\t0\n");

    r = Run("list missing.db");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("kavjet: missing.db: "));
    // Listing a missing database must not create an empty one as a side effect.
    EXPECT_FALSE(platform::FileExists(dir_.File("missing.db")));

    // A wrong call ends with 2, unlike the 1 of a command that was understood but failed.
    r = Run("export a.db");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("usage: "));
    // Help that was asked for is normal output: status 0 and on standard output, where a wrong
    // call prints its usage on the error stream.
    r = Run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_THAT(r.out, HasSubstr("kavjet import DB [--replace] FILE..."));
}

// A text that Shift_JIS would change (CP932 turns ¥ into a backslash, ‾ into a tilde) is
// refused: the message names the character and the full-width form to write instead.
TEST_F(KavjetProgramTest, TextThatShiftJisWouldChangeIsRefused) {
    ASSERT_EQ(Run("create a.db").status, 0);
    dir_.Write("yen.json", R"({"data_id": "K1", "company_name": "¥100ショップ"})");
    dir_.Write("overline.json", WithAssets(R"({"name": "棚‾A"})"));
    // Uses the full-width sign that the message for yen.json recommends, which proves that the
    // advice leads to an accepted file.
    dir_.Write("full.json", R"({"data_id": "K3", "company_name": "￥100ショップ", )"
                            R"("period_from": 20240101, "period_to": 20241231})");
    const CommandResult r = Run("import a.db yen.json overline.json full.json");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "imported K3 (￥100ショップ): 0 assets\n");
    // A fault of the data set names just the field, while a fault of an asset also gives its index
    // and name. The messages come in the order of the files.
    EXPECT_EQ(r.err,
              "kavjet: yen.json: \"company_name\": “¥” (U+00A5) cannot be kept in Shift_JIS "
              "(CP932); use the full-width “￥” instead\n"
              "kavjet: overline.json: assets[0] (棚‾A): \"name\": “‾” (U+203E) cannot be kept "
              "in Shift_JIS (CP932); use the full-width “￣” instead\n");
}

// Every delivered sample data set imports and comes back out unchanged.
TEST(KavjetSamples, ImportAndExportEverySample) {
    testing_support::TempDir dir;
    const std::string db_path = dir.File("samples.db");
    {
        // The block closes the creating handle before the import command opens the database.
        std::unique_ptr<AccountingDb> db;
        ASSERT_TRUE(AccountingDb::Create(db_path, "TOBI", &db).ok());
    }
    const std::filesystem::path folder = KAV_SOURCE_DIR "/data/sample";
    std::vector<std::string> files;
    // directory_iterator throws on a folder that does not exist, so this is checked first; a
    // missing folder then counts as one without samples.
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".json") {
                files.push_back(entry.path().string());
            }
        }
    }
    // A directory is read in no set order; sorting makes the import order and any failure the same
    // on every machine.
    std::sort(files.begin(), files.end());
    // Without samples the test passes, and says so in its output so that the pass is not taken for
    // a check.
    if (files.empty()) {
        std::cout << "no sample data sets in " << folder << "; nothing to check\n";
        return;
    }
    // All samples go into one database in a single run without --replace, so two samples with the
    // same data_id would make the import fail.
    std::vector<std::string> args = {"import", db_path};
    args.insert(args.end(), files.begin(), files.end());
    const CommandResult imported = Kavjet(args);
    ASSERT_EQ(imported.status, kavjet::kExitOk) << imported.err;

    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const kavjet::ParseResult sample = kavjet::ReadDataSetFile(path);
        ASSERT_TRUE(sample.ok());
        // The id comes from inside the sample, so its file name does not have to match it.
        const CommandResult exported = Kavjet({"export", db_path, sample.file->data_set.data_id});
        ASSERT_EQ(exported.status, kavjet::kExitOk) << exported.err;
        const kavjet::ParseResult back = kavjet::ParseDataSetJson(exported.out, "export");
        ASSERT_TRUE(back.ok()) << testing::PrintToString(back.errors);
        // Compares values, so a sample may differ from the export in layout, key order or the
        // spelling of numbers.
        EXPECT_EQ(*back.file, *sample.file);
    }
}

}  // namespace
