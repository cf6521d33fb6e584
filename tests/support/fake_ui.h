// A user interface for tests: records every message box, progress state, selection dialog,
// dialog view and save-file dialog it is shown and answers them from queues, so a test can see
// exactly what a run showed. ScopedFakeUi installs one as the process's user interface for the
// test's scope.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace testing_support {

class FakeUi : public platform::Ui {
public:
    // Records the request and answers with the next queued answer. With none queued an Ok
    // box is answered Ok; a YesNo box, or a queued answer that the buttons do not offer,
    // fails the running test (the box is then answered No, or Ok for Ok buttons).
    platform::MbAnswer ShowMessageBox(const platform::MessageBoxRequest& request) override;
    // Records the state.
    void ShowProgress(const platform::ProgressState& state) override;
    // Records the request and answers with the next queued selection answer. With none
    // queued, or a queued Chosen row outside the list, it fails the running test and answers
    // Cancelled.
    platform::SelectAnswer ShowSelect(const platform::SelectRequest& request) override;

    // Records the view and answers with the next queued event. With none queued it fails the
    // running test and answers Close.
    platform::DialogEvent ShowDialog(const platform::DialogView& view) override;
    // Records the request and answers with the next queued answer. With none queued it fails
    // the running test and answers cancelled.
    platform::SaveFileAnswer ShowSaveFile(const platform::SaveFileRequest& request) override;
    platform::ScreenSize GetScreenSize() const override { return screen; }

    // The texts of the recorded message boxes, in order.
    std::vector<std::string> MessageTexts() const;

    std::deque<platform::MbAnswer> answers;             // answers still to give, in order
    std::vector<platform::MessageBoxRequest> messages;  // every box shown, in order
    std::vector<platform::ProgressState> progress;      // every progress state, in order
    std::deque<platform::SelectAnswer> select_answers;  // selection answers still to give
    std::vector<platform::SelectRequest> selects;       // every selection dialog shown
    std::deque<platform::DialogEvent> dialog_events;    // dialog events still to give
    std::vector<platform::DialogView> dialogs;          // every dialog view shown
    std::deque<platform::SaveFileAnswer> save_answers;  // save-file answers still to give
    std::vector<platform::SaveFileRequest> saves;       // every save-file dialog shown
    platform::ScreenSize screen;                        // the screen's size to report
};

// Installs a fresh FakeUi as CurrentUi() and puts the previous user interface back when the
// scope ends.
class ScopedFakeUi {
public:
    ScopedFakeUi();
    ~ScopedFakeUi();
    ScopedFakeUi(const ScopedFakeUi&) = delete;
    ScopedFakeUi& operator=(const ScopedFakeUi&) = delete;

    FakeUi& ui() const { return *ui_; }
    FakeUi* operator->() const { return ui_; }

private:
    FakeUi* ui_;  // not owned: the installed user interface owns it
    std::unique_ptr<platform::Ui> previous_;
};

}  // namespace testing_support
