/*
 * Answers message boxes without a user and sorts their texts by the thread that shows them. A
 * MessageRoute registers itself in the thread-local t_route, where ShowMessageBox, called on the
 * same thread, finds it and adds the text, so routing takes no lock. The transcript is shared by
 * the threads and has a mutex.
 */
#include "kavbatch/batch_ui.h"

#include <utility>

#include "platform/files.h"

namespace kavbatch {
namespace {

// The route of the calling thread's export; null outside one.
thread_local MessageRoute* t_route = nullptr;

}  // namespace

// messages is borrowed and must outlive the route.
MessageRoute::MessageRoute(std::string data_id, std::vector<std::string>* messages)
    : data_id_(std::move(data_id)), messages_(messages), previous_(t_route) {
    t_route = this;
}

MessageRoute::~MessageRoute() {
    // Nested routes must end in reverse order on the thread that made them, as scoped objects do.
    t_route = previous_;
}

BatchUi::BatchUi(platform::Transcript transcript) : transcript_(std::move(transcript)) {}

platform::MbAnswer BatchUi::ShowMessageBox(const platform::MessageBoxRequest& request) {
    const platform::MbAnswer answer = request.buttons == platform::MbButtons::YesNo
                                          ? platform::MbAnswer::No
                                          : platform::MbAnswer::Ok;
    if (t_route != nullptr) {
        t_route->Add(request.text);
    } else {
        platform::WriteDiagnostic(request.text);
    }
    if (transcript_.enabled()) {
        platform::JsonLine line = platform::MessageRecord(request);
        if (t_route != nullptr) {
            line.String("data_id", t_route->data_id());
        } else {
            line.Null("data_id");
        }
        line.String("answer", platform::AnswerWord(answer));
        // The record is complete by now, so the lock covers just the append.
        const std::lock_guard<std::mutex> lock(transcript_mutex_);
        transcript_.Append(line);
    }
    return answer;
}

void BatchUi::ShowProgress(const platform::ProgressState&) {}

platform::SelectAnswer BatchUi::ShowSelect(const platform::SelectRequest&) {
    return {};
}

}  // namespace kavbatch
