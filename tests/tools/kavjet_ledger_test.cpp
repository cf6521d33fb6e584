// kavjet import refuses what the component would stop on although every field holds a value it
// can: a period that ends before it begins, and records that left the books on a day that
// cannot be true for the period. The message names the file, the asset, the field and the
// reason, and nothing of the file reaches the database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "hostlib/accounting_db.h"
#include "kavjet/commands.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;

// A data set of the period 20231001-20240331 holding the asset objects (JSON text).
std::string SixMonths(const std::string& assets) {
    return R"({"data_id": "K2", "period_from": 20231001, "period_to": 20240331, "assets": [)" +
           assets + "]}";
}

// A straight-line asset that left the books (status 4) on disposal_date.
std::string LeftAsset(const std::string& name, const std::string& disposal_date,
                      const std::string& acquire_date = "20200401",
                      const std::string& book = "500000") {
    return R"({"name": ")" + name +
           R"(", "method": 1, "kind_no": 4, "life_years": 8, "status": 4, "cost": 1000000)" +
           R"(, "acquire_date": )" + acquire_date + R"(, "opening_book_value": )" + book +
           R"(, "disposal_date": )" + disposal_date + "}";
}

class KavjetLedgerTest : public testing::Test {
protected:
    void SetUp() override {
        std::unique_ptr<hostlib::AccountingDb> db;
        ASSERT_TRUE(hostlib::AccountingDb::Create(db_, "TOBI", &db).ok());
    }
    struct Result {
        int status;
        std::string out, err;
    };
    Result Import(const std::string& path) {
        std::ostringstream out, err;
        const int status = kavjet::RunKavjet({"import", db_, path}, out, err);
        return {status, out.str(), err.str()};
    }
    std::size_t DataSets() {
        std::unique_ptr<hostlib::AccountingDb> db;
        EXPECT_TRUE(
            hostlib::AccountingDb::Open(db_, hostlib::AccountingDb::Mode::ReadOnly, &db).ok());
        std::vector<hostlib::DataSetRow> rows;
        EXPECT_TRUE(db->ListDataSets(&rows).ok());
        return rows.size();
    }

    testing_support::TempDir dir_;
    std::string db_ = dir_.File("accounting.db");
};

TEST_F(KavjetLedgerTest, ImpossibleDisposalAndPeriodAreRefused) {
    const std::string deferred =
        R"({"name": "負担金", "method": 2, "kind_no": 8, "acquire_date": 20210401, )"
        R"("cost": 900000, "opening_book_value": 540000, "life_years": 5, "status": 3, )"
        R"("disposal_date": 20240501})";
    struct Case {
        const char* id;
        std::string json;
        std::string message;  // after "kavjet: FILE: "
    } cases[] = {
        {"no disposal date",
         SixMonths(R"({"name": "机", "method": 3, "acquire_date": 20231101}, )" +
                   LeftAsset("乾燥機", "0")),
         "assets[1] (乾燥機): \"disposal_date\": 0: an asset that left the books (status 3 or 4) "
         "needs the day it left"},
        {"after the period end", SixMonths(LeftAsset("色彩選別機", "20240401")),
         "assets[0] (色彩選別機): \"disposal_date\": 20240401 is after the period's last day "
         "20240331"},
        {"before the acquisition", SixMonths(LeftAsset("田植機", "20231101", "20231201", "0")),
         "assets[0] (田植機): \"disposal_date\": 20231101 is before the asset's acquire_date "
         "20231201"},
        {"before the period, still on the books", SixMonths(LeftAsset("軽トラック", "20230930")),
         "assets[0] (軽トラック): \"disposal_date\": 20230930 is before the period's first day "
         "20231001, yet the asset has an opening_book_value of 500000"},
        {"deferred asset", SixMonths(deferred),
         "assets[0] (負担金): \"disposal_date\": 20240501 is after the period's last day "
         "20240331"},
        {"period ends before it begins",
         R"({"data_id": "K2", "period_from": 20240401, "period_to": 20230331})",
         "\"period_to\": 20230331 is before \"period_from\" 20240401; a period cannot end before "
         "it begins"},
        // The period may come after the assets: they are judged against it all the same.
        {"period after the assets",
         R"({"data_id": "K2", "assets": [{"name": "机", "method": 3, "acquire_date": 20231101}, )" +
             LeftAsset("色彩選別機", "20240401") +
             R"(], "period_from": 20231001, "period_to": 20240331})",
         "assets[1] (色彩選別機): \"disposal_date\": 20240401 is after the period's last day "
         "20240331"},
        // A calendar-date fault is the field check's, as before.
        {"no calendar date", SixMonths(LeftAsset("乾燥機", "20240231")),
         "assets[0] (乾燥機): \"disposal_date\": 20240231 is neither 0 nor a calendar date "
         "yyyymmdd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const std::string path = dir_.Write("bad.json", c.json);
        const Result r = Import(path);
        EXPECT_EQ(r.status, kavjet::kExitFailed);
        EXPECT_EQ(r.err, "kavjet: " + path + ": " + c.message + "\n");
        EXPECT_EQ(DataSets(), 0u);
    }
}

TEST_F(KavjetLedgerTest, DisposalsThatCanBeTrueAreImported) {
    const std::string path = dir_.Write(
        "good.json",
        SixMonths(LeftAsset("売った機械", "20240331") + ", " +
                  LeftAsset("古い機械", "20220101", "20200401", "0") +
                  R"(, {"name": "一括", "method": 2, "lump_sum": 1, "months_used": 6, "status": 3,)"
                  R"( "acquire_date": 20220601, "cost": 150000, "opening_book_value": 50000})"));
    const Result r = Import(path);
    EXPECT_EQ(r.status, kavjet::kExitOk) << r.err;
    EXPECT_EQ(DataSets(), 1u);
}

}  // namespace
