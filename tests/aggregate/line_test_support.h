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
#include <type_traits>
#include <utility>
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

// The text fields of each line record the tests look at, by name.
inline const FieldPlace kTeigakuFields[] = {
    LINE_FIELD(S_TEIGAKU_MEI, zokusei),      LINE_FIELD(S_TEIGAKU_MEI, kind_name),
    LINE_FIELD(S_TEIGAKU_MEI, name_1),       LINE_FIELD(S_TEIGAKU_MEI, acq_era_name),
    LINE_FIELD(S_TEIGAKU_MEI, acq_era_year), LINE_FIELD(S_TEIGAKU_MEI, acq_month),
    LINE_FIELD(S_TEIGAKU_MEI, acq_day),      LINE_FIELD(S_TEIGAKU_MEI, use_era_name),
    LINE_FIELD(S_TEIGAKU_MEI, use_era_year), LINE_FIELD(S_TEIGAKU_MEI, use_month),
    LINE_FIELD(S_TEIGAKU_MEI, months_used),  LINE_FIELD(S_TEIGAKU_MEI, period_months),
    LINE_FIELD(S_TEIGAKU_MEI, life_years),   LINE_FIELD(S_TEIGAKU_MEI, gross_cost),
    LINE_FIELD(S_TEIGAKU_MEI, compression),  LINE_FIELD(S_TEIGAKU_MEI, net_cost),
    LINE_FIELD(S_TEIGAKU_MEI, closing_book), LINE_FIELD(S_TEIGAKU_MEI, booked),
    LINE_FIELD(S_TEIGAKU_MEI, base_book),    LINE_FIELD(S_TEIGAKU_MEI, residual),
    LINE_FIELD(S_TEIGAKU_MEI, floor),        LINE_FIELD(S_TEIGAKU_MEI, old_base),
    LINE_FIELD(S_TEIGAKU_MEI, old_rate),     LINE_FIELD(S_TEIGAKU_MEI, old_amount),
    LINE_FIELD(S_TEIGAKU_MEI, floor_amount), LINE_FIELD(S_TEIGAKU_MEI, new_base),
    LINE_FIELD(S_TEIGAKU_MEI, new_rate),     LINE_FIELD(S_TEIGAKU_MEI, new_amount),
    LINE_FIELD(S_TEIGAKU_MEI, new_total),    LINE_FIELD(S_TEIGAKU_MEI, limit),
    LINE_FIELD(S_TEIGAKU_MEI, extra),        LINE_FIELD(S_TEIGAKU_MEI, depreciated),
};
inline const FieldPlace kTeirituFields[] = {
    LINE_FIELD(S_TEIRITU_MEI, mark_2012),      LINE_FIELD(S_TEIRITU_MEI, months_used),
    LINE_FIELD(S_TEIRITU_MEI, period_months),  LINE_FIELD(S_TEIRITU_MEI, life_years),
    LINE_FIELD(S_TEIRITU_MEI, base_book),      LINE_FIELD(S_TEIRITU_MEI, calc_base),
    LINE_FIELD(S_TEIRITU_MEI, floor),          LINE_FIELD(S_TEIRITU_MEI, old_rate),
    LINE_FIELD(S_TEIRITU_MEI, old_amount),     LINE_FIELD(S_TEIRITU_MEI, floor_amount),
    LINE_FIELD(S_TEIRITU_MEI, new_rate),       LINE_FIELD(S_TEIRITU_MEI, new_amount),
    LINE_FIELD(S_TEIRITU_MEI, guarantee_rate), LINE_FIELD(S_TEIRITU_MEI, guarantee_amount),
    LINE_FIELD(S_TEIRITU_MEI, revised_cost),   LINE_FIELD(S_TEIRITU_MEI, revised_rate),
    LINE_FIELD(S_TEIRITU_MEI, revised_amount), LINE_FIELD(S_TEIRITU_MEI, limit),
    LINE_FIELD(S_TEIRITU_MEI, depreciated),
};
inline const FieldPlace kKintouFields[] = {
    LINE_FIELD(S_KINTOU_MEI, period_months),
    LINE_FIELD(S_KINTOU_MEI, limit),
};

template <typename Line>
std::span<const FieldPlace> FieldsOf() {
    if constexpr (std::is_same_v<Line, S_TEIGAKU_MEI>) {
        return kTeigakuFields;
    } else if constexpr (std::is_same_v<Line, S_TEIRITU_MEI>) {
        return kTeirituFields;
    } else {
        return kKintouFields;
    }
}

// The line builder of a record kind: what the aggregator's Make...Mei answers.
template <typename Line>
int BuildLine(CKavHjn_G_Kai& kai, const AssetRecords& asset, CKavHjn_G_Kai::List<Line>& list) {
    if constexpr (std::is_same_v<Line, S_TEIGAKU_MEI>) {
        return kai.MakeTeigakuMei(asset.genka, asset.genkaho, list);
    } else if constexpr (std::is_same_v<Line, S_TEIRITU_MEI>) {
        return kai.MakeTeirituMei(asset.genka, asset.genkaho, list);
    } else {
        return kai.MakeKintouMei(asset.genka, asset.genkaho, list);
    }
}

// The texts a case's line must show, by field name.
using Expected = std::vector<std::pair<const char*, const char*>>;

// One case of a builder's table: its data set, the asset it starts from and what the case
// changes in it, and the texts the line must show.
struct LineCase {
    const char* id;
    const char* data_id;
    AssetRecords (*base)();
    void (*change)(AssetRecords&);
    Expected expected;
};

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

    // Builds the one line of an asset on the data set now open and compares the fields a
    // case of a table names; the case's trace is the caller's.
    template <typename Line>
    void ExpectLine(const AssetRecords& asset, const Expected& expected) {
        CKavHjn_G_Kai::List<Line> list;
        EXPECT_EQ(BuildLine(*kai_, asset, list), 1);
        ASSERT_EQ(list.GetCount(), 1u);
        for (const auto& [name, text] : expected) {
            EXPECT_EQ(FieldOf(list.GetAt(0), FieldsOf<Line>(), name), text) << name;
        }
        EXPECT_EQ(kai_->field_error_text(), "");
    }

    inline static std::unique_ptr<testing_support::TempDir> dir_;
    std::unique_ptr<testing_support::ScopedHostObjects> host_;
    std::unique_ptr<CKavHjn_G_Kai> kai_;
};

}  // namespace aggregate_test
