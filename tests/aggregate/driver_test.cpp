// The run of the aggregator over real accounting databases: conditions, the count, the scan
// and its routing, page records, the messages and the progress window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "aggregate/builder_support.h"
#include "support/test_db.h"

namespace {

using aggregate_test::Asset;
using aggregate_test::FaultyJet;
using aggregate_test::RunFixture;
using Event = platform::ProgressState::Event;

// Title that the message box must carry when a control record cannot be read; the comparison is
// exact, full-width brackets included.
constexpr const char* kCaption = "法人税のヴァルド（減価償却）";

// Starts from the sample data set and replaces only the period and the rounding setting, so
// whatever else a case sees is the sample's. Dates are whole numbers in year-month-day order,
// 20230401 being 1 April 2023.
hostlib::DataSetRow DataSet(std::int64_t from, std::int64_t to, std::int64_t rounding = 0) {
    hostlib::DataSetRow set = testing_support::SampleDataSet();
    set.period_from = from;
    set.period_to = to;
    set.rounding_code = rounding;
    return set;
}

// A straight-line (method 1) or declining-balance (method 0) asset acquired in the sample
// period 20230401 to 20240331, with figures the builders work on.
hostlib::AssetRow Depreciable(const std::string& name, int method, std::int64_t kind = 7) {
    // The figures agree with each other: May 2023 to March 2024 is 11 months, 1,000,000 × 0.1 × 11
    // / 12 is 91,666 truncated, and 1,000,000 less 91,666 leaves 908,334. new_method_flag is 1, so
    // a case about the old rules has to set it to 0 itself.
    return Asset(name, {{"method", std::int64_t{method}},
                        {"kind_no", kind},
                        {"acquire_date", std::int64_t{20230501}},
                        {"cost", 1000000.0},
                        {"opening_book_value", 1000000.0},
                        {"life_years", std::int64_t{10}},
                        {"rate", 0.1},
                        {"months_used", std::int64_t{11}},
                        {"depreciation", 91666.0},
                        {"closing_book_value", 908334.0},
                        {"new_method_flag", std::int64_t{1}}});
}

// The simplest record that gives a line: method 3, acquired inside the sample period. Tests that
// only need a number of records use it, and pass kind 10 for one that must be left out.
hostlib::AssetRow SmallAsset(const std::string& name, std::int64_t kind = 7) {
    return Asset(name, {{"method", std::int64_t{3}},
                        {"kind_no", kind},
                        {"acquire_date", std::int64_t{20230601}},
                        {"cost", 250000.0}});
}

// Which schedule the run gave lines: the lists that hold something, or "none".
std::string Reached(const CKavHjn_G_Kai& kai) {
    std::string out;
    // Names are joined with a plus sign, so a record that landed in two schedules reads
    // "teigaku+shougaku" and fails the comparison instead of hiding behind the first match.
    const auto add = [&out](bool has, const char* name) {
        if (has) {
            out += out.empty() ? name : std::string("+") + name;
        }
    };
    add(!kai.lists().teigaku_mei.IsEmpty(), "teigaku");
    add(!kai.lists().teiritu_mei.IsEmpty(), "teiritu");
    add(!kai.lists().kintou_mei.IsEmpty(), "kintou");
    add(!kai.lists().shougaku_mei.IsEmpty(), "shougaku");
    // The lump-sum totals are one block and not a list, so there is no count to ask for. A filled
    // months field is taken as the sign that the block was set up, whatever its sums hold.
    add(kai.lists().ikkatu_touki.months[0] != '\0', "ikkatu");
    return out.empty() ? "none" : out;
}

// Keeps the percentages in the order they were shown and drops the other window events, so a
// repeated or missing step changes the result.
std::vector<int> Scales(const testing_support::FakeUi& ui) {
    std::vector<int> out;
    for (const platform::ProgressState& state : ui.progress) {
        if (state.event == Event::Scale) {
            out.push_back(state.percent);
        }
    }
    return out;
}

TEST(SetConditionTest, RoundingCodeOfTheDataSet) {
    struct Case {
        const char* id;
        std::int64_t rounding_code;
        // The code the aggregator works with, numbered differently from the setting: 0, 1 and 2
        // become 2, 3 and 1. Setting 7 ends at 2 as setting 0 does, because the start value is
        // already the truncating one.
        short round_code;
    } cases[] = {
        {"setting 0 truncates", 0, 2},
        {"setting 1 rounds up", 1, 3},
        {"setting 2 rounds half", 2, 1},
        {"other setting keeps the start value", 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The ledger is empty because only the conditions are looked at; nothing is counted or
        // scanned here.
        RunFixture run(DataSet(20230401, 20240331, c.rounding_code), {});
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        EXPECT_EQ(kai->rounding(), c.round_code);
        // Holds for setting 7 as well: an unknown rounding setting is passed over without a
        // message.
        EXPECT_TRUE(run.ui().messages.empty());
    }
}

TEST(SetConditionTest, PeriodAndTheFiveEarlierWindows) {
    struct Case {
        const char* id;
        std::int64_t from, to;
        // Index 5 is the current period and 0 the oldest window. Each earlier window begins a year
        // before the next one and ends the day before the next one begins.
        std::int32_t want_from[6], want_to[6];
    } cases[] = {
        {"12 months from April",
         20240401,
         20250331,
         {20190401, 20200401, 20210401, 20220401, 20230401, 20240401},
         {20200331, 20210331, 20220331, 20230331, 20240331, 20250331}},
        // The earlier windows follow the first days only, whatever the period's length.
        {"6 months from March",
         20240301,
         20240831,
         {20190301, 20200301, 20210301, 20220301, 20230301, 20240301},
         {20200229, 20210228, 20220228, 20230228, 20240229, 20240831}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RunFixture run(DataSet(c.from, c.to), {});
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        EXPECT_EQ(kai->period_from_day(), c.from);
        EXPECT_EQ(kai->period_to_day(), c.to);
        // In the six-month case window 4 is still a full year, 20230301 to 20240229, while window
        // 5 keeps the data set's own last day, 20240831.
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(kai->window_from(i), c.want_from[i]) << "window " << i;
            EXPECT_EQ(kai->window_to(i), c.want_to[i]) << "window " << i;
        }
    }
}

TEST(SetConditionTest, GetPrevPeriod) {
    struct Case {
        // Input is the first day of a period; the result begins on the same day a year earlier and
        // ends the day before the input. The cases cover a start in mid-month, a step over New
        // Year and the end of February: 1900 is no leap year, so 19000301 gives 19000228, while
        // 2000 is one and gives 20000229.
        std::int32_t first, prev_from, prev_to;
    } cases[] = {
        {20240401, 20230401, 20240331}, {20240301, 20230301, 20240229},
        {20230301, 20220301, 20230228}, {20240101, 20230101, 20231231},
        {20240415, 20230415, 20240414}, {19000301, 18990301, 19000228},
        {20000301, 19990301, 20000229}, {20241001, 20231001, 20240930},
        {20240201, 20230201, 20240131},
    };
    for (const Case& c : cases) {
        std::int32_t from = 0;
        std::int32_t to = 0;
        // A static function working on dates alone, so it needs neither a database nor a prepared
        // object.
        CKavHjn_G_Kai::GetPrevPeriod(c.first, &from, &to);
        EXPECT_EQ(from, c.prev_from) << c.first;
        EXPECT_EQ(to, c.prev_to) << c.first;
    }
}

TEST(SetConditionTest, ControlRecordReadFailures) {
    struct Case {
        const char* id;
        // Which of the two reads is made to fail. Each case sets one flag, so the message tells
        // which read stopped the preparation.
        bool kanri, kanri3;
        const char* message;
    } cases[] = {
        {"control record", true, false, "管理ﾌｧｲﾙの読み込みに失敗しました。"},
        {"third control record", false, true, "管理ﾌｧｲﾙ3の読み込みに失敗しました。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto jet = std::make_unique<FaultyJet>();
        // The flags have to be set while the test still owns the object; the fixture takes it over
        // below.
        jet->fail_kanri = c.kanri;
        jet->fail_kanri3 = c.kanri3;
        RunFixture run(testing_support::SampleDataSet(), {SmallAsset("机")}, std::move(jet));
        ASSERT_TRUE(run.ok());
        // Built directly and not through Ready, since the failing return of SetCondition is the
        // thing under test. The 42 is the owner window that the message box must report back.
        CKavHjn_G_Kai kai(42);
        EXPECT_EQ(kai.SetCondition(run.OutPath(), 1), 0);
        // An ASSERT, because the next line indexes the list; it also shows that one failure gives
        // one box and not a chain of them.
        ASSERT_EQ(run.ui().messages.size(), 1u);
        const platform::MessageBoxRequest& box = run.ui().messages[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.caption, kCaption);
        EXPECT_EQ(box.icon, platform::MbIcon::Exclamation);
        EXPECT_EQ(box.buttons, platform::MbButtons::Ok);
        EXPECT_EQ(box.owner, 42);
    }
}

TEST(RoutingTest, EachRecordReachesAtMostOneSchedule) {
    using V = std::int64_t;
    struct Case {
        const char* id;
        // The only record in its ledger, so whatever the lists hold afterwards came from it.
        hostlib::AssetRow asset;
        const char* reached;
    } cases[] = {
        {"straight-line in the period", Depreciable("a", 1), "teigaku"},
        {"declining-balance in the period", Depreciable("a", 0), "teiritu"},
        {"straight-line older, book 2.0",
         [] {
             // Acquired before the period, so the opening book value decides: at 2.0 the asset is
             // still listed, and the next case shows that at 1.0 it is not.
             auto a = Depreciable("a", 1);
             a.at("acquire_date") = V{20200101};
             a.at("opening_book_value") = 2.0;
             return a;
         }(),
         "teigaku"},
        {"straight-line older, book 1.0",
         [] {
             auto a = Depreciable("a", 1);
             a.at("acquire_date") = V{20200101};
             a.at("opening_book_value") = 1.0;
             return a;
         }(),
         "none"},
        {"declining on period_from, book 0",
         [] {
             // The first day belongs to the period. An asset acquired within it is listed whatever
             // its opening book value, here 0, which would keep an older asset out.
             auto a = Depreciable("a", 0);
             a.at("acquire_date") = V{20230401};
             a.at("opening_book_value") = 0.0;
             return a;
         }(),
         "teiritu"},
        {"declining on period_to, book 0",
         [] {
             // The last day belongs to the period too; together with the case before, this fixes
             // both ends as inclusive.
             auto a = Depreciable("a", 0);
             a.at("acquire_date") = V{20240331};
             a.at("opening_book_value") = 0.0;
             a.at("months_used") = V{1};
             return a;
         }(),
         "teiritu"},
        {"declining the day before the period, book 1.0",
         [] {
             // One day earlier than the period's first day already makes the asset an older one,
             // so the book value of 1.0 keeps it out.
             auto a = Depreciable("a", 0);
             a.at("acquire_date") = V{20230331};
             a.at("opening_book_value") = 1.0;
             return a;
         }(),
         "none"},
        {"status 2, new rules, in the period",
         [] {
             // Depreciable sets new_method_flag to 1, so status 2 alone is enough to drop the
             // asset even though it was acquired in the period.
             auto a = Depreciable("a", 1);
             a.at("status") = V{2};
             return a;
         }(),
         "none"},
        {"status 2, old rules, old state 2",
         [] {
             // With the old rules the old state has a say as well: 2 drops the asset, and the next
             // case shows that 1 lets it through.
             auto a = Depreciable("a", 1);
             a.at("status") = V{2};
             a.at("new_method_flag") = V{0};
             a.at("old_method_state") = V{2};
             return a;
         }(),
         "none"},
        {"status 2, old rules, old state 1, in the period",
         [] {
             auto a = Depreciable("a", 1);
             a.at("status") = V{2};
             a.at("new_method_flag") = V{0};
             a.at("old_method_state") = V{1};
             return a;
         }(),
         "teigaku"},
        {"status 2, old rules, old state 1, older, book 1.0",
         [] {
             // Getting past the status check does not skip the book value check: this asset is
             // older than the period and stands at 1.0, so it gives no line.
             auto a = Depreciable("a", 1);
             a.at("status") = V{2};
             a.at("new_method_flag") = V{0};
             a.at("old_method_state") = V{1};
             a.at("acquire_date") = V{20200101};
             a.at("opening_book_value") = 1.0;
             return a;
         }(),
         "none"},
        {"deferred asset",
         Asset("a", {{"method", V{2}},
                     {"kind_no", V{8}},
                     {"acquire_date", V{20210401}},
                     {"life_years", V{5}},
                     {"cost", 600000.0}}),
         "kintou"},
        {"deferred asset of status 2",
         Asset("a", {{"method", V{2}},
                     {"kind_no", V{8}},
                     {"acquire_date", V{20210401}},
                     {"status", V{2}},
                     {"life_years", V{5}},
                     {"months_used", V{12}}}),
         "none"},
        {"method 2 lump 0 of another kind",
         Asset("a", {{"method", V{2}},
                     {"kind_no", V{4}},
                     {"acquire_date", V{20210401}},
                     {"months_used", V{12}}}),
         "none"},
        {"small-amount asset", SmallAsset("a"), "shougaku"},
        {"small-amount asset of status 2",
         [] {
             // Small-amount assets have no exception for status 2: the acquisition date lies in
             // the period and still no line is made.
             auto a = SmallAsset("a");
             a.at("status") = V{2};
             return a;
         }(),
         "none"},
        // Listed in the period it was put into service only: an earlier one was deducted then
        // (and counted against that period's cap).
        {"small-amount asset long ago",
         Asset("a", {{"method", V{3}}, {"acquire_date", V{19990101}}, {"cost", 100000.0}}), "none"},
        {"small-amount asset of the day before the period",
         Asset("a", {{"method", V{3}}, {"acquire_date", V{20230331}}, {"cost", 100000.0}}), "none"},
        {"small-amount asset of the period's first day",
         Asset("a", {{"method", V{3}}, {"acquire_date", V{20230401}}, {"cost", 100000.0}}),
         "shougaku"},
        {"small-amount asset of the period's last day",
         Asset("a", {{"method", V{3}}, {"acquire_date", V{20240331}}, {"cost", 100000.0}}),
         "shougaku"},
        {"lump-sum asset",
         Asset("a", {{"method", V{2}},
                     {"lump_sum", V{1}},
                     {"months_used", V{12}},
                     {"acquire_date", V{20230601}},
                     {"cost", 150000.0}}),
         "ikkatu"},
        {"lump-sum asset of kind 8, status 2",
         Asset("a", {{"method", V{2}},
                     {"lump_sum", V{1}},
                     {"kind_no", V{8}},
                     {"status", V{2}},
                     {"months_used", V{12}},
                     {"acquire_date", V{20230601}},
                     {"cost", 150000.0}}),
         "ikkatu"},
        {"lump-sum asset, 0 months used",
         Asset("a", {{"method", V{2}},
                     {"lump_sum", V{1}},
                     {"months_used", V{0}},
                     {"acquire_date", V{20230601}},
                     {"cost", 150000.0}}),
         "none"},
        {"method 4", Asset("a", {{"method", V{4}}, {"cost", 1.0}}), "none"},
        {"method -1", Asset("a", {{"method", V{-1}}, {"cost", 1.0}}), "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Runs on the sample period, 20230401 to 20240331, against which the acquisition dates
        // above are chosen.
        RunFixture run({c.asset});
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        // The count must come first, as the scan takes no more records than it found. It is 1 even
        // for the records that end up in no schedule: the count leaves out kind 10 but does not
        // foresee the routing.
        ASSERT_EQ(kai->CountGenka(), 1);
        // A record that fits no schedule, such as one of method 4 or -1, is passed over; the scan
        // still succeeds and shows no message.
        ASSERT_EQ(kai->ScanGenka(), 1);
        EXPECT_EQ(Reached(*kai), c.reached);
        EXPECT_TRUE(run.ui().messages.empty()) << ::testing::PrintToString(run.ui().MessageTexts());
    }
}

TEST(RoutingTest, PageRecordsPerStartedGroupOfFiveLinesPerSchedule) {
    struct Case {
        int straight, declining;
        // Lines divided by five, rounded up: 5 lines need 1 page record, 6 need 2, 11 need 3, and
        // a schedule without lines gets none.
        std::size_t straight_pages, declining_pages;
    } cases[] = {{0, 1, 0, 1}, {5, 6, 1, 2}, {6, 11, 2, 3}, {11, 0, 3, 0}, {1, 5, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.straight << " straight, " << c.declining << " declining");
        // The two methods interleaved in the ledger: each schedule counts its own lines.
        std::vector<hostlib::AssetRow> assets;
        // For 5 and 6 the ledger reads s0, d0, s1, d1 and so on up to s4, d4, d5. A line counter
        // shared by both schedules would open pages at the wrong places and give other totals.
        for (int i = 0; i < std::max(c.straight, c.declining); ++i) {
            if (i < c.straight) {
                assets.push_back(Depreciable("s" + std::to_string(i), 1));
            }
            if (i < c.declining) {
                assets.push_back(Depreciable("d" + std::to_string(i), 0));
            }
        }
        RunFixture run(assets);
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        ASSERT_EQ(kai->CountGenka(), 1);
        ASSERT_EQ(kai->ScanGenka(), 1);
        EXPECT_EQ(kai->lists().teigaku_mei.GetCount(), static_cast<std::size_t>(c.straight));
        EXPECT_EQ(kai->lists().teiritu_mei.GetCount(), static_cast<std::size_t>(c.declining));
        // The page records are kept in lists apart from the lines, so their number has to be
        // checked separately.
        EXPECT_EQ(kai->lists().teigaku_oth.GetCount(), c.straight_pages);
        EXPECT_EQ(kai->lists().teiritu_oth.GetCount(), c.declining_pages);
    }
}

TEST(RoutingTest, StraightLineLinesEndInKindOrderLedgerOrderWithinAKind) {
    // Kinds 7, 0, 7, 2, 0 in ledger order. The two pairs of equal kind are what shows whether the
    // ordering is stable.
    RunFixture run({Depreciable("k7a", 1, 7), Depreciable("k0a", 1, 0), Depreciable("k7b", 1, 7),
                    Depreciable("k2a", 1, 2), Depreciable("k0b", 1, 0)});
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    ASSERT_EQ(kai->CountGenka(), 1);
    ASSERT_EQ(kai->ScanGenka(), 1);
    std::vector<std::string> names;
    for (const S_TEIGAKU_MEI& line : kai->lists().teigaku_mei) {
        names.push_back(aggregate_test::Utf8(line.name_1));
    }
    // Sorted by kind, with k0a before k0b and k7a before k7b as in the ledger; an unstable sort
    // could swap either pair.
    EXPECT_EQ(names, (std::vector<std::string>{"k0a", "k0b", "k2a", "k7a", "k7b"}));
}

TEST(LedgerPassTest, FullBatchesAndRecordsThatNeverTakePart) {
    struct Case {
        const char* id;
        int records;
        // Records are read 30 at a time, and a batch that is not full ends the pass. After exactly
        // 60 the second batch is full and cannot tell that the ledger has ended, so a third read
        // at 60 returns 0; with 29 one read is enough.
        std::vector<long> starts;  // of each pass
        std::vector<short> got;
    } cases[] = {
        {"2 x 30", 60, {0, 30, 60}, {30, 30, 0}},
        {"61", 61, {0, 30, 60}, {30, 30, 1}},
        {"29", 29, {0}, {29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Every third record is of kind 10: neither counted nor built.
        std::vector<hostlib::AssetRow> assets;
        int listed = 0;
        for (int i = 0; i < c.records; ++i) {
            // Hits positions 2, 5, 8 and so on, so the records left out are spread through the
            // batches. Of 60 records 40 are listed, of 61 there are 41, and of 29 there are 20.
            const bool never = i % 3 == 2;
            assets.push_back(SmallAsset("a" + std::to_string(i), never ? 10 : 7));
            listed += never ? 0 : 1;
        }
        auto owned = std::make_unique<FaultyJet>();
        // Ownership moves into the fixture below; this pointer is kept only to read the call
        // records during and after the run.
        FaultyJet* jet = owned.get();
        RunFixture run(testing_support::SampleDataSet(), assets, std::move(owned));
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        ASSERT_EQ(kai->CountGenka(), 1);
        EXPECT_EQ(kai->targets(), listed);
        // The database counts: no record is read out for it.
        EXPECT_EQ(jet->tally_calls, 1);
        // Looked at between the count and the scan on purpose: once the scan has run, its own
        // reads would fill the list.
        EXPECT_TRUE(jet->find_starts.empty());
        ASSERT_EQ(kai->ScanGenka(), 1);
        // Start positions and batch sizes run over the whole ledger, kind 10 included, so they do
        // not shrink with the number of listed records.
        EXPECT_EQ(jet->find_starts, c.starts);
        EXPECT_EQ(jet->find_got, c.got);
        EXPECT_EQ(kai->lists().shougaku_mei.GetCount(), static_cast<std::size_t>(listed));
        // The supplementary record is fetched once per listed asset, so a record of kind 10 has to
        // be dropped before that read.
        EXPECT_EQ(jet->genkaho_calls, listed);
    }
}

TEST(LedgerPassTest, RecordsBeyondTheCountAreNotTaken) {
    RunFixture run({SmallAsset("a0"), SmallAsset("a1"), SmallAsset("a2")});
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    ASSERT_EQ(kai->CountGenka(), 1);
    // This number is fixed from here on and is the limit for the scan below.
    ASSERT_EQ(kai->targets(), 3);
    {
        // The ledger grows to 35 records between the count and the scan.
        std::unique_ptr<hostlib::AccountingDb> db;
        // A second connection to the same database file. It lives only in this block, so it is
        // released before the scan starts.
        ASSERT_TRUE(hostlib::AccountingDb::Open(run.DatabasePath(),
                                                hostlib::AccountingDb::Mode::ReadWrite, &db));
        std::vector<hostlib::AssetRow> grown;
        for (int i = 0; i < 35; ++i) {
            // The names a0 to a2 come first again, which lets the last check tell that the scan
            // took the head of the ledger.
            grown.push_back(SmallAsset("a" + std::to_string(i)));
        }
        hostlib::DataSetRow set = testing_support::SampleDataSet();
        ASSERT_TRUE(db->ImportDataSet(set, grown, true));
    }
    ASSERT_EQ(kai->ScanGenka(), 1);
    // All 35 records would qualify by date and kind; only the count made earlier stops the scan
    // after three.
    ASSERT_EQ(kai->lists().shougaku_mei.GetCount(), 3u);
    EXPECT_EQ(aggregate_test::Utf8(kai->lists().shougaku_mei.GetAt(2).name_1), "a2");
}

TEST(ExecuteTest, NoRecordThatCanTakePart) {
    struct Case {
        const char* id;
        // The second case has one record each of methods 3, 1 and 0, so kind 10 is seen to exclude
        // an asset whatever its method.
        std::vector<hostlib::AssetRow> assets;
    } cases[] = {
        {"empty ledger", {}},
        {"only kind 10", {SmallAsset("a", 10), Depreciable("b", 1, 10), Depreciable("c", 0, 10)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RunFixture run(c.assets);
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready(5);
        // Having nothing to list ends the run with 0 and a message, the same return as a failed
        // read; only the text tells the two apart.
        EXPECT_EQ(kai->Execute(5), 0);
        EXPECT_EQ(run.ui().MessageTexts(),
                  (std::vector<std::string>{"対象となるデータが１件もありません。"}));
        // The count ran with the progress window shown; it is gone at the end.
        ASSERT_FALSE(run.ui().progress.empty());
        EXPECT_EQ(run.ui().progress.back().event, Event::Destroy);
        // The percentage first moves after a count above zero, so a run that ends here shows no
        // step at all.
        EXPECT_TRUE(Scales(run.ui()).empty());
        EXPECT_FALSE(std::filesystem::exists(run.OutPath()));
    }
}

TEST(ExecuteTest, ProgressWindowOfASuccessfulRun) {
    // One small-amount and one declining-balance asset, so that two different schedules each get a
    // single line, checked at the end.
    RunFixture run({SmallAsset("机"), Depreciable("トラクター", 0)});
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready(7);
    // The result is kept and not asserted at once, so that the window events are still checked,
    // and reported, if the writing fails.
    const int result = kai->Execute(7);
    const auto& progress = run.ui().progress;
    // Shown before the count, which is a phase of its own, then the scan and the writing.
    ASSERT_GE(progress.size(), 5u);
    EXPECT_EQ(progress[0].event, Event::Create);
    EXPECT_EQ(progress[1].event, Event::Caption);
    EXPECT_EQ(progress[1].caption, "集計中");
    EXPECT_EQ(progress[2].event, Event::Message);
    EXPECT_EQ(progress[2].message, "対象の資産を数えています。お待ちください....");
    EXPECT_EQ(progress[3].event, Event::Foreground);
    EXPECT_EQ(progress[4].event, Event::Message);
    EXPECT_EQ(progress[4].message, "集計中です。お待ちください....");
    EXPECT_EQ(progress.back().event, Event::Destroy);
    for (const platform::ProgressState& state : progress) {
        EXPECT_EQ(state.owner, 7);
    }
    // The scale stops at 60 when the writer fails (it then says why).
    std::vector<int> want = {10, 20, 30, 40, 50, 60};
    if (result == 1) {
        // Steps 70 to 100 are shown only if the file gets written; 60 is the last one before the
        // writer's outcome shows.
        want.insert(want.end(), {70, 80, 90, 100});
    }
    EXPECT_EQ(Scales(run.ui()), want);
    // Five opening events, one event per percentage and the closing one: 5 + 10 + 1 = 16 on
    // success, 5 + 6 + 1 = 12 if the writer fails. An extra message or a repeated step breaks the
    // sum.
    EXPECT_EQ(progress.size(), 5u + want.size() + 1u);
    EXPECT_EQ(result, 1) << ::testing::PrintToString(run.ui().MessageTexts());
    // The file exists exactly when the run reports success; a failed run must not leave one
    // behind.
    EXPECT_EQ(std::filesystem::exists(run.OutPath()), result == 1);
    EXPECT_EQ(kai->lists().shougaku_mei.GetCount(), 1u);
    EXPECT_EQ(kai->lists().teiritu_mei.GetCount(), 1u);
}

TEST(ExecuteTest, ReadFailuresStopTheRunWithoutOutput) {
    struct Case {
        const char* id;
        bool fail_tally;
        // The number of the call that fails, counted from 1, with 0 for none; fail_genkaho_call
        // works the same way.
        int fail_find_call;
        int fail_genkaho_call;
        // With 31 records a second batch is certain: the first takes 30 and leaves one, so failing
        // the second read keeps 30 lines.
        int records;
        const char* message;
        bool counted;  // the count passed (the scale moved to 30)
        // Lines built before the failure stay in the list: with the third supplementary read
        // failing, the first two assets have theirs. The run's return value, and not an empty
        // list, tells that it failed.
        std::size_t lines_kept;
    } cases[] = {
        {"the count", true, 0, 0, 31, "ﾒﾓﾘが不足しています。", false, 0},
        {"ledger read while scanning", false, 1, 0, 5, "減価償却データの読み込みに失敗しました。",
         true, 0},
        {"second batch while scanning", false, 2, 0, 31, "減価償却データの読み込みに失敗しました。",
         true, 30},
        {"supplementary record of the 3rd asset", false, 0, 3, 5,
         "固定資産補助情報の読み込みに失敗しました。", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::vector<hostlib::AssetRow> assets;
        for (int i = 0; i < c.records; ++i) {
            // Each record is acquired in the period and would give one line, so the number of
            // lines equals the number of records handled before the stop.
            assets.push_back(SmallAsset("a" + std::to_string(i)));
        }
        auto jet = std::make_unique<FaultyJet>();
        jet->fail_tally = c.fail_tally;
        jet->fail_find_call = c.fail_find_call;
        jet->fail_genkaho_call = c.fail_genkaho_call;
        RunFixture run(testing_support::SampleDataSet(), assets, std::move(jet));
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        EXPECT_EQ(kai->Execute(1), 0);
        // Compares the whole list, so a second message added on the way out of a failed run would
        // be noticed.
        EXPECT_EQ(run.ui().MessageTexts(), (std::vector<std::string>{c.message}));
        // The writer is never reached: the scale stops before 40 (and does not move when the
        // count fails); the window is gone at the end.
        EXPECT_EQ(Scales(run.ui()),
                  c.counted ? (std::vector<int>{10, 20, 30}) : std::vector<int>{});
        ASSERT_FALSE(run.ui().progress.empty());
        EXPECT_EQ(run.ui().progress.back().event, Event::Destroy);
        EXPECT_EQ(kai->lists().shougaku_mei.GetCount(), c.lines_kept);
        EXPECT_FALSE(std::filesystem::exists(run.OutPath()));
    }
}

TEST(ExecuteTest, AFigureThatDoesNotFitStopsTheRunNamingAssetAndField) {
    using V = std::int64_t;
    // Acquired in the year before the sample period, so the assets made here fall into the same
    // earlier lump-sum group and their costs add up.
    const auto lump = [](const std::string& name, double cost) {
        return Asset(name, {{"method", V{2}},
                            {"lump_sum", V{1}},
                            {"months_used", V{12}},
                            {"acquire_date", V{20220601}},
                            {"cost", cost}});
    };
    struct Case {
        const char* id;
        std::vector<hostlib::AssetRow> assets;
        // The text names the asset by ledger position and name, then the field. The large machine
        // is third because the kind 10 desk is counted. The amortisation case has 100 years × 12 =
        // 1200 months. In the last case each cost has 12 digits and fits; the sum of
        // 1,300,000,000,000 does not, so the second asset, which tips it over, is the one named.
        const char* message;
    } cases[] = {
        // The ledger position counts every record, those of kind 10 too.
        {"13-digit cost of a small-amount asset",
         {SmallAsset("机", 10), SmallAsset("椅子"),
          Asset("大型設備", {{"method", V{3}}, {"acquire_date", V{20230601}}, {"cost", 1.0e12}})},
         "出力できない値があります。\n資産：3件目「大型設備」\n項目：取得価額"},
        {"amortisation period of 1200 months",
         {Asset("開発費", {{"method", V{2}},
                           {"kind_no", V{8}},
                           {"life_years", V{100}},
                           {"acquire_date", V{20230601}},
                           {"cost", 600000.0}})},
         "出力できない値があります。\n資産：1件目「開発費」\n項目：償却期間の月数"},
        // 600,000,000,000 + 700,000,000,000: the period's running cost total needs 13 digits.
        {"running lump-sum total",
         {lump("一括A", 6.0e11), lump("一括B", 7.0e11)},
         "出力できない値があります。\n資産：2件目「一括B」\n項目：取得価額の合計額"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        RunFixture run(c.assets);
        ASSERT_TRUE(run.ok());
        const auto kai = run.Ready();
        EXPECT_EQ(kai->Execute(1), 0);
        EXPECT_EQ(run.ui().MessageTexts(), (std::vector<std::string>{c.message}));
        // The count had passed and the scan was under way: the scale stands at 30 and never
        // reaches the writer's steps, which is why no file may exist.
        EXPECT_EQ(Scales(run.ui()), (std::vector<int>{10, 20, 30}));
        EXPECT_FALSE(std::filesystem::exists(run.OutPath()));
    }
}

}  // namespace
