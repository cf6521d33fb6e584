/*
 * Fills rows with plausible defaults for tests to change, and builds a database from them through
 * AccountingDb. The database object is closed when MakeTestDatabase returns, so the test then
 * opens the file afresh.
 */
#include "support/test_db.h"

#include <gtest/gtest.h>

namespace testing_support {

hostlib::DataSetRow SampleDataSet(const std::string& data_id) {
    hostlib::DataSetRow row;
    row.data_id = data_id;
    row.company_name = "株式会社みどり農園";
    row.business_form = 1;
    row.period_from = 20230401;
    row.period_to = 20240331;
    row.rounding_code = 0;
    // Twelve places; the empty names hold theirs, so the later names keep their positions.
    row.kind_names = {"建物",       "建物附属設備", "構築物",   "",     "機械装置", "",
                      "車両運搬具", "器具備品",     "繰延資産", "生物", "土地",     ""};
    return row;
}

hostlib::AssetRow SampleAsset(const std::string& name) {
    hostlib::AssetRow row;
    row.at("name") = name;
    return row;
}

bool MakeTestDatabase(const std::string& path, const std::vector<TestDataSet>& sets) {
    std::unique_ptr<hostlib::AccountingDb> db;
    hostlib::DbStatus status = hostlib::AccountingDb::Create(path, kTestAccessWord, &db);
    EXPECT_TRUE(status.ok()) << status.description;
    // The EXPECT above only records the failure; leaving here keeps the loop from using a database
    // that was not made.
    if (!status) {
        return false;
    }
    for (const TestDataSet& set : sets) {
        status = db->ImportDataSet(set.row, set.assets, false);
        EXPECT_TRUE(status.ok()) << status.description;
        if (!status) {
            return false;
        }
    }
    return true;
}

}  // namespace testing_support
