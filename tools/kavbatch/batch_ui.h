// The user interface of a batch export. Nothing is shown on a screen: every message box an
// export shows is answered at once and its text goes to the summary of the data set the
// showing thread is exporting (the thread's MessageRoute), so that parallel exports keep their
// messages apart. Progress windows are not shown (the batch draws its own bar), selection and
// save-file dialogs are cancelled, dialogs of controls closed. With a transcript, every
// message is appended to it with the data set's key.
//
// A message shown on a thread without a route (none is expected) goes to standard error.
// Errors: none; the transcript is best effort, as for every backend.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/transcript.h"
#include "platform/ui.h"

namespace kavbatch {

class BatchUi : public platform::Ui {
public:
    explicit BatchUi(platform::Transcript transcript = {});

    // OK for an OK box; No for a question (a batch agrees to nothing it was not told).
    platform::MbAnswer ShowMessageBox(const platform::MessageBoxRequest& request) override;
    void ShowProgress(const platform::ProgressState& state) override;
    platform::SelectAnswer ShowSelect(const platform::SelectRequest& request) override;

private:
    std::mutex transcript_mutex_;
    platform::Transcript transcript_;
};

// Sends the messages the calling thread shows to messages while the object lives (one data
// set's export); the route before it comes back at the end.
class MessageRoute {
public:
    MessageRoute(std::string data_id, std::vector<std::string>* messages);
    ~MessageRoute();
    MessageRoute(const MessageRoute&) = delete;
    MessageRoute& operator=(const MessageRoute&) = delete;

    const std::string& data_id() const { return data_id_; }
    void Add(const std::string& text) { messages_->push_back(text); }

private:
    std::string data_id_;
    std::vector<std::string>* messages_;
    MessageRoute* previous_;
};

}  // namespace kavbatch
