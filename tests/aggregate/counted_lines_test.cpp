// The count the database makes (the routing's tests in their SQL form) against the routing
// itself: for records of every combination of the values the tests read, each SQL condition
// says what its function says, and over a ledger of all those that can be true the count of
// each list is the number of lines the scan makes.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "aggregate/builder_support.h"
#include "aggregate/ledger_rules.h"
#include "support/test_db.h"

namespace {

using aggregate::Schedule;
using V = std::int64_t;

// Both tests judge by these two days: the first binds them into the SQL and passes them to the
// functions, the second filters its ledger with them while the run takes its period from the data
// set. If they differed from the data set's period, records would be admitted under one period and
// counted under another.
constexpr std::int32_t kFrom = 20230401;  // the sample data set's period
constexpr std::int32_t kTo = 20240331;

// The order matters: one loop appends two columns per schedule to the SELECT and another reads
// them back by position, so both must walk this same array.
constexpr Schedule kSchedules[] = {Schedule::kNone,        Schedule::kStraightLine,
                                   Schedule::kDeclining,   Schedule::kDeferred,
                                   Schedule::kSmallAmount, Schedule::kLumpSum};

// Every combination of the values the routing and the line tests read, with the edges of the
// period and of the book value; the other fields those of an ordinary depreciable asset.
std::vector<hostlib::AssetRow> EveryCombination() {
    // The loops give 4 × 6 × 2 × 2 × 3 × 2 × 2 × 4 × 5 = 23,040 rows. Each name carries the row's
    // index, so names are distinct and lead back to the position here.
    std::vector<hostlib::AssetRow> rows;
    for (V kind : {0, 7, 8, 10}) {
        for (V method : {-1, 0, 1, 2, 3, 4}) {
            for (V lump_sum : {0, 1}) {
                for (V months : {0, 6}) {
                    // Status 3 is paired below with a disposal on 20240301, inside the period.
                    // With an acquisition on 20240331 or 20240501 the disposal then comes first;
                    // such impossible rows stay in, because the conditions must agree on them too.
                    for (V status : {0, 2, 3}) {
                        for (V new_method : {0, 1}) {
                            for (V old_state : {0, 2}) {
                                // Before the period, its first day, its last day and after its
                                // end, so that a < written for a <= on either side shows.
                                for (V acquired : {20200101, 20230401, 20240331, 20240501}) {
                                    // 1.99 lies between one yen and two, so a rule that rounds or
                                    // truncates and one that compares the raw value give different
                                    // answers.
                                    for (double book : {0.0, 1.0, 1.99, 2.0, 500000.0}) {
                                        rows.push_back(aggregate_test::Asset(
                                            "資産" + std::to_string(rows.size()),
                                            {{"kind_no", kind},
                                             {"method", method},
                                             {"lump_sum", lump_sum},
                                             {"months_used", months},
                                             {"status", status},
                                             {"new_method_flag", new_method},
                                             {"old_method_state", old_state},
                                             {"acquire_date", acquired},
                                             {"opening_book_value", book},
                                             {"cost", 1000000.0},
                                             {"life_years", V{10}},
                                             {"rate", 0.1},
                                             {"residual_pct", V{10}},
                                             {"limit_pct", V{5}},
                                             {"disposal_date", status == 3 ? V{20240301} : V{0}}}));
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return rows;
}

// The facts are taken from packed records, the form the database library hands out, so whatever
// packing does to a value is part of the comparison.
aggregate::RecordFacts FactsOf(const hostlib::AssetRow& row) {
    const aggregate_test::AssetRecords records = aggregate_test::Pack(row);
    return aggregate::RecordFactsOf(records.genka, records.genkaho);
}

// One SELECT yields 13 columns per record: takes part, then for each of the six schedules "is
// routed here" and "gets a line". Both sides are written as 13 digits and compared as text. A
// record that takes part, goes to kStraightLine and gets a line reads 1001100000000.
TEST(CountedLinesTest, EachConditionSaysWhatItsRuleSays) {
    const std::vector<hostlib::AssetRow> rows = EveryCombination();
    testing_support::TempDir dir;
    const std::string path = dir.File("books.db");
    ASSERT_TRUE(
        testing_support::MakeTestDatabase(path, {{testing_support::SampleDataSet(), rows}}));
    std::string sql = "SELECT " + aggregate::TakesPartSql();
    for (const Schedule schedule : kSchedules) {
        sql += ", " + aggregate::ScheduleSql(schedule) + ", " + aggregate::GetsALineSql(schedule);
    }
    // Result row i is compared with rows[i], and SQLite promises no order without this clause.
    sql += " FROM assets ORDER BY seq";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    // SQLite gives a repeated named parameter one index, so one bind serves every condition that
    // uses the name.
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":period_from"), kFrom);
    sqlite3_bind_int64(stmt, sqlite3_bind_parameter_index(stmt, ":period_to"), kTo);
    std::size_t i = 0;
    int mismatches = 0;
    // Ten mismatches are enough to show a pattern; stopping there keeps one wrong condition from
    // printing thousands of failures.
    for (; sqlite3_step(stmt) == SQLITE_ROW && mismatches < 10; ++i) {
        ASSERT_LT(i, rows.size());
        const aggregate::RecordFacts facts = FactsOf(rows[i]);
        const Schedule routed =
            aggregate::ScheduleOf(facts.kind_no, facts.method, facts.lump_sum, facts.months_used);
        const bool line = aggregate::GetsALine(facts, kFrom, kTo);
        std::string want = aggregate::TakesPart(facts.kind_no) ? "1" : "0";
        std::string got = std::to_string(sqlite3_column_int(stmt, 0));
        int column = 1;
        for (const Schedule schedule : kSchedules) {
            want += routed == schedule ? "1" : "0";
            want += routed == schedule && line ? "1" : "0";
            const bool in_schedule = sqlite3_column_int(stmt, column++) != 0;
            const bool gets_line = sqlite3_column_int(stmt, column++) != 0;
            got += in_schedule ? "1" : "0";
            // The line condition counts only within its own schedule: a 1 in another schedule's
            // column is masked to 0, as on the rules' side.
            got += in_schedule && gets_line ? "1" : "0";
        }
        if (got != want) {
            ++mismatches;
            ADD_FAILURE() << "record " << i << ": SQL " << got << ", rules " << want;
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Also fails when the query ends early or returns nothing, which the loop alone would let
    // pass.
    EXPECT_EQ(i, rows.size());
}

TEST(CountedLinesTest, TheCountOfEachListIsTheLinesTheScanMakes) {
    // Of every combination, the records that can be true: the run stops on the others.
    std::vector<hostlib::AssetRow> ledger;
    std::int64_t taking_part = 0;
    for (const hostlib::AssetRow& row : EveryCombination()) {
        const aggregate::RecordFacts facts = FactsOf(row);
        if (aggregate::CheckRecord(facts, kFrom, kTo).fault == aggregate::RecordFault::kNone) {
            ledger.push_back(row);
            // Counted with the function, independently of the SQL that CountGenka's total is
            // checked against.
            taking_part += aggregate::TakesPart(facts.kind_no) ? 1 : 0;
        }
    }
    // Guards against a filter that rejects nearly everything and leaves the comparison with little
    // to prove.
    ASSERT_GT(ledger.size(), 5000u);
    aggregate_test::RunFixture run(ledger);
    ASSERT_TRUE(run.ok());
    const auto kai = run.Ready();
    ASSERT_EQ(kai->CountGenka(), 1);
    EXPECT_EQ(kai->targets(), taking_part);
    // The scan has to accept every record the filter kept; the messages shown on failure tell
    // which one stopped it.
    ASSERT_EQ(kai->ScanGenka(), 1) << ::testing::PrintToString(run.ui().MessageTexts());
    const std::pair<Schedule, std::size_t> lists[] = {
        {Schedule::kStraightLine, kai->lists().teigaku_mei.GetCount()},
        {Schedule::kDeclining, kai->lists().teiritu_mei.GetCount()},
        {Schedule::kDeferred, kai->lists().kintou_mei.GetCount()},
        {Schedule::kSmallAmount, kai->lists().shougaku_mei.GetCount()},
    };
    for (const auto& [schedule, lines] : lists) {
        SCOPED_TRACE(static_cast<int>(schedule));
        // Without this, a list that stayed empty would agree with a count of 0 and prove nothing.
        EXPECT_GT(lines, 0u);
        EXPECT_EQ(kai->counted_lines(schedule), static_cast<std::int64_t>(lines));
    }
}

}  // namespace
