// Runs of the real program folder for the fault tests: the component started by the host
// stand-in (DA12.EXE) as a child process (support/posix/program_run.h) that the test can watch,
// time out and kill, with the script backend and every file it touches in a temporary folder.
//
// Every fixture has a runtime folder of its own, so its runs' markers and host windows never
// meet those of a component running elsewhere on the machine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/launch_strings.h"
#include "support/posix/program_run.h"
#include "support/private_runtime.h"
#include "support/temp_dir.h"

namespace faults {

namespace launch = testing_support::launch;
using testing_support::Bytes;
using testing_support::Child;
using testing_support::ChildEnvironment;
using testing_support::kProg;
using testing_support::RunResult;

inline constexpr const char* kStopped = "減価償却の集計を中止します。";
inline constexpr const char* kWritten = "減価償却の集計結果を正常に出力しました。";
inline constexpr const char* kNoDatabase = "システムファイルが存在しません。\n";
// The message for a database (named by KAVHJN_DB) that is not there: it says where it looked.
inline std::string NoDatabaseMessage(const std::string& path) {
    return std::string(kNoDatabase) + "会計データベース: " + path +
           "\n（環境変数 KAVHJN_DB の指定です）";
}
inline constexpr const char* kInitFailed = "ﾌｧｲﾙｱｸｾｽの初期化に失敗しました。\n";
inline constexpr const char* kAlreadyRunning = "２重起動はできません。";

// What a run is asked: which data set, whether it is launched, whether the conditions dialog
// will ask to overwrite an existing file (it does not for a path fixed by the launch string),
// whether the file then fails to be written (its message is answered).
struct RunPlan {
    std::string data_id = "K1";
    bool launched = true;
    bool asks_overwrite = false;
    bool write_fails = false;
};

// The message of a file that could not be written, naming it and the reason.
std::string WriteFailedMessage(const std::string& path, const std::string& reason);

// The script answers a whole successful run needs, in order. The one place that knows the
// interactions of a run: change it when the dialogs change.
std::vector<std::string> RunAnswers(const RunPlan& plan);

// The answers of a run that stops before the selection: its one failure message.
std::vector<std::string> StartFailureAnswers();

// The answers of a run whose conditions dialog refuses the (fixed) output path: its message,
// then the dialog is cancelled.
std::vector<std::string> RefusedPathAnswers(const std::string& data_id = "K1");

// Whether bytes are one complete interchange document: the declaration, then well-formed
// elements (every tag closed in order) under one REPORT root, every line ended by CR LF and
// nothing after the root. On false, *why says what is wrong.
bool IsCompleteDocument(const std::string& bytes, std::string* why = nullptr);

// The value of the first leaf <tag>…</tag> of the document, nullopt when there is none.
std::optional<std::string> LeafText(const std::string& document, const std::string& tag);

// The fixture of the run tests: its runtime folder, a temporary folder and the paths of one run.
class FaultTest : public testing::Test {
protected:
    FaultTest();

    // The environment of a run: script backend, answers, transcript, database, home,
    // configuration and documents folders, all inside the test's folder; then env_.
    std::vector<std::string> RunEnvironment(const std::vector<std::string>& answers);

    // Starts the host stand-in of the program folder with the options (its argv after the
    // program) and the answers; the run's output goes to files of the test's folder.
    Child StartHost(const std::vector<std::string>& answers,
                    const std::vector<std::string>& options = {});
    // Starts any program with the answers (e.g. the component itself).
    Child StartProgram(const std::string& program, const std::vector<std::string>& args,
                       const std::vector<std::string>& answers);
    // The files of the run named name in the test's folder.
    testing_support::RunFiles Files(const std::string& name) const { return {dir_.File(name)}; }
    // Starts argv with the run environment, its files named after run_name_.
    Child StartRun(const std::vector<std::string>& argv, const std::vector<std::string>& answers);
    // Waits for a started child (at most timeout; then kills it) and collects what it left.
    RunResult Finish(Child& child, std::chrono::seconds timeout = std::chrono::seconds(60));
    // StartHost and Finish.
    RunResult Host(const std::vector<std::string>& answers,
                   const std::vector<std::string>& options = {},
                   std::chrono::seconds timeout = std::chrono::seconds(60));

    // Runs kavjet of the program folder; its standard output and error joined.
    std::string Kavjet(const std::vector<std::string>& args, int* status = nullptr);

    // The sample database: K1, K2 and P1 imported.
    void MakeSampleDatabase();
    // A copy of the program folder to change; later runs use it.
    std::string CopyProgramFolder();

    testing_support::PrivateRuntime runtime_;
    testing_support::TempDir dir_;
    std::string prog_ = kProg;  // the program folder runs use
    std::string db_;
    std::string home_;  // HOME and XDG_DATA_HOME
    std::string docs_;  // XDG_DOCUMENTS_DIR
    // Changes of the runs' environment made last ("NAME=value", or "NAME" to remove it).
    std::vector<std::string> env_;
    // Names the files of the next run (answers, transcript, output): runs at once need two.
    std::string run_name_ = "run";
};

// A data set of n straight-line assets, each listed (acquired in the period), for runs that
// take long enough to be interrupted.
void MakeLargeDatabase(const std::string& path, int assets, const std::string& data_id = "K1");

// A tmpfs mounted on a folder (created when missing) for the object's lifetime; unmounted
// (lazily) at the end. mounted() is false where mounting is refused.
class TmpfsMount {
public:
    TmpfsMount(const std::string& folder, const std::string& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string folder_;
    bool mounted_ = false;
    std::string error_;
};

// Names in the folder that start with '.' and end in ".tmp": temporary output files.
std::vector<std::string> TemporaryFiles(const std::string& folder);

// Every name in the folder, sorted (an empty list for a folder that is not there).
std::vector<std::string> Names(const std::string& folder);

}  // namespace faults
