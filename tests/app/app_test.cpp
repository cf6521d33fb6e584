// The application object's own operations: the record-limit tables it hands to the database
// library, the business-form check of the chosen data set, the library objects it makes and
// deletes, and the launch string read into its members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>

#include "app/kavhjn_g_app.h"
#include "hostlib/globals.h"
#include "support/fake_ui.h"
#include "support/host_objects.h"
#include "support/launch_strings.h"
#include "support/temp_dir.h"
#include "support/test_db.h"

namespace {

namespace launch = testing_support::launch;
using testing_support::ScopedFakeUi;
using testing_support::TempDir;

// A fixed environment: the application object needs one, these tests run none of its checks.
class StillEnvironment : public app::Environment {
public:
    // Every answer is a constant, so the result of a test does not depend on the machine's clock,
    // memory or drives.
    std::optional<int> LocalYear() const override { return 2024; }
    std::optional<std::uint64_t> AvailableMemory() const override { return 1ull << 30; }
    std::optional<platform::DriveKind> CurrentDriveKind() const override {
        return platform::DriveKind::Fixed;
    }
    std::string ProgramFolder() const override { return "/nonexistent"; }
};

// The application takes ownership of its environment, so a test has only the returned pointer to
// keep.
std::unique_ptr<app::CKavHjn_G_App> MakeApp() {
    return std::make_unique<app::CKavHjn_G_App>(std::make_unique<StillEnvironment>());
}

// The second table is written as the first plus its changes, so an index that should be the same
// in both is checked as well as the ones that differ.
TEST(RecordLimitTables, ValuesAsTheLibraryExpects) {
    const std::int32_t first[92] = {
        1,   1000, 1000, 1000, -2,  -2, -2,  1,   1,   1,   1,   1,       9,  99,  99,     400,
        400, 1000, 1,    999,  999, 99, 999, 999, -2,  99,  600, 4000000, -2, 999, 400,    99,
        1,   -2,   99,   -2,   -2,  1,  1,   -2,  -2,  150, 1,   16,      1,  1,   1,      30,
        30,  30,   30,   30,   30,  30, 100, -2,  200, 30,  1,   1,       50, 49,  1,      999,
        1,   999,  1,    -2,   999, -2, 150, 150, 150, 999, 999, -2,      -2, 1,   999999, -2,
        1,   -2,   -2,   1,    1,   16, 1,   -2,  1,   -2,  1,   -2};
    // The second table differs from the first at these indices only.
    struct Change {
        int index;
        std::int32_t value;
    };
    // Eight of the nine entries replace a -2 by a positive number; index 56 is the exception and
    // goes from 200 to 30.
    const Change changes[] = {{24, 75}, {33, 5}, {35, 5},  {36, 5}, {39, 5},
                              {40, 5},  {55, 3}, {56, 30}, {79, 5}};
    std::int32_t second[92];
    // Copied before the changes are applied, otherwise the copy would overwrite them.
    std::copy(std::begin(first), std::end(first), second);
    for (const Change& change : changes) {
        second[change.index] = change.value;
    }
    for (int i = 0; i < 92; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(app::kMaxDataCountFirst[i], first[i]);
        EXPECT_EQ(app::kMaxDataCountSecond[i], second[i]);
    }
}

class ChosenDataSet : public testing::Test {
protected:
    void SetUp() override {
        auto p1 = testing_support::SampleDataSet("P1");
        // Makes P1 the individual proprietor; K1 keeps the form of the sample, for which the check
        // returns 0.
        p1.business_form = 2;
        ASSERT_TRUE(testing_support::MakeTestDatabase(
            db_path_, {{testing_support::SampleDataSet("K1"), {}}, {p1, {}}}));
    }
    // Declared before db_path_, which is initialised from it; members are set up in the order of
    // their declaration.
    TempDir dir_;
    std::string db_path_ = dir_.File("books.db");
    ScopedFakeUi ui_;
};

TEST_F(ChosenDataSet, BusinessFormOfTheChosenDataSet) {
    struct Case {
        const char* id;
        const char* data_id;
        int form;
    };
    const Case cases[] = {{"corporation", "K1", 0}, {"individual proprietor", "P1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The chosen data set lives in the shared library objects, so each case makes its own set
        // and drops it at the end of the loop body.
        testing_support::ScopedHostObjects objects(db_path_, c.data_id);
        ASSERT_TRUE(objects.ok());
        EXPECT_EQ(MakeApp()->CheckCompanyForm(), c.form);
    }
    // The check only returns the form. Even for an individual proprietor it shows no message;
    // refusing the data set is left to its caller.
    EXPECT_TRUE(ui_->messages.empty());
}

TEST_F(ChosenDataSet, UnreadableControlRecordShowsItsMessage) {
    testing_support::ScopedHostObjects objects(db_path_, "K1");
    // Done after the objects were made successfully, so the failure comes from reading the control
    // record and not from opening the database. The -1 cannot be mistaken for the forms 0 and 2.
    g_jet_access->Term();  // no data set chosen any more
    EXPECT_EQ(MakeApp()->CheckCompanyForm(), -1);
    // Must stop the test on a wrong count, since the next lines read the first message.
    ASSERT_EQ(ui_->messages.size(), 1u);
    EXPECT_EQ(ui_->messages[0].text, "管理ﾌｧｲﾙの読み込みに失敗しました。");
    EXPECT_EQ(ui_->messages[0].icon, platform::MbIcon::Exclamation);
}

// The object makes the library objects in order and deletes every one of them at the end.
TEST(LibraryObjects, MadeAtStartAndDeletedByTheApplication) {
    {
        auto application = MakeApp();
        // Made by the test but handed over to the application, which deletes it with the others
        // when the block ends.
        g_jet_access = new CJetAccess();
        ASSERT_EQ(app::CKavHjn_G_App::CreateAccountingObjects(), 1);
        EXPECT_NE(g_conv, nullptr);
        EXPECT_NE(g_ymd, nullptr);
        EXPECT_NE(g_kumisen, nullptr);
        EXPECT_NE(g_kaikei, nullptr);
        EXPECT_NE(g_den_modify, nullptr);
        // Kept to prove that the second call leaves the existing object in place; a replacement
        // would also return 1 but would lose the first one.
        CConv* const conv = g_conv;
        EXPECT_EQ(app::CKavHjn_G_App::CreateAccountingObjects(), 1);  // all exist already
        EXPECT_EQ(g_conv, conv);
    }
    // The globals must be null again and not merely deleted, because a later creation makes only
    // what does not exist yet.
    EXPECT_EQ(g_jet_access, nullptr);
    EXPECT_EQ(g_conv, nullptr);
    EXPECT_EQ(g_ymd, nullptr);
    EXPECT_EQ(g_kumisen, nullptr);
    EXPECT_EQ(g_kaikei, nullptr);
    EXPECT_EQ(g_den_modify, nullptr);
}

TEST(ApplicationMembers, InitialValuesAndTheLaunchString) {
    auto application = MakeApp();
    EXPECT_EQ(application->db_open(), 0);
    EXPECT_EQ(application->launched(), 0);
    EXPECT_EQ(application->parent_wnd(), platform::kNoWindow);
    EXPECT_EQ(application->function_no(), 1);
    EXPECT_EQ(application->result_code(), 0);
    EXPECT_EQ(application->ParseLaunchParam("123,456"), 0);
    EXPECT_EQ(application->parent_wnd(), 123);  // owns message boxes, not notified
    EXPECT_EQ(application->ParseLaunchParam(launch::WithPath(65535, "/out/a,b.xml")), 1);
    EXPECT_EQ(application->parent_wnd(), launch::kWindow);
    EXPECT_EQ(application->notify_msg(), launch::kEndMessage);
    EXPECT_EQ(application->function_no(), -1);
    EXPECT_EQ(application->out_path(), "/out/a,b.xml");
    EXPECT_EQ(application->ExitInstance(), 0);
}

}  // namespace
