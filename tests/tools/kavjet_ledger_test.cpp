// kavjet import refuses what the component would stop on although every field holds a value it
// can: a period that ends before it begins, and records that left the books on a day that
// cannot be true for the period. The message names the file, the asset, the field and the
// reason, and nothing of the file reaches the database.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostlib/accounting_db.h"
#include "kavjet/commands.h"
#include "support/temp_dir.h"

namespace {

using testing::HasSubstr;

// A data set of the period 20231001-20240331 holding the asset objects (JSON text).
std::string SixMonths(const std::string& assets) {
    // The text goes between the brackets as it is, so it can hold several objects parted by
    // commas, or none. The period covers six calendar months, October to March, which the limits
    // on months_used below rely on.
    return R"({"data_id": "K2", "period_from": 20231001, "period_to": 20240331, "assets": [)" +
           assets + "]}";
}

// A straight-line asset that left the books (status 4) on disposal_date.
std::string LeftAsset(const std::string& name, const std::string& disposal_date,
                      const std::string& acquire_date = "20200401",
                      const std::string& book = "500000") {
    // Only the name gets quotes; the dates and the book value are inserted as JSON numbers. By
    // default the asset was acquired before the period and still has a book value, so
    // disposal_date alone decides whether it is refused. "0" stands for no date.
    return R"({"name": ")" + name +
           R"(", "method": 1, "kind_no": 4, "life_years": 8, "status": 4, "cost": 1000000)" +
           R"(, "acquire_date": )" + acquire_date + R"(, "opening_book_value": )" + book +
           R"(, "disposal_date": )" + disposal_date + "}";
}

// A straight-line asset of the period 20231001-20240331 acquired before it, with the JSON
// members of `more` ("\"cost\": -1, ..."), which replace those of the same key.
std::string Straight(const std::string& more = "") {
    // The values are JSON text, which is why the name carries its own quotes. A vector keeps the
    // members in this order, with new keys at the end.
    std::vector<std::pair<std::string, std::string>> members = {{"name", "\"トラクター\""},
                                                                {"method", "1"},
                                                                {"kind_no", "4"},
                                                                {"life_years", "8"},
                                                                {"acquire_date", "20200401"},
                                                                {"cost", "1000000"},
                                                                {"opening_book_value", "500000"},
                                                                {"new_method_flag", "1"}};
    std::istringstream given(more);
    std::string member;
    // The text is split at each comma, so neither a key nor a value in it may contain one. An
    // empty text yields no member and leaves the defaults as they are.
    while (std::getline(given, member, ',')) {
        const auto colon = member.find(':');
        const auto quote = member.find('"');
        // The key is what stands between the first two quotes, which also skips a blank left after
        // a comma. From "\"cost\": -1" come the key cost and the value " -1"; the leading blank
        // means nothing in JSON.
        const std::string key = member.substr(quote + 1, member.find('"', quote + 1) - quote - 1);
        const std::string value = member.substr(colon + 1);
        const auto it = std::find_if(members.begin(), members.end(),
                                     [&key](const auto& m) { return m.first == key; });
        // A known key is overwritten, not added again, so that the object never holds a default
        // and its replacement side by side. Here, residual_pct is added and cost is replaced.
        if (it == members.end()) {
            members.emplace_back(key, value);
        } else {
            it->second = value;
        }
    }
    std::string json = "{";
    for (const auto& [key, value] : members) {
        // The text is longer than its opening brace from the second member on, so only the first
        // goes without a comma.
        json += (json.size() > 1 ? ", \"" : "\"") + key + "\": " + value;
    }
    return json + "}";
}

// Each test works on a new, empty database in a folder of its own. A test writes a JSON file, runs
// the command in this process through Import, and judges the result by the exit status, the error
// text and the number of data sets stored.
class KavjetLedgerTest : public testing::Test {
protected:
    void SetUp() override {
        // The local handle is released at the end of SetUp; the command and DataSets each open the
        // database by its path.
        std::unique_ptr<hostlib::AccountingDb> db;
        ASSERT_TRUE(hostlib::AccountingDb::Create(db_, "TOBI", &db).ok());
    }
    struct Result {
        int status;
        std::string out, err;
    };
    Result Import(const std::string& path) {
        std::ostringstream out, err;
        // The command writes to the streams it is given, so its messages can be compared here
        // without starting a process.
        const int status = kavjet::RunKavjet({"import", db_, path}, out, err);
        return {status, out.str(), err.str()};
    }
    // Imports the file and expects it refused with this one message, nothing kept.
    void ExpectRefused(const std::string& path, const std::string& message) {
        const Result r = Import(path);
        EXPECT_EQ(r.status, kavjet::kExitFailed);
        // The whole error text is compared, so a second message or a missing line end fails as
        // well.
        EXPECT_EQ(r.err, "kavjet: " + path + ": " + message + "\n");
        // The cases of a test share one database, so the count stays 0 only if none of the earlier
        // cases left anything either.
        EXPECT_EQ(DataSets(), 0u);
    }
    std::size_t DataSets() {
        // The database is opened anew for each count, so that the figure comes from what is stored
        // and not from the state of an earlier handle.
        std::unique_ptr<hostlib::AccountingDb> db;
        EXPECT_TRUE(
            hostlib::AccountingDb::Open(db_, hostlib::AccountingDb::Mode::ReadOnly, &db).ok());
        std::vector<hostlib::DataSetRow> rows;
        EXPECT_TRUE(db->ListDataSets(&rows).ok());
        return rows.size();
    }

    // dir_ has to stand before db_: members are initialized in the order of their declaration, and
    // the path in db_ is made from dir_.
    testing_support::TempDir dir_;
    std::string db_ = dir_.File("accounting.db");
};

TEST_F(KavjetLedgerTest, ImpossibleDisposalAndPeriodAreRefused) {
    // An asset with other method and status values than LeftAsset gives, to show that the period's
    // end bounds its disposal_date too: 20240501 comes after 20240331.
    const std::string deferred =
        R"({"name": "負担金", "method": 2, "kind_no": 8, "acquire_date": 20210401, )"
        R"("cost": 900000, "opening_book_value": 540000, "life_years": 5, "status": 3, )"
        R"("disposal_date": 20240501})";
    // The dates lie close to the limits: 20240401 is one day after the period and 20230930 one day
    // before it. The latter is refused only together with a book value; the import test below
    // takes an earlier disposal with a book value of 0. The asset acquired on 20231201 has a book
    // value of 0, so that only the order of its two dates is wrong. As a number, 20240231 lies
    // within the period, so a comparison with its ends would let it pass; the calendar check has
    // to catch it.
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
        // Names the case in a failure reported from inside ExpectRefused, whose own line is the
        // same for all of them.
        SCOPED_TRACE(c.id);
        ExpectRefused(dir_.Write("bad.json", c.json), c.message);
    }
}

// Disposals and months of use that can be true: below and at the months held.
TEST_F(KavjetLedgerTest, RecordsThatCanBeTrueAreImported) {
    // The values sit on or within the limits. From October to March there are 6 months, so 6 and 4
    // months of use pass; from 20240115 there are 3, January to March, so 3 passes. A disposal on
    // the last day of the period is taken, and so is one long before it when the book value is 0.
    // The lump_sum asset has status 3 and a book value but no disposal_date, and is expected to be
    // taken all the same.
    const std::string path = dir_.Write(
        "good.json",
        SixMonths(
            Straight(R"("months_used": 6)") + ", " + Straight(R"("months_used": 4)") + ", " +
            Straight(R"("acquire_date": 20240115, "opening_book_value": 0, "months_used": 3)") +
            ", " + LeftAsset("売った機械", "20240331") + ", " +
            LeftAsset("古い機械", "20220101", "20200401", "0") +
            R"(, {"name": "一括", "method": 2, "lump_sum": 1, "months_used": 6, "status": 3,)"
            R"( "acquire_date": 20220601, "cost": 150000, "opening_book_value": 50000})"));
    const Result r = Import(path);
    EXPECT_EQ(r.status, kavjet::kExitOk) << r.err;
    // The assets all belong to one data set, so the count is 1.
    EXPECT_EQ(DataSets(), 1u);
}

// Every value the ledger rules refuse, in import as in the run: the message names the file,
// the asset, the field and the reason, and nothing of the file is kept. The period may come
// before or after the assets.
TEST_F(KavjetLedgerTest, ImpossibleRecordsAreRefused) {
    // Most values miss their limit by one step: 18680907 by a day, lives of 0 and 101 by a year, 7
    // months of use by a month. A month counts as held even when only part of it was: from
    // 20240115 to 20240331 there are 3, so 4 is refused, and from 20231001 to 20231120 there are
    // 2, so 3 is refused. Acquisition on 20240401 is refused because of the opening_book_value of
    // 500000 that Straight supplies. The cases that move the acquisition into the period set that
    // value to 0, which leaves months_used as the only fault.
    struct Case {
        const char* id;
        std::string asset;    // the second asset, after a small-amount one of the period
        std::string message;  // after "kavjet: FILE: assets[1] (NAME): "
    } cases[] = {
        {"no acquisition date", Straight(R"("acquire_date": 0)"),
         "\"acquire_date\": 0: an asset of a schedule needs the day it was acquired"},
        {"before the era calendar", Straight(R"("acquire_date": 18680907)"),
         "\"acquire_date\": 18680907 is before 18680908, the first day of the era calendar the "
         "schedules print"},
        {"negative cost", Straight(R"("cost": -1)"), "\"cost\": -1 is below 0"},
        {"negative book value", Straight(R"("opening_book_value": -0.5)"),
         "\"opening_book_value\": -0.5 is below 0"},
        {"book value before it was acquired", Straight(R"("acquire_date": 20240401)"),
         "\"opening_book_value\": 500000 on an asset acquired on 20240401, after the period's "
         "last day 20240331: it was not on the books when the period began"},
        {"negative months of use", Straight(R"("months_used": -3)"),
         "\"months_used\": -3 is below 0"},
        // Below and at the months held are taken (RecordsThatCanBeTrueAreImported); above:
        {"months of use above the period's", Straight(R"("months_used": 7)"),
         "\"months_used\": 7 is more than the 6 months from 20231001 to 20240331 that the asset "
         "was held in the period"},
        {"months of use above those since acquisition",
         Straight(R"("acquire_date": 20240115, "opening_book_value": 0, "months_used": 4)"),
         "\"months_used\": 4 is more than the 3 months from 20240115 to 20240331 that the asset "
         "was held in the period"},
        {"months of use above those until it left",
         Straight(R"("status": 3, "disposal_date": 20231120, "months_used": 3)"),
         "\"months_used\": 3 is more than the 2 months from 20231001 to 20231120 that the asset "
         "was held in the period"},
        {"life 0", Straight(R"("life_years": 0)"),
         "\"life_years\": 0 is outside the useful lives of 1 to 100 years"},
        {"life 101, declining", Straight(R"("method": 0, "life_years": 101)"),
         "\"life_years\": 101 is outside the useful lives of 1 to 100 years"},
        {"residual percentage", Straight(R"("residual_pct": -10)"),
         "\"residual_pct\": -10 is outside 0 to 100 percent"},
        {"floor percentage", Straight(R"("limit_pct": 105)"),
         "\"limit_pct\": 105 is outside 0 to 100 percent"},
    };
    for (const Case& c : cases) {
        // With the period last, the assets are read while its dates are still unknown. The same
        // message in both orders shows that the judgement does not depend on what has been read so
        // far.
        for (const bool period_first : {true, false}) {
            SCOPED_TRACE(std::string(c.id) + (period_first ? "" : ", period after the assets"));
            // The valid asset in front makes the index in the message 1, so a message that always
            // named the first asset would fail.
            const std::string assets =
                R"({"name": "机", "method": 3, "acquire_date": 20231101}, )" + c.asset;
            const std::string period = R"("period_from": 20231001, "period_to": 20240331)";
            const std::string json =
                period_first ? R"({"data_id": "K2", )" + period + R"(, "assets": [)" + assets + "]}"
                             : R"({"data_id": "K2", "assets": [)" + assets + "], " + period + "}";
            // The name in the message is the default one of Straight, which no case replaces.
            ExpectRefused(dir_.Write("bad.json", json), "assets[1] (トラクター): " + c.message);
        }
    }
}

TEST_F(KavjetLedgerTest, PeriodsThatCannotBeTrueAreRefused) {
    // Twelve months from 20240121 end on 20250120, so one day more begins a 13th month. After an
    // earlier period that ends on 20240630 the next must begin on 20240701, not 20240801, and the
    // last one must end on 20250331 for a period_from of 20250401. The pairs of the six-entry case
    // are no dates at all, yet the message is about their number, so the count has to be judged
    // before the dates. 0 passes the calendar check, as its message says, and [0, 0] is therefore
    // refused by a message of its own.
    struct Case {
        const char* id;
        std::string keys;     // the data set's keys after data_id
        std::string message;  // after "kavjet: FILE: "
    } cases[] = {
        {"no period", R"("company_name": "無期間")",
         "\"period_from\": 0: a data set needs the first and the last day of its fiscal period"},
        {"no last day", R"("period_from": 20230401)",
         "\"period_to\": 0: a data set needs the first and the last day of its fiscal period"},
        {"24 months", R"("period_from": 20230401, "period_to": 20250331)",
         "\"period_to\": 20250331 makes the period from 20230401 24 months long; a fiscal period "
         "is at most 12"},
        {"13 months from the 21st", R"("period_from": 20240121, "period_to": 20250121)",
         "\"period_to\": 20250121 makes the period from 20240121 13 months long; a fiscal period "
         "is at most 12"},
        {"earlier periods with a gap",
         R"("period_from": 20250401, "period_to": 20260331, )"
         R"("earlier_periods": [[20230701, 20240630], [20240801, 20250331]])",
         "\"earlier_periods\"[1]: [20240801, 20250331] does not begin the day after the period "
         "before it ends (20240630); the periods follow each other, oldest first"},
        {"earlier periods not up to the current one",
         R"("period_from": 20250401, "period_to": 20260331, )"
         R"("earlier_periods": [[20230701, 20240630]])",
         "\"earlier_periods\"[0]: [20230701, 20240630] does not end the day before "
         "\"period_from\" 20250401"},
        {"an earlier period of two years",
         R"("period_from": 20250401, "period_to": 20260331, )"
         R"("earlier_periods": [[20230401, 20250331]])",
         "\"earlier_periods\"[0]: [20230401, 20250331] is 24 months long; a fiscal period is at "
         "most 12"},
        {"an earlier period ending before it begins",
         R"("period_from": 20250401, "period_to": 20260331, )"
         R"("earlier_periods": [[20250331, 20240401]])",
         "\"earlier_periods\"[0]: [20250331, 20240401] ends before it begins"},
        {"six earlier periods",
         R"("period_from": 20250401, "period_to": 20260331, "earlier_periods": )"
         R"([[1, 2], [3, 4], [5, 6], [7, 8], [9, 10], [11, 12]])",
         "\"earlier_periods\": has 6 entries, at most 5 are allowed"},
        {"an earlier period not a pair",
         R"("period_from": 20250401, "period_to": 20260331, "earlier_periods": [[20240401]])",
         "\"earlier_periods\"[0]: [20240401] is not a pair [first day, last day]"},
        {"an earlier period of no calendar date",
         R"("period_from": 20250401, "period_to": 20260331, )"
         R"("earlier_periods": [[20240401, 20250230]])",
         "\"earlier_periods\"[0]: 20250230 is neither 0 nor a calendar date yyyymmdd"},
        {"an earlier period of 0",
         R"("period_from": 20250401, "period_to": 20260331, "earlier_periods": [[0, 0]])",
         "\"earlier_periods\"[0]: [0, 0] needs two calendar dates yyyymmdd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The list of assets is empty, so that only the periods can be the reason for the refusal.
        ExpectRefused(
            dir_.Write("bad.json", R"({"data_id": "K5", )" + c.keys + R"(, "assets": []})"),
            c.message);
    }
}

// The earlier periods a data set gives are kept with it and written back by export, after the
// period; a data set without them is exported without the key.
TEST_F(KavjetLedgerTest, EarlierPeriodsAreKeptAndExported) {
    // The two earlier periods join without a gap, 20240630 to 20240701 and 20250331 to 20250401,
    // as the import demands.
    const std::string given = dir_.Write(
        "given.json", R"({"data_id": "K5", "period_from": 20250401, "period_to": 20260331, )"
                      R"("earlier_periods": [[20230701, 20240630], [20240701, 20250331]]})");
    const std::string none = dir_.Write(
        "none.json", R"({"data_id": "K6", "period_from": 20250401, "period_to": 20260331})");
    // The Import after << runs only when the assertion fails, to fetch the error text; a passing
    // test imports the file once.
    ASSERT_EQ(Import(given).status, kavjet::kExitOk) << Import(given).err;
    ASSERT_EQ(Import(none).status, kavjet::kExitOk);
    std::ostringstream out, err;
    ASSERT_EQ(kavjet::RunKavjet({"export", db_, "K5"}, out, err), kavjet::kExitOk) << err.str();
    // The expected text runs from period_to to rounding_code, which fixes the place of the key as
    // well as its value. The given file has no rounding_code, so export also writes keys that the
    // import did not receive.
    EXPECT_THAT(out.str(), HasSubstr("  \"period_to\": 20260331,\n"
                                     "  \"earlier_periods\": [[20230701, 20240630], "
                                     "[20240701, 20250331]],\n  \"rounding_code\""));
    // A stream of its own, because the text of K5 in the first one contains the very key that must
    // be absent here.
    std::ostringstream out6;
    ASSERT_EQ(kavjet::RunKavjet({"export", db_, "K6"}, out6, err), kavjet::kExitOk);
    EXPECT_THAT(out6.str(), testing::Not(HasSubstr("earlier_periods")));
}

}  // namespace
