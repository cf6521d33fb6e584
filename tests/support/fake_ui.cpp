/*
 * Message boxes and dialogs are recorded first and then answered from the queue of their own kind,
 * so a request is kept even when no answer is left. A missing or unfitting answer is reported as a
 * non-fatal failure and replaced by a fixed fallback, so the code under test runs on. ScopedFakeUi
 * hands such a recorder to the platform and keeps a plain pointer to it for the test.
 */
#include "support/fake_ui.h"

#include <gtest/gtest.h>

namespace testing_support {

using platform::MbAnswer;
using platform::MbButtons;

MbAnswer FakeUi::ShowMessageBox(const platform::MessageBoxRequest& request) {
    messages.push_back(request);
    const bool yes_no = request.buttons == MbButtons::YesNo;
    const MbAnswer fallback = yes_no ? MbAnswer::No : MbAnswer::Ok;
    if (answers.empty()) {
        if (yes_no) {
            ADD_FAILURE() << "no answer queued for the yes/no box \"" << request.text << "\"";
        }
        return fallback;
    }
    const MbAnswer answer = answers.front();
    // Popped before the check below, so an answer that does not fit is used up and the next box
    // gets the one after it.
    answers.pop_front();
    const bool offered =
        yes_no ? (answer == MbAnswer::Yes || answer == MbAnswer::No) : answer == MbAnswer::Ok;
    if (!offered) {
        ADD_FAILURE() << "the queued answer " << static_cast<int>(answer)
                      << " is not offered by the box \"" << request.text << "\"";
        return fallback;
    }
    return answer;
}

void FakeUi::ShowProgress(const platform::ProgressState& state) {
    progress.push_back(state);
}

platform::SelectAnswer FakeUi::ShowSelect(const platform::SelectRequest& request) {
    using Kind = platform::SelectAnswer::Kind;
    selects.push_back(request);
    if (select_answers.empty()) {
        ADD_FAILURE() << "no answer queued for the selection dialog \"" << request.caption << "\"";
        return {Kind::Cancelled, -1};
    }
    const platform::SelectAnswer answer = select_answers.front();
    select_answers.pop_front();
    // A Chosen row is an index into the request's rows: with three rows, 0 to 2 pass and -1 or 3
    // fail. The row of a Cancelled answer is not looked at.
    if (answer.kind == Kind::Chosen &&
        (answer.row < 0 || static_cast<std::size_t>(answer.row) >= request.rows.size())) {
        ADD_FAILURE() << "the queued row " << answer.row << " is not in the list of \""
                      << request.caption << "\"";
        return {Kind::Cancelled, -1};
    }
    return answer;
}

platform::DialogEvent FakeUi::ShowDialog(const platform::DialogView& view) {
    dialogs.push_back(view);
    if (dialog_events.empty()) {
        ADD_FAILURE() << "no event queued for the dialog \"" << view.caption << "\"";
        return {};
    }
    const platform::DialogEvent event = dialog_events.front();
    dialog_events.pop_front();
    return event;
}

platform::SaveFileAnswer FakeUi::ShowSaveFile(const platform::SaveFileRequest& request) {
    saves.push_back(request);
    if (save_answers.empty()) {
        ADD_FAILURE() << "no answer queued for the save-file dialog \"" << request.title << "\"";
        return {};
    }
    const platform::SaveFileAnswer answer = save_answers.front();
    save_answers.pop_front();
    return answer;
}

std::vector<std::string> FakeUi::MessageTexts() const {
    std::vector<std::string> texts;
    for (const platform::MessageBoxRequest& request : messages) {
        texts.push_back(request.text);
    }
    return texts;
}

ScopedFakeUi::ScopedFakeUi() {
    auto ui = std::make_unique<FakeUi>();
    // Taken before the move, which leaves ui empty.
    ui_ = ui.get();
    previous_ = platform::InstallUi(std::move(ui));
}

ScopedFakeUi::~ScopedFakeUi() {
    // InstallUi returns the interface it replaces. Here that is the fake, which is dropped at
    // once, so references from ui() end with the scope.
    platform::InstallUi(std::move(previous_));
}

}  // namespace testing_support
