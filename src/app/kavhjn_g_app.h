// The application object: the program's one CWinApp. InitInstance does the whole run — the
// launch string, the start-up checks, opening the accounting database, the data-set
// selection, the conditions dialog and the aggregation — and returns FALSE, so that no
// message loop runs. The result for the launching program travels only in the end message,
// which the destructor posts at process end; the exit status is always 0.
//
// The object owns the global library objects (hostlib/globals.h) for the whole process and
// deletes them in its destructor. The machine's clock, memory, drive kind and program folder
// come from an Environment, which tests replace.
// Errors: every failing step shows its one message and sets the result code (2 for start-up
// and database failures); an answer script that runs dry or does not fit ends the run with
// code 2 and the script's error on standard error. Two failures that would otherwise make the
// selection repeat for ever end the run with code 2 instead: a selection dialog that cannot
// list the data sets, and a database that does not open again after a refused choice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/environment.h"
#include "hostlib/config.h"
#include "hostlib/jet_access.h"
#include "platform/named_marker.h"
#include "platform/winapp.h"
#include "platform/window.h"

class CSemaFile;

namespace app {

// The two record-limit tables handed to CJetAccess::MasterInit.
extern const MAXDATACOUNT kMaxDataCountFirst;
extern const MAXDATACOUNT kMaxDataCountSecond;

// Result codes posted as lParam of the end message.
inline constexpr int kResultWritten = 0;
inline constexpr int kResultStopped = 1;
inline constexpr int kResultFailed = 2;

// The message for a CJetAccess::Init that failed with result on the database at db_path
// (native): the database left in the middle of a change by a stopped writer is named, with
// what to do; a journal or log beside it that was not used (kJetForeignFile) is named with its
// owner and why (taken from g_jet_access); any other failure is the library's access failure.
std::string InitFailedMessage(short result, const std::string& db_path);

class CKavHjn_G_App : public platform::CWinApp {
public:
    CKavHjn_G_App();
    explicit CKavHjn_G_App(std::unique_ptr<Environment> environment);
    // The end notification and the tear-down: to a launching window, foreground, enable and
    // post (notify_msg, function_no sign-extended, result_code); Term when the database was
    // opened; the library objects deleted; the value manager released.
    ~CKavHjn_G_App() override;

    // The run. Always FALSE.
    platform::BOOL InitInstance() override;
    // Closes the two markers; returns 0.
    int ExitInstance() override;

    // Reads the launch string into the members (see launch_param.h). 1 = launched.
    int ParseLaunchParam(std::string_view command_line);

    // Makes g_conv, g_ymd, g_kumisen, g_kaikei and g_den_modify in that order, stopping at
    // the first that cannot be made. 1 when all exist, 0 otherwise.
    static int CreateAccountingObjects();

    // The chosen data set's business form: 2 individual proprietor, 0 any other, -1 when the
    // control records cannot be read (message shown).
    int CheckCompanyForm() const;

    int db_open() const { return db_open_; }
    int launched() const { return launched_; }
    platform::Hwnd parent_wnd() const { return parent_wnd_; }
    std::uint32_t notify_msg() const { return notify_msg_; }
    std::int16_t function_no() const { return function_no_; }
    const std::string& out_path() const { return out_path_; }
    int result_code() const { return result_code_; }

private:
    // The steps of InitInstance; each returns 1 to go on, 0 when the run ends (result_code
    // set).
    int RunStartSequence();
    int SelectDataSet();
    void RunConditionsAndAggregation();
    // The aggregation into path; true when the file was written (else result_code_ is set and
    // the message shown). The aggregator and its lines are gone when it returns.
    bool Aggregate(const std::string& path);
    int Stop(int code);  // result_code = code; returns 0
    void Message(std::string_view text, bool information = false) const;

    int db_open_ = 0;
    int launched_ = 0;
    platform::Hwnd parent_wnd_ = platform::kNoWindow;
    std::uint32_t notify_msg_ = 0;
    std::int16_t function_no_ = 1;
    std::string out_path_;
    std::unique_ptr<platform::CWnd> parent_obj_;
    int result_code_ = kResultWritten;
    platform::NamedMarker run_marker_;
    platform::NamedMarker host_marker_;

    std::unique_ptr<Environment> environment_;
    // The configuration read at start, installed for the libraries for the rest of the run.
    std::optional<hostlib::ScopedProgramConfig> config_;
    std::string access_word_;
    // The semaphore object of the selection step: deleted when the selection is cancelled,
    // otherwise kept until the process ends.
    std::unique_ptr<CSemaFile> sema_file_;
};

}  // namespace app
