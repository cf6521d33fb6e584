/*
 * Prepares the process-wide state a bench run depends on and supplies its time and memory figures.
 * The constructor installs the quiet UI, opens the data set, publishes the connection in
 * g_jet_access and then makes the library objects.
 */
#include "host_setup.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "hostlib/conv.h"
#include "hostlib/globals.h"
#include "hostlib/jet_access.h"
#include "hostlib/kaikei.h"
#include "hostlib/library_objects.h"
#include "hostlib/ymd.h"
#include "platform/ui.h"

namespace bench {
namespace {

// Answers every interaction at once: messages "OK" (echoed on stderr), selections cancelled.
class QuietUi : public platform::Ui {
public:
    explicit QuietUi(std::shared_ptr<int> messages) : messages_(std::move(messages)) {}
    platform::MbAnswer ShowMessageBox(const platform::MessageBoxRequest& request) override {
        ++*messages_;
        std::fprintf(stderr, "message: %s\n", request.text.c_str());
        return platform::MbAnswer::Ok;
    }
    void ShowProgress(const platform::ProgressState&) override {}
    platform::SelectAnswer ShowSelect(const platform::SelectRequest&) override { return {}; }

private:
    // Shared with HostSetup, so the count stays readable whichever of the two is destroyed first.
    std::shared_ptr<int> messages_;
};

}  // namespace

HostSetup::HostSetup(const std::string& database_path, const std::string& data_id) {
    // Installed before the database is opened, so a message box raised while opening is answered
    // and counted too.
    platform::InstallUi(std::make_unique<QuietUi>(messages_));
    auto jet = std::make_unique<CJetAccess>();
    jet->SetDatabasePath(database_path);
    const short init = jet->Init("TOBI", 0, 0, nullptr);
    // A failed Init skips OpenDataSet and passes its own code on, so one check below covers both
    // steps.
    const short open = init == kJetOk ? jet->OpenDataSet(data_id) : init;
    if (open != kJetOk) {
        std::fprintf(stderr, "cannot open data set %s of %s (code %d)\n", data_id.c_str(),
                     database_path.c_str(), open);
    }
    // Ownership leaves the unique_ptr here, even after a failed open.
    g_jet_access = jet.release();
    if (!hostlib::MakeLibraryObjects()) {
        std::fprintf(stderr, "cannot make the library objects\n");
        return;
    }
    ok_ = open == kJetOk;
}

HostSetup::~HostSetup() {
    hostlib::DeleteLibraryObjects();
}

int HostSetup::messages() const {
    return *messages_;
}

long PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes: 2048 becomes 2097152 bytes.
    return usage.ru_maxrss * 1024L;
}

// The clock's epoch is arbitrary, so only differences between two calls mean anything.
double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace bench
