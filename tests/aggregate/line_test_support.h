// Shared ground of the straight-line and declining-balance builders' tests: the text fields of
// a line looked up by name, and a suite fixture with one accounting database of the given
// data sets for the whole suite and, per test, the host objects and an aggregator whose
// SetCondition has run on one of them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "aggregate/kavhjn_g_kai.h"
#include "builder_support.h"
#include "platform/text.h"
#include "support/host_objects.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace aggregate_test {

// Where a text field of a record lies.
struct FieldPlace {
    const char* name;
    std::size_t offset;
    std::size_t size;
};

#define LINE_FIELD(Record, f)                      \
    aggregate_test::FieldPlace {                   \
#f, offsetof(Record, f), sizeof(Record::f) \
    }

// The text of the field called name (fails the test when the table has none).
template <typename Record>
std::string FieldOf(const Record& line, std::span<const FieldPlace> places,
                    const std::string& name) {
    for (const FieldPlace& place : places) {
        if (name == place.name) {
            const char* start = reinterpret_cast<const char*>(&line) + place.offset;
            return std::string(start, strnlen(start, place.size));
        }
    }
    ADD_FAILURE() << "no field " << name;
    return {};
}

// Assets of the depreciable schedules' tests, with figures the rules' examples use.

// Old straight line, life 20 (rate 0.050), cost 1,000,000, residual 10%, floor 5%, opening
// book value 500,000.
inline AssetRecords OldStraightLine() {
    AssetRecords a;
    platform::SetField(a.genka.name, "BARN");
    a.genka.acquire_date = 19990401;
    a.genka.kind_no = 0;
    a.genka.method = 1;
    a.genka.cost = 1000000;
    a.genka.opening_book_value = 500000;
    a.genka.life_years = 20;
    a.genka.rate = 0.05f;
    a.genka.residual_pct = 10;
    a.genka.limit_pct = 5;
    a.genka.months_used = 6;
    return a;
}

// 200% declining balance, life 8 (R 0.250, revised 0.334, guarantee rate 0.07909), cost
// 2,000,000, opening book value 1,000,000: guarantee amount 158,180.
inline AssetRecords Declining200() {
    AssetRecords a;
    platform::SetField(a.genka.name, "TRACTOR");
    a.genka.acquire_date = 20200401;
    a.genka.kind_no = 4;
    a.genka.method = 0;
    a.genka.cost = 2000000;
    a.genka.opening_book_value = 1000000;
    a.genka.life_years = 8;
    a.genka.rate = 0.25f;
    a.genka.months_used = 6;
    a.genkaho.new_method_flag = 1;
    a.genkaho.rate_table_flag = 1;
    return a;
}

// Old declining balance, life 8 (rate 0.250), cost 1,000,000, residual 10%, floor 5%, opening
// book value 400,000.
inline AssetRecords OldDeclining() {
    AssetRecords a = OldStraightLine();
    a.genka.method = 0;
    a.genka.life_years = 8;
    a.genka.rate = 0.25f;
    a.genka.opening_book_value = 400000;
    return a;
}

class LineBuilderTest : public ::testing::Test {
protected:
    // Makes the suite's database with these data sets (their assets are given per test).
    static void MakeDatabase(const std::vector<hostlib::DataSetRow>& sets) {
        dir_ = std::make_unique<testing_support::TempDir>();
        std::vector<testing_support::TestDataSet> rows;
        for (const auto& set : sets) {
            rows.push_back({set, {}});
        }
        ASSERT_TRUE(testing_support::MakeTestDatabase(dir_->File("accounting.db"), rows));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // The host objects over the data set and an aggregator ready for it.
    void Open(const std::string& data_id) {
        kai_.reset();
        host_.reset();
        host_ = std::make_unique<testing_support::ScopedHostObjects>(dir_->File("accounting.db"),
                                                                     data_id);
        ASSERT_TRUE(host_->ok());
        kai_ = std::make_unique<CKavHjn_G_Kai>(platform::kNoWindow);
        ASSERT_EQ(kai_->SetCondition(dir_->File("out.xml"), 1), 1);
    }

    inline static std::unique_ptr<testing_support::TempDir> dir_;
    std::unique_ptr<testing_support::ScopedHostObjects> host_;
    std::unique_ptr<CKavHjn_G_Kai> kai_;
};

}  // namespace aggregate_test
