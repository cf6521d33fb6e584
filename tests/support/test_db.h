// Accounting databases for tests: made with the real library from rows given in code.
#pragma once

#include <string>
#include <vector>

#include "hostlib/accounting_db.h"

namespace testing_support {

inline constexpr const char* kTestAccessWord = "TOBI";

// A corporate data set K1, 20230401 to 20240331, with the standard kind names.
hostlib::DataSetRow SampleDataSet(const std::string& data_id = "K1");

// An asset with the given name and the other fields 0 / empty.
hostlib::AssetRow SampleAsset(const std::string& name);

struct TestDataSet {
    hostlib::DataSetRow row;
    std::vector<hostlib::AssetRow> assets;
};

// Creates the database at path with the test access word and imports the data sets.
// Fails the current test (and returns false) when that does not work.
bool MakeTestDatabase(const std::string& path, const std::vector<TestDataSet>& sets);

}  // namespace testing_support
