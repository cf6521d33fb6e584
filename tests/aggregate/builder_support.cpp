/*
 * Builds the asset rows, packed records and runs that the aggregation tests start from, and a
 * database object that fails on demand. Rows begin as the sample asset and take named values
 * through With; they are then packed into a record pair or put by RunFixture into a test database.
 * FaultyJet hands its calls on to CJetAccess unless told to fail one, and logs its searches so
 * that a test can see how far a run read.
 */
#include "aggregate/builder_support.h"

#include <gtest/gtest.h>

#include "support/test_db.h"

namespace aggregate_test {

hostlib::AssetRow Asset(const std::string& name, FieldValues values) {
    return With(testing_support::SampleAsset(name), values);
}

hostlib::AssetRow With(hostlib::AssetRow row, FieldValues values) {
    for (const auto& [key, value] : values) {
        // The expectation does not end the test, so the lookup is repeated: an unknown name is
        // reported and then skipped.
        EXPECT_NE(hostlib::FindAssetField(key), nullptr) << key;
        if (hostlib::FindAssetField(key) != nullptr) {
            row.at(key) = value;
        }
    }
    return row;
}

hostlib::AssetRow HeldStraightLine(const std::string& name, FieldValues more) {
    using V = std::int64_t;
    // The values in more are applied last and win: a cost given there replaces the 1000000 below.
    return With(Asset(name, {{"method", V{1}},
                             {"kind_no", V{4}},
                             {"acquire_date", V{20200401}},
                             {"cost", 1000000.0},
                             {"opening_book_value", 500000.0},
                             {"rate", 0.1},
                             {"life_years", V{10}},
                             {"new_method_flag", V{1}}}),
                more);
}

AssetRecords Pack(const hostlib::AssetRow& row) {
    AssetRecords records;
    const hostlib::DbStatus status = hostlib::PackAsset(row, &records.genka, &records.genkaho);
    EXPECT_TRUE(status.ok()) << status.description;
    return records;
}

AssetRecords Pack(const std::string& name, FieldValues values) {
    return Pack(Asset(name, values));
}

short FaultyJet::ReadKanri(S_KANRI* kanri) {
    return fail_kanri ? short{kJetDatabaseError} : CJetAccess::ReadKanri(kanri);
}

short FaultyJet::ReadKanri3(S_KANRI3* kanri3) {
    return fail_kanri3 ? short{kJetDatabaseError} : CJetAccess::ReadKanri3(kanri3);
}

short FaultyJet::ReadGenkaHoCode(S_GENKA* genka, S_GENKAHO* genkaho) {
    ++genkaho_calls;
    // Calls count from 1, so a value of 3 lets two reads through and fails only the third.
    if (genkaho_calls == fail_genkaho_call) {
        return kJetDatabaseError;
    }
    return CJetAccess::ReadGenkaHoCode(genka, genkaho);
}

short FaultyJet::FindGenka(FIND_PARAM* param, S_GENKA* buffer, long start, short max, short* got,
                           short flag) {
    // Logged before the decision, so the size is the number of the current call. Both paths add to
    // find_got, which keeps the two logs in step.
    find_starts.push_back(start);
    if (static_cast<int>(find_starts.size()) == fail_find_call) {
        *got = 0;
        find_got.push_back(0);
        return kJetDatabaseError;
    }
    const short result = CJetAccess::FindGenka(param, buffer, start, max, got, flag);
    find_got.push_back(*got);
    return result;
}

short FaultyJet::TallyGenka(std::span<const std::string> conditions, std::int32_t period_from,
                            std::int32_t period_to, std::int64_t* counts) {
    ++tally_calls;
    if (fail_tally) {
        return kJetDatabaseError;
    }
    return CJetAccess::TallyGenka(conditions, period_from, period_to, counts);
}

RunFixture::RunFixture(hostlib::DataSetRow set, std::vector<hostlib::AssetRow> assets,
                       std::unique_ptr<CJetAccess> jet) {
    // The id is overwritten because the host objects below open the data set K1.
    const std::string db = DatabasePath();
    set.data_id = "K1";
    if (!testing_support::MakeTestDatabase(db, {{set, std::move(assets)}})) {
        return;
    }
    host_ = std::make_unique<testing_support::ScopedHostObjects>(db, "K1", std::move(jet));
    ok_ = host_->ok();
}

RunFixture::RunFixture(std::vector<hostlib::AssetRow> assets)
    : RunFixture(testing_support::SampleDataSet(), std::move(assets)) {}

std::unique_ptr<CKavHjn_G_Kai> RunFixture::Ready(platform::Hwnd parent) const {
    auto kai = std::make_unique<CKavHjn_G_Kai>(parent);
    // A refused condition fails the test with the messages shown, but the object is still
    // returned.
    EXPECT_EQ(kai->SetCondition(OutPath(), 1), 1) << ::testing::PrintToString(ui().MessageTexts());
    return kai;
}

}  // namespace aggregate_test
