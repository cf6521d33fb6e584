// The progress window: the events it sends to the user interface, as the aggregator drives it,
// and its safety when destroyed in any order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostlib/scale_dlg.h"
#include "platform/window.h"
#include "support/fake_ui.h"

namespace {

using hostlib::CScaleDlg;
using platform::ProgressState;
using Event = ProgressState::Event;

struct Shown {
    Event event;
    std::string caption;
    std::string message;
    int percent;
};

// The recorded states, each with the owner it was sent with checked against owner.
std::vector<Shown> Recorded(const testing_support::FakeUi& ui, platform::Hwnd owner) {
    std::vector<Shown> shown;
    for (const ProgressState& state : ui.progress) {
        EXPECT_EQ(state.owner, owner);
        shown.push_back({state.event, state.caption, state.message, state.percent});
    }
    return shown;
}

void ExpectShown(const std::vector<Shown>& actual, const std::vector<Shown>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actual[i].event, expected[i].event) << "event " << i;
        EXPECT_EQ(actual[i].caption, expected[i].caption) << "event " << i;
        EXPECT_EQ(actual[i].message, expected[i].message) << "event " << i;
        EXPECT_EQ(actual[i].percent, expected[i].percent) << "event " << i;
    }
}

const char kWait[] = "集計中です。お待ちください....";

TEST(ScaleDlgTest, AggregatorSequenceSendsTheFullStateEachTime) {
    testing_support::ScopedFakeUi fake;
    const platform::CWnd parent(263412);
    {
        CScaleDlg dlg(&parent);
        EXPECT_EQ(dlg.Init(2, 1), 0);
        EXPECT_EQ(dlg.mode(), 2);
        EXPECT_EQ(dlg.flags(), 1);
        EXPECT_EQ(dlg.Create(), 1);
        dlg.SetWindowText("集計中");
        dlg.DispMessage(kWait);
        EXPECT_EQ(dlg.SetForegroundWindow(), 1);
        for (short percent = 10; percent <= 100; percent += 10) {
            dlg.DispScale(percent);
        }
        dlg.Term();
        EXPECT_EQ(dlg.DestroyWindow(), 0);  // already gone: no second Destroy
        EXPECT_FALSE(dlg.shown());
    }  // nor a third from the destructor

    std::vector<Shown> expected = {
        {Event::Create, "", "", 0},
        {Event::Caption, "集計中", "", 0},
        {Event::Message, "集計中", kWait, 0},
        {Event::Foreground, "集計中", kWait, 0},
    };
    for (int percent = 10; percent <= 100; percent += 10) {
        expected.push_back({Event::Scale, "集計中", kWait, percent});
    }
    expected.push_back({Event::Destroy, "集計中", kWait, 100});
    ExpectShown(Recorded(fake.ui(), 263412), expected);
}

TEST(ScaleDlgTest, DestroyedOnceInAnyOrderAndByTheDestructor) {
    // The calls after Create: 'T' Term, 'D' DestroyWindow; the destructor follows.
    const char* const orders[] = {"T", "D", "DT", "TDT", ""};
    for (const std::string order : orders) {
        SCOPED_TRACE("order \"" + order + "\"");
        testing_support::ScopedFakeUi fake;
        {
            CScaleDlg dlg(nullptr);
            dlg.Create();
            for (const char call : order) {
                if (call == 'T') {
                    dlg.Term();
                } else {
                    dlg.DestroyWindow();
                }
            }
        }
        ExpectShown(Recorded(fake.ui(), platform::kNoWindow),
                    {{Event::Create, "", "", 0}, {Event::Destroy, "", "", 0}});
    }
}

TEST(ScaleDlgTest, NothingShownOutsideCreateToDestroyAndScaleClamped) {
    testing_support::ScopedFakeUi fake;
    const platform::CWnd parent(9);
    CScaleDlg dlg(&parent);
    EXPECT_EQ(dlg.DestroyWindow(), 0);  // never shown
    dlg.SetWindowText("集計中");        // kept for Create, not shown
    dlg.DispScale(-5);
    EXPECT_EQ(dlg.SetForegroundWindow(), 0);
    EXPECT_TRUE(fake->progress.empty());

    dlg.Create();
    EXPECT_EQ(dlg.Create(), 1);  // already shown: no second Create
    dlg.DispScale(150);
    dlg.DispMessage(nullptr);
    dlg.DestroyWindow();
    dlg.DispScale(50);  // the window is gone
    ExpectShown(Recorded(fake.ui(), 9), {
                                            {Event::Create, "集計中", "", 0},
                                            {Event::Scale, "集計中", "", 100},
                                            {Event::Message, "集計中", "", 100},
                                            {Event::Destroy, "集計中", "", 100},
                                        });
    EXPECT_EQ(dlg.state().percent, 50);
}

}  // namespace
