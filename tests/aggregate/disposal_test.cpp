// Records that cannot be true stop the run before anything is written: an asset that left the
// books with no disposal date, one no calendar holds, one after the period end or before its
// acquisition, or before the period while still on the books; and a period that ends before
// it begins. Records that merely look odd (an old disposal with nothing left, a lump-sum
// asset going on after it left) are aggregated as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "aggregate/builder_support.h"
#include "aggregate/ledger_rules.h"
#include "support/test_db.h"

namespace {

using aggregate_test::Asset;
using aggregate_test::RunFixture;
using V = std::int64_t;

constexpr const char* kHead = "出力できない値があります。\n資産：";

// A straight-line asset acquired before the period 20230401-20240331, opening 500,000, that
// left the books on disposal_date.
hostlib::AssetRow Left(const std::string& name, V status, V disposal_date,
                       aggregate_test::FieldValues more = {}) {
    return aggregate_test::With(aggregate_test::HeldStraightLine(
                                    name, {{"status", status}, {"disposal_date", disposal_date}}),
                                more);
}

// A database object that hands out every ledger record with one disposal date, as a library
// that does not check its dates might.
class DisposalDateJet : public CJetAccess {
public:
    explicit DisposalDateJet(std::int32_t date) : date_(date) {}
    short FindGenka(FIND_PARAM* param, S_GENKA* buffer, long start, short max, short* got,
                    short flag) override {
        const short result = CJetAccess::FindGenka(param, buffer, start, max, got, flag);
        for (short i = 0; i < *got; ++i) {
            buffer[i].disposal_date = date_;
        }
        return result;
    }

private:
    std::int32_t date_;
};

TEST(DisposalTest, ARecordThatCannotBeTrueStopsTheRunNamingAssetAndDate) {
    struct Case {
        const char* id;
        std::vector<hostlib::AssetRow> assets;
        std::int32_t patched_date;  // not 0: every record handed out with this date
        std::string message;        // after kHead
    } cases[] = {
        {"no date",
         {Asset("机", {{"method", V{3}}, {"acquire_date", V{20230601}}}), Left("トラクター", 3, 0)},
         0,
         "2件目「トラクター」\n項目：除売却年月日\n理由：除売却した資産に除売却年月日がありません"
         "。"},
        {"after the period end",
         {Left("色彩選別機", 4, 20240430)},
         0,
         "1件目「色彩選別機」\n項目：除売却年月日\n理由：20240430 は当期の末日 20240331 "
         "より後です。"},
        {"no calendar date",
         {Left("乾燥機", 4, 20230601)},
         20230231,
         "1件目「乾燥機」\n項目：除売却年月日\n理由：20230231 は暦にない日付です。"},
        {"before the acquisition",
         {Left("田植機", 3, 20230601,
               {{"acquire_date", V{20230801}}, {"opening_book_value", 0.0}})},
         0,
         "1件目「田植機」\n項目：除売却年月日\n理由：20230601 は取得年月日 20230801 より前です。"},
        {"before the period, still on the books",
         {Left("軽トラック", 3, 20230320)},
         0,
         "1件目「軽トラック」\n項目：除売却年月日\n理由：当期首より前（20230320）に除売却した"
         "資産に期首帳簿価額が残っています。"},
        // A deferred asset: the same message, no other field blamed.
        {"deferred, after the period end",
         {Asset("負担金", {{"method", V{2}},
                           {"kind_no", V{8}},
                           {"acquire_date", V{20210401}},
                           {"cost", 900000.0},
                           {"opening_book_value", 540000.0},
                           {"life_years", V{5}},
                           {"status", V{4}},
                           {"disposal_date", V{20250101}}})},
         0,
         "1件目「負担金」\n項目：除売却年月日\n理由：20250101 は当期の末日 20240331 より後です。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<CJetAccess> jet;
        if (c.patched_date != 0) {
            jet = std::make_unique<DisposalDateJet>(c.patched_date);
        }
        RunFixture run(testing_support::SampleDataSet(), c.assets, std::move(jet));
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        EXPECT_EQ(kai->Execute(1), 0);
        EXPECT_EQ(run.ui().MessageTexts(), (std::vector<std::string>{kHead + c.message}));
        EXPECT_FALSE(std::filesystem::exists(run.OutPath()));
    }
}

TEST(DisposalTest, RecordsThatOnlyLookOddAreAggregated) {
    const std::vector<hostlib::AssetRow> assets = {
        // Left in an earlier period, nothing on the books: not listed, not judged.
        Left("古い機械", 4, 20200901, {{"opening_book_value", 0.0}}),
        // One yen of memorandum value is nothing left either.
        Left("古い車", 3, 20221231, {{"opening_book_value", 1.0}}),
        // A lump-sum group goes on after one of its assets left.
        Asset("一括", {{"method", V{2}},
                       {"lump_sum", V{1}},
                       {"months_used", V{12}},
                       {"acquire_date", V{20220601}},
                       {"cost", 150000.0},
                       {"opening_book_value", 100000.0},
                       {"status", V{3}},
                       {"disposal_date", V{20221001}}}),
        // Small-amount assets were written off when put into service.
        Asset("机", {{"method", V{3}}, {"acquire_date", V{20230601}}, {"status", V{4}}}),
        // Left on the last day of the period.
        Left("売った機械", 3, 20240331),
    };
    RunFixture run(testing_support::SampleDataSet(), assets);
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    EXPECT_EQ(kai->Execute(1), 1) << testing::PrintToString(run.ui().MessageTexts());
    EXPECT_TRUE(run.ui().MessageTexts().empty());
    EXPECT_EQ(kai->lists().teigaku_mei.GetCount(), 1u);
    EXPECT_EQ(kai->lists().ikkatu_mei.GetCount(), 1u);
    EXPECT_EQ(kai->lists().shougaku_mei.GetCount(), 1u);
}

TEST(DisposalTest, APeriodEndingBeforeItBeginsStopsBeforeTheCount) {
    hostlib::DataSetRow set = testing_support::SampleDataSet();
    set.period_from = 20240401;
    set.period_to = 20230331;
    RunFixture run(set, {Asset("机", {{"method", V{3}}, {"acquire_date", V{20230601}}})});
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    EXPECT_EQ(kai->Execute(1), 0);
    EXPECT_EQ(run.ui().MessageTexts(),
              (std::vector<std::string>{"出力できない値があります。\n項目：会計期間（20240401～"
                                        "20230331）\n理由：期末日が期首日より前です。"}));
    EXPECT_TRUE(run.ui().progress.empty());
    EXPECT_FALSE(std::filesystem::exists(run.OutPath()));
}

// The judgement itself, on the values alone: which records are judged, and against what.
TEST(DisposalTest, CheckDisposalJudgesOnlyRecordsThatGetALine) {
    using aggregate::DisposalFault;
    const auto facts = [](std::int8_t method, std::int8_t status, std::int32_t left, double book) {
        aggregate::RecordFacts f;
        f.kind_no = 4;
        f.method = method;
        f.status = status;
        f.acquire_date = 20200401;
        f.disposal_date = left;
        f.opening_book_value = book;
        f.months_used = 12;
        return f;
    };
    const struct {
        const char* id;
        aggregate::RecordFacts facts;
        DisposalFault want;
    } cases[] = {
        {"in use", facts(1, 0, 0, 500000), DisposalFault::kNone},
        {"status 2", facts(1, 2, 0, 500000), DisposalFault::kNone},
        {"first day", facts(0, 3, 20230401, 500000), DisposalFault::kNone},
        {"no date", facts(0, 3, 0, 500000), DisposalFault::kNoDate},
        {"day after the end", facts(0, 4, 20240401, 500000), DisposalFault::kAfterPeriodEnd},
        {"day before the start, 2 yen", facts(1, 4, 20230331, 2), DisposalFault::kStillOnTheBooks},
        {"day before the start, 1 yen", facts(1, 4, 20230331, 1), DisposalFault::kNone},
        {"small amount, no date", facts(3, 3, 0, 0), DisposalFault::kNone},
        {"land, no date",
         [&] {
             auto f = facts(1, 3, 0, 500000);
             f.kind_no = 10;
             return f;
         }(),
         DisposalFault::kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(aggregate::CheckDisposal(c.facts, 20230401, 20240331), c.want);
    }
}

}  // namespace
